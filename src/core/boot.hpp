#pragma once
// The boot: brings the Java core up on a thread of its own (self-update, Java, Launcher.jar,
// the core process with the link's port and token) and then stays behind as the watcher of the
// core process. The page follows it through "shell-status", "shell-progress", "shell-error"
// and "backend-exited".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "channel/download.hpp"
#include "common/json.hpp"
#include "core/java_find.hpp"
#include "platform/app.hpp"
#include "platform/process.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr std::string_view kJavaStartFailed = "javaStartFailed";

// What the boot reads from the outside world, so a test can set it up. The channel (address, key,
// sleeper) is the Shell's.
struct BootOptions {
  JavaSearchEnv java_env;
  std::optional<std::string> launcher_jar_env;  // HV_LAUNCHER_JAR
  std::optional<std::string> launcher_url_env;  // HV_LAUNCHER_URL, the jar's test address
  std::chrono::milliseconds watch_interval{500};
};

// The options of the running process: its environment and the Shell's folders.
BootOptions boot_options_from_process(const Shell& shell);

// Starts a boot thread unless a boot is running or the stored core process is alive; answers at
// once either way.
void backend_start(App& app, const ShellRef& shell, BootOptions options);

// The boot's steps, then the watcher when the core was started. Clears `boot_running`.
void boot_thread(App& app, const ShellRef& shell, const BootOptions& options);

// Polls the stored core process until it ends ("backend-exited") or is cleared elsewhere.
void core_watch(App& app, Shell& shell, std::chrono::milliseconds interval);

// How the core process is started: java with the fixed -D switches and -jar, the link's port and
// token in the environment, the data folder as its working folder, both outputs to `log_fd`, the
// boot's open "core.log".
SpawnOptions core_spawn_options(const Shell& shell, const std::filesystem::path& java,
                                const std::filesystem::path& jar, int log_fd);

std::filesystem::path core_log_path(const std::filesystem::path& data_dir);

// The last 60 lines of the last 65,536 bytes of "core.log", "" when it cannot be opened.
std::string backend_log_tail(const std::filesystem::path& data_dir);

// An optional exit code as the log writes it: "Some(1)", "None".
std::string exit_code_text(std::optional<int> code);

// "shell-status" {key} or {key, params}; "shell-progress" {done, total, what}.
void shell_status_emit(App& app, std::string_view key);
void shell_status_emit(App& app, std::string_view key, const json& params);
void shell_progress_emit(App& app, std::string_view what, std::uint64_t done, std::uint64_t total);

}  // namespace hv
