/*
 * Starts the Java core on a background thread and then polls it until it ends. backend_start
 * claims boot_running, boot_thread runs boot_steps, and once the child is stored in the Shell the
 * same thread goes on as core_watch. The flag and the stored child together keep a second boot
 * from starting beside the first. A step that fails goes through boot_fail, which logs it, tells
 * the page and gives the flag back so that a later start can try again.
 */
#include "core/boot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "core/channel_steps.hpp"
#include "core/launcher_jar.hpp"
#include "platform/exe_path.hpp"
#include "platform/thread.hpp"
#include "shell/log.hpp"
#include "shell/log_text.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLogTailBytes = 65'536;
constexpr std::size_t kLogTailLines = 60;

// A value that is not valid UTF-8 counts as unset; an empty value is returned as an empty string.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// The log gets the cleaned text, the page the text as given. The caller must stop booting
// afterwards, since the flag is already free for another boot.
void boot_fail(App& app, Shell& shell, const std::string& code_or_text) {
  shell_log(shell, "start failed: " + log_clean(code_or_text));
  app.emit("shell-error", code_or_text);
  boot_running.store(false);
}

// "core.log", opened once per core start: the child gets this descriptor as its stdout and
// stderr, and the boot closes its own copy after the start.
struct CoreLog {
  int fd = -1;
  CoreLog() = default;
  // The moved-from object is left with -1, so the descriptor is closed once although the log
  // travels through a Result.
  CoreLog(CoreLog&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  CoreLog(const CoreLog&) = delete;
  CoreLog& operator=(const CoreLog&) = delete;
  CoreLog& operator=(CoreLog&&) = delete;
  ~CoreLog() {
    if (fd >= 0) ::close(fd);
  }
};

// Rotates "core.log" and opens it for appending (created 0600 when missing).
Result<CoreLog> core_log_open(const fs::path& data_dir) {
  // An error here is not reported by itself: without the folder the open below fails, and its text
  // is used.
  std::error_code ec;
  fs::create_directories(data_dir / "logs", ec);
  const fs::path path = core_log_path(data_dir);
  log_rotate(path);
  CoreLog log;
  // O_APPEND puts each write at the current end of the file. O_CLOEXEC keeps the descriptor from
  // leaking into other programs; the core gets it through its spawn options.
  log.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log.fd < 0) return fail(std::generic_category().message(errno));
  return log;
}

// The steps up to the stored core process. Answers false when the boot gave up or handed over.
bool boot_steps(App& app, const ShellRef& shell_ref, const BootOptions& options) {
  Shell& shell = *shell_ref;
  if (!boot_self_update_step(app, shell_ref)) {
    boot_running.store(false);
    app.exit(0);
  }
  // Asks for an update check only when none is running and no earlier result is stored.
  if (!shell.check_running.load() && !shell.last_check.get()) update_check_request(app, shell_ref, false);

  shell_status_emit(app, "boot.findJava");
  const std::uint32_t major = boot_java_major(shell);
  fs::path java;
  // An installed Java that java_find accepts comes first; the download runs only when there is
  // none.
  if (auto found = java_find(options.java_env, major)) {
    java = found->java;
    shell_log(shell, "Java: " + java.string() + " (" + found->source + ")");
  } else {
    auto downloaded = boot_java_download_step(app, shell);
    if (!downloaded) {
      boot_fail(app, shell, downloaded.error());
      return false;
    }
    java = *downloaded;
    shell_log(shell, "Java: " + java.string() + " (downloaded now from the channel)");
  }

  auto jar = launcher_jar_ensure(app, shell, options);
  if (!jar) {
    boot_fail(app, shell, jar.error());
    return false;
  }

  shell_status_emit(app, "boot.startCore");
  auto core_log = core_log_open(shell.data_dir);
  if (!core_log) {
    boot_fail(app, shell, core_log.error());
    return false;
  }

  shell_log(shell, "starting core: " + java.string() + " -jar " + jar->string());
  // core_log lives until this function returns, so the descriptor is still open while spawn uses
  // it.
  auto child = spawn(core_spawn_options(shell, java, *jar, core_log->fd));
  if (!child) {
    // The system's text goes to the log only; the page receives the fixed kJavaStartFailed.
    shell_log(shell, "java start failed: " + child.error());
    boot_fail(app, shell, std::string(kJavaStartFailed));
    return false;
  }
  // A process stored before is forgotten, not stopped.
  shell.core_child.with([&](std::optional<ChildProcess>& stored) { stored = std::move(*child); });
  // Cleared after the child is stored. The other way round, a backend_start in between would find
  // neither a running boot nor a live core and would start a second one.
  boot_running.store(false);
  return true;
}

}  // namespace

fs::path core_log_path(const fs::path& data_dir) { return data_dir / "logs" / "core.log"; }

std::string exit_code_text(std::optional<int> code) {
  return code ? fmt::format("Some({})", *code) : std::string("None");
}

void shell_status_emit(App& app, std::string_view key) { app.emit("shell-status", json{{"key", key}}); }

void shell_status_emit(App& app, std::string_view key, const json& params) {
  app.emit("shell-status", json{{"key", key}, {"params", params}});
}

void shell_progress_emit(App& app, std::string_view what, std::uint64_t done, std::uint64_t total) {
  app.emit("shell-progress", json{{"done", done}, {"total", total}, {"what", what}});
}

BootOptions boot_options_from_process(const Shell& shell) {
  BootOptions options;
  options.java_env = java_search_env_from_process(shell.exe_dir, shell.data_dir);
  // Unlike the address below, an empty value is kept as set.
  options.launcher_jar_env = env_text("HV_LAUNCHER_JAR");
  // Like HV_CHANNEL_URL, an empty value counts as unset.
  if (auto url = env_text("HV_LAUNCHER_URL"); url && !url->empty()) options.launcher_url_env = std::move(url);
  return options;
}

SpawnOptions core_spawn_options(const Shell& shell, const fs::path& java, const fs::path& jar, int log_fd) {
  SpawnOptions o;
  // The child starts in the data folder, so a relative java path is made absolute here, where
  // it was found. The jar path is passed on as given.
  std::error_code ec;
  // If the absolute path cannot be formed, the path is used as found.
  fs::path program = fs::absolute(java, ec);
  o.program = ec ? java : program;
  o.args = {"-Dlauncher.noJavaCheck=true", "-Dlauncher.waitProcess=true", "-Dlauncher.wrappedLaunch=true",
            "-jar", jar.string()};
  // The core learns the link's port and token, this process's id and the data folder from its
  // environment, so the token does not appear among the arguments.
  o.env_set = {{"HV_LINK_PORT", std::to_string(shell.link_port)},
               {"HV_LINK_TOKEN", shell.link_token},
               {"HV_LINK_SHELL_PID", std::to_string(current_pid())},
               {"HV_SHELL_DATA", shell.data_dir.string()}};
  o.env_remove = {"HV_UPDATE_MARKER", "HV_UPDATED_FROM"};
  o.cwd = shell.data_dir;
  o.output = SpawnOptions::Output::Descriptor;
  o.output_fd = log_fd;
  return o;
}

void backend_start(App& app, const ShellRef& shell, BootOptions options) {
  // The exchange tests and claims the flag in one step, so of two callers at the same moment only
  // one goes on. From here each way out has to release it, or no later boot could start.
  if (boot_running.exchange(true)) return;
  const bool alive = shell->core_child.with([](std::optional<ChildProcess>& child) {
    // try_wait without a status means the process is still running; a stored child that has ended
    // does not block a new start.
    return child.has_value() && !child->try_wait().has_value();
  });
  if (alive) {
    boot_running.store(false);
    return;
  }
  auto held = std::make_shared<BootOptions>(std::move(options));
  // app is captured by reference and must outlive the boot and the watch. The options are held by
  // the closure, because the caller's copy is gone once this function returns.
  spawn_detached("hv-boot", [&app, shell, held] { boot_thread(app, shell, *held); });
}

void boot_thread(App& app, const ShellRef& shell, const BootOptions& options) {
  bool started = false;
  try {
    // An exception leaves started false, so a boot that threw is reported to the page and no
    // watcher follows it.
    started = boot_steps(app, shell, options);
  } catch (const std::exception& e) {
    boot_fail(app, *shell, e.what());
  }
  // boot_running is already clear here: the flag covers the start, not the core's whole life.
  if (started) core_watch(app, *shell, options.watch_interval);
}

void core_watch(App& app, Shell& shell, std::chrono::milliseconds interval) {
  while (true) {
    // The wait lies outside core_child.with, so other users of the stored child are not held up
    // for the interval.
    std::this_thread::sleep_for(interval);
    bool gone = false;
    std::optional<ExitStatus> ended;
    shell.core_child.with([&](std::optional<ChildProcess>& child) {
      if (!child) {
        gone = true;
        return;
      }
      ended = child->try_wait();
      // The ended child is removed in the same access that saw it end, so later callers find no
      // core.
      if (ended) child.reset();
    });
    // Whoever cleared the child ended the watch, and no "backend-exited" is sent for it.
    if (gone) return;
    if (!ended) continue;
    shell_log(shell, "core process exited: " + exit_code_text(ended->code));
    // The page gets the exit code as a number, or null when the process ended without one.
    app.emit("backend-exited", ended->code ? json(*ended->code) : json(nullptr));
    return;
  }
}

std::string backend_log_tail(const fs::path& data_dir) {
  std::ifstream in(core_log_path(data_dir), std::ios::binary);
  if (!in) return "";
  std::error_code ec;
  std::uintmax_t size = fs::file_size(core_log_path(data_dir), ec);
  // With no known size the reading starts at the beginning of the file.
  if (ec) size = 0;
  // A file of 100,000 bytes is read from 34,464 on; a shorter one than the limit from 0.
  const std::uintmax_t start = size >= kLogTailBytes ? size - kLogTailBytes : 0;
  in.seekg(static_cast<std::streamoff>(start));
  std::string bytes;
  char buf[8192];
  // The last, short read fails the stream but still reports its bytes in gcount, so the count
  // decides and not the stream's state. The size limit ends the loop even while the core keeps
  // writing.
  while (bytes.size() < kLogTailBytes && in.read(buf, sizeof buf).gcount() > 0) {
    bytes.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  if (bytes.size() > kLogTailBytes) bytes.resize(kLogTailBytes);
  // The start may fall inside a character, so the bytes are repaired before the lines are cut. The
  // first line may be a partial one when fewer than 60 lines fit.
  return last_lines(utf8_lossy(bytes), kLogTailLines);
}

}  // namespace hv
