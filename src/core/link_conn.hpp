#pragma once
// The current core connection as the Shell holds it.
#include <cstdint>

#include "platform/socket.hpp"

namespace hv {

// The connection number (from `link_seq`) and the socket the shell writes requests to; the
// connection's own thread reads through a second handle of the same socket.
struct LinkConn {
  std::uint64_t id = 0;
  TcpStream stream;
};

}  // namespace hv
