#include "desktop/link_inbox.hpp"

#include <algorithm>
#include <array>
#include <thread>

#include <fmt/format.h>

#include "common/json.hpp"
#include "common/text.hpp"
#include "desktop/deeplink.hpp"
#include "desktop/tray.hpp"
#include "platform/exe_path.hpp"
#include "platform/held_file.hpp"
#include "platform/thread.hpp"
#include "shell/log.hpp"

namespace hv {
namespace {

// The line without its line feed and the one carriage return before it.
std::string strip_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return std::string(line);
}

void show_main_window(App& app, const std::string& activation) {
  app.post([&app, activation] { window_show(app, activation); });
}

void link_inbox_serve(App& app, ShellRef shell, TcpListener listener, std::string token) {
  const InboxPause pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  for (;;) link_inbox_turn(app, *shell, listener, token, pause);
}

}  // namespace

void link_inbox_turn(App& app, Shell& shell, TcpListener& listener, std::string_view token, const InboxPause& pause) {
  auto conn = listener.accept();
  if (!conn) {
    // A failing accept (out of descriptors, say) fails again at once: wait before the next try.
    pause(kInboxAcceptPause);
    return;
  }
  auto arrival = inbox_serve_connection(*conn, token, kInboxConnectionDeadline);
  conn->shutdown();
  if (!arrival) return;
  if (arrival->link.empty())
    show_main_window(app, arrival->activation);
  else
    deep_link_arrive(app, shell, arrival->link, arrival->activation);
}

std::string link_inbox_json(std::uint32_t pid, std::uint16_t port, std::string_view token) {
  json doc = {{"pid", pid}, {"port", port}, {"token", std::string(token)}};
  return doc.dump();
}

InboxRequest inbox_parse(std::string_view bytes, bool ended) {
  InboxRequest out;
  if (bytes.size() >= kInboxByteLimit) {
    bytes = bytes.substr(0, kInboxByteLimit);
    ended = true;  // nothing beyond the limit is ever read
  }
  auto reject = [&] {
    out.state = InboxRequest::State::Reject;
    return out;
  };
  std::size_t first = bytes.find('\n');
  if (first == std::string_view::npos) {
    // A token line without its line feed leaves nothing for the link line.
    if (!ended) return out;
    return reject();
  }
  std::string_view token_line = bytes.substr(0, first + 1);
  std::string_view rest = bytes.substr(first + 1);
  std::size_t second = rest.find('\n');
  std::string_view link_line;
  std::string_view activation_line;
  if (second == std::string_view::npos) {
    if (!ended) return out;
    if (rest.empty()) return reject();
    link_line = rest;
  } else {
    link_line = rest.substr(0, second + 1);
    // The optional activation line: taken when it has begun to arrive with the link line.
    std::string_view third = rest.substr(second + 1);
    if (!third.empty()) {
      std::size_t end = third.find('\n');
      if (end == std::string_view::npos && !ended) return out;
      activation_line = end == std::string_view::npos ? third : third.substr(0, end + 1);
    }
  }
  if (!is_valid_utf8(token_line) || !is_valid_utf8(link_line)) return reject();
  out.state = InboxRequest::State::Ready;
  out.token = strip_line_end(token_line);
  out.link = strip_line_end(link_line);
  // A token that is not one is left out; the link still counts.
  std::string activation = strip_line_end(activation_line);
  if (activation_token_valid(activation)) out.activation = std::move(activation);
  return out;
}

bool inbox_accepts(const InboxRequest& request, std::string_view token) {
  bool token_ok = constant_time_equal(request.token, token);
  // An empty link line asks only for the window: a start whose argument was refused as a link.
  return request.state == InboxRequest::State::Ready && token_ok && (request.link.empty() || is_deep_link(request.link));
}

std::optional<InboxArrival> inbox_serve_connection(TcpStream& conn, std::string_view token,
                                                   std::chrono::steady_clock::duration deadline) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + deadline;
  std::string got;
  std::array<char, 8192> buf{};
  bool ended = false;
  for (;;) {
    InboxRequest request = inbox_parse(got, ended);
    if (request.state == InboxRequest::State::Reject) return std::nullopt;
    if (request.state == InboxRequest::State::Ready) {
      if (!inbox_accepts(request, token)) return std::nullopt;
      (void)conn.write_all("ok\n");
      return InboxArrival{std::move(request.link), std::move(request.activation)};
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    // Each read waits at most 2 s, and never past the connection's deadline.
    auto wait = std::min<std::chrono::milliseconds>(left, kInboxReadTimeout);
    (void)conn.set_read_timeout(std::max(wait, std::chrono::milliseconds(1)));
    std::size_t room = kInboxByteLimit - got.size();
    auto n = conn.read_some(std::span<char>(buf.data(), std::min(room, buf.size())));
    if (!n) return std::nullopt;
    if (*n == 0) ended = true;
    got.append(buf.data(), *n);
  }
}

std::string link_label(std::string_view link) {
  if (link.size() <= 11) return {};
  auto start = static_cast<unsigned char>(link[11]);
  if ((start & 0xC0) == 0x80) return {};  // byte 11 is inside a character
  std::string_view rest = link.substr(11);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  return std::string(utf8_prefix(rest, 20));
}

void deep_link_arrive(App& app, Shell& shell, const std::string& link, const std::string& activation) {
  shell_log(shell, "link: " + link_label(link));
  shell.pending_links.with([&](std::vector<std::string>& queue) {
    if (queue.size() < kPendingLinksMax) queue.push_back(link);
  });
  show_main_window(app, activation);
  app.emit("deep-link", json::object());
}

std::vector<std::string> deep_link_take(Shell& shell) { return shell.pending_links.take(); }

void link_inbox_start(App& app, ShellRef shell, const std::filesystem::path& data_dir, std::string token) {
  auto listener = TcpListener::bind_loopback();
  if (!listener) return;
  auto port = listener->local_port();
  if (!port) return;
  auto text = link_inbox_json(static_cast<std::uint32_t>(current_pid()), *port, token);
  // The file is held for this process's life. While another launcher on this data folder lives
  // and holds it, links go on reaching that one, and this one takes the inbox over when it ends:
  // a later start never leaves the file naming a launcher other than a running one.
  const auto path = data_dir / "link-inbox.json";
  auto published = held_file_publish(path, text, false);
  if (published.error) {
    shell_log(*shell, "links: inbox not written: " + published.error.message());
    return;
  }
  const bool waits = published.state == HeldPublish::HeldElsewhere;
  if (waits) shell_log(*shell, "links: inbox kept by the open launcher");
  auto owned = std::make_shared<TcpListener>(std::move(*listener));
  spawn_detached("hv-link-inbox", [&app, shell = std::move(shell), owned, token = std::move(token), waits, path,
                                   text = std::move(text)] {
    if (waits) {
      if (auto later = held_file_publish(path, text, true); later.error) {
        shell_log(*shell, "links: inbox not written: " + later.error.message());
        return;
      }
      shell_log(*shell, "links: inbox taken over");
    }
    link_inbox_serve(app, shell, std::move(*owned), token);
  });
}

}  // namespace hv
