#pragma once
// Loopback TCP: the core link, the deep-link inbox and its client. Every descriptor is
// close-on-exec, so no child process inherits a socket.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"

namespace hv {

// The error text of a read that waited longer than the read time-out (or would block).
inline constexpr std::string_view kReadTimedOut = "timed out";
// The error text of a write that could not finish within its limit (the system's ETIMEDOUT text).
inline constexpr std::string_view kWriteTimedOut = "Connection timed out";

class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(int fd) : fd_(fd) {}
  TcpStream(TcpStream&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  TcpStream& operator=(TcpStream&& o) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream();

  // Connects to 127.0.0.1 at the port, waiting at most the time-out.
  static Result<TcpStream> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Zero clears the time-out: reads then wait without limit.
  Status set_read_timeout(std::chrono::milliseconds timeout);
  // TCP_NODELAY: each write leaves at once instead of waiting to be merged with the next.
  Status set_nodelay();
  Status write_all(std::string_view bytes);
  // The same, but gives up with kWriteTimedOut when the peer has not taken every byte within
  // the limit (a peer that stops reading fills the socket). The socket itself stays blocking
  // for other users of it; part of the bytes may have left when it gives up.
  Status write_all(std::string_view bytes, std::chrono::milliseconds limit);
  // One read of at most buf.size() bytes; 0 at the end of the stream. A time-out is an error.
  Result<std::size_t> read_some(std::span<char> buf);
  // The bytes that have arrived, without waiting for any: kReadTimedOut when there are none.
  Result<std::size_t> read_ready(std::span<char> buf);
  // Ends both directions; a blocked reader on another thread wakes up.
  void shutdown();
  // A second handle on the same connection (for a reader and a writer on two threads).
  Result<TcpStream> try_clone() const;

 private:
  int fd_ = -1;
};

class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(TcpListener&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  TcpListener& operator=(TcpListener&& o) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  // Binds 127.0.0.1 with a port the system chooses.
  static Result<TcpListener> bind_loopback();
  Result<std::uint16_t> local_port() const;
  Result<TcpStream> accept();
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace hv
