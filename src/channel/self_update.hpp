#pragma once
// The shell replacing its own executable with a newer build from the channel: the download
// beside the running file, the start of the new build from that file with a marker path, the
// wait for its proof, then the swap of names, or the new build set aside when no proof comes.
// Also what surrounds it: the record of a failed version, the arguments handed on, the wording of
// a failure and the home path of a build under proof.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "channel/update_pending.hpp"
#include "common/result.hpp"
#include "platform/app.hpp"
#include "platform/process.hpp"
#include "shell/shell.hpp"
#include "shell/startup.hpp"

namespace hv {

inline constexpr std::string_view kUpdateNoWrite = "update.noWrite";
inline constexpr std::string_view kUpdateFailed = "update.failed";
inline constexpr std::string_view kUpdateNoSpace = "update.noSpace";
inline constexpr std::string_view kNoWindowIn45s = "new build showed no window in 45 s";

// What the self-update reads from the process, so that a test can play a running build.
struct SelfUpdateEnv {
  // The running executable's path as captured at start (none when it could not be read).
  std::optional<std::filesystem::path> exe;
  int pid = 0;
  EnvLookup env;
  std::vector<std::string> args;  // handed to the new build as they are (see restart_args)
  std::chrono::milliseconds proof_timeout{45'000};
  std::chrono::milliseconds proof_poll{200};
};

// The running process's values: the captured path, its pid, its environment and restart_args.
SelfUpdateEnv self_update_env_from_process();

// Once per process, the first step of the first boot: false when a new build has taken over
// (the caller exits with code 0), true in every other case.
bool self_update(App& app, const ShellRef& shell, const SelfUpdateEnv& env);

// The moments of putting a proven build in place (see SwapStep), for a test shell that ends the
// updating process at one of them; empty in the shipped shell.
extern SwapStep self_update_step;

// The exit path's part: when this process ends while a new build is proving itself, the swap is
// finished here (handed over when the proof has come, otherwise the new build is stopped and
// the running one put back). Does nothing at any other time.
void self_update_at_exit();

// shell_ready's proof for the previous build: "ok" into the file HV_UPDATE_MARKER names (true
// when written). The previous build takes the proof by deleting the file; once a written proof
// has been taken the hand-over is done, and later calls (a reloaded page) write nothing, so no
// marker is left behind. Until it has been written once, this process's leftovers cleaner keeps
// the builds moved aside: one of them may be the only good copy.
bool update_ready_mark(const EnvLookup& env);
bool update_ready_marked();

// The path a build is installed at: a build under proof (HV_UPDATE_MARKER set) runs from
// "<exe>.new-<pid>" until it has proved itself and then takes <exe>, which is its home from the
// start (restarts, desktop entries and later updates use it). Any other path is its own.
std::optional<std::filesystem::path> update_install_path(const std::optional<std::filesystem::path>& running,
                                                         const EnvLookup& env);

// Whether a start keeps its deep link instead of handing it to the published inbox: a build
// started by a self-update (HV_UPDATE_MARKER set) and a process whose inbox owner is the process
// that started it (a restart) would hand the link to a process that is about to end, and the
// old build of a self-update would take an "ok" from its new build as a failed update.
bool link_kept_here(const std::filesystem::path& data_dir, const EnvLookup& env);

// The path to update: the captured one, refused when it is unknown or the file was deleted
// (the kernel then appends " (deleted)").
Result<std::filesystem::path> running_exe_path(const std::optional<std::filesystem::path>& captured);

// "exit code: N" for a process that exited, "signal: N" for one that a signal ended.
std::string exit_status_text(const ExitStatus& status);

// Records a failed version in "update/state.json" as compact JSON {"reason", "skip"}; the folder
// is created and a write failure is ignored.
void update_skip_record(const std::filesystem::path& data_dir, std::string_view version, std::string_view reason);

// Logs "update to {version} not done: {detail}" and answers the warning the page is sent.
json update_fail(Shell& shell, std::string_view key, std::string_view version, std::string_view detail);

// The path's folder with the file name followed by the suffix ("HALVOREN" stands for a path
// without a usable file name).
std::filesystem::path sibling_path(const std::filesystem::path& path, std::string_view suffix);

// The name the running build is moved aside to: exe.old-<version>, or exe.old-<version>-<pid>
// when a file of the first name exists and cannot be deleted (it may be a build still running).
std::filesystem::path aside_path_choose(const std::filesystem::path& exe, std::string_view version, int pid);

}  // namespace hv
