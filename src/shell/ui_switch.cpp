/*
 * Swaps the interface the window loads between the built-in one and a downloaded package, and
 * undoes a swap whose page stays silent. At start ui_serve_at_start opens the chosen package and
 * ui_watchdog_at_setup starts a watchdog for it; later ui_apply does both on the running window
 * and reloads it. Each watchdog carries the ui_generation of its switch, which tells it whether
 * that switch is still the latest. ui_override holds the folder and ui_version its version, empty
 * for the built-in interface, so the two change together.
 */
#include "shell/ui_switch.hpp"

#include <thread>

#include <fmt/format.h>

#include "platform/thread.hpp"
#include "shell/log.hpp"

namespace hv {

std::shared_ptr<const ServedDir> ui_serve_open(const UiPackage& package) {
  auto dir = ServedDir::open(package.folder);
  if (!dir) return nullptr;
  // Another shell may have pruned the folder between the choice and the lock.
  if (!(*dir)->read("index.html")) return nullptr;
  return std::move(*dir);
}

void ui_serve_at_start(const std::filesystem::path& data_dir, UiOverride& ui, std::optional<std::string>& version) {
  auto current = ui_package_current(data_dir);
  if (!current) return;
  auto dir = ui_serve_open(*current);
  if (!dir) return;
  // Both results are set only after the folder opened, so `version` never names a package that
  // could not be served.
  ui.set(std::move(dir));
  version = current->version;
}

namespace {

void sleep_watchdog(const Shell& shell) {
  if (shell.timer_sleep)
    shell.timer_sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kUiWatchdog));
  else
    std::this_thread::sleep_for(kUiWatchdog);
}

void watchdog_start(App& app, const ShellRef& shell, std::uint64_t generation, std::string version) {
  spawn_detached("hv-ui-watchdog", [&app, shell, generation, version = std::move(version)] {
    ui_fallback_thread(app, shell, generation, version);
  });
}

std::string shown(const std::optional<std::string>& version) {
  return version ? *version : std::string(kBuiltInInterface);
}

}  // namespace

void ui_watchdog_at_setup(App& app, const ShellRef& shell) {
  auto version = shell->ui_version.get();
  if (!version) return;
  shell_log(*shell, fmt::format("interface {} from the channel", *version));
  watchdog_start(app, shell, ui_generation.load(), *version);
}

void ui_fallback_thread(App& app, const ShellRef& shell, std::uint64_t generation, const std::string& version) {
  sleep_watchdog(*shell);
  if (ui_ready.load()) return;
  // Only the watchdog of the latest switch may act, and only once.
  std::uint64_t expected = generation;
  // With generation 3 the exchange turns 3 into 4 and this thread goes on; if ui_apply has already
  // made it 4, the exchange fails and the newer switch stays.
  if (!ui_generation.compare_exchange_strong(expected, generation + 1)) return;
  ui_bad_mark(shell->data_dir, version);
  if (shell->ui_override) shell->ui_override->set(nullptr);
  shell->ui_version.set(std::nullopt);
  shell_log(*shell, fmt::format("interface {} did not show the window in {} s: marked bad, back to the built-in one",
                                version, kUiWatchdog.count()));
  app.post([&app] {
    if (!app.window_exists(kMainWindow)) return;
    reload_allowed.store(true);
    (void)app.window_reload(kMainWindow);
  });
}

std::string ui_apply(App& app, const ShellRef& shell, bool only_hidden, const json& resume) {
  auto current = ui_package_current(shell->data_dir);
  auto served = shell->ui_version.get();
  std::optional<std::string> next = current ? std::optional(current->version) : std::nullopt;
  // Two empty versions are equal as well: no package is chosen and the built-in interface is
  // already served.
  if (next == served) return "none";
  if (!app.window_exists(kMainWindow)) return "none";
  if (only_hidden) {
    auto visible = app.window_visible(kMainWindow);
    auto minimized = app.window_minimized(kMainWindow);
    // A query that fails does not count as hidden, so when both fail the answer is "visible" and
    // nothing changes.
    const bool hidden = (visible && !*visible) || (minimized && *minimized);
    if (!hidden) return "visible";
  }
  // The folder is opened before anything changes: a package pruned away by another shell since
  // it was chosen leaves the window as it is.
  std::shared_ptr<const ServedDir> dir;
  if (current) {
    dir = ui_serve_open(*current);
    if (!dir) return "none";
  }
  // Raised before ui_ready is cleared: in the other order an older watchdog waking in between
  // would see no ready page, win its exchange and mark bad a package whose page had reported.
  // fetch_add returns the old value, hence the + 1.
  const std::uint64_t generation = ui_generation.fetch_add(1) + 1;
  ui_ready.store(false);
  shell->resume_value.set(resume.is_null() ? std::nullopt : std::optional<json>(resume));
  // `dir` is null when no package is current, which brings back the built-in interface; that
  // switch gets no watchdog, having nothing to fall back to.
  if (shell->ui_override) shell->ui_override->set(std::move(dir));
  shell->ui_version.set(next);
  shell_log(*shell, fmt::format("interface {} applied without a restart (was {})", shown(next), shown(served)));
  if (current) watchdog_start(app, shell, generation, current->version);
  reload_allowed.store(true);
  (void)app.window_reload(kMainWindow);
  return "applied";
}

json ui_state(Shell& shell) {
  auto current = ui_package_current(shell.data_dir);
  auto served = shell.ui_version.get();
  std::optional<std::string> next = current ? std::optional(current->version) : std::nullopt;
  // With a package served and none current any more, pending is true and version is null: the
  // waiting change is the return to the built-in interface.
  return json{{"pending", next != served},
              {"serving", served ? json(*served) : json(nullptr)},
              {"version", next ? json(*next) : json(nullptr)}};
}

json ui_resume(Shell& shell) {
  auto value = shell.resume_value.take();
  return value ? std::move(*value) : json(nullptr);
}

void register_ui_commands(CommandRegistry& registry) {
  registry.add("ui_apply", [](const CommandCall& c) -> Result<json> {
    return json(ui_apply(c.app(), c.shell_ref(), c.boolean("onlyHidden"), c.value("resume")));
  });
  registry.add("ui_state", [](const CommandCall& c) -> Result<json> { return ui_state(c.shell()); });
  registry.add("ui_resume", [](const CommandCall& c) -> Result<json> { return ui_resume(c.shell()); });
}

}  // namespace hv
