#pragma once
// The link inbox: a loopback service through which a second start hands its deep link to the
// shell that already runs, the queue of arrived links and the "deep-link" event.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/socket.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr std::size_t kInboxByteLimit = 2048;
inline constexpr std::size_t kPendingLinksMax = 8;
inline constexpr std::chrono::seconds kInboxReadTimeout{2};
// One connection may not hold the inbox longer than this, however it trickles its bytes.
inline constexpr std::chrono::seconds kInboxConnectionDeadline{5};
// The wait after an accept that failed, so that a lasting failure does not spin a core.
inline constexpr std::chrono::milliseconds kInboxAcceptPause{200};

// The compact "link-inbox.json" text: keys pid, port, token, no spaces, no line feed.
std::string link_inbox_json(std::uint32_t pid, std::uint16_t port, std::string_view token);

// What the bytes received so far on one inbox connection amount to. `bytes` holds at most
// kInboxByteLimit bytes (the rest is never read); `ended` tells that the peer closed its side.
// A third line, the sender's activation token, is optional: it counts when it came with the
// link line (a sender writes all its lines at once), and a sender without it is answered
// without waiting for it.
struct InboxRequest {
  enum class State { NeedMore, Reject, Ready };
  State state = State::NeedMore;
  std::string token;
  std::string link;
  std::string activation;  // empty when none was sent, or it was not a valid token
};
InboxRequest inbox_parse(std::string_view bytes, bool ended);

// True when the request carries the inbox token (compared in constant time) and a deep link, or
// an empty link line, which asks only that the window come forward.
bool inbox_accepts(const InboxRequest& request, std::string_view token);

// An accepted request: the link and the sender's activation token (may be empty).
struct InboxArrival {
  std::string link;
  std::string activation;
  bool operator==(const InboxArrival&) const = default;
};

// Serves one connection: reads the lines within the deadline, answers "ok\n" and returns the
// link when the request is accepted; none otherwise (the connection gets no answer).
std::optional<InboxArrival> inbox_serve_connection(TcpStream& conn, std::string_view token,
                                                   std::chrono::steady_clock::duration deadline);

// The log label of a link: the bytes after "halvoren://" up to the first "/", "?" or "#",
// at most 20 characters.
std::string link_label(std::string_view link);

// A link reaches the running shell: logged by label, queued (at most 8), the window shown
// (with the sender's activation token when there is one) and the page told with "deep-link".
void deep_link_arrive(App& app, Shell& shell, const std::string& link, const std::string& activation = {});
// The queued links in arrival order; the queue is left empty.
std::vector<std::string> deep_link_take(Shell& shell);

// One turn of the inbox thread: accepts a connection and serves it, or pauses after a failed
// accept.
using InboxPause = std::function<void(std::chrono::milliseconds)>;
void link_inbox_turn(App& app, Shell& shell, TcpListener& listener, std::string_view token, const InboxPause& pause);

// Binds the inbox, publishes "link-inbox.json" (mode 0600, replaced whole) and starts the
// inbox thread. A bind failure is silent; a write failure is logged and leaves no inbox.
void link_inbox_start(App& app, ShellRef shell, const std::filesystem::path& data_dir, std::string token);

}  // namespace hv
