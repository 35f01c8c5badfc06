// The start-up sequence: probe, data folder, hand-off of a deep link, then the application.
#include <cstdio>
#include <cstdlib>

#include <functional>
#include <thread>

#include "channel/leftovers.hpp"
#include "channel/self_update.hpp"
#include "channel/update_pending.hpp"
#include "common/text.hpp"
#include "desktop/deeplink.hpp"
#include "emblem/emblem_scheme.hpp"
#include "desktop/window_state.hpp"
#include "platform/app_builder.hpp"
#include "platform/exe_lock.hpp"
#include "platform/exe_path.hpp"
#include "shell/adopt.hpp"
#include "channel/shell_config.hpp"
#include "shell/asset_serve.hpp"
#include "shell/context.hpp"
#include "shell/log.hpp"
#include "shell/navigation.hpp"
#include "shell/package_assets.hpp"
#include "shell/run_marker.hpp"
#include "shell/setup.hpp"
#include "shell/start_event.hpp"
#include "shell/startup.hpp"
#include "shell/telemetry.hpp"
#include "shell/ui_switch.hpp"
#include "shell/webview_check.hpp"
#include "channel/download.hpp"
#include "platform/process.hpp"

namespace hv {
namespace fs = std::filesystem;

WebviewSeams webview_seams_real(std::string key_hex) {
  WebviewSeams seams;
  seams.version = webview_runtime_version;
  seams.box = message_box;
  seams.manifest = [key = std::move(key_hex)](const std::string& url) { return manifest_fetch(url, key); };
  seams.download = [](const Manifest& m, const FileRef& f, const fs::path& target) {
    return channel_download(m, f, target);
  };
  seams.run = [](const fs::path& program, const std::vector<std::string>& args) -> Result<ExitStatus> {
    // The download is written private and not executable; the owner may run it.
    std::error_code ec;
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add, ec);
    SpawnOptions options;
    options.program = program;
    options.args = args;
    options.output = SpawnOptions::Output::Inherit;
    auto child = spawn(options);
    if (!child) return fail(child.error());
    return child->wait();
  };
  return seams;
}

void shell_main(int argc, char** argv, const ShellExtras* extras) {
  process_capture(argc, argv);
  // A build under proof runs from a temporary name; its home is the executable's path.
  if (auto home = update_install_path(current_exe(), env_var); home && home != current_exe()) process_exe_set(*home);
  const std::vector<std::string>& args = process_args();

  // 1. Probe: nothing else happens, nothing is created.
  if (args.size() > 1 && args[1] == "--probe") {
    std::fwrite(kProbeLine.data(), 1, kProbeLine.size(), stdout);
    std::fflush(stdout);
    return;
  }
  ignore_sigpipe();

  // 2-4. Data folder, log rotation, executable folder.
  const fs::path data_dir = data_dir_resolve(env_var);
  const bool log_rotated = log_rotate(shell_log_path(data_dir));
  fs::path exe_dir = exe_dir_of(current_exe());

  // 5. A deep link goes to the shell that already runs, when one answers; a build started by a
  // self-update or a restart keeps it (see link_kept_here).
  std::optional<std::string> first_link = first_deep_link(args);
  if (first_link && !link_kept_here(data_dir, env_var) && link_hand_off(data_dir, *first_link, activation_token(env_var))) {
    shell_log_direct(data_dir, "link handed to the open launcher");
    return;
  }
  // An argument that begins with the scheme but fails the link test is refused; while a launcher
  // runs on this data folder its window comes forward in place of a second launcher. Without a
  // running one the start goes on as a start without a link.
  if (!first_link && refused_link_given(args) && !link_kept_here(data_dir, env_var) &&
      window_hand_off(data_dir, activation_token(env_var))) {
    shell_log_direct(data_dir, "link refused: not a valid link; the open launcher brought forward");
    return;
  }

  // A self-update that an ended process left half done is finished before this run begins.
  update_pending_at_start(data_dir, env_var("HV_UPDATE_MARKER").has_value());

  // 6. Adoption of an older launcher's file: when this build was started from there, this
  // process is done.
  if (auto old_path = adopt_target(args); old_path && adopt(data_dir, *old_path)) return;
  // An adoption that could not start the new process has moved this build's file all the same.
  exe_dir = exe_dir_of(current_exe());
  // 7. The telemetry folder (the data folder made private when new), then the previous run's
  // marker; its log is the rotated file when step 3 has just moved it.
  (void)data_subdir_create(data_dir, kTelemetryDir);
  const fs::path previous_log = log_rotated ? rotated_log_path(shell_log_path(data_dir)) : shell_log_path(data_dir);
  previous_run_check(data_dir, env_var("HV_UPDATED_FROM").has_value(), previous_log);
  // 8. This run's marker.
  running_mark(data_dir);
  // 9. The start event.
  telemetry_event(data_dir, "launcher.start", start_event_data(data_dir, current_exe(), env_var));
  // 10. The webview runtime check (it asks the player only under the test switches).
  const std::string key = extras && extras->channel_key ? *extras->channel_key : std::string(channel_key());
  if (!webview2_step(data_dir, exe_dir, args, env_var, webview_seams_real(key))) return;
  // 11. The lifelong shared lock on the own executable, then the leftovers cleaner, which
  // deletes no build that some shell still runs from.
  if (auto exe = current_exe()) {
    // Locked through the running image: a build under proof does not run from `exe` yet.
    if (auto held = exe_lock_hold(kRunningImage); !held) shell_log_direct(data_dir, "executable not locked: " + held.error());
    std::string name = exe->filename().string();
    if (!is_valid_utf8(name)) name.clear();
    // A build under proof keeps the builds moved aside until it has written its proof.
    std::function<bool()> old_deletable = [] { return !env_var("HV_UPDATE_MARKER") || update_ready_marked(); };
    std::thread(leftovers_clean_thread, exe_dir, name, kLeftoversDeadline, kLeftoversPause, old_deletable).detach();
  }

  // 12. The interface assets and the application context.
  auto ui_override = std::make_shared<UiOverride>();
  std::optional<std::string> ui_version;
  ui_serve_at_start(data_dir, *ui_override, ui_version);
  AppContext ctx = context_thread();
  auto provider = std::make_shared<PackageSource>(ctx.assets, ui_override);

  // 13. The application.
  static CommandRegistry registry;
  register_shell_commands(registry);
  if (extras && extras->add_commands) extras->add_commands(registry);
  static ShellSlot slot;
  static CommandDispatcher dispatcher(registry, [] { return slot.get(); });

  AppBuilder builder;
  builder.identifier = ctx.identifier;
  builder.window = ctx.window;
  builder.serve = [provider](std::string_view path) { return asset_serve(*provider, path); };
  builder.emblem_serve = [data_dir](std::string_view path) { return emblem_response(data_dir, path); };
  static NavGuard nav;
  builder.navigation = [](App&, const std::string& url) {
    ShellRef shell = slot.get();
    return nav_guard(nav, kMainWindow, url, shell.get());
  };
  builder.run_event = [extras](App& app, RunEvent event, int) {
    if (extras && extras->at_exit && event == RunEvent::Exit) extras->at_exit(app);
    ShellRef shell = slot.get();
    run_event(app, event, shell.get());
  };
  builder.window_event = [](App& app, const WindowEvent& event) { window_event(app, slot.get(), event); };
  builder.invoke = [](App& app, Invocation call) { dispatcher.dispatch(app, std::move(call)); };
  SetupCaptures caps{data_dir, exe_dir, ui_version, ui_override, first_link};
  if (extras) caps.channel_key = extras->channel_key;
  builder.setup = [caps](App& app) { return app_setup(app, caps, slot); };

  auto ran = app_run(std::move(builder));
  if (!ran) {
    std::fprintf(stderr, "error while building HALVOREN shell: %s\n", ran.error().c_str());
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

}  // namespace hv
