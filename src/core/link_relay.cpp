#include "core/link_relay.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "common/text_batch.hpp"
#include "core/channel_steps.hpp"
#include "core/link_lines.hpp"
#include "core/link_scan.hpp"
#include "shell/log.hpp"
#include "shell/log_text.hpp"

namespace hv {
namespace {

constexpr std::string_view kRestartClose = "core closed the connection to restart itself for an update";
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The pushes the shell writes to its log.
constexpr std::array<std::string_view, 5> kLoggedPushes = {"game", "logout", "shutdown", "coreUpdate",
                                                          "downloadFailed"};

// The lines of a read this large are looked at on scan threads, so that reading the next bytes
// and looking at the lines of several reads go on at once. Smaller reads (an answer, a few
// pushes) are looked at on the connection's own thread while nothing is pending there, so a
// single line takes no trip between threads.
constexpr std::size_t kSpreadBytes = 512;
constexpr int kScanThreads = 2;
// The most bytes gathered from reads that follow one another without a wait.
constexpr std::size_t kChunkBytes = 64 * 1024;
// Reads waiting for the scan threads before the connection's thread waits for them instead of
// reading on; the core's writes then wait in the socket as they would for a slow reader.
constexpr std::uint64_t kPendingMax = 16;

bool is_logged_push(std::string_view name) {
  return std::ranges::find(kLoggedPushes, name) != kLoggedPushes.end();
}

// Most lines are plain ASCII; those need no walk through the UTF-8 rules. Eight bytes at a time.
bool is_ascii(std::string_view s) {
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    high |= word;
  }
  for (; i < s.size(); ++i) high |= static_cast<unsigned char>(s[i]);
  return (high & 0x8080808080808080ull) == 0;
}

// Looks at the pushes the shell acts on or logs; answers true for "shutdown".
bool note_push(App& app, const ShellRef& shell, const json& value) {
  if (!value.is_object()) return false;
  auto ev = value.find("ev");
  if (ev == value.end() || !ev->is_string()) return false;
  const std::string& name = ev->get_ref<const std::string&>();
  if (name == "shellChannel") update_check_request(app, shell, true);
  if (!is_logged_push(name)) return false;
  auto d = value.find("d");
  shell_log(*shell, "event " + name + " " + (d == value.end() ? std::string("null") : log_clean(d->dump())));
  return name == "shutdown";
}

// What the lines of one read come to, in their order: runs of texts that go to the page as they
// stand, and between them the lines read in full (the ones the shell acts on or logs, and any the
// quick scan is not sure of).
struct Looked {
  struct Part {
    TextBatch texts;       // when `full` is empty
    std::optional<RelayLine> full;
  };
  std::vector<Part> parts;
  bool not_utf8 = false;                // a line that is not UTF-8 ends the relay there
  std::optional<std::string> failure;   // looking failed (out of memory, say): the relay ends

  TextBatch& texts(std::size_t room) {
    if (parts.empty() || parts.back().full) {
      parts.emplace_back();
      parts.back().texts.reserve(room);
    }
    return parts.back().texts;
  }
};

// Looks at the whole lines in `bytes`; the work that needs nothing but the line's own bytes.
void look(std::string_view bytes, Looked& looked, std::string& room) {
  const char* p = bytes.data();
  const char* const e = p + bytes.size();
  while (p != e) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    if (!lf) break;  // callers hand whole lines only
    const std::string_view line(p, static_cast<std::size_t>(lf + 1 - p));
    p = lf + 1;
    if (!is_ascii(line) && !is_valid_utf8(line)) {
      looked.not_utf8 = true;
      return;
    }
    const RelayScan scan = relay_line_scan(line, room);
    if (scan.kind == RelayScan::Kind::Blank) continue;
    if (scan.kind == RelayScan::Kind::Plain && !(scan.ev && (*scan.ev == "shellChannel" || is_logged_push(*scan.ev)))) {
      looked.texts(static_cast<std::size_t>(e - line.data())).add(scan.text);
      continue;
    }
    RelayLine parsed = relay_line_parse(line);
    if (parsed.kind == RelayLine::Kind::Blank) continue;
    looked.parts.push_back(Looked::Part{{}, std::move(parsed)});
  }
}

class Relay {
 public:
  Relay(App& app, const ShellRef& shell, TcpStream& stream) : app_(app), shell_(shell), stream_(stream) {}
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  ~Relay() { finish(); }

  void run(std::string carried) {
    std::string chunk = std::move(carried);
    std::size_t fresh = 0;             // where the bytes not yet searched for a line feed begin
    std::optional<std::string> failed;  // a read's error, told once the lines before it are out
    bool at_end = false;
    while (true) {
      // Hands on the whole lines gathered so far and keeps the partial last one.
      const auto* lf = static_cast<const char*>(::memrchr(chunk.data() + fresh, '\n', chunk.size() - fresh));
      if (lf) hand_on(chunk, static_cast<std::size_t>(lf - chunk.data()) + 1);
      if (ended_.load()) break;
      if (failed) {
        finish();
        if (!ended_.load()) end(*failed);
        return;
      }
      if (at_end) break;  // a partial last line is dropped
      fresh = chunk.size();
      chunk.reserve(fresh + kChunkBytes + kLinkReadBytes);  // one allocation for the whole piece
      // One read that waits for bytes, then whatever else has arrived already, so that a burst
      // of lines is handed on in large pieces; no line waits for bytes that have not come.
      auto n = read_more(chunk, true);
      if (!n) {
        // Bytes of a line that a read time-out cut short stay for the next read.
        if (n.error() != kReadTimedOut) failed = n.error();
        continue;
      }
      if (*n == 0) {
        at_end = true;
        continue;
      }
      // A read that did not fill its room found the socket drained: no second look then.
      bool full = *n == kLinkReadBytes;
      while (full && chunk.size() - fresh < kChunkBytes) {
        auto more = read_more(chunk, false);
        if (!more) {
          if (more.error() != kReadTimedOut) failed = more.error();
          break;
        }
        if (*more == 0) {
          at_end = true;
          break;
        }
        full = *more == kLinkReadBytes;
      }
    }
    finish();
  }

 private:
  // Appends one read's bytes to `chunk`, waiting for them or not.
  Result<std::size_t> read_more(std::string& chunk, bool wait) {
    const std::size_t old = chunk.size();
    chunk.resize(old + kLinkReadBytes);
    const std::span<char> room(chunk.data() + old, kLinkReadBytes);
    auto n = wait ? stream_.read_some(room) : stream_.read_ready(room);
    chunk.resize(old + (n ? *n : 0));
    return n;
  }

  struct Job {
    std::uint64_t seq;
    std::string bytes;
  };

  // Looks at the first `whole` bytes of `chunk` (whole lines) here or on a scan thread, and leaves
  // the rest in `chunk`; the results go out in the order of the reads either way. Lines looked at
  // here are looked at in place, so the buffer stays for the next read; a piece for a scan thread
  // takes the buffer with it.
  void hand_on(std::string& chunk, std::size_t whole) {
    const bool large = whole >= kSpreadBytes;
    if (large && threads_.empty() && !threads_failed_) start_threads();
    std::unique_lock lock(mu_);
    room_cv_.wait(lock, [&] { return next_seq_ - turn_ < kPendingMax || ended_.load(); });
    if (ended_.load()) return;
    if (threads_.empty() || (turn_ == next_seq_ && !large)) {
      const std::uint64_t seq = next_seq_++;
      lock.unlock();
      Looked looked;
      try {
        look(std::string_view(chunk.data(), whole), looked, room_);
      } catch (const std::exception& e) {
        looked.failure = e.what();
      }
      send_in_order(seq, std::move(looked), false);
      chunk.erase(0, whole);
      return;
    }
    std::string rest(chunk, whole);
    chunk.resize(whole);
    jobs_.push_back(Job{next_seq_, std::move(chunk)});
    ++next_seq_;
    lock.unlock();
    work_cv_.notify_one();
    chunk = std::move(rest);
  }

  void start_threads() {
    for (int i = 0; i < kScanThreads; ++i) {
      try {
        threads_.emplace_back([this] {
          pthread_setname_np(pthread_self(), "hv-link-scan");
          scan_thread();
        });
      } catch (const std::exception&) {
        threads_failed_ = true;  // the threads that did start carry on; none is tried again
        break;
      }
    }
  }

  void scan_thread() {
    std::string room;  // the quick scan's text written again, kept from line to line
    while (true) {
      Job job;
      {
        std::unique_lock lock(mu_);
        work_cv_.wait(lock, [&] { return !jobs_.empty() || closing_; });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      Looked looked;
      if (!ended_.load()) {
        try {
          look(job.bytes, looked, room);
        } catch (const std::exception& e) {
          looked.failure = e.what();
        }
      }
      send_in_order(job.seq, std::move(looked), true);
    }
  }

  // Keeps the result of read number `seq` until those before it have gone out. Whichever thread
  // finds the next result ready sends it, and the ones after it that are ready too; the others
  // go back to work rather than wait for their turn.
  void send_in_order(std::uint64_t seq, Looked looked, bool on_scan_thread) {
    std::unique_lock lock(mu_);
    if (seq == turn_ && !sending_) {
      // Its turn already (the usual case): out at once, without being kept.
      sending_ = true;
      lock.unlock();
      deliver(looked, on_scan_thread);
      lock.lock();
      ++turn_;
    } else {
      ready_.emplace(seq, std::move(looked));
      if (sending_) return;
      sending_ = true;
    }
    while (!ready_.empty() && ready_.begin()->first == turn_) {
      Looked next = std::move(ready_.begin()->second);
      ready_.erase(ready_.begin());
      lock.unlock();
      deliver(next, on_scan_thread);
      lock.lock();
      ++turn_;
    }
    sending_ = false;
    lock.unlock();
    room_cv_.notify_all();
  }

  // Sends what one read's lines came to (one thread at a time, in the order of the reads).
  void deliver(Looked& looked, bool on_scan_thread) {
    if (ended_.load()) return;
    try {
      for (Looked::Part& part : looked.parts) {
        if (!part.full) {
          if (!part.texts.empty()) app_.emit_texts("core", part.texts);
          continue;
        }
        RelayLine& line = *part.full;
        if (line.kind == RelayLine::Kind::Bad) {
          shell_log(*shell_, "bad line from core: " + log_clean(line.error));
          continue;
        }
        if (note_push(app_, shell_, line.value)) restart_ = true;
        app_.emit("core", line.value);
      }
    } catch (const std::exception& e) {
      looked.failure = e.what();
    }
    if (looked.failure) {
      stop("core connection error: " + *looked.failure, on_scan_thread);
    } else if (looked.not_utf8) {
      stop(restart_ ? std::string(kRestartClose) : "core connection error: " + std::string(kNotUtf8), on_scan_thread);
    }
  }

  // Ends the relay with a log line. A scan thread also shuts the socket, which wakes the
  // connection's thread from its read.
  void stop(const std::string& log_line, bool on_scan_thread) {
    shell_log(*shell_, log_line);
    ended_.store(true);
    room_cv_.notify_all();
    if (on_scan_thread) stream_.shutdown();
  }

  // The end of the stream or a read error, once everything read before it has gone out.
  void end(const std::string& error) {
    shell_log(*shell_, restart_ ? std::string(kRestartClose) : "core connection error: " + error);
  }

  // Lets the scan threads finish what is pending and waits for them.
  void finish() {
    {
      std::lock_guard lock(mu_);
      closing_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  App& app_;
  const ShellRef& shell_;
  TcpStream& stream_;
  std::string room_;          // the connection thread's own for the quick scan
  bool restart_ = false;      // "shutdown" was pushed; touched only by whoever delivers
  std::atomic<bool> ended_{false};
  std::vector<std::thread> threads_;  // connection thread only
  bool threads_failed_ = false;

  std::mutex mu_;
  std::condition_variable work_cv_;  // jobs to do, or closing
  std::condition_variable room_cv_;  // a read's lines went out
  std::deque<Job> jobs_;
  std::map<std::uint64_t, Looked> ready_;  // looked at, waiting for the reads before them
  bool sending_ = false;                   // a thread is sending ready results
  std::uint64_t next_seq_ = 0;  // the number of the next read handed on
  std::uint64_t turn_ = 0;      // the number of the read whose lines go out next
  bool closing_ = false;
};

}  // namespace

void link_relay(App& app, const ShellRef& shell, TcpStream& stream, std::string carried) {
  Relay relay(app, shell, stream);
  relay.run(std::move(carried));
}

}  // namespace hv
