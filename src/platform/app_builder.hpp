#pragma once
// What the shell hands to the window layer to build and run the application.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/app_scheme.hpp"

namespace hv {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "HALVOREN";
  double width = 1280, height = 800;
  double min_width = 960, min_height = 540;
  bool centered = true;
  bool resizable = true;
  bool visible = false;
  bool decorations = false;
  bool transparent = true;
  bool shadow = false;
  bool focus = true;
  bool drag_drop = true;
};

// The origin every page of the application is served from.
inline constexpr std::string_view kAppOrigin = "hvapp://localhost";

enum class RunEvent { ExitRequested, Exit };

struct AppBuilder {
  std::string identifier;              // names the webview's storage and cache folders
  WindowConfig window;
  // Answers a request for a path of hvapp://localhost/ ("/", "/assets/app.js", percent-encoded
  // as requested). Main thread.
  std::function<AssetResponse(std::string_view path)> serve;
  // Answers a request of hvem://localhost/ (the path without its query, percent-encoded as
  // requested) made by a page of the app origin; others get 404 unasked. Runs on a thread of
  // its own, never the main thread, and must be safe to call from several at once.
  std::function<AssetResponse(std::string_view path)> emblem_serve;
  // Decides a navigation of the main webview: true lets it load. Asked before an address outside
  // the app origin loads in any frame, and at the response of an app-origin document that
  // would replace the main frame's; app-origin frames and moves within the page pass unasked.
  std::function<bool(App&, const std::string& url)> navigation;
  // Answers a call of the page (the window layer has already checked its origin).
  std::function<void(App&, Invocation)> invoke;
  // Runs once on the main thread after the window exists and before the page loads.
  std::function<Status(App&)> setup;
  // Told of every event of every window, on the main thread.
  std::function<void(App&, const WindowEvent&)> window_event;
  // Told when the application is about to exit.
  std::function<void(App&, RunEvent, int code)> run_event;
};

// Builds the window and runs the event loop. When the loop ends (the window was closed), the
// exit event runs and the process ends with the loop's exit code, flushed and without running
// static destructors: tasks that still wait (a file dialog the stopped loop will never show)
// cannot keep it alive. So this answers only when the application could not be built or set
// up, with the error text.
Status app_run(AppBuilder builder);

}  // namespace hv
