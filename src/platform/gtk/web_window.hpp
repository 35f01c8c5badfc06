#pragma once
// Windows for outside pages (the web sign-in): each with its own webview in an ephemeral web
// context of its own, so it shares no storage, cookies or app schemes with the main webview,
// and a content manager without the command bridge. Its web process runs in WebKit's sandbox
// (see web_sandbox_wanted), and nothing it offers is ever downloaded. Main thread only.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>

#include "common/result.hpp"
#include "platform/app.hpp"

namespace hv {

// Whether web processes run in WebKit's sandbox (bubblewrap, with xdg-dbus-proxy for the
// session bus): yes unless HV_WEB_SANDBOX is "off", when both programs are installed.
bool web_sandbox_wanted();

class WebWindows {
 public:
  WebWindows() = default;
  WebWindows(const WebWindows&) = delete;
  WebWindows& operator=(const WebWindows&) = delete;

  // Opens a window over `parent` (may be null) and starts loading its `url`. Its window events
  // (focus, size, place, scale) go to `on_event` with the label its WebWindowSpec gave it.
  Result<std::uint64_t> open(WebWindowSpec spec, GtkWindow* parent,
                             std::function<void(const WindowEvent&)> on_event = {});
  // Destroys the window; its `closed` runs. Nothing when it is gone.
  void close(std::uint64_t id);

  struct Entry;

 private:
  friend struct Entry;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Entry*> open_;
};

}  // namespace hv
