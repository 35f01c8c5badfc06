/*
 * Connects command names to the desktop functions behind them. A handler reads the arguments it
 * needs from the CommandCall, calls the matching function and hands back JSON or an error;
 * functions that yield only a Status go through done. Commands added with add_long come in two
 * halves: the handler sets the work up, and the BlockingJob it returns does the waiting. The two
 * sign-in commands share one WebAuthWindows, so a cancel works on the same object the sign-in was
 * started with.
 */
#include "desktop/desktop_commands.hpp"

#include <fmt/format.h>

#include "desktop/app_icon.hpp"
#include "desktop/file_pick.hpp"
#include "desktop/game_window.hpp"
#include "desktop/notify.hpp"
#include "desktop/link_inbox.hpp"
#include "desktop/opener.hpp"
#include "desktop/settings.hpp"
#include "desktop/shortcuts.hpp"
#include "desktop/uninstall.hpp"
#include "desktop/web_auth.hpp"
#include "platform/exe_path.hpp"
#include "shell/log.hpp"

namespace hv {
namespace {

// Turns an outcome without a value into a command result: success becomes JSON null, a failure
// passes its error on.
Result<json> done(Status status) {
  if (!status) return fail(status.error());
  return json(nullptr);
}

}  // namespace

void register_desktop_commands(CommandRegistry& registry) {
  // Each sign-in handler captures its own copy of this pointer, which keeps the object alive after
  // this function has returned.
  auto sign_in_windows = std::make_shared<WebAuthWindows>();
  register_uninstall_command(registry);
  registry.add("settings_load",
               [](const CommandCall& c) -> Result<json> { return settings_load(c.shell().data_dir); });
  registry.add("settings_save", [](const CommandCall& c) -> Result<json> {
    return done(settings_save(c.shell().data_dir, c.value("value")));
  });
  registry.add("shortcuts_state", [](const CommandCall&) -> Result<json> { return shortcuts_state(env_var); });
  registry.add("shortcut_create", [](const CommandCall& c) -> Result<json> {
    auto exe = current_exe();
    // When the program's own path cannot be found, shortcut_create is still called, with an empty
    // path.
    auto made = shortcut_create(c.text("kind"), env_var, exe.value_or(std::filesystem::path()));
    // The shortcut names the icon "net.halvoren.shell"; without the icon it still starts the
    // launcher, so a failed icon only goes to the log.
    if (made) {
      if (auto icon = app_icon_install(); !icon) shell_log(c.shell(), fmt::format("app icon: {}", icon.error()));
    }
    return done(made);
  });
  registry.add("shortcut_remove",
               [](const CommandCall& c) -> Result<json> { return done(shortcut_remove(c.text("kind"), env_var)); });
  registry.add("open_url", [](const CommandCall& c) -> Result<json> { return done(open_url(c.app(), c.text("url"))); });
  registry.add("open_folder",
               [](const CommandCall& c) -> Result<json> { return done(open_folder(c.app(), c.text("path"))); });
  registry.add("pick_open",
               [](const CommandCall& c) -> Result<json> { return pick_open(c.app(), c.text("title"), c.text("ext")); });
  registry.add("pick_save", [](const CommandCall& c) -> Result<json> {
    return pick_save(c.app(), c.text("title"), c.text("name"), c.text("ext"));
  });
  registry.add("deep_link_take", [](const CommandCall& c) -> Result<json> { return deep_link_take(c.shell()); });
  registry.add_long(
      "game_window",
      [](const CommandCall& c) -> BlockingJob {
        // The search is registered here and not in the job, so a newer call cancels an earlier
        // search even when that one's job has yet to run.
        auto search = game_window_start(static_cast<std::uint32_t>(c.uint("pid")), c.uint("timeoutMs"));
        // A time-out or a cancelled search is an ordinary string result, not an error, so the
        // caller has to look at the text.
        return [search] { return Result<json>(search()); };
      },
      json("cancelled"));
  registry.add_long(
      "web_auth",
      [windows = sign_in_windows](const CommandCall& c) -> BlockingJob {
        return web_auth_start(c.app(), windows, c.text("url"), c.text("redirect"), c.text("title"));
      },
      fail("the sign-in window could not wait"));
  registry.add("web_auth_cancel", [windows = sign_in_windows](const CommandCall& c) -> Result<json> {
    web_auth_cancel(c.app(), *windows);
    return json(nullptr);
  });
  registry.add("os_notify", [](const CommandCall& c) -> Result<json> {
    return done(notify_show(c.app(), c.shell_ref(), desktop_notifier(), c.text("title"), c.text("body"),
                            c.opt_text("link")));
  });
  registry.add("pick_png", [](const CommandCall& c) -> Result<json> { return pick_png(c.app(), c.text("title")); });
  registry.add("pick_folder",
               [](const CommandCall& c) -> Result<json> { return pick_folder(c.app(), c.text("title")); });
}

}  // namespace hv
