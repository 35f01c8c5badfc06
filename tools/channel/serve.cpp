// serve: the channel folder over HTTP/1.1 on 127.0.0.1, one thread per connection, every answer
// with "Connection: close". GET and HEAD only. Each request line is logged as it arrives; the
// fault file (faults.hpp) can change what a path answers while the server runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "faults.hpp"

namespace hvchan {

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::string_view kHopParam = "hv-hop=";

// Connection threads share one log; the lock keeps their lines whole, and the flush after each
// line lets someone follow the log while the server runs. The stream is borrowed and not closed
// here.
class RequestLog {
 public:
  explicit RequestLog(std::FILE* out) : out_(out) {}
  void line(std::string_view text) {
    std::lock_guard lock(mu_);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
  }

 private:
  std::mutex mu_;
  std::FILE* out_;
};

// The state the connection threads share. cmd_serve fills the first four fields before it accepts
// connections, and they are only read afterwards; hits changes while serving and needs hits_mu.
struct Server {
  fs::path root;
  std::optional<fs::path> fault_file;
  RequestLog* log = nullptr;
  std::uint16_t port = 0;

  // Per path: the entry that was last applied and how many requests it has faulted.
  std::mutex hits_mu;
  std::map<std::string, std::pair<std::string, std::uint64_t>> hits;

  // True when this request gets the fault: counts it against `times`.
  bool take_hit(const std::string& path, const FaultLookup& f) {
    std::lock_guard lock(hits_mu);
    auto& [entry, n] = hits[path];
    // An edited fault entry starts its count afresh, because the stored text no longer matches.
    // With times 2, the first two requests return true and leave n at 1 and 2; the third finds 2
    // >= 2 and gets the normal answer. Without times, no request is turned away here.
    if (entry != f.entry) {
      entry = f.entry;
      n = 0;
    }
    if (f.fault->times && n >= *f.fault->times) return false;
    ++n;
    return true;
  }
};

// send may take only part of the bytes, so the loop drops what went out and goes on. MSG_NOSIGNAL
// turns a client that has gone away into a false return instead of a SIGPIPE that would end the
// process.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// extra_headers goes in as it is, so it must be empty or whole lines that each end in CRLF.
std::string head_text(int status, std::uint64_t length, std::string_view type,
                      std::string_view extra_headers = {}) {
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nContent-Type: {}\r\n{}Connection: close\r\n\r\n",
                     status, reason(status), length, type, extra_headers);
}

// A short plain-text answer (errors, fault statuses, redirects).
void answer_text(int fd, bool head_only, int status, std::string_view body,
                 std::string_view extra_headers = {}) {
  std::string out = head_text(status, body.size(), "text/plain; charset=utf-8", extra_headers);
  if (!head_only) out += body;
  send_all(fd, out);
}

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must be there: in "%41" i is 0 and 2 < 3, so it passes and gives 4 << 4 | 1 =
    // 0x41, 'A', while "%4" is refused.
    if (i + 2 >= s.size()) return std::nullopt;
    auto hexv = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = hexv(s[i + 1]), lo = hexv(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  return out;
}

// The file a decoded path names inside the folder, or none for a path that climbs out of it,
// holds a NUL, or names no regular file.
std::optional<fs::path> file_of(const fs::path& root, const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // relative_path drops the leading slash; joined with it, root / "/x" would be just "/x". The
  // check below goes by whole components of the decoded path, so "%2e%2e" is refused and a name
  // such as "a..b" is not.
  fs::path rel = fs::path(path).relative_path();
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  std::error_code ec;
  fs::path p = root / rel;
  if (rel.empty() || !fs::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

// The body as the fault shapes it: the file's bytes (one maybe inverted), then padding; at most
// `send_limit` of the announced length is sent, in pieces of `chunk` with `delay` between them.
struct BodyPlan {
  std::uint64_t file_size = 0;
  std::uint64_t announced = 0;
  // Below announced, the client sees the connection end early; above file_size, the rest is sent
  // as spaces.
  std::uint64_t send_limit = 0;
  std::optional<std::uint64_t> flip_at;
  std::size_t chunk = 65536;
  std::chrono::milliseconds delay{0};
};

void send_file(int fd, const fs::path& file, const BodyPlan& plan, std::string_view type, bool head_only) {
  if (!send_all(fd, head_text(200, plan.announced, type)) || head_only) return;
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buf(plan.chunk);
  std::uint64_t pos = 0;
  while (pos < plan.send_limit) {
    if (pos > 0 && plan.delay.count() > 0) std::this_thread::sleep_for(plan.delay);
    // A piece is file bytes first, then spaces: a 10-byte file with send_limit 15 gives want 15,
    // from_file 10 and 5 spaces filled in behind them.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(plan.chunk, plan.send_limit - pos));
    std::size_t got = 0;
    if (pos < plan.file_size) {
      std::size_t from_file = static_cast<std::size_t>(std::min<std::uint64_t>(want, plan.file_size - pos));
      in.read(buf.data(), static_cast<std::streamsize>(from_file));
      got = static_cast<std::size_t>(in.gcount());
      if (got != from_file) return;  // the file shrank under us: end the connection
    }
    std::fill(buf.begin() + static_cast<std::ptrdiff_t>(got), buf.begin() + static_cast<std::ptrdiff_t>(want), ' ');
    // The offset counts from the start of the body, so it is turned into a place in this piece:
    // 70000 with pieces of 65536 falls in the second, at index 4464.
    if (plan.flip_at && *plan.flip_at >= pos && *plan.flip_at < pos + want)
      buf[static_cast<std::size_t>(*plan.flip_at - pos)] ^= static_cast<char>(0xFF);
    if (!send_all(fd, std::string_view(buf.data(), want))) return;
    pos += want;
  }
}

struct Request {
  std::string line;
  std::string method;
  std::string raw_path;  // as sent, without the query
  std::string query;
};

// Reads the request head; none when the client sent no complete head.
std::optional<Request> read_request(int fd) {
  std::string head;
  char buf[4096];
  // A blank line ends the head, with CRLF or bare LF endings. Bytes read past it are ignored,
  // since only GET and HEAD are served and the connection closes after one answer.
  while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
    if (head.size() > kMaxHead) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    head.append(buf, static_cast<std::size_t>(n));
  }
  Request r;
  r.line = head.substr(0, head.find('\n'));
  if (r.line.ends_with('\r')) r.line.pop_back();
  auto sp1 = r.line.find(' ');
  auto sp2 = sp1 == std::string::npos ? sp1 : r.line.find(' ', sp1 + 1);
  if (sp2 == std::string::npos) return r;  // method stays empty: a bad request
  r.method = r.line.substr(0, sp1);
  std::string target = r.line.substr(sp1 + 1, sp2 - sp1 - 1);
  if (target.starts_with("http://")) {  // absolute form: keep the path
    auto slash = target.find('/', 7);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  auto q = target.find('?');
  r.raw_path = target.substr(0, q);
  if (q != std::string::npos) r.query = target.substr(q + 1);
  return r;
}

// The redirect hop a request carries ("hv-hop=N" in its query); 0 for none.
std::uint64_t hop_of(std::string_view query) {
  auto at = query.find(kHopParam);
  if (at == std::string_view::npos) return 0;
  std::uint64_t n = 0;
  for (char c : query.substr(at + kHopParam.size())) {
    // Stops at the first other character, so "hv-hop=12&x=1" gives 12 and a missing number gives
    // 0.
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

std::string printable(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// Answers one request and leaves fd open for the caller to close. The order matters: faults are
// looked up by the decoded path before the file is, so redirect and status faults work for paths
// with no file, while the other kinds reshape the body of an existing one.
void handle(Server& srv, int fd) {
  // The limit holds for each recv, not the whole request. When 30 seconds pass without data, recv
  // fails, read_request returns none and the connection closes with no answer.
  timeval tv{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto req = read_request(fd);
  if (!req) return;
  srv.log->line(printable(req->line));
  bool head_only = req->method == "HEAD";
  if (req->method.empty() || !req->raw_path.starts_with("/"))
    return answer_text(fd, head_only, 400, "bad request\n");
  if (req->method != "GET" && !head_only)
    return answer_text(fd, false, 405, "GET and HEAD only\n", "Allow: GET, HEAD\r\n");
  auto path = percent_decode(req->raw_path);
  if (!path) return answer_text(fd, head_only, 400, "bad escape in the path\n");

  auto lookup = fault_for(srv.fault_file, *path);
  if (!lookup) {
    std::fprintf(stderr, "hv-channel serve: %s\n", lookup.error().c_str());
    return answer_text(fd, head_only, 500, lookup.error() + "\n");
  }
  std::optional<Fault> fault;
  std::uint64_t hop = 0;
  if (lookup->fault) {
    hop = lookup->fault->kind == FaultKind::redirect ? hop_of(req->query) : 0;
    // A request inside a redirect chain continues it; only the first request of a chain counts.
    if (hop > 0 || srv.take_hit(*path, *lookup)) fault = lookup->fault;
  }

  if (fault && fault->kind == FaultKind::redirect && hop < fault->count) {
    std::string location;
    // For count 3, hops 0 and 1 point to hv-hop=1 and hv-hop=2. Hop 2 is the last and goes to
    // target if there is one, else to hv-hop=3, which is no longer below count and gets the file.
    if (hop + 1 == fault->count && fault->target) {
      location = *fault->target;
    } else {
      std::string origin = fault->absolute ? fmt::format("http://127.0.0.1:{}", srv.port) : "";
      location = fmt::format("{}{}?{}{}", origin, req->raw_path, kHopParam, hop + 1);
    }
    return answer_text(fd, head_only, fault->redirect_status, "redirect\n", fmt::format("Location: {}\r\n", location));
  }
  if (fault && fault->kind == FaultKind::status)
    return answer_text(fd, head_only, fault->code, fmt::format("status {}\n", fault->code));

  auto file = file_of(srv.root, *path);
  if (!file) return answer_text(fd, head_only, 404, "not found\n");
  std::error_code ec;
  std::uint64_t size = fs::file_size(*file, ec);
  if (ec) return answer_text(fd, head_only, 404, "not found\n");

  BodyPlan plan{size, size, size};
  if (fault) {
    switch (fault->kind) {
      case FaultKind::extra:
        plan.announced = plan.send_limit = size + fault->bytes;
        break;
      case FaultKind::flip:
        if (fault->offset >= size)
          return answer_text(fd, head_only, 500, fmt::format("flip offset {} is past the file\n", fault->offset));
        plan.flip_at = fault->offset;
        break;
      case FaultKind::short_body:
        // The head still announces the full size, so a 1000-byte file promises 1000 bytes and by
        // default sends 500.
        plan.send_limit = std::min(size, fault->send.value_or(size / 2));
        break;
      case FaultKind::slow:
        // send_file allocates a buffer of this size per connection, so a piece is capped at 1 MiB.
        plan.chunk = static_cast<std::size_t>(std::min<std::uint64_t>(fault->chunk, 1 << 20));
        plan.delay = std::chrono::milliseconds(fault->delay_ms);
        break;
      case FaultKind::oversize:
        // By default one byte over the limit for this path, and never less than the file; the part
        // past the file is sent as spaces, so no large file is needed.
        plan.announced = plan.send_limit = std::max(size, fault->size.value_or(size_limit_for(*path) + 1));
        break;
      case FaultKind::redirect:  // the end of the chain: the file itself
      case FaultKind::status:
        break;
    }
  }
  std::string_view type = path->ends_with(".json") ? "application/json" : "application/octet-stream";
  send_file(fd, *file, plan, type, head_only);
}

}  // namespace

int cmd_serve(const std::vector<std::string>& args) {
  auto usage = [](const std::string& text) {
    std::fprintf(stderr,
                 "hv-channel serve: %s\nusage: hv-channel serve <channel-folder> [--port N] "
                 "[--port-file F] [--faults F] [--log F]\n",
                 text.c_str());
    return 2;
  };
  auto o = parse_options(args, {"port", "port-file", "faults", "log"});
  if (!o) return usage(o.error());
  if (o->positional.size() != 1) return usage("one channel folder expected");
  std::uint64_t port = 0;
  if (auto p = o->get("port")) {
    auto n = parse_unsigned("port", *p, 65535);
    if (!n) return usage(n.error());
    port = *n;
  }
  auto report = [](const std::string& text) {
    std::fprintf(stderr, "hv-channel serve: %s\n", text.c_str());
    return 1;
  };
  std::error_code ec;
  if (!fs::is_directory(o->positional[0], ec)) return report(o->positional[0] + ": not a folder");

  std::FILE* log_out = stdout;
  if (auto f = o->get("log")) {
    log_out = std::fopen(f->c_str(), "ae");
    if (!log_out) return report(fmt::format("{}: {}", *f, std::strerror(errno)));
  }
  // Static, because the detached threads use srv without a capture, and log through it, and may
  // still run when this function returns.
  static RequestLog log(log_out);
  static Server srv;
  srv.root = o->positional[0];
  if (auto f = o->get("faults")) srv.fault_file = fs::path(*f);
  srv.log = &log;

  int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ls < 0) return report(std::strerror(errno));
  int one = 1;
  ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t len = sizeof addr;
  // With port 0 the system picks a free port, and getsockname reads back the one it chose for the
  // port file and the redirect addresses.
  if (::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(ls, 128) != 0 ||
      ::getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return report(fmt::format("127.0.0.1:{}: {}", port, std::strerror(errno)));
  srv.port = ntohs(addr.sin_port);
  // Written only once the socket listens, so whoever waits for this file can connect as soon as it
  // appears.
  if (auto f = o->get("port-file")) {
    if (auto ok = write_whole(*f, fmt::format("{}\n", srv.port)); !ok) return report(ok.error());
  }
  std::fprintf(stderr, "hv-channel: serving %s on http://127.0.0.1:%u/\n", srv.root.c_str(),
               static_cast<unsigned>(srv.port));

  for (;;) {
    int fd = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        // Out of descriptors, the waiting connection stays queued and accept would fail again at
        // once; the pause gives open ones time to close and avoids a busy loop.
        if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return report(fmt::format("accept: {}", std::strerror(errno)));
    }
    try {
      std::thread([fd] {
        // An exception that left the thread would call std::terminate and stop the whole server.
        try {
          handle(srv, fd);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "hv-channel serve: %s\n", e.what());
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
      }).detach();
    } catch (const std::system_error& e) {
      // The thread never started, so its own close will not run and fd is closed here.
      std::fprintf(stderr, "hv-channel serve: no thread: %s\n", e.what());
      ::close(fd);
    }
  }
}

}  // namespace hvchan
