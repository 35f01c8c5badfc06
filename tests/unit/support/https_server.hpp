#pragma once
// A loopback https server for tests: TLS in front of a LoopbackHttpServer. Each connection is
// handshaken with the certificate given, its request passed on in plain text to the inner server
// and the inner server's answer passed back, so every canned answer and fault of the plain
// server is there over TLS too. A client that refuses the certificate never reaches the inner
// server, which a test sees in its request count.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http_server.hpp"
#include "test_pki.hpp"

namespace hv::test {

class LoopbackHttpsServer {
 public:
  explicit LoopbackHttpsServer(const PemPair& identity) : ctx_(SSL_CTX_new(TLS_server_method())) {
    // OpenSSL writes with plain send(): a client that hangs up on a refused certificate must be
    // an error value here, not a SIGPIPE for the whole test process.
    ::signal(SIGPIPE, SIG_IGN);
    if (!ctx_ || !use_identity(identity)) throw std::runtime_error("https test server: identity");
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (listen_fd_ >= 0) ::close(listen_fd_);
      throw std::runtime_error("https test server: bind");
    }
    port_ = ntohs(addr.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackHttpsServer() {
    stop_.store(true);
    accept_thread_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mu_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    ::close(listen_fd_);
  }

  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  // The server behind the TLS: routes, faults and the requests that got through.
  LoopbackHttpServer& inner() { return inner_; }
  std::uint16_t port() const { return port_; }
  std::string url(std::string_view target = "/", std::string_view host = "127.0.0.1") const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(target);
  }

 private:
  struct CtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
  };

  bool use_identity(const PemPair& identity) {
    BIO* cert_bio = BIO_new_mem_buf(identity.cert.data(), static_cast<int>(identity.cert.size()));
    BIO* key_bio = BIO_new_mem_buf(identity.key.data(), static_cast<int>(identity.key.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    const bool ok = cert && key && SSL_CTX_use_certificate(ctx_.get(), cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx_.get(), key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    return ok;
  }

  void accept_loop() {
    while (!stop_.load()) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, fd] {
        relay(fd);
        ::close(fd);
      });
    }
  }

  // Bounds every blocking call of a connection, so no thread outlives its test for long.
  static void set_timeouts(int fd) {
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }

  void relay(int fd) {
    set_timeouts(fd);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx_.get()), SSL_free);
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) return;
    std::string request;
    char buf[16384];
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl.get(), buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    int plain = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (plain < 0) return;
    set_timeouts(plain);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(inner_.port());
    if (::connect(plain, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(plain, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      for (ssize_t n; (n = ::recv(plain, buf, sizeof buf, 0)) > 0;) {
        if (SSL_write(ssl.get(), buf, static_cast<int>(n)) <= 0) break;
      }
      SSL_shutdown(ssl.get());
    }
    ::close(plain);
  }

  std::unique_ptr<SSL_CTX, CtxFree> ctx_;
  LoopbackHttpServer inner_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::thread accept_thread_;
};

}  // namespace hv::test
