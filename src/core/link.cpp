#include "core/link.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/text.hpp"
#include "core/channel_steps.hpp"
#include "core/link_lines.hpp"
#include "core/link_scan.hpp"
#include "platform/thread.hpp"
#include "shell/log.hpp"
#include "shell/log_text.hpp"

namespace hv {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kReaderBytes = 8192;
// A failed accept (out of descriptors, say) is retried after this pause rather than at once, so
// that a lasting failure does not spin the accept thread.
constexpr auto kAcceptRetryPause = 100ms;

constexpr std::string_view kTooMany = "closed a connection: too many without the token";
constexpr std::string_view kNoHelloLine = "rejected a connection: no hello line";
constexpr std::string_view kWithoutToken = "rejected a connection without the token";
constexpr std::string_view kRestartClose = "core closed the connection to restart itself for an update";
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The pushes the shell writes to its log.
constexpr std::array<std::string_view, 5> kLoggedPushes = {"game", "logout", "shutdown", "coreUpdate",
                                                          "downloadFailed"};

// One slot of `hello_waiting`, given back exactly once: when the hello is settled, or when the
// connection ends before that by any road.
class HelloSlot {
 public:
  HelloSlot() = default;
  HelloSlot(const HelloSlot&) = delete;
  HelloSlot& operator=(const HelloSlot&) = delete;
  ~HelloSlot() { release(); }
  void release() {
    if (held_) hello_waiting.fetch_sub(1);
    held_ = false;
  }

 private:
  bool held_ = true;
};

// A buffered reader over the connection's reading handle. Bytes that arrive behind a line stay
// in the buffer for the next read, so nothing the core sends right after its hello is lost.
class LinkReader {
 public:
  enum class End { LineFeed, Stream, Limit };

  explicit LinkReader(TcpStream stream) : stream_(std::move(stream)), buf_(kReaderBytes) {}

  TcpStream& stream() { return stream_; }

  // The next line with its line feed when the buffer holds all of it already, taken without a
  // copy: the view holds until the next read.
  std::optional<std::string_view> take_buffered_line() {
    const char* from = buf_.data() + pos_;
    const void* lf = std::memchr(from, '\n', len_ - pos_);
    if (!lf) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1;
    pos_ += n;
    return std::string_view(from, n);
  }

  // Appends bytes up to and including the next line feed to `line`, stopping early when `line`
  // reaches `limit` bytes. A read error is answered as its text (a time-out as kReadTimedOut);
  // the bytes taken so far stay in `line`. With a deadline, each wait for data is limited to the
  // time left, so the whole line must arrive by then.
  Result<End> read_line(std::string& line, std::size_t limit,
                        std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    while (true) {
      if (line.size() >= limit) return End::Limit;
      if (pos_ == len_) {
        if (deadline) {
          const auto left =
              std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
          if (left.count() <= 0) return fail(std::string(kReadTimedOut));
          if (auto set = stream_.set_read_timeout(left); !set) return fail(set.error());
        }
        auto n = stream_.read_some(buf_);
        if (!n) return fail(n.error());
        if (*n == 0) return End::Stream;
        pos_ = 0;
        len_ = *n;
      }
      const std::size_t room = std::min(len_ - pos_, limit - line.size());
      const char* from = buf_.data() + pos_;
      const char* lf = std::find(from, from + room, '\n');
      const std::size_t take = lf == from + room ? room : static_cast<std::size_t>(lf - from) + 1;
      line.append(from, take);
      pos_ += take;
      if (line.back() == '\n') return End::LineFeed;
    }
  }

 private:
  TcpStream stream_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// The hello line, or none when it is not one whole UTF-8 line within the size limit and by the
// deadline.
std::optional<std::string> read_hello_line(LinkReader& reader, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  auto end = reader.read_line(line, kHelloLineMax, deadline);
  if (!end || *end != LinkReader::End::LineFeed || !is_valid_utf8(line)) return std::nullopt;
  return line;
}

bool is_logged_push(std::string_view name) {
  return std::ranges::find(kLoggedPushes, name) != kLoggedPushes.end();
}

// Hands the gathered lines to the page as one batch of "core" events; the batch keeps its
// buffers for the next read.
void send_batch(App& app, TextBatch& batch) {
  if (batch.empty()) return;
  app.emit_texts("core", batch);
  batch.clear();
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

// Relays one line that is not blank; answers true for "shutdown". Most lines are plain JSON
// that no rule of the shell looks into: those go to the page as their own text, without a value
// built and written again, gathered in `batch`. The rest (lines the shell acts on or logs, and any
// line the quick scan is not sure of) are read in full as before, and sent after the lines
// gathered before them.
bool relay_one(App& app, const ShellRef& shell, std::string_view line, TextBatch& batch, std::string& room) {
  const RelayScan scan = relay_line_scan(line, room);
  if (scan.kind == RelayScan::Kind::Blank) return false;
  if (scan.kind == RelayScan::Kind::Plain && !(scan.ev && (*scan.ev == "shellChannel" || is_logged_push(*scan.ev)))) {
    batch.add(scan.text);
    return false;
  }
  RelayLine parsed = relay_line_parse(line);
  if (parsed.kind == RelayLine::Kind::Blank) return false;
  send_batch(app, batch);
  if (parsed.kind == RelayLine::Kind::Bad) {
    shell_log(*shell, "bad line from core: " + log_clean(parsed.error));
    return false;
  }
  const bool shutdown = note_push(app, shell, parsed.value);
  app.emit("core", parsed.value);
  return shutdown;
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

// Relays the core's lines to the page until the stream ends.
// The lines of one read go to the page together: they are gathered until the buffer holds no
// further whole line, and sent before the reader waits for more bytes, so that no line waits
// behind a read. The batch is bounded by what one read brings. A line that lies whole in the
// reader's buffer is looked at there; only a line split across reads is gathered into `line`.
void link_relay(App& app, const ShellRef& shell, LinkReader& reader) {
  bool restart = false;
  std::string line;
  std::string room;  // the quick scan's text written again, kept from line to line
  TextBatch batch;
  while (true) {
    std::string_view text;
    if (auto buffered = reader.take_buffered_line()) {
      text = *buffered;
    } else {
      send_batch(app, batch);
      // Bytes of a line that a read time-out cut short stay in `line` for the next read.
      auto end = reader.read_line(line, std::numeric_limits<std::size_t>::max());
      if (!end) {
        if (end.error() == kReadTimedOut) continue;
        shell_log(*shell, restart ? std::string(kRestartClose) : "core connection error: " + end.error());
        return;
      }
      if (*end == LinkReader::End::Stream) return;  // a partial last line is dropped
      text = line;
    }
    if (!is_ascii(text) && !is_valid_utf8(text)) {
      send_batch(app, batch);
      shell_log(*shell, restart ? std::string(kRestartClose) : "core connection error: " + std::string(kNotUtf8));
      return;
    }
    // What the page gets is a copy in the batch.
    if (relay_one(app, shell, text, batch, room)) restart = true;
    line.clear();
  }
}

void link_conn_thread(App& app, const ShellRef& shell, TcpStream socket, const LinkOptions& options) {
  try {
    link_serve(app, shell, std::move(socket), options);
  } catch (const std::exception& e) {
    shell_log(*shell, "core connection error: " + std::string(e.what()));
  }
}

}  // namespace

void link_serve(App& app, const ShellRef& shell_ref, TcpStream socket, const LinkOptions& options) {
  Shell& shell = *shell_ref;
  HelloSlot slot;
  const auto hello_deadline = std::chrono::steady_clock::now() + options.hello_wait;
  auto reading = socket.try_clone();
  if (!reading) return;
  LinkReader reader(std::move(*reading));

  std::optional<std::string> line = read_hello_line(reader, hello_deadline);
  if (!line) {
    shell_log(shell, kNoHelloLine);
    return;
  }
  std::optional<json> parsed = hello_parse(*line, shell.link_token);
  if (!parsed) {
    shell_log(shell, kWithoutToken);
    return;
  }

  json hello = std::move(*parsed);
  slot.release();
  (void)reader.stream().set_read_timeout(0ms);
  (void)socket.set_read_timeout(0ms);
  (void)socket.set_nodelay();
  hello.erase("hello");
  // The number, the connection and its hello change together under the link lock, so that of
  // two hellos settled at once the later number is the one that stays current, and `core_hello`
  // never pairs one core's connection with the other's hello. The hello lock nests inside the
  // link lock, never the other way round.
  const std::uint64_t id = shell.link.with([&](std::optional<LinkConn>& link) {
    const std::uint64_t taken = shell.link_seq.fetch_add(1) + 1;
    // The older core's reader wakes up to the shut-down socket and ends on its own.
    if (link) link->stream.shutdown();
    link = LinkConn{taken, std::move(socket)};
    shell.hello_object.set(hello);
    return taken;
  });
  shell_log(shell, "core connected: " + hello.dump());
  app.emit("core-connected", hello);

  try {
    link_relay(app, shell_ref, reader);
  } catch (const std::exception& e) {
    // Whatever ends the relay, the connection is cleared below.
    shell_log(shell, "core connection error: " + std::string(e.what()));
  }

  const bool was_current = shell.link.with([&](std::optional<LinkConn>& link) {
    if (!link || link->id != id) return false;
    link.reset();
    return true;
  });
  shell_log(shell, "core disconnected");
  if (was_current) app.emit("core-disconnected", nullptr);
}

void link_accept_loop(App& app, const ShellRef& shell, TcpListener& listener, const LinkOptions& options) {
  while (true) {
    auto socket = listener.accept();
    if (options.stop && options.stop->load()) return;
    if (!socket) {
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    if (hello_waiting.fetch_add(1) >= kMaxHelloWaiting) {
      hello_waiting.fetch_sub(1);
      shell_log(*shell, kTooMany);
      continue;  // the socket closes here
    }
    auto held = std::make_shared<TcpStream>(std::move(*socket));
    auto started = try_spawn_detached("hv-link-conn", [&app, shell, held, options] {
      link_conn_thread(app, shell, std::move(*held), options);
    });
    if (!started) {
      hello_waiting.fetch_sub(1);
      return;
    }
  }
}

void link_accept_start(App& app, ShellRef shell, TcpListener listener, LinkOptions options) {
  auto held = std::make_shared<TcpListener>(std::move(listener));
  spawn_detached("hv-link-accept", [&app, shell = std::move(shell), held, options = std::move(options)] {
    TcpListener owned = std::move(*held);
    link_accept_loop(app, shell, owned, options);
  });
}

Status core_send(Shell& shell, std::string_view line, std::chrono::milliseconds limit) {
  std::string bytes(line);
  bytes += '\n';
  return shell.link.with([&](std::optional<LinkConn>& link) -> Status {
    if (!link) return fail(std::string(kCoreNotConnected));
    Status written = link->stream.write_all(bytes, limit);
    if (!written && written.error() == kWriteTimedOut) {
      // A core that takes no bytes is as good as gone, and part of a line may have left: the
      // connection cannot be used again. Its reader wakes up to the shut-down socket and ends
      // the connection as for any other end of its stream.
      shell_log(shell, "core connection error: " + written.error());
      link->stream.shutdown();
    }
    return written;
  });
}

json core_hello(Shell& shell) {
  return shell.link.with([&](const std::optional<LinkConn>& link) -> json {
    if (!link) return nullptr;
    return shell.hello_object.get().value_or(json(nullptr));
  });
}

}  // namespace hv
