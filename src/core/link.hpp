#pragma once
// The core link: the loopback connection the Java core opens to the shell. A connection counts
// once its first line (the hello) proves the token; then every line of the core goes to the page
// as the event "core", and `core_send` writes the page's lines back.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "platform/app.hpp"
#include "platform/socket.hpp"
#include "shell/shell.hpp"

namespace hv {

// At most this many accepted sockets wait for their hello at once.
inline constexpr int kMaxHelloWaiting = 4;
// The hello line's limit, its line feed included.
inline constexpr std::size_t kHelloLineMax = 4096;
inline constexpr std::string_view kCoreNotConnected = "core is not connected";
// How long `core_send` waits for the core to take a line before it gives the connection up, so a
// core that stops reading cannot hold the main thread (and the link lock) for longer.
inline constexpr std::chrono::milliseconds kCoreSendLimit{5'000};

struct LinkOptions {
  // The time an accepted socket has for its whole hello line, from the start of its thread.
  // A limit per read would let a socket that trickles a byte now and then hold its slot forever.
  std::chrono::milliseconds hello_wait{10'000};
  // When set and true, the accept loop returns after its next accept. The shell never sets it:
  // its loop runs for the life of the process. Tests stop theirs with it.
  std::shared_ptr<std::atomic<bool>> stop;
};

// Starts the accept thread on the listener (once, from the setup step).
void link_accept_start(App& app, ShellRef shell, TcpListener listener, LinkOptions options = {});

// Accepts sockets in arrival order and starts a connection thread for each, while fewer than
// kMaxHelloWaiting await their hello. Returns when a connection thread cannot be started (the
// caller then drops the listener) or when the test stop flag is set.
void link_accept_loop(App& app, const ShellRef& shell, TcpListener& listener, const LinkOptions& options);

// One accepted socket, counted in `hello_waiting`: the hello, then the relay of its lines until
// the stream ends.
void link_serve(App& app, const ShellRef& shell, TcpStream socket, const LinkOptions& options);

// Writes the line and a line feed to the current core, whole, under the link lock. When the core
// has not taken the bytes within `limit`, the connection is given up: the time-out is logged as a
// connection error and the socket is shut down, so the connection's own thread ends it (and sends
// "core-disconnected" if it is still the current one). The time-out's text is answered.
Status core_send(Shell& shell, std::string_view line, std::chrono::milliseconds limit = kCoreSendLimit);
// The hello object of the current core (without "hello"), or null when none is connected.
json core_hello(Shell& shell);

}  // namespace hv
