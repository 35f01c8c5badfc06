// The relay benchmark: what the core link adds to a line on its way between the page and the
// core. The same small echo peer plays the core for every path:
//   raw socket             the benchmark thread writes a request and reads the answer itself;
//   raw + reader thread    the same, but a second thread reads the answers and wakes the writer
//                          (the link's shape, none of its code);
//   shell relay            core_send writes the request, the link's connection thread reads the
//                          answer, parses it and emits it as "core" into a recording App that
//                          wakes the writer.
// Round trips are measured in interleaved blocks of each path; the one-way rate lets the peer
// push lines as fast as it can. It prints figures and checks nothing about time.
//   hv-bench-relay [--lines N] [--block N] [--warmup N] [--push N] [--rounds N]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_lines.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "core/link.hpp"
#include "core/link_scan.hpp"
#include "platform/app.hpp"
#include "platform/socket.hpp"
#include "shell/shell.hpp"

namespace {

using hvbench::number_after;

using namespace hv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kToken = "b3f1c0de5eed0000b3f1c0de5eed0000b3f1c0de5eed0000";
// The link's own read buffer size; the raw readers use the same.
constexpr std::size_t kReadBytes = 8192;
// The peer's batched pushes leave in writes of about this size.
constexpr std::size_t kPushChunk = 64 * 1024;
constexpr auto kWaitLimit = 20s;

struct Options {
  int lines = 20'000;   // round trips per path
  int block = 500;      // round trips per path before the next path takes its turn
  int warmup = 1'000;   // untimed round trips per path first
  int push = 100'000;   // lines per one-way round
  int rounds = 5;       // one-way rounds per path and push style
};

std::int64_t ns_since(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
}

void nodelay(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string request_line(std::int64_t id) {
  return "{\"id\":" + std::to_string(id) + ",\"m\":\"bench.ping\",\"p\":{}}";
}

std::string push_request(std::int64_t id, int n, bool batched) {
  return "{\"id\":" + std::to_string(id) + ",\"m\":\"push\",\"p\":{\"n\":" + std::to_string(n) +
         ",\"batch\":" + (batched ? "true" : "false") + "}}";
}

// A push as the core sends many of them: a small object with a counter in it.
void append_push(std::string& out, int i, int n) {
  out += "{\"ev\":\"progress\",\"d\":{\"task\":\"bench\",\"done\":";
  out += std::to_string(i);
  out += ",\"total\":";
  out += std::to_string(n);
  out += "}}\n";
}

// Counts arriving lines and wakes the one thread waiting for a given count. Only the line that
// reaches the count takes the lock, so a run of pushes costs an atomic add per line.
class Arrivals {
 public:
  void arrived(std::int64_t id) {
    last_id_.store(id, std::memory_order_relaxed);
    const std::uint64_t n = count_.fetch_add(1) + 1;
    if (n == target_.load()) {
      std::lock_guard lock(mu_);
      cv_.notify_one();
    }
  }
  void arrived_many(std::int64_t last_id, std::uint64_t lines) {
    last_id_.store(last_id, std::memory_order_relaxed);
    const std::uint64_t n = count_.fetch_add(lines) + lines;
    const std::uint64_t target = target_.load();
    if (n >= target && n - lines < target) {
      std::lock_guard lock(mu_);
      cv_.notify_one();
    }
  }
  std::uint64_t count() const { return count_.load(); }
  std::int64_t last_id() const { return last_id_.load(std::memory_order_relaxed); }
  // Sets the count to wait for; called before the lines that reach it are asked for.
  void expect(std::uint64_t n) { target_.store(n); }
  bool wait() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWaitLimit, [&] { return count_.load() >= target_.load(); });
  }

 private:
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> target_{0};
  std::atomic<std::int64_t> last_id_{-1};
  std::mutex mu_;
  std::condition_variable cv_;
};

// The page as the link sees it: every "core" event counts as an arrival; nothing else happens.
class RecordingApp final : public App {
 public:
  explicit RecordingApp(Arrivals& arrivals) : arrivals_(arrivals) {}

  void emit(std::string_view event, const json& payload) override {
    if (event == "core") {
      std::int64_t id = -1;
      if (payload.is_object()) {
        auto it = payload.find("id");
        if (it != payload.end() && it->is_number_integer()) id = it->get<std::int64_t>();
      }
      arrivals_.arrived(id);
    } else if (event == "core-connected") {
      connected.fetch_add(1);
    } else if (event == "core-disconnected") {
      disconnected.fetch_add(1);
    }
  }
  // The link hands most lines over as their own text; the page reads them there, so the
  // recording side only finds the answer's id in it, as the raw paths do.
  void emit_text(std::string_view event, std::string json_text) override {
    if (event == "core") arrivals_.arrived(number_after(json_text, "\"id\":"));
  }
  // A batch counts at once; the waiting thread looks only at the last line's id.
  void emit_texts(std::string_view event, const TextBatch& json_texts) override {
    if (event == "core" && !json_texts.empty())
      arrivals_.arrived_many(number_after(json_texts.back(), "\"id\":"), json_texts.size());
  }
  void post(std::function<void()> fn) override { fn(); }
  bool window_exists(std::string_view) override { return false; }
  Result<bool> window_visible(std::string_view) override { return false; }
  Status window_show(std::string_view, bool) override { return {}; }
  Status open_uri(const std::string&) override { return {}; }
  Status open_path(const std::filesystem::path&) override { return {}; }
  void file_dialog(FileDialogRequest, FileDialogDone done) override { done(std::nullopt); }
  void browser_keys_off() override {}
  [[noreturn]] void exit(int code) override { std::_Exit(code); }
  Status restart(const std::vector<std::string>&, const std::vector<std::string>&) override {
    return fail("no restart in the benchmark");
  }

  std::atomic<int> connected{0};
  std::atomic<int> disconnected{0};

 private:
  Arrivals& arrivals_;
};

bool wait_until(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kWaitLimit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The far end, playing the core: connects, sends its hello, then answers each request line with
// {"id":<its id>,"ok":true}. A request whose method is "push" is answered by that many pushes
// instead, one write each or gathered into large writes.
class EchoPeer {
 public:
  static std::unique_ptr<EchoPeer> connect(std::uint16_t port) {
    auto s = TcpStream::connect_loopback(port, 2s);
    if (!s) {
      std::fprintf(stderr, "peer: %s\n", s.error().c_str());
      return nullptr;
    }
    nodelay(s->fd());
    json hello = {{"hello", kToken}, {"link", "bench"}, {"java", "none"}};
    if (!s->write_all(hello.dump() + "\n")) return nullptr;
    auto peer = std::unique_ptr<EchoPeer>(new EchoPeer(std::move(*s)));
    peer->thread_ = std::thread([p = peer.get()] { p->serve(); });
    return peer;
  }

  // Ends the connection from this side and waits for the peer's thread.
  ~EchoPeer() {
    stream_.shutdown();
    if (thread_.joinable()) thread_.join();
  }

 private:
  explicit EchoPeer(TcpStream s) : stream_(std::move(s)) {}

  void serve() {
    std::vector<char> buf(64 * 1024);
    std::string pending;
    while (true) {
      auto n = stream_.read_some(buf);
      if (!n || *n == 0) return;
      pending.append(buf.data(), *n);
      std::size_t from = 0;
      for (std::size_t lf; (lf = pending.find('\n', from)) != std::string::npos; from = lf + 1)
        if (!answer(std::string_view(pending).substr(from, lf - from))) return;
      pending.erase(0, from);
    }
  }

  bool answer(std::string_view line) {
    if (line.find("\"m\":\"push\"") != std::string_view::npos) {
      const int n = static_cast<int>(number_after(line, "\"n\":"));
      const bool batched = line.find("\"batch\":true") != std::string_view::npos;
      return push(n, batched);
    }
    out_.clear();
    out_ += "{\"id\":";
    out_ += std::to_string(number_after(line, "\"id\":"));
    out_ += ",\"ok\":true}\n";
    return stream_.write_all(out_).has_value();
  }

  bool push(int n, bool batched) {
    out_.clear();
    for (int i = 1; i <= n; ++i) {
      append_push(out_, i, n);
      if (!batched || out_.size() >= kPushChunk || i == n) {
        if (!stream_.write_all(out_)) return false;
        out_.clear();
      }
    }
    return true;
  }

  TcpStream stream_;
  std::string out_;
  std::thread thread_;
};

// Line reading over a plain socket with the link's buffer size.
class LineReader {
 public:
  explicit LineReader(TcpStream& s) : s_(s), buf_(kReadBytes) {}

  // The next line without its line feed; false at the end of the stream or on an error.
  bool read_line(std::string& line) {
    line.clear();
    while (true) {
      if (pos_ == len_ && !fill()) return false;
      const char* from = buf_.data() + pos_;
      const char* end = buf_.data() + len_;
      const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
      if (lf) {
        line.append(from, lf);
        pos_ += (lf - from) + 1;
        return true;
      }
      line.append(from, end);
      pos_ = len_;
    }
  }

  // Reads until `n` more line feeds have gone by.
  bool skip_lines(std::uint64_t n) {
    while (n > 0) {
      if (pos_ == len_ && !fill()) return false;
      const char* from = buf_.data() + pos_;
      const char* end = buf_.data() + len_;
      const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
      if (!lf) {
        pos_ = len_;
        continue;
      }
      pos_ += (lf - from) + 1;
      --n;
    }
    return true;
  }

 private:
  bool fill() {
    auto n = s_.read_some(buf_);
    if (!n || *n == 0) return false;
    pos_ = 0;
    len_ = *n;
    return true;
  }

  TcpStream& s_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// One way of sending a request to the peer and seeing the lines that come back.
class Path {
 public:
  virtual ~Path() = default;
  virtual const char* name() const = 0;
  // One request out, its answer back; false when the answer did not come or was not its own.
  virtual bool round_trip(std::int64_t id) = 0;
  // Asks the peer for `n` pushes and waits until all have arrived.
  virtual bool pushed(std::int64_t id, int n, bool batched) = 0;
};

// Accepts the peer on a listener of its own and hands back the accepted socket, the hello read.
std::optional<TcpStream> accept_peer(std::unique_ptr<EchoPeer>& peer) {
  auto listener = TcpListener::bind_loopback();
  if (!listener) return std::nullopt;
  auto port = listener->local_port();
  if (!port) return std::nullopt;
  peer = EchoPeer::connect(*port);
  if (!peer) return std::nullopt;
  auto s = listener->accept();
  if (!s) return std::nullopt;
  nodelay(s->fd());
  return std::move(*s);
}

// The floor: the benchmark thread writes and reads the socket itself.
class RawPath final : public Path {
 public:
  static std::unique_ptr<RawPath> open() {
    auto p = std::unique_ptr<RawPath>(new RawPath);
    auto s = accept_peer(p->peer_);
    if (!s) return nullptr;
    p->stream_ = std::move(*s);
    p->reader_ = std::make_unique<LineReader>(p->stream_);
    std::string hello;
    if (!p->reader_->read_line(hello)) return nullptr;
    return p;
  }
  ~RawPath() override {
    stream_.shutdown();
    peer_.reset();
  }
  const char* name() const override { return "raw socket"; }

  bool round_trip(std::int64_t id) override {
    std::string req = request_line(id);
    req += '\n';
    if (!stream_.write_all(req)) return false;
    return reader_->read_line(line_) && number_after(line_, "\"id\":") == id;
  }
  bool pushed(std::int64_t id, int n, bool batched) override {
    if (!stream_.write_all(push_request(id, n, batched) + "\n")) return false;
    return reader_->skip_lines(static_cast<std::uint64_t>(n));
  }

 private:
  RawPath() = default;
  std::unique_ptr<EchoPeer> peer_;
  TcpStream stream_;
  std::unique_ptr<LineReader> reader_;
  std::string line_;
};

// The link's shape without its code: a reader thread takes each line off the socket and wakes
// the writer, which waits the way it waits for the shell's events.
class HandoffPath final : public Path {
 public:
  static std::unique_ptr<HandoffPath> open() {
    auto p = std::unique_ptr<HandoffPath>(new HandoffPath);
    auto s = accept_peer(p->peer_);
    if (!s) return nullptr;
    auto reading = s->try_clone();
    if (!reading) return nullptr;
    p->stream_ = std::move(*s);
    p->reading_ = std::move(*reading);
    p->reader_ = std::thread([q = p.get()] { q->read_loop(); });
    return p;
  }
  ~HandoffPath() override {
    stream_.shutdown();
    if (reader_.joinable()) reader_.join();
    peer_.reset();
  }
  const char* name() const override { return "raw + reader thread"; }

  bool round_trip(std::int64_t id) override {
    arrivals_.expect(arrivals_.count() + 1);
    std::string req = request_line(id);
    req += '\n';
    if (!stream_.write_all(req)) return false;
    return arrivals_.wait() && arrivals_.last_id() == id;
  }
  bool pushed(std::int64_t id, int n, bool batched) override {
    arrivals_.expect(arrivals_.count() + static_cast<std::uint64_t>(n));
    if (!stream_.write_all(push_request(id, n, batched) + "\n")) return false;
    return arrivals_.wait();
  }

 private:
  HandoffPath() = default;
  void read_loop() {
    LineReader reader(reading_);
    std::string line;
    if (!reader.read_line(line)) return;  // the hello
    while (reader.read_line(line)) arrivals_.arrived(number_after(line, "\"id\":"));
  }

  std::unique_ptr<EchoPeer> peer_;
  TcpStream stream_;
  TcpStream reading_;
  std::thread reader_;
  Arrivals arrivals_;
};

// The shell's own link: core_send out, the connection thread's "core" event back.
class ShellPath final : public Path {
 public:
  static std::unique_ptr<ShellPath> open() {
    auto p = std::unique_ptr<ShellPath>(new ShellPath);
    p->shell_ = std::make_shared<Shell>();
    p->shell_->link_token = std::string(kToken);  // no log file: the shell log stays silent
    auto listener = TcpListener::bind_loopback();
    if (!listener) return nullptr;
    auto port = listener->local_port();
    if (!port) return nullptr;
    p->port_ = *port;
    p->stop_ = std::make_shared<std::atomic<bool>>(false);
    LinkOptions options;
    options.stop = p->stop_;
    link_accept_start(*p->app_, p->shell_, std::move(*listener), options);
    p->peer_ = EchoPeer::connect(p->port_);
    if (!p->peer_) return nullptr;
    RecordingApp* app = p->app_;
    if (!wait_until([app] { return app->connected.load() == 1; })) return nullptr;
    return p;
  }
  // The peer leaves, the link reports the core gone, and the accept loop is woken to see its
  // stop flag.
  ~ShellPath() override {
    if (!stop_) return;
    const bool had_peer = peer_ != nullptr;
    peer_.reset();
    if (!had_peer) return;
    RecordingApp* app = app_;
    (void)wait_until([app] { return app->disconnected.load() == 1; });
    stop_->store(true);
    (void)TcpStream::connect_loopback(port_, 1s);
  }
  const char* name() const override { return "shell relay"; }

  bool round_trip(std::int64_t id) override {
    arrivals_->expect(arrivals_->count() + 1);
    if (!core_send(*shell_, request_line(id))) return false;
    return arrivals_->wait() && arrivals_->last_id() == id;
  }
  bool pushed(std::int64_t id, int n, bool batched) override {
    arrivals_->expect(arrivals_->count() + static_cast<std::uint64_t>(n));
    if (!core_send(*shell_, push_request(id, n, batched))) return false;
    return arrivals_->wait();
  }

 private:
  ShellPath() = default;
  // The link's detached threads hold the App by reference and may outlive this object, so the
  // App and what it points at live to the end of the process.
  Arrivals* arrivals_ = new Arrivals;
  RecordingApp* app_ = new RecordingApp(*arrivals_);
  ShellRef shell_;
  std::uint16_t port_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::unique_ptr<EchoPeer> peer_;
};

struct Spread {
  double p50_us = 0;
  double p99_us = 0;
  double mean_us = 0;
  double max_us = 0;
};

Spread spread(std::vector<std::int64_t> ns) {
  Spread s;
  if (ns.empty()) return s;
  std::sort(ns.begin(), ns.end());
  auto at = [&](double q) {
    std::size_t i = static_cast<std::size_t>(q * static_cast<double>(ns.size()));
    return static_cast<double>(ns[std::min(i, ns.size() - 1)]) / 1000.0;
  };
  s.p50_us = at(0.50);
  s.p99_us = at(0.99);
  double sum = 0;
  for (auto v : ns) sum += static_cast<double>(v);
  s.mean_us = sum / static_cast<double>(ns.size()) / 1000.0;
  s.max_us = static_cast<double>(ns.back()) / 1000.0;
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Nanoseconds per call of fn, over enough calls to take about a tenth of a second.
double ns_per_call(const std::function<void()>& fn) {
  for (int i = 0; i < 1000; ++i) fn();
  int n = 1000;
  while (true) {
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) fn();
    const auto took = ns_since(t0);
    if (took > 100'000'000 || n >= (1 << 26)) return static_cast<double>(took) / n;
    n *= 4;
  }
}

std::size_t sink = 0;

int parse_int(const char* s, int fallback) {
  int v = 0;
  auto [p, ec] = std::from_chars(s, s + std::strlen(s), v);
  return ec == std::errc() && *p == 0 && v > 0 ? v : fallback;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view k = argv[i];
    const char* v = argv[i + 1];
    if (k == "--lines") o.lines = parse_int(v, o.lines);
    else if (k == "--block") o.block = parse_int(v, o.block);
    else if (k == "--warmup") o.warmup = parse_int(v, o.warmup);
    else if (k == "--push") o.push = parse_int(v, o.push);
    else if (k == "--rounds") o.rounds = parse_int(v, o.rounds);
    else std::fprintf(stderr, "hv-bench-relay: unknown option %s\n", argv[i]);
  }
  return o;
}

int run(const Options& o) {
  std::vector<std::unique_ptr<Path>> paths;
  paths.push_back(RawPath::open());
  paths.push_back(HandoffPath::open());
  paths.push_back(ShellPath::open());
  for (const auto& p : paths)
    if (!p) {
      std::fprintf(stderr, "hv-bench-relay: could not set up a loopback path\n");
      return 1;
    }
  const std::size_t k = paths.size();
  std::int64_t next_id = 1;

  // Round trips: a warm-up, then blocks of each path in turn, the first path of each turn
  // rotating so that none always follows the same one.
  for (auto& p : paths)
    for (int i = 0; i < o.warmup; ++i)
      if (!p->round_trip(next_id++)) {
        std::fprintf(stderr, "hv-bench-relay: %s: warm-up answer missing\n", p->name());
        return 1;
      }
  std::vector<std::vector<std::int64_t>> trips(k);
  for (auto& t : trips) t.reserve(static_cast<std::size_t>(o.lines));
  for (int turn = 0; static_cast<int>(trips[0].size()) < o.lines; ++turn) {
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t which = (static_cast<std::size_t>(turn) + j) % k;
      Path& p = *paths[which];
      const int todo = std::min(o.block, o.lines - static_cast<int>(trips[which].size()));
      for (int i = 0; i < todo; ++i) {
        const std::int64_t id = next_id++;
        const auto t0 = Clock::now();
        const bool ok = p.round_trip(id);
        trips[which].push_back(ns_since(t0));
        if (!ok) {
          std::fprintf(stderr, "hv-bench-relay: %s: answer %lld missing or wrong\n", p.name(),
                       static_cast<long long>(id));
          return 1;
        }
      }
    }
  }

  // One way: rounds of each path in turn, each push style.
  std::vector<std::vector<double>> rate_each(k), rate_batched(k);
  for (int r = 0; r < o.rounds; ++r)
    for (bool batched : {false, true})
      for (std::size_t j = 0; j < k; ++j) {
        const std::size_t which = (static_cast<std::size_t>(r) + j) % k;
        Path& p = *paths[which];
        const auto t0 = Clock::now();
        if (!p.pushed(next_id++, o.push, batched)) {
          std::fprintf(stderr, "hv-bench-relay: %s: pushes missing\n", p.name());
          return 1;
        }
        const double rate = static_cast<double>(o.push) / (static_cast<double>(ns_since(t0)) / 1e9);
        (batched ? rate_batched : rate_each)[which].push_back(rate);
      }

  // The relay's per-line work on the connection thread, timed alone without sockets.
  const std::string answer = "{\"id\":123456,\"ok\":true}\n";
  std::string push;
  append_push(push, 54321, 100000);
  const json answer_value = json::parse(answer);
  const json push_value = json::parse(push);
  const double utf8_ns = ns_per_call([&] { sink += is_valid_utf8(push); });
  const double parse_answer_ns = ns_per_call([&] { sink += json::parse(trim(answer)).size(); });
  const double parse_push_ns = ns_per_call([&] { sink += json::parse(trim(push)).size(); });
  const double dump_push_ns = ns_per_call([&] { sink += push_value.dump().size(); });
  const double scan_push_ns = ns_per_call([&] { sink += relay_line_scan(push).page_text().size(); });
  std::string answer_line = "{\"id\":54321,\"ok\":{\"online\":12,\"max\":100}}\n";
  const double scan_answer_ns = ns_per_call([&] { sink += relay_line_scan(answer_line).page_text().size(); });
  const double request_ns = ns_per_call([&] { sink += request_line(sink & 0xffff).size(); });
  (void)answer_value;

  // The table.
  std::vector<Spread> s;
  for (auto& t : trips) s.push_back(spread(t));
  std::printf("\nRound trip: request -> peer -> answer seen by the waiting thread\n");
  std::printf("  %d lines per path, blocks of %d interleaved, after %d warm-up lines each\n\n", o.lines,
              o.block, o.warmup);
  std::printf("  %-22s %9s %9s %9s %9s %10s %10s\n", "path", "p50 us", "p99 us", "mean us", "max us",
              "p50 x raw", "p99 x raw");
  for (std::size_t j = 0; j < k; ++j)
    std::printf("  %-22s %9.1f %9.1f %9.1f %9.0f %10.2f %10.2f\n", paths[j]->name(), s[j].p50_us, s[j].p99_us,
                s[j].mean_us, s[j].max_us, s[j].p50_us / s[0].p50_us, s[j].p99_us / s[0].p99_us);

  std::printf("\nOne way: the peer pushes %d lines (~%zu bytes each) as fast as it can\n", o.push,
              push.size());
  std::printf("  median of %d rounds, lines per second counted where they arrive\n\n", o.rounds);
  std::printf("  %-22s %16s %9s %16s %9s\n", "path", "one write/line", "x raw", "64 KiB writes", "x raw");
  const double raw_each = median(rate_each[0]);
  const double raw_batched = median(rate_batched[0]);
  for (std::size_t j = 0; j < k; ++j) {
    const double each = median(rate_each[j]);
    const double batched = median(rate_batched[j]);
    std::printf("  %-22s %16.0f %9.2f %16.0f %9.2f\n", paths[j]->name(), each, each / raw_each, batched,
                batched / raw_batched);
  }

  std::printf("\nPer line on the link's connection thread, in process (no sockets)\n");
  std::printf("  %-40s %8.0f ns\n", "UTF-8 check of a push", utf8_ns);
  std::printf("  %-40s %8.0f ns\n", "parse of an answer {\"id\":..,\"ok\":..}", parse_answer_ns);
  std::printf("  %-40s %8.0f ns\n", "parse of a push", parse_push_ns);
  std::printf("  %-40s %8.0f ns\n", "request text built for core_send", request_ns);
  std::printf("  %-40s %8.0f ns\n", "page emit's dump of a push (not above)", dump_push_ns);
  std::printf("  %-40s %8.0f ns\n", "quick scan of a push, members put in order", scan_push_ns);
  std::printf("  %-40s %8.0f ns\n", "quick scan of an answer", scan_answer_ns);
  std::printf("\n");
  std::fflush(stdout);

  paths.clear();  // peers leave; the link's connection ends
  return sink == 0xdeadbeef ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) { return run(parse_options(argc, argv)); }
