#pragma once
// Runs the real shell as a user would: a temporary data folder and XDG folders of its own, the
// display and session bus the test command provides, and observation through files.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace hvtest {

namespace fs = std::filesystem;

// A fresh temporary folder, removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// How a process ended, used as its exit code: none when a signal ended it (then `signal` names
// it) or when it had not ended yet. A check that compares it and fails prints how the process
// ended and what it wrote to its standard error.
struct Exit : std::optional<int> {
  using std::optional<int>::optional;
  int signal = 0;
  bool running = false;  // not ended within the wait
  std::string err;
};
// The other side of a check that a process was ended by a signal: EXPECT_EQ(p.ended(5s), Signal{SIGKILL}).
struct Signal {
  int number;
};
bool operator==(const Exit& exit, Signal signal);
std::string describe(const Exit& exit);
void PrintTo(const Exit& exit, std::ostream* out);
void PrintTo(Signal signal, std::ostream* out);

struct RunResult {
  Exit code;
  std::string out;
  std::string err;
};

class ShellProcess {
 public:
  // Starts exe with the arguments and the environment additions (a value of "\x01" removes).
  ShellProcess(const std::string& exe, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env);
  ~ShellProcess();
  int pid() const { return pid_; }
  // Waits for the process to end; none when the time (a budget) is up first.
  std::optional<RunResult> wait(std::chrono::milliseconds timeout);
  // Waits as `wait` does and tells how the process ended, or that it still runs, with its standard
  // error either way: EXPECT_EQ(shell.ended(60s), 0).
  Exit ended(std::chrono::milliseconds timeout);
  // The result as `wait` gives it, or, when the process has not ended in time, one whose code says
  // that it still runs, with what it wrote so far.
  RunResult result(std::chrono::milliseconds timeout);
  bool running();
  void kill();
  // What the process wrote to its standard error so far (the libraries' warnings among it).
  std::string err_so_far() const;

 private:
  int pid_ = -1;
  fs::path out_, err_;
  std::optional<RunResult> result_;
};

// The environment every shell test starts from: data and XDG folders below the root.
std::map<std::string, std::string> shell_env(const fs::path& root);

// A channel address nothing answers at: the shell boots on what it has.
inline const std::string kNoChannel = "http://127.0.0.1:1/manifest.json";

// The shell's environment for a window test against the stand-in core: the machine's Java, the
// built core with its record and scenario, no channel, and GTK's own file dialogs.
std::map<std::string, std::string> standin_shell_env(const fs::path& root, const fs::path& record,
                                                     const std::string& scenario);

std::string read_file(const fs::path& p);
// The lines of a text (a tool's output).
std::vector<std::string> lines_of(const std::string& text);
// Copies a test's screenshots into $HV_SHOTS when it is set, so that they outlive its folder.
void keep_shots(const fs::path& shots);
// Polls until the file contains the text; false when the time (a budget) is up first.
bool wait_for_text(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout);
// The first executable of that name on PATH, or none.
std::optional<fs::path> on_path(const std::string& name);
// Runs a tool found on PATH (xdotool, xprop, import, ...) and waits for it, at most 30 s.
RunResult run_on_path(const std::string& name, const std::vector<std::string>& args);
inline RunResult xdo(const std::vector<std::string>& args) { return run_on_path("xdotool", args); }

// How many times longer than on an idle machine a wait may take here: HV_TEST_SLOWDOWN when it
// is set (a number of at least 1), otherwise the 1-minute load average per processor this process
// may run on, at least 1 and at most 8. Read again at each wait, as the load comes and goes.
double slowdown();
// A wait's budget on this machine: `base`, the time it needs on an idle one, stretched by
// slowdown(). Every wait of the tests (eventually, wait_for_text, ShellProcess::wait and the
// tests' own loops) takes its time through here, so that a busy machine makes a test slower,
// not red; a condition that never comes still fails, later.
std::chrono::milliseconds budget(std::chrono::milliseconds base);
// The point in time a wait of `base` (stretched by budget) ends.
inline std::chrono::steady_clock::time_point deadline_in(std::chrono::milliseconds base) {
  return std::chrono::steady_clock::now() + budget(base);
}

// Polls the condition every 100 ms until it holds; false when the time (a budget) is up first.
template <typename F>
bool eventually(F&& holds, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  for (auto deadline = deadline_in(timeout);; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}
// The build tree the tested executables come from, and the tools built in it.
fs::path build_dir();
fs::path standin_jar();
fs::path channel_tool();

// The shell log's lines without their time stamps.
std::vector<std::string> log_messages(const fs::path& data_dir);
// True when the shell log holds a line whose message is exactly `msg`.
bool has_line(const fs::path& data_dir, const std::string& msg);

// A window's place and size as xdotool reports them.
struct WinGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WinGeometry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WinGeometry& g);
WinGeometry window_geometry(const std::string& id);

// Starts openbox on the test's display into `manager`, with a home and configuration folders of
// its own below `root` so that no user configuration of the machine changes it; false when it
// has not taken the screen within a budget of 20 s. `manager_stop` asks it to end, and it gives the screen
// back as it found it.
bool manager_start(std::optional<ShellProcess>& manager, const fs::path& root);
void manager_stop(std::optional<ShellProcess>& manager);

}  // namespace hvtest
