#pragma once
// The main window's geometry over a run: restored at setup, followed while the shell runs,
// saved at exit and before a restart; and the app-wide window-event handler.
#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr std::string_view kNoPositionsLine =
    "window positions are not available on this display (Wayland without XWayland)";

// Sizes, places and maximises the main window from "window.json" or the monitor, and stores
// the record as applied in `window_size`. Nothing without a window "main".
void window_state_restore(App& app, Shell& shell);
// Follows Resized and Moved of the main window in `window_size`.
void window_state_track(App& app, Shell& shell, const WindowEvent& event);
// Writes `window_size` to "window.json"; nothing when there is no record, failures ignored.
void window_state_save(Shell& shell);
// Every event of every window: the focus rule, then tracking, then scale changes.
void window_event(App& app, const ShellRef& shell, const WindowEvent& event);

}  // namespace hv
