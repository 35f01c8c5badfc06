#include "core/link.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/text.hpp"
#include "core/link_lines.hpp"
#include "core/link_relay.hpp"
#include "platform/thread.hpp"
#include "shell/log.hpp"

namespace hv {
namespace {

using namespace std::chrono_literals;

// A failed accept (out of descriptors, say) is retried after this pause rather than at once, so
// that a lasting failure does not spin the accept thread.
constexpr auto kAcceptRetryPause = 100ms;

constexpr std::string_view kTooMany = "closed a connection: too many without the token";
constexpr std::string_view kNoHelloLine = "rejected a connection: no hello line";
constexpr std::string_view kWithoutToken = "rejected a connection without the token";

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

  explicit LinkReader(TcpStream stream) : stream_(std::move(stream)), buf_(kLinkReadBytes) {}

  TcpStream& stream() { return stream_; }

  // The bytes read behind the last line taken, handed over once the reader is done with lines.
  std::string take_rest() {
    std::string rest(buf_.data() + pos_, len_ - pos_);
    pos_ = len_;
    return rest;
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
    link_relay(app, shell_ref, reader.stream(), reader.take_rest());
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
