/*
 * Keeps the tray icon, its menu, the unread count and the taskbar state in step with the page and
 * the display. Page commands, tray menu choices and scale changes meet in shared helpers such as
 * window_show and tray_icon_refresh, which act through App. The count lives in badge_count:
 * set_badge stores it before the tray and launcher are updated, and a scale change draws from the
 * stored value again.
 */
#include "desktop/tray.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "desktop/app_icon.hpp"
#include "desktop/badge.hpp"
#include "desktop/scheme_register.hpp"
#include "desktop/shortcuts.hpp"
#include "shell/assets.hpp"

namespace hv {
namespace {

// Only the labels vary. The ids stay fixed, so tray_menu_event still recognises both items after
// the page has changed their text.
std::vector<TrayMenuItem> menu_items(std::string_view open, std::string_view quit) {
  return {{std::string(kTrayShowId), std::string(open)}, {std::string(kTrayQuitId), std::string(quit)}};
}

std::optional<Picture> tray_picture(App& app) { return logo_picture(app, tray_icon_size(primary_scale(app))); }

}  // namespace

Status tray_create(App& app) {
  TraySpec spec;
  spec.id = std::string(kTrayId);
  spec.tooltip = std::string(kTrayTooltip);
  spec.items = menu_items(kTrayShowLabel, kTrayQuitLabel);
  // Without a picture of the right size the window layer falls back to the window's icon.
  spec.icon = tray_picture(app);
  // The callback holds app by reference, so app must outlive the tray that keeps the callback.
  spec.on_menu = [&app](const std::string& id) { tray_menu_event(app, id); };
  return app.tray_create(std::move(spec));
}

// An id other than these two is ignored.
void tray_menu_event(App& app, std::string_view item_id) {
  if (item_id == kTrayShowId) {
    window_show(app);
  } else if (item_id == kTrayQuitId) {
    app.exit(0);
  }
}

void window_show(App& app, const std::string& activation) {
  if (!app.window_exists(kMainWindow)) return;
  (void)app.window_show(kMainWindow, false);
  (void)app.window_unminimize(kMainWindow);
  // The token is handed over before the focusing call below, so that it is there when focus is
  // asked for.
  if (!activation.empty()) (void)app.window_activation(kMainWindow, activation);
  (void)app.window_show(kMainWindow, true);
}

// No primary monitor, or a scale that is not positive, counts as 1.0, so the icon size is never
// worked out from zero.
double primary_scale(App& app) {
  auto m = app.monitor_primary();
  return m && m->scale > 0 ? m->scale : 1.0;
}

// A missing asset, unreadable bytes and a failed decode all answer none, and the icon updates
// below then leave the present icon as it is.
std::optional<Picture> logo_picture(App& app, int size) {
  const AssetEntry* entry = asset_find(embedded_assets(), logo_asset_key(size));
  if (!entry) return std::nullopt;
  auto bytes = asset_bytes(*entry);
  if (!bytes) return std::nullopt;
  auto picture = app.picture_decode(*bytes);
  if (!picture) return std::nullopt;
  return std::move(*picture);
}

void window_icon_apply(App& app) {
  if (!app.window_exists(kMainWindow)) return;
  // The window's own scale is used, not the primary monitor's as for the tray, since the window
  // may be on another monitor. If it cannot be read, 1.0 stands in.
  auto scale = app.window_scale(kMainWindow);
  if (auto picture = logo_picture(app, window_icon_size(scale ? *scale : 1.0)))
    (void)app.window_set_icon(kMainWindow, *picture);
}

// The badge is drawn on a newly loaded logo each time, so an earlier number cannot show through.
void tray_icon_refresh(App& app) {
  // Drawn also while no tray host is there, for a host that comes later.
  auto picture = tray_picture(app);
  if (!picture) return;
  (void)app.tray_set_icon(kTrayId, badge_on_icon(*picture, badge_count.load()));
}

std::string launcher_entry_file(const EnvLookup& env) {
  auto menu = shortcut_path("menu", env);
  std::error_code ec;
  // When the menu path cannot be worked out or the check fails, the link handler's entry is named
  // instead.
  if (menu && std::filesystem::exists(*menu, ec)) return std::string(kShortcutFile);
  return std::string(kDesktopFile);
}

// The taskbar's overlay is the desktop's launcher count for the application.
void overlay_badge_apply(App& app) { (void)app.taskbar_count(launcher_entry_file(env_var), badge_count.load()); }

void on_scale_changed(App& app, const WindowEvent& event) {
  if (event.kind != WindowEvent::Kind::ScaleChanged) return;
  // This runs for a scale change of any window, because the tray picture follows the primary
  // monitor; the steps below concern the main window alone.
  tray_icon_refresh(app);
  if (event.label == kMainWindow) {
    window_icon_apply(app);
    overlay_badge_apply(app);
  }
}

std::pair<ProgressState, std::optional<std::uint64_t>> progress_map(std::string_view state,
                                                                   std::optional<std::uint64_t> value) {
  // A value of 250 becomes 100, and a missing value stays missing. The indeterminate state and
  // unknown texts drop the value altogether.
  if (value) value = std::min<std::uint64_t>(*value, 100);
  if (state == "normal") return {ProgressState::Normal, value};
  if (state == "paused") return {ProgressState::Paused, value};
  if (state == "error") return {ProgressState::Error, value};
  if (state == "indeterminate") return {ProgressState::Indeterminate, std::nullopt};
  return {ProgressState::None, std::nullopt};
}

namespace {

Result<json> cmd_tray_labels(const CommandCall& c) {
  // Set also while no tray host is there ("no tray"): a host that comes later shows these labels.
  if (auto ok = c.app().tray_set_menu(kTrayId, menu_items(c.text("open"), c.text("quit"))); !ok) return fail(ok.error());
  return json(nullptr);
}

Result<json> cmd_set_badge(const CommandCall& c) {
  // The cap is applied to the 64-bit number before it is narrowed: 4294967296 is stored as 99,
  // where narrowing first would give 0.
  badge_count.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(c.uint("count"), 99)));
  tray_icon_refresh(c.app());
  if (c.app().window_exists(kMainWindow)) overlay_badge_apply(c.app());
  return json(nullptr);
}

Result<json> cmd_win_progress(const CommandCall& c) {
  // Without a main window the request is answered as done, not as an error.
  if (!c.app().window_exists(kMainWindow)) return json(nullptr);
  auto [state, value] = progress_map(c.text("state"), c.opt_uint("value"));
  // The entry is looked up on each call, so a menu shortcut created or removed in the meantime is
  // taken into account.
  if (auto ok = c.app().taskbar_progress(launcher_entry_file(env_var), state, value); !ok) return fail(ok.error());
  return json(nullptr);
}

Result<json> cmd_request_attention(const CommandCall& c) {
  App& app = c.app();
  if (!app.window_exists(kMainWindow)) return json(nullptr);
  auto focused = app.window_focused(kMainWindow);
  // Only a window known to have the focus is skipped; if the query fails, attention is still
  // requested.
  if (focused && *focused) return json(nullptr);
  (void)app.window_request_attention(kMainWindow);
  return json(nullptr);
}

Result<json> cmd_window_show(const CommandCall& c) {
  window_show(c.app());
  return json(nullptr);
}

Result<json> cmd_window_to_tray(const CommandCall& c) {
  if (!c.app().window_exists(kMainWindow)) return fail("no window");
  // A hidden window without a tray icon has no way back until the game ends: without a tray
  // the call fails, and the page minimises the window instead.
  if (!c.app().tray_exists(kTrayId)) return fail("no tray");
  // Hiding comes after both checks, so a refused call leaves the window visible.
  if (auto ok = c.app().window_hide(kMainWindow); !ok) return fail(ok.error());
  return json(nullptr);
}

}  // namespace

// The handlers are local to this source file, so the page can reach them only through the names
// added here.
void register_tray_commands(CommandRegistry& registry) {
  registry.add("tray_labels", cmd_tray_labels);
  registry.add("set_badge", cmd_set_badge);
  registry.add("win_progress", cmd_win_progress);
  registry.add("request_attention", cmd_request_attention);
  registry.add("window_show", cmd_window_show);
  registry.add("window_to_tray", cmd_window_to_tray);
}

}  // namespace hv
