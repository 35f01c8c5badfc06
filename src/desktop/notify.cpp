/*
 * Shows a notification and turns its activation into a queued deep link or a visible window.
 * notify_show claims one of a limited number of slots in the shared counter notify_waiters; its
 * detached thread calls notify_clicked on activation and then gives the slot back.
 */
#include "desktop/notify.hpp"

#include "common/text.hpp"
#include "desktop/deeplink.hpp"
#include "desktop/tray.hpp"
#include "desktop/link_inbox.hpp"
#include "platform/thread.hpp"

namespace hv {

std::string markup_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

void notify_clicked(App& app, Shell& shell, const std::optional<std::string>& link) {
  if (link) {
    deep_link_arrive(app, shell, *link);
    return;
  }
  app.post([&app] { window_show(app); });
}

Status notify_show(App& app, ShellRef shell, Notifier& notifier, const std::string& title, const std::string& body,
                   std::optional<std::string> link) {
  if (link && !is_deep_link(*link)) link.reset();
  auto id = notifier.show(utf8_lossy(title), markup_escape(utf8_lossy(body)));
  if (!id) return fail(id.error());
  // fetch_add answers the count before the addition: 15 claims the last slot, 16 is turned away.
  // Adding before comparing keeps two simultaneous calls from both taking that slot.
  if (notify_waiters.fetch_add(1) >= kNotifyWaitersMax) {
    notify_waiters.fetch_sub(1);  // shown, but no one waits for it
    return {};
  }
  // app and notifier are captured by reference, so both must outlive this thread.
  auto started = try_spawn_detached("hv-notify-wait", [&app, &notifier, shell, link, id = *id] {
    if (notifier.wait(id) == NotifyOutcome::Activated) notify_clicked(app, *shell, link);
    notify_waiters.fetch_sub(1);
  });
  if (!started) notify_waiters.fetch_sub(1);
  return {};
}

}  // namespace hv
