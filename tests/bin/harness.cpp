/*
 * Runs programs as child processes for the tests and hands back how they ended and what they
 * wrote. ShellProcess sends a child's two output streams to files of its own; its wait() is the
 * one place that collects the child and fills result_, and the other calls that ask about the
 * child's end go through it. The window, log and environment helpers build on that and on
 * read_file, and the window manager is a ShellProcess kept in the caller's optional.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

extern char** environ;

namespace hvtest {

// How much longer than usual a test may wait, as a factor. HV_TEST_SLOWDOWN wins when it starts
// with a number of at least 1, and is then not capped. Otherwise it is the first figure of the
// load average per usable core, held between 1 and 8: load 12 on 4 cores gives 3, load 2 on 4
// cores gives 0.5 and so 1.
double slowdown() {
  if (const char* set = std::getenv("HV_TEST_SLOWDOWN"); set && *set) {
    char* end = nullptr;
    const double f = std::strtod(set, &end);
    if (end != set && f >= 1) return f;
  }
  // Stays 0 when the file cannot be read, which ends as a factor of 1.
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // Counts the cores this process may run on, which can be fewer than the machine has. When the
  // mask cannot be read, the online cores are taken, at least 1 so that the division holds.
  const int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  const double cores = usable > 0 ? usable : std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
  return std::clamp(load / cores, 1.0, 8.0);
}

std::chrono::milliseconds budget(std::chrono::milliseconds base) {
  // Zero stays zero, so a mere look never turns into a wait. At a factor of 2.5, 10 s become 25 s.
  if (base <= std::chrono::milliseconds(0)) return base;
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(base.count()) * slowdown()));
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "hvbin-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, hence the writable string.
  char* made = ::mkdtemp(tmpl.data());
  path_ = made ? fs::path(made) : fs::path(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ShellProcess::ShellProcess(const std::string& exe, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
  // The process id keeps test programs running side by side apart, the counter the children of one
  // program.
  static int counter = 0;
  fs::path dir = fs::temp_directory_path();
  std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter++);
  out_ = dir / ("hvbin-out-" + tag);
  err_ = dir / ("hvbin-err-" + tag);

  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    // This value takes an inherited variable away; an empty string would leave it set, but empty.
    if (v == "\x01")
      merged.erase(k);
    else
      merged[k] = v;
  }
  // The pointer arrays refer to the buffers of these strings, so each string vector is filled
  // completely before its pointers are taken; a later insertion could move them. All of it is
  // built before the fork, which leaves the child only plain system calls.
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : merged) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{exe};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  // In the child. execve returns only when it failed, so exit code 127 can also mean that the
  // program could not be started; _exit skips the exit handlers copied from the test program.
  if (pid_ == 0) {
    int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(exe.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

ShellProcess::~ShellProcess() {
  // Before the files go, since collecting the child reads them.
  kill();
  std::error_code ec;
  fs::remove(out_, ec);
  fs::remove(err_, ec);
}

// Polls every 20 ms and gives nullopt when the time is up. A child can be collected only once, so
// its result is kept and later calls return it. The child is looked at before the clock, so a
// timeout of zero still notices one that has ended.
std::optional<RunResult> ShellProcess::wait(std::chrono::milliseconds timeout) {
  if (result_) return result_;
  auto deadline = deadline_in(timeout);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      RunResult res;
      if (WIFEXITED(status)) res.code.emplace(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) res.code.signal = WTERMSIG(status);
      res.out = read_file(out_);
      res.err = read_file(err_);
      // A copy travels with the exit, so that a failed comparison can print it.
      res.code.err = res.err;
      result_ = res;
      return result_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Like wait(), but a child that outlasts the time gives an Exit marked running, with its standard
// error so far.
Exit ShellProcess::ended(std::chrono::milliseconds timeout) {
  const auto waited = budget(timeout);
  if (auto r = wait(timeout)) return r->code;
  Exit still;
  still.running = true;
  still.err = err_so_far();
  still.err += "\n(waited " + std::to_string(waited.count()) + " ms)";
  return still;
}

RunResult ShellProcess::result(std::chrono::milliseconds timeout) {
  Exit code = ended(timeout);
  // Not running means that wait() has just stored result_.
  if (!code.running) return *result_;
  return RunResult{code, read_file(out_), code.err};
}

// A program that itself exits with 128 plus the signal's number does not match: there must be no
// exit code at all.
bool operator==(const Exit& exit, Signal signal) { return !exit.running && !exit && exit.signal == signal.number; }

std::string describe(const Exit& exit) {
  std::string how;
  if (exit.running)
    how = "still running";
  else if (exit)
    how = "exit code " + std::to_string(*exit);
  else if (exit.signal)
    how = "ended by signal " + std::to_string(exit.signal) + " (" + ::strsignal(exit.signal) + ")";
  else
    how = "not ended";
  // The end of a long standard error holds the reason a process ended.
  constexpr std::size_t kShown = 8000;
  const std::string_view err = exit.err;
  if (err.empty()) return how + ", nothing on its standard error";
  how += ", its standard error:\n";
  // For 9000 bytes this says 1000 came before and prints the last 8000.
  if (err.size() > kShown) how += "[... " + std::to_string(err.size() - kShown) + " bytes before]\n";
  how += err.substr(err.size() > kShown ? err.size() - kShown : 0);
  return how;
}

void PrintTo(const Exit& exit, std::ostream* out) { *out << describe(exit); }
void PrintTo(Signal signal, std::ostream* out) {
  *out << "ended by signal " << signal.number << " (" << ::strsignal(signal.number) << ")";
}

bool ShellProcess::running() { return !wait(std::chrono::milliseconds(0)); }

std::string ShellProcess::err_so_far() const { return result_ ? result_->err : read_file(err_); }

void ShellProcess::kill() {
  // Once the child is collected its number may belong to another process, so no signal is sent
  // after that.
  if (pid_ > 0 && !result_) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void keep_shots(const fs::path& shots) {
  const char* keep = std::getenv("HV_SHOTS");
  if (!keep || !*keep) return;
  std::error_code ec;
  fs::create_directories(keep, ec);
  for (const auto& f : fs::directory_iterator(shots, ec))
    fs::copy_file(f.path(), fs::path(keep) / f.path().filename(), fs::copy_options::overwrite_existing, ec);
}

// Puts the shell's data, state, cache and configuration under the test's folder and removes two
// inherited update variables.
std::map<std::string, std::string> shell_env(const fs::path& root) {
  return {{"HV_DATA_DIR", (root / "data").string()},
          {"XDG_STATE_HOME", (root / "state").string()},
          {"XDG_CACHE_HOME", (root / "cache").string()},
          {"XDG_DATA_HOME", (root / "xdg-data").string()},
          {"XDG_CONFIG_HOME", (root / "config").string()},
          {"HV_UPDATE_MARKER", "\x01"},
          {"HV_UPDATED_FROM", "\x01"}};
}

std::map<std::string, std::string> standin_shell_env(const fs::path& root, const fs::path& record,
                                                     const std::string& scenario) {
  auto env = shell_env(root);
  if (auto java = on_path("java")) env["HV_JAVA"] = java->string();
  env["HV_LAUNCHER_JAR"] = standin_jar().string();
  env["HV_STANDIN_RECORD"] = record.string();
  env["HV_STANDIN_SCENARIO"] = scenario;
  // The demo's timed notices and announcement open a window or a toast with a button in the middle
  // of a walk by keys; the notices' own test asks for its quick ones.
  env["HV_STANDIN_NOTICES"] = "none";
  env["HV_CHANNEL_URL"] = kNoChannel;
  // Keeps file choosers in the shell's own process, where a window search by its process id finds
  // them.
  env["GTK_USE_PORTAL"] = "0";
  return env;
}

// A file that is missing or cannot be opened reads as empty.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool wait_for_text(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = deadline_in(timeout);
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_file(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::optional<fs::path> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

RunResult run_on_path(const std::string& name, const std::vector<std::string>& args) {
  auto exe = on_path(name);
  // Without an exit code, so a check for 0 fails and the message says why.
  if (!exe) return RunResult{std::nullopt, "", name + " is not on PATH"};
  ShellProcess p(exe->string(), args, {});
  return p.result(std::chrono::seconds(30));
}

fs::path build_dir() { return fs::path(HV_SHELL_EXE).parent_path(); }
fs::path standin_jar() { return build_dir() / "tools" / "standin-core" / "standin-core.jar"; }
fs::path channel_tool() { return build_dir() / "tools" / "channel" / "hv-channel"; }

std::vector<std::string> log_messages(const fs::path& data_dir) {
  std::vector<std::string> out;
  std::istringstream in(read_file(data_dir / "logs" / "shell.log"));
  std::string line;
  while (std::getline(in, line)) {
    // Drops the first word of each line: "T1 [ui] screen home" becomes "[ui] screen home".
    auto sp = line.find(' ');
    out.push_back(sp == std::string::npos ? line : line.substr(sp + 1));
  }
  return out;
}

bool has_line(const fs::path& data_dir, const std::string& msg) {
  for (const auto& m : log_messages(data_dir))
    if (m == msg) return true;
  return false;
}

std::ostream& operator<<(std::ostream& out, const WinGeometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

WinGeometry window_geometry(const std::string& id) {
  std::istringstream in(run_on_path("xdotool", {"getwindowgeometry", "--shell", id}).out);
  WinGeometry g;
  // The lines look like WIDTH=1280; other keys are passed over, and a field that is not reported
  // keeps its default.
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

namespace {

// One property of a window (or of the root window when the id is empty) as xprop prints it.
std::string property(const std::string& id, const std::string& name) {
  auto shown = id.empty() ? run_on_path("xprop", {"-root", name}) : run_on_path("xprop", {"-id", id, name});
  return shown.out + shown.err;
}

// The manager has taken the screen: the root names its check window, and that window (which
// vanishes with the manager) carries the manager's name.
bool manager_running() {
  std::istringstream in(property("", "_NET_SUPPORTING_WM_CHECK"));
  std::string word, check;
  while (in >> word)
    if (word.rfind("0x", 0) == 0) check = word;
  return !check.empty() && property(check, "_NET_WM_NAME").find("Openbox") != std::string::npos;
}

}  // namespace

// Returns true once openbox holds the screen. After a failed start its output goes to the test's
// error stream and the optional is left empty.
bool manager_start(std::optional<ShellProcess>& manager, const fs::path& root) {
  auto openbox = on_path("openbox");
  if (!openbox) return false;
  std::map<std::string, std::string> env{{"HOME", (root / "wm-home").string()},
                                         {"XDG_CONFIG_HOME", (root / "wm-config").string()},
                                         {"XDG_CACHE_HOME", (root / "wm-cache").string()}};
  manager.emplace(openbox->string(), std::vector<std::string>{"--sm-disable"}, env);
  if (eventually(manager_running, std::chrono::seconds(20))) return true;
  // What the manager and the screen said, for the failure's report.
  std::cerr << "openbox did not take the screen of " << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(no DISPLAY)")
            << "; the root window says: " << property("", "_NET_SUPPORTING_WM_CHECK");
  // Ended first, so that its complete output can be reported.
  if (manager->running()) ::kill(manager->pid(), SIGTERM);
  if (auto said = manager->wait(std::chrono::seconds(10)))
    std::cerr << "openbox " << (said->code ? "exited with " + std::to_string(*said->code) : std::string("ended by a signal"))
              << ":\n" << said->out << said->err << "\n";
  manager_stop(manager);
  return false;
}

void manager_stop(std::optional<ShellProcess>& manager) {
  // Asked to end with SIGTERM, and killed only if it is still there after the wait.
  if (manager && manager->running()) {
    ::kill(manager->pid(), SIGTERM);
    if (!manager->wait(std::chrono::seconds(10))) manager->kill();
  }
  manager.reset();
}

}  // namespace hvtest
