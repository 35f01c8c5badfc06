#pragma once
// The tray icon and its menu, the unread badge, the taskbar progress indicator, attention
// requests, and the window and tray icons picked for the display scale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app.hpp"
#include "shell/commands.hpp"
#include "shell/startup.hpp"  // EnvLookup

namespace hv {

inline constexpr std::string_view kTrayId = "main";
inline constexpr std::string_view kTrayTooltip = "HALVOREN";
inline constexpr std::string_view kTrayShowId = "show";
inline constexpr std::string_view kTrayQuitId = "quit";
inline constexpr std::string_view kTrayShowLabel = "Открыть HALVOREN";
inline constexpr std::string_view kTrayQuitLabel = "Выход";
inline constexpr std::string_view kTrayUnavailable = "tray unavailable: {}";

// Makes tray "main" with the default labels and the picture for the primary monitor's scale.
Status tray_create(App& app);
// A choice in the tray menu: "show" brings the window forward, "quit" ends the application.
void tray_menu_event(App& app, std::string_view item_id);

// Show, unminimise and focus the main window, each failure ignored. An activation token from
// the desktop (a second start's) goes with the focus request, so that a window manager that
// prevents focus stealing lets the window come forward.
void window_show(App& app, const std::string& activation = {});

double primary_scale(App& app);
// A logo picture "hv-{size}.png" of the embedded assets, decoded; none when it is missing.
std::optional<Picture> logo_picture(App& app, int size);
void window_icon_apply(App& app);
void tray_icon_refresh(App& app);
void overlay_badge_apply(App& app);
void on_scale_changed(App& app, const WindowEvent& event);

// The desktop entry that starts the window, which the launcher count and progress name: the
// menu shortcut "HALVOREN.desktop" when there is one, else the link handler's entry.
std::string launcher_entry_file(const EnvLookup& env);

// The progress indicator for a state text and value of the page.
std::pair<ProgressState, std::optional<std::uint64_t>> progress_map(std::string_view state,
                                                                   std::optional<std::uint64_t> value);

// "tray_labels", "set_badge", "win_progress", "request_attention", "window_show",
// "window_to_tray".
void register_tray_commands(CommandRegistry& registry);

}  // namespace hv
