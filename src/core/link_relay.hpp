#pragma once
// The relay half of a core connection: the core's lines, read after its hello, go to the page as
// "core" events in the order they came, the pushes the shell acts on are acted on, and the
// connection's end is logged.
#include <cstddef>
#include <string>

#include "platform/app.hpp"
#include "platform/socket.hpp"
#include "shell/shell.hpp"

namespace hv {

// Bytes one read of the connection takes at most.
inline constexpr std::size_t kLinkReadBytes = 8192;

// Relays lines from `stream` until it ends or fails; `carried` holds the bytes read behind the
// hello, which come first. Returns once every line read has been handed on and the end logged.
void link_relay(App& app, const ShellRef& shell, TcpStream& stream, std::string carried);

}  // namespace hv
