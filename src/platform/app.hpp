#pragma once
// The application handle: what the shell asks of the window system. The GTK layer implements
// it; tests use a fake. Window calls are made on the main thread only; emit and post may be
// called from any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/picture.hpp"
#include "common/result.hpp"
#include "common/text_batch.hpp"

namespace hv {

inline constexpr std::string_view kMainWindow = "main";

// One native file dialog: what it chooses, its title and at most one filter.
struct FileDialogRequest {
  enum class Kind { Open, Save, Folder };
  Kind kind = Kind::Open;
  std::string title;
  std::string filter_label;  // empty: no filter
  std::string filter_ext;    // the extension without its dot, matched in any ASCII case
  std::string default_name;  // Save: the file name offered
  std::filesystem::path start_folder;  // the folder shown first; empty: the toolkit's choice
};
// The chosen path, or none when the user cancelled.
using FileDialogDone = std::function<void(std::optional<std::filesystem::path>)>;

// A monitor: its place and size in physical pixels of the virtual screen, and its scale.
struct MonitorInfo {
  int x = 0, y = 0, width = 0, height = 0;
  double scale = 1.0;
};

// What happened to a window. Sizes and positions are physical pixels: Resized carries the
// inner size, Moved the outer frame's top-left corner.
struct WindowEvent {
  enum class Kind { Focused, Resized, Moved, ScaleChanged };
  Kind kind = Kind::Focused;
  std::string label;
  bool focused = false;
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  double scale = 1.0;
};

// The taskbar button's progress indicator.
enum class ProgressState { None, Normal, Indeterminate, Paused, Error };

struct TrayMenuItem {
  std::string id;
  std::string label;
};

// The tray icon: its menu and what a choice in it does. on_menu runs on the main thread.
struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  std::optional<Picture> icon;
  std::function<void(const std::string& item_id)> on_menu;
};

// A window of its own for an outside page (the web sign-in): its own webview and content
// manager without the command bridge, and website data that lives only as long as the window.
struct WebWindowSpec {
  std::string label;  // the label its window events carry
  std::string url;
  std::string title;
  double width = 520, height = 700;  // inner size, logical pixels
  // Asked on the main thread about each navigation of the window before it leaves (a server's
  // redirect and a pop-up's address included); true refuses it.
  std::function<bool(const std::string& url)> refuse;
  // Runs once on the main thread when the window is gone, whoever closed it.
  std::function<void()> closed;
};

class App {
 public:
  virtual ~App() = default;

  // Sends an event to the page. Any thread. An event sent while no page listens is lost.
  virtual void emit(std::string_view event, const json& payload) = 0;
  // The same with the payload already as its JSON text, which must be exactly one valid JSON
  // text (the core link hands over its lines this way, without building a value). The page reads
  // the text as it stands. A layer that keeps values reads it back.
  virtual void emit_text(std::string_view event, std::string json_text) {
    emit(event, json::parse(json_text));
  }
  // Several events of one name at once, in order, each payload as for emit_text: the core link
  // hands over every line that one read brought in this way, so that a layer may pass them on
  // together. The batch stays the caller's: a layer that keeps the texts copies them.
  virtual void emit_texts(std::string_view event, const TextBatch& json_texts) {
    for (std::size_t i = 0; i < json_texts.size(); ++i) emit_text(event, std::string(json_texts[i]));
  }
  // Runs fn on the main thread, later, never inline. Any thread.
  virtual void post(std::function<void()> fn) = 0;

  // Main thread only.
  virtual bool window_exists(std::string_view label) = 0;
  virtual Result<bool> window_visible(std::string_view label) = 0;
  virtual Status window_show(std::string_view label, bool focus) = 0;

  // Hands a web address or a local path to the desktop's default application (each reaches it
  // as one argument, never through a shell). Answers the opener's error text. Main thread.
  virtual Status open_uri(const std::string& uri) = 0;
  virtual Status open_path(const std::filesystem::path& path) = 0;
  // Shows a native file dialog without waiting for it; `done` runs once, later, on the main
  // thread. Main thread.
  virtual void file_dialog(FileDialogRequest request, FileDialogDone done) = 0;

  // Turns the webview's own browser shortcuts (reload, find, print, developer tools) off.
  virtual void browser_keys_off() = 0;

  // Window geometry and state (main thread). A layer that lacks one of them answers an error,
  // which callers treat as the operation failing.
  virtual std::optional<MonitorInfo> monitor_current(std::string_view) { return std::nullopt; }
  virtual std::optional<MonitorInfo> monitor_primary() { return std::nullopt; }
  virtual Result<std::vector<MonitorInfo>> monitors() { return fail("no monitors"); }
  // False where the display server keeps window positions to itself (Wayland without
  // XWayland): positions are then neither read nor set.
  virtual bool positions_supported() { return true; }
  virtual Status window_set_min_size(std::string_view, double, double) { return fail("unsupported"); }
  virtual Status window_set_size(std::string_view, double, double) { return fail("unsupported"); }
  virtual Status window_set_position(std::string_view, int, int) { return fail("unsupported"); }
  virtual Status window_set_logical_position(std::string_view, double, double) { return fail("unsupported"); }
  virtual Status window_maximize(std::string_view) { return fail("unsupported"); }
  virtual Status window_unminimize(std::string_view) { return fail("unsupported"); }
  virtual Status window_hide(std::string_view) { return fail("unsupported"); }
  virtual Result<bool> window_minimized(std::string_view) { return fail("unsupported"); }
  virtual Result<bool> window_maximized(std::string_view) { return fail("unsupported"); }
  virtual Result<bool> window_focused(std::string_view) { return fail("unsupported"); }
  virtual Result<double> window_scale(std::string_view) { return fail("unsupported"); }
  // Hands the window the desktop's activation token (a startup id on X11, an xdg-activation
  // token on Wayland) for its next focus request.
  virtual Status window_activation(std::string_view, const std::string&) { return fail("unsupported"); }
  // Marks the window as wanting the user's attention until it gets the focus.
  virtual Status window_request_attention(std::string_view) { return fail("unsupported"); }
  virtual Status window_set_icon(std::string_view, const Picture&) { return fail("unsupported"); }
  // Loads the window's page again (an interface switch).
  virtual Status window_reload(std::string_view) { return fail("unsupported"); }

  // The tray icon (main thread). Creating a second one with the same id replaces nothing and
  // answers an error.
  virtual Status tray_create(TraySpec) { return fail("no tray host"); }
  virtual bool tray_exists(std::string_view) { return false; }
  virtual Status tray_set_menu(std::string_view, std::vector<TrayMenuItem>) { return fail("no tray"); }
  virtual Status tray_set_icon(std::string_view, const Picture&) { return fail("no tray"); }

  // The taskbar button of the application: an unread count (0 hides it) and a progress
  // indicator with an optional value 0 to 100, both for the desktop entry (a file name such as
  // "HALVOREN.desktop") that the desktop ties the window to.
  virtual Status taskbar_count(std::string_view, std::uint32_t) { return fail("unsupported"); }
  virtual Status taskbar_progress(std::string_view, ProgressState, std::optional<std::uint64_t>) {
    return fail("unsupported");
  }

  // Opens a window for an outside page and answers its id (main thread).
  virtual Result<std::uint64_t> web_window_open(WebWindowSpec) { return fail("unsupported"); }
  // Destroys that window at once, without a close request; nothing when it is gone already.
  virtual void web_window_close(std::uint64_t) {}

  // Decodes a PNG picture into RGBA.
  virtual Result<Picture> picture_decode(std::string_view) { return fail("no picture decoder"); }

  // Ends the process after flushing; never returns.
  [[noreturn]] virtual void exit(int code) = 0;
  // Starts the executable captured at start again with `args` (without the program name), the
  // inherited environment less the variables named in `env_remove`, and ends this process with
  // code 0, without the exit event. Answers the error when the start failed.
  virtual Status restart(const std::vector<std::string>& args, const std::vector<std::string>& env_remove) = 0;
};

// Answers one call of the page. Thread-safe and one-shot: the first answer wins.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(Result<json> answer) = 0;
};

// One call of the page: a command name and its object of named arguments.
struct Invocation {
  std::string cmd;
  json args;
  std::shared_ptr<Reply> reply;
};

}  // namespace hv
