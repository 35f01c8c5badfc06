#pragma once
// The two ends of the main window's life: the navigation guard that keeps the main webview on
// the page it was loaded with, and the exit path that removes this run's marker.
#include <atomic>
#include <string_view>

#include "platform/app.hpp"
#include "platform/app_builder.hpp"
#include "shell/shell.hpp"

namespace hv {

struct NavGuard {
  // Set at the first navigation to the application's own origin, and never cleared.
  std::atomic<bool> first_done{false};
};

// The application's own origin: exactly the app scheme and host ("hvapp://localhost"),
// followed by nothing or by a path, query or fragment.
bool is_app_origin(std::string_view url);

// Decides a navigation of a webview: true lets it load. Only the window labelled "main" is
// guarded. There "about:blank" passes, the first load of the app origin passes, and a later
// load of it passes once for each `reload_allowed` an interface switch set; every other
// navigation is refused and, once the Shell exists, logged.
//
// The window layer asks this for every main-frame document load. A move within the loaded
// document (a fragment, history state) and documents of frames inside the page do not replace
// the page and are not asked about; WebKit reports both as navigations like any other, so the
// layer decides app-origin documents at their response, where the main frame is known.
bool nav_guard(NavGuard& guard, std::string_view label, std::string_view url, Shell* shell);

// The run-event callback: at the application's exit (the event loop ended, or App::exit),
// with the Shell made, saves the main window's geometry to "window.json" and removes the run
// marker when it still names this process.
void run_event(App& app, RunEvent event, Shell* shell);

}  // namespace hv
