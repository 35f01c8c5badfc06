#include "channel/self_update.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "channel/download.hpp"
#include "channel/shell_update.hpp"
#include "channel/update_pending.hpp"
#include "common/file_read.hpp"
#include "common/version.hpp"
#include "core/boot.hpp"
#include "core/channel_steps.hpp"
#include "platform/exe_lock.hpp"
#include "platform/exe_path.hpp"
#include "platform/file_write.hpp"
#include "shell/log.hpp"
#include "shell/log_text.hpp"
#include "shell/run_marker.hpp"
#include "shell/version.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string ec_text(const std::error_code& ec) { return ec.message(); }

// Sends the warning to the page; the boot then goes on with the running build.
bool warn(App& app, Shell& shell, std::string_view key, std::string_view version, std::string_view detail) {
  app.emit("shell-warning", update_fail(shell, key, version, detail));
  return true;
}

// Gives the new build the permission bits of the running one, so it can be started; set-id bits
// are never carried over to a downloaded file.
Status mode_copy(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return fail(std::generic_category().message(errno));
  if (::chmod(to.c_str(), st.st_mode & 0777) != 0) return fail(std::generic_category().message(errno));
  return {};
}

// Whether a failed download ran out of room: the write failed for want of space (the download
// answers a write error with the system's text alone), or the folder has less free space than
// the build needs.
bool out_of_space(Shell& shell, const fs::path& folder, std::uint64_t size, const std::string& error) {
  if (error == std::generic_category().message(ENOSPC) || error == std::generic_category().message(EDQUOT)) return true;
  const auto free = shell.disk_free ? shell.disk_free(folder) : disk_free_bytes(folder);
  return free && *free < size;
}

enum class ProofEnd { Shown, Failed, Ended };

// The proof a self-update waits for, shared with the exit path: whichever decides first (the
// boot thread's wait or the end of the process) finishes the swap, under `proof_mu`.
struct Proof {
  ChildProcess* child = nullptr;
  PendingSwap swap;
  const SelfUpdateEnv* env = nullptr;
  Shell* shell = nullptr;
  bool ended_by_exit = false;
};

}  // namespace

SwapStep self_update_step;

namespace {

std::mutex proof_mu;
Proof* proof_now = nullptr;  // guarded by proof_mu
std::atomic<bool> ready_marked{false};

fs::path bad_path(const PendingSwap& swap) { return sibling_path(swap.exe, ".bad-" + swap.version); }

// One look at the proof: the marker, the child's end, the time limit. None while undecided.
std::optional<ProofEnd> proof_look(Proof& proof, std::chrono::steady_clock::time_point started, std::string& failure) {
  std::error_code ec;
  // The marker stays until the new build is in place (see hand_over).
  if (fs::exists(proof.swap.marker, ec)) return ProofEnd::Shown;
  if (auto status = proof.child->try_wait()) {
    failure = "new build exited: " + exit_status_text(*status);
    return ProofEnd::Failed;
  }
  if (std::chrono::steady_clock::now() - started > proof.env->proof_timeout) {
    (void)proof.child->kill();
    (void)proof.child->wait();
    failure = std::string(kNoWindowIn45s);
    return ProofEnd::Failed;
  }
  return std::nullopt;
}

// The new build failed to prove itself: it goes aside as exe.bad-<version> (the running build
// never left the executable's path), and the version is recorded so it is not offered again.
void rollback(App& app, Shell& shell, const PendingSwap& swap, const std::string& failure) {
  running_mark(shell.data_dir);
  swap_discard(swap, bad_path(swap), shell.channel_sleep);
  pending_clear(shell.data_dir);
  update_skip_record(shell.data_dir, swap.version, failure);
  warn(app, shell, kUpdateFailed, swap.version, failure);
}

// The new build proved itself: it takes the executable's path. When it cannot, it is stopped and
// removed, and this build goes on (no verdict on the version: the build itself worked). The
// proof is taken (the marker deleted) only once the new build stands at the executable's path,
// so that a process ended before that leaves a record the next start can still finish.
ProofEnd hand_over(App* app, Proof& proof) {
  Shell& shell = *proof.shell;
  std::error_code ec;
  if (auto placed = swap_place(proof.swap, shell.channel_sleep, self_update_step); !placed) {
    (void)proof.child->kill();
    (void)proof.child->wait();
    fs::remove(proof.swap.marker, ec);
    fs::remove(proof.swap.fresh, ec);
    pending_clear(shell.data_dir);
    running_mark(shell.data_dir);
    if (app)
      warn(*app, shell, kUpdateFailed, proof.swap.version, placed.error());
    else
      (void)update_fail(shell, kUpdateFailed, proof.swap.version, placed.error());
    return ProofEnd::Failed;
  }
  if (self_update_step) self_update_step("placed");
  fs::remove(proof.swap.marker, ec);
  if (self_update_step) self_update_step("unmarked");
  pending_clear(shell.data_dir);
  shell_log(shell, "handed over to " + proof.swap.version);
  return ProofEnd::Shown;
}

// Waits for the new build's marker: tested right after the start and after every pause; the
// child is never waited for while it runs. What follows the decision happens before the exit
// path may look again.
ProofEnd proof_wait(App& app, Proof& proof) {
  const auto started = std::chrono::steady_clock::now();
  std::string failure;
  for (;;) {
    {
      std::lock_guard hold(proof_mu);
      if (proof.ended_by_exit) return ProofEnd::Ended;
      if (!proof_now) proof_now = &proof;
      if (auto end = proof_look(proof, started, failure)) {
        proof_now = nullptr;
        if (*end == ProofEnd::Shown) return hand_over(&app, proof);
        rollback(app, *proof.shell, proof.swap, failure);
        return *end;
      }
    }
    std::this_thread::sleep_for(proof.env->proof_poll);
  }
}

}  // namespace

fs::path sibling_path(const fs::path& path, std::string_view suffix) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") name = "HALVOREN";
  return path.parent_path() / (name + std::string(suffix));
}

bool link_kept_here(const fs::path& data_dir, const EnvLookup& env) {
  if (env("HV_UPDATE_MARKER")) return true;
  auto text = file_read(data_dir / "link-inbox.json");
  if (!text) return false;
  json doc = json::parse(*text, nullptr, false);
  if (!doc.is_object()) return false;
  auto pid = doc.find("pid");
  return pid != doc.end() && pid->is_number_unsigned() && pid->get<std::uint64_t>() == static_cast<std::uint64_t>(parent_pid());
}

Result<fs::path> running_exe_path(const std::optional<fs::path>& captured) {
  if (!captured || captured->empty()) return fail("the running executable's path is unknown");
  const std::string text = captured->string();
  if (text.ends_with(kDeletedSuffix)) return fail("the running executable was deleted: " + text);
  return *captured;
}

std::string exit_status_text(const ExitStatus& status) {
  if (status.code) return fmt::format("exit code: {}", *status.code);
  return fmt::format("signal: {}", status.signal);
}

void update_skip_record(const fs::path& data_dir, std::string_view version, std::string_view reason) {
  std::error_code ec;
  fs::create_directories(update_state_path(data_dir).parent_path(), ec);
  const json state{{"reason", reason}, {"skip", version}};
  (void)file_replace(update_state_path(data_dir), state.dump());
}

json update_fail(Shell& shell, std::string_view key, std::string_view version, std::string_view detail) {
  shell_log(shell, fmt::format("update to {} not done: {}", version, log_clean(detail)));
  return json{{"key", key}, {"params", {{"version", version}}}, {"detail", detail}};
}

fs::path aside_path_choose(const fs::path& exe, std::string_view version, int pid) {
  const fs::path aside = sibling_path(exe, ".old-" + std::string(version));
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(aside, ec))) return aside;
  // A build still running from there holds its lock: it counts as a file that cannot be deleted.
  if (!file_delete_unlocked(aside)) return aside;
  return sibling_path(exe, fmt::format(".old-{}-{}", version, pid));
}

SelfUpdateEnv self_update_env_from_process() {
  SelfUpdateEnv env;
  env.exe = current_exe();
  env.pid = current_pid();
  env.env = env_var;
  env.args = restart_args(process_args());
  return env;
}

bool self_update(App& app, const ShellRef& shell_ref, const SelfUpdateEnv& env) {
  Shell& shell = *shell_ref;
  // 1-2. Once per process, and never in a process that a self-update (or its restart) started.
  if (shell.self_update_tried.exchange(true)) return true;
  if (env.env("HV_UPDATED_FROM")) return true;
  shell_status_emit(app, "boot.checkUpdate");
  // 4. A failed fetch is logged by manifest_cached; the boot goes on without a manifest.
  auto manifest = manifest_cached(shell.manifest, shell_channel_access(shell_ref));
  if (!manifest) return true;
  if (env.env("HV_NO_SELF_UPDATE")) return true;
  if (!manifest->shell || !version_newer(manifest->shell->version, shell_version())) return true;
  const std::string offered = manifest->shell->version;
  if (update_skip_read(shell.data_dir) == offered) {
    shell_log(shell, fmt::format("update {} skipped: it failed to start before", offered));
    return true;
  }
  const FileRef* file = platform_file(manifest->shell->files);
  if (!file) return true;

  // One shell at a time replaces the build, from the download to the end of the proof: a second
  // one would take the first one's new build for its own old build.
  auto lock = update_lock_try(shell.data_dir);
  if (!lock) {
    shell_log(shell, fmt::format("update {} skipped: another launcher is installing it", offered));
    return true;
  }

  // 9. The path captured at start.
  auto exe_found = running_exe_path(env.exe);
  if (!exe_found) return warn(app, shell, kUpdateFailed, offered, exe_found.error());
  const fs::path exe = *exe_found;

  // 10. An empty file first: a folder we cannot write to costs no download.
  const fs::path fresh = sibling_path(exe, fmt::format(".new-{}", env.pid));
  if (auto ec = file_replace(fresh, ""); ec) {
    shell.update_hold.set(UpdateHold{offered, exe.parent_path(), 0});
    return warn(app, shell, kUpdateNoWrite, offered, fresh.string() + ": " + ec_text(ec));
  }

  // 11. The download, verified against the manifest's size and digest.
  shell_log(shell, fmt::format("updating {} -> {}", shell_version(), offered));
  bool reported = false;
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    if (!std::exchange(reported, true)) shell_status_emit(app, "boot.updateShell", json{{"version", offered}});
    shell_progress_emit(app, "shell", done, total);
  };
  std::error_code ec;
  if (auto got = channel_download(*manifest, *file, fresh, progress, shell.channel_sleep); !got) {
    fs::remove(fresh, ec);
    if (out_of_space(shell, exe.parent_path(), file->size, got.error())) {
      shell.update_hold.set(UpdateHold{offered, exe.parent_path(), file->size});
      return warn(app, shell, kUpdateNoSpace, offered, got.error());
    }
    return warn(app, shell, kUpdateFailed, offered, got.error());
  }
  if (auto mode = mode_copy(exe, fresh); !mode) {
    fs::remove(fresh, ec);
    return warn(app, shell, kUpdateFailed, offered, "place new build: " + mode.error());
  }

  // The update is recorded before the new build starts, so that the exit path or the next start
  // can finish it when this process ends before the proof; a stale proof of this pid goes first.
  const fs::path update_dir = shell.data_dir / "update";
  fs::create_directories(update_dir, ec);
  const fs::path marker = update_dir / fmt::format("ready-{}", env.pid);
  fs::remove(marker, ec);
  const auto kept = file_id(exe);
  const auto placed = file_id(fresh);
  if (!kept || !placed) {
    fs::remove(fresh, ec);
    return warn(app, shell, kUpdateFailed, offered, "record the swap: the files cannot be identified");
  }
  // 12. The name the running build takes once the new one has proved itself.
  PendingSwap swap{env.pid, offered, exe, fresh, aside_path_choose(exe, shell_version(), env.pid), marker, *kept, *placed};
  if (auto recorded = pending_write(shell.data_dir, swap); !recorded) {
    fs::remove(fresh, ec);
    return warn(app, shell, kUpdateFailed, offered, "record the swap: " + recorded.error());
  }

  // 15. The hand-over form of the run marker.
  shell_status_emit(app, "boot.restartShell");
  running_handover(shell.data_dir);

  // 16. The new build runs from its own file while it proves itself (the moves of names wait for
  // the proof, see hand_over): the executable's path keeps the running build until then, so no
  // end of this process, however abrupt, leaves an unproven build where every later start would
  // run it. It gets the arguments handed on and the two variables that tell it.
  SpawnOptions opts;
  opts.program = fresh;
  opts.args = env.args;
  opts.env_set = {{"HV_UPDATE_MARKER", marker.string()}, {"HV_UPDATED_FROM", shell_version()}};
  opts.output = SpawnOptions::Output::Inherit;
  auto child = spawn(opts);
  if (!child) {
    rollback(app, shell, swap, "start: " + child.error());
    return true;
  }
  swap.child = child->pid();
  (void)pending_write(shell.data_dir, swap);
  // 17. Handed over: the new build runs on by itself and this process ends; the same when the
  // process is ending anyway (its exit path has finished the swap).
  Proof proof{&*child, swap, &env, &shell};
  return proof_wait(app, proof) == ProofEnd::Failed;
}

bool update_ready_mark(const EnvLookup& env) {
  auto marker = env("HV_UPDATE_MARKER");
  if (!marker) return false;
  if (ready_marked.load()) {
    // Only a marker that is still there is written again (opened, never created): one taken
    // meanwhile stays taken, however close the two come.
    std::FILE* f = std::fopen(marker->c_str(), "r+e");
    if (!f) return false;
    const bool wrote = std::fwrite("ok", 1, 2, f) == 2;
    return std::fclose(f) == 0 && wrote;
  }
  std::ofstream out(*marker, std::ios::binary | std::ios::trunc);
  out << "ok";
  out.close();
  if (!out) return false;
  ready_marked.store(true);
  return true;
}

std::optional<fs::path> update_install_path(const std::optional<fs::path>& running, const EnvLookup& env) {
  if (!running || !env("HV_UPDATE_MARKER")) return running;
  const std::string name = running->filename().string();
  const auto at = name.rfind(".new-");
  if (at == std::string::npos || at == 0) return running;
  const std::string_view pid = std::string_view(name).substr(at + 5);
  if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) return running;
  return running->parent_path() / name.substr(0, at);
}

bool update_ready_marked() { return ready_marked.load(); }

void self_update_at_exit() {
  std::lock_guard hold(proof_mu);
  Proof* proof = std::exchange(proof_now, nullptr);
  if (!proof) return;
  proof->ended_by_exit = true;
  Shell& shell = *proof->shell;
  std::error_code ec;
  if (fs::exists(proof->swap.marker, ec)) {
    (void)hand_over(nullptr, *proof);
    return;
  }
  // Not proven: the new build is stopped and set aside, with no verdict on the version (it may
  // well have shown its window a moment later).
  (void)proof->child->kill();
  (void)proof->child->wait();
  swap_discard(proof->swap, bad_path(proof->swap), shell.channel_sleep);
  pending_clear(shell.data_dir);
  shell_log(shell, fmt::format("update to {} not done: {}", proof->swap.version, kEndedBeforeProof));
}

}  // namespace hv
