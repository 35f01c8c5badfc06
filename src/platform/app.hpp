#pragma once
// The application handle: what the shell asks of the window system. The GTK layer implements
// it; tests use a fake. Window calls are made on the main thread only; emit and post may be
// called from any thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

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
};
// The chosen path, or none when the user cancelled.
using FileDialogDone = std::function<void(std::optional<std::filesystem::path>)>;

class App {
 public:
  virtual ~App() = default;

  // Sends an event to the page. Any thread. An event sent while no page listens is lost.
  virtual void emit(std::string_view event, const json& payload) = 0;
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

  // Ends the process after flushing; never returns.
  [[noreturn]] virtual void exit(int code) = 0;
  // Starts the executable captured at start again with the same arguments and ends this
  // process with code 0, without the exit event. Answers the error when the start failed.
  virtual Status restart() = 0;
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
