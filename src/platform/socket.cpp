#include "platform/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hv {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Port and address go in as network byte order. Port 0 is valid for binding and leaves the choice
// to the kernel.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

TcpStream& TcpStream::operator=(TcpStream&& o) noexcept {
  if (this != &o) {
    // The descriptor held so far is closed before the new one is taken over. Without the self
    // check, a self-move would leave the object holding a descriptor it had just closed.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

TcpStream::~TcpStream() {
  if (fd_ >= 0) ::close(fd_);
}

Result<TcpStream> TcpStream::connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  // Non-blocking from the start, so that connect returns at once and poll can bound the wait.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(errno_text(errno));
  // The stream owns the descriptor from here on, so each early return below closes it.
  TcpStream stream(fd);
  sockaddr_in addr = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return fail(errno_text(errno));
    pollfd p{fd, POLLOUT, 0};
    int rc;
    do rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    while (rc < 0 && errno == EINTR);
    if (rc == 0) return fail("connection timed out");
    if (rc < 0) return fail(errno_text(errno));
    // Writability only says that the attempt has ended. SO_ERROR tells how: a refused connection
    // shows up here.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return fail(errno_text(err));
  }
  // Back to blocking mode: write_all without a limit treats EAGAIN as a failure, and read_some
  // would report a time-out at once.
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return stream;
}

Status TcpStream::set_read_timeout(std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  // The microseconds must stay below one million, hence the split: 1500 ms becomes 1 s and 500000
  // µs.
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fail(errno_text(errno));
  return {};
}

Status TcpStream::set_nodelay() {
  int on = 1;
  if (::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return fail(errno_text(errno));
  return {};
}

Status TcpStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a closed peer gives EPIPE here instead of a SIGPIPE that could end the
    // process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    // The kernel may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status TcpStream::write_all(std::string_view bytes, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole text, so a peer that takes a few bytes at a time cannot extend
  // it.
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    // MSG_DONTWAIT for this call only: the descriptor is shared with a blocking reader.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno_text(errno));
    // Rounded up, so 0.4 ms left still waits 1 ms; rounding down would give 0 and a time-out
    // before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail(std::string(kWriteTimedOut));
    pollfd p{fd_, POLLOUT, 0};
    // A wait that runs out or is interrupted is no error here: the loop tries one more send before
    // it looks at the deadline again.
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return fail(errno_text(errno));
  }
  return {};
}

Result<std::size_t> TcpStream::read_some(std::span<char> buf) {
  for (;;) {
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    // On a blocking socket this error means that the time-out from set_read_timeout has run out.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return fail(std::string(kReadTimedOut));
    return fail(errno_text(errno));
  }
}

Result<std::size_t> TcpStream::read_ready(std::span<char> buf) {
  for (;;) {
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return fail(std::string(kReadTimedOut));
    return fail(errno_text(errno));
  }
}

void TcpStream::shutdown() {
  // The descriptor stays open until the destructor runs. The shutdown acts on the connection, so
  // it reaches clones as well.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Result<TcpStream> TcpStream::try_clone() const {
  // Both descriptors refer to one socket: options such as the read time-out are shared, while each
  // handle closes only its own descriptor.
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(errno_text(errno));
  return TcpStream(fd);
}

TcpListener& TcpListener::operator=(TcpListener&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

TcpListener::~TcpListener() {
  if (fd_ >= 0) ::close(fd_);
}

Result<TcpListener> TcpListener::bind_loopback() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(errno_text(errno));
  TcpListener l;
  l.fd_ = fd;
  sockaddr_in addr = loopback(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail(errno_text(errno));
  if (::listen(fd, 64) != 0) return fail(errno_text(errno));
  return l;
}

Result<std::uint16_t> TcpListener::local_port() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // The port was picked by the kernel during bind, so it has to be asked for.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return fail(errno_text(errno));
  return ntohs(addr.sin_port);
}

Result<TcpStream> TcpListener::accept() {
  for (;;) {
    // accept4 sets close-on-exec in the same step, leaving no gap in which another thread's fork
    // and exec could inherit the socket.
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return TcpStream(fd);
    if (errno == EINTR) continue;
    return fail(errno_text(errno));
  }
}

}  // namespace hv
