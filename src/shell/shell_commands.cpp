#include "shell/shell_commands.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "channel/self_update.hpp"
#include "channel/shell_update.hpp"
#include "common/text.hpp"
#include "desktop/deeplink.hpp"
#include "desktop/window_state.hpp"
#include "platform/exe_path.hpp"
#include "shell/log.hpp"
#include "shell/run_marker.hpp"
#include "shell/version.hpp"

namespace hv {

namespace {

json env_text(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (!v || !is_valid_utf8(*v)) return nullptr;
  return *v;
}

json optional_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

std::vector<std::string> app_restart_args(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  for (auto& arg : restart_args(argv))
    if (!is_deep_link(arg)) out.push_back(std::move(arg));
  return out;
}

std::vector<std::string> app_restart_env_remove() { return {"HV_UPDATE_MARKER", "HV_UPDATED_FROM"}; }

json shell_info(const Shell& shell, const EnvLookup& env) {
  return json{{"dataDir", shell.data_dir.string()},
              {"os", "linux"},
              {"ui", optional_text(shell.ui_version.get())},
              {"updatedFrom", env_text(env, "HV_UPDATED_FROM")},
              {"version", shell_version()}};
}

std::optional<std::string> shell_pending(Shell& shell, const EnvLookup& env) {
  // The manifest is copied under its lock; the state file is read without it.
  std::optional<Manifest> manifest = shell.manifest.get();
  if (!manifest) return std::nullopt;
  return shell_update_offered(shell, *manifest, env("HV_NO_SELF_UPDATE").has_value());
}

namespace {

Result<json> cmd_ui_log(const CommandCall& c) {
  shell_log(c.shell(), ui_log_line(c.text("msg")));
  return json(nullptr);
}

Result<json> cmd_shell_info(const CommandCall& c) { return shell_info(c.shell(), env_var); }

Result<json> cmd_shell_pending(const CommandCall& c) { return optional_text(shell_pending(c.shell(), env_var)); }

// The page's proof that its window and page work: logged once, and the marker that a
// self-update's previous build waits for is written at every call.
Result<json> cmd_shell_ready(const CommandCall& c) {
  if (!ui_ready.exchange(true)) {
    auto version = c.shell().ui_version.get();
    shell_log(c.shell(), fmt::format("window ready (interface {})", version ? *version : "built into the exe"));
  }
  (void)update_ready_mark(env_var);
  return json(nullptr);
}

Result<json> cmd_game_window_cancel(const CommandCall&) {
  game_window_generation.fetch_add(1);
  return json(nullptr);
}

// App::exit runs the exit path and ends the process; the page may never see an answer.
[[noreturn]] Result<json> cmd_app_quit(const CommandCall& c) {
  shell_log(c.shell(), kQuitLine);
  c.app().exit(0);
  std::abort();  // exit never returns; this keeps the compiler sure of it
}

// Starts the executable again; the exit event does not run, so the geometry is saved and the
// marker turned into the hand-over form here. Answers only when the new start failed: this
// process runs on, and its marker is the plain one again, so that a later crash still counts as
// an unclean end.
Result<json> cmd_app_restart(const CommandCall& c) {
  window_state_save(c.shell());
  shell_log(c.shell(), kRestartLine);
  running_handover(c.shell().data_dir);
  if (auto ok = c.app().restart(app_restart_args(process_args()), app_restart_env_remove()); !ok) {
    running_mark(c.shell().data_dir);
    shell_log(c.shell(), "restart failed: " + ok.error());
    return fail(ok.error());
  }
  return json(nullptr);
}

}  // namespace

void register_frame_commands(CommandRegistry& registry) {
  registry.add("ui_log", cmd_ui_log);
  registry.add("shell_info", cmd_shell_info);
  registry.add("shell_ready", cmd_shell_ready);
  registry.add("shell_pending", cmd_shell_pending);
  registry.add("app_quit", cmd_app_quit);
  registry.add("app_restart", cmd_app_restart);
  registry.add("game_window_cancel", cmd_game_window_cancel);
}

}  // namespace hv
