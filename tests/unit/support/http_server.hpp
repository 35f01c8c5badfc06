#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: canned answers by exact request target, with
// the faults downloads must survive (wrong length, early close, slow pieces, stalls, redirects,
// error statuses). Every connection gets its own thread and is closed after one answer.
// Header-only so any test binary can use it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace hv::test {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return std::nullopt;
  }
};

struct CannedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Faults and pacing.
  std::optional<std::uint64_t> announce;    // Content-Length to send; default body.size()
  bool no_length = false;                   // no Content-Length: the body ends at the close
  std::size_t piece = 0;                    // send the body in pieces of this size (0: at once)
  std::chrono::milliseconds pause{0};       // before each piece
  std::chrono::milliseconds head_delay{0};  // before anything is sent
  std::chrono::milliseconds hold{0};        // connection kept open after the last byte
};

inline CannedResponse ok_body(std::string body) {
  CannedResponse r;
  r.body = std::move(body);
  return r;
}

inline CannedResponse redirect_to(std::string location, int status = 302) {
  CannedResponse r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

inline CannedResponse status_only(int status, std::string body = {}) {
  CannedResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

class LoopbackHttpServer {
 public:
  using Handler = std::function<CannedResponse(const HttpRequest&)>;

  LoopbackHttpServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("test server: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ::close(listen_fd_);
      throw std::runtime_error("test server: bind");
    }
    port_ = ntohs(addr.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackHttpServer() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    accept_thread_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mu_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    ::close(listen_fd_);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }

  void serve(std::string target, CannedResponse response) {
    serve(std::move(target), [response = std::move(response)](const HttpRequest&) { return response; });
  }
  void serve(std::string target, Handler handler) {
    std::lock_guard lock(mu_);
    routes_[std::move(target)] = std::move(handler);
  }

  // Answers every request whose path (the target without its query) is `path`, when no exact
  // target matches.
  void serve_path(std::string path, Handler handler) {
    std::lock_guard lock(mu_);
    path_routes_[std::move(path)] = std::move(handler);
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  std::size_t hits(std::string_view target) const {
    std::lock_guard lock(mu_);
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                  [&](const HttpRequest& r) { return r.target == target; }));
  }

 private:
  // Waits for the time given or until the server stops; false when it stopped.
  bool wait(std::chrono::milliseconds d) {
    if (d.count() <= 0) return !stopping();
    std::unique_lock lock(mu_);
    return !cv_.wait_for(lock, d, [this] { return stop_; });
  }
  bool stopping() const {
    std::lock_guard lock(mu_);
    return stop_;
  }

  void accept_loop() {
    while (!stopping()) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, fd] {
        handle(fd);
        ::close(fd);
      });
    }
  }

  std::optional<HttpRequest> read_request(int fd) {
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (data.find("\r\n\r\n") == std::string::npos) {
      if (stopping() || std::chrono::steady_clock::now() > deadline || data.size() > 65536) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return std::nullopt;
      data.append(buf, static_cast<std::size_t>(n));
    }
    HttpRequest req;
    std::string_view text(data);
    std::size_t eol = text.find("\r\n");
    std::string_view line = text.substr(0, eol);
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = line.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return std::nullopt;
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    for (std::size_t at = eol + 2; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      std::string_view h = text.substr(at, end - at);
      if (h.empty()) break;
      std::size_t colon = h.find(':');
      if (colon != std::string_view::npos) {
        std::string name(h.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string_view value = h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        req.headers.emplace_back(std::move(name), std::string(value));
      }
      at = end + 2;
    }
    return req;
  }

  static bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  static const char* reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 204: return "No Content";
      case 301: return "Moved Permanently";
      case 302: return "Found";
      case 303: return "See Other";
      case 304: return "Not Modified";
      case 307: return "Temporary Redirect";
      case 308: return "Permanent Redirect";
      case 404: return "Not Found";
      case 500: return "Internal Server Error";
      default: return "Status";
    }
  }

  void handle(int fd) {
    auto req = read_request(fd);
    if (!req) return;
    Handler handler;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(*req);
      if (auto it = routes_.find(req->target); it != routes_.end()) {
        handler = it->second;
      } else if (auto p = path_routes_.find(req->target.substr(0, req->target.find('?'))); p != path_routes_.end()) {
        handler = p->second;
      }
    }
    CannedResponse r = handler ? handler(*req) : status_only(404, "not found");
    if (!wait(r.head_delay)) return;
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    for (const auto& [n, v] : r.headers) head += n + ": " + v + "\r\n";
    if (!r.no_length) head += "Content-Length: " + std::to_string(r.announce.value_or(r.body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!send_all(fd, head)) return;
    std::string_view body(r.body);
    std::size_t piece = r.piece == 0 ? std::max<std::size_t>(body.size(), 1) : r.piece;
    while (!body.empty()) {
      if (!wait(r.pause)) return;
      std::string_view part = body.substr(0, piece);
      if (!send_all(fd, part)) return;
      body.remove_prefix(part.size());
    }
    if (!wait(r.hold)) return;
    ::shutdown(fd, SHUT_WR);
  }

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::map<std::string, Handler> routes_;
  std::map<std::string, Handler> path_routes_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread accept_thread_;
};

}  // namespace hv::test
