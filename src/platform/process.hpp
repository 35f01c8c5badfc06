#pragma once
// Child processes: start, poll, wait, kill. POSIX only (posix_spawn underneath). A child gets
// descriptors 0, 1 and 2 and no other, whatever the shell has open.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/exe_path.hpp"  // current_pid(), ignore_sigpipe()

namespace hv {

struct SpawnOptions {
  enum class Output { Null, File, Inherit, Descriptor };

  std::filesystem::path program;  // run as given (no PATH search); best absolute when cwd is set
  std::vector<std::string> args;  // without argv[0], which is the program path
  std::vector<std::pair<std::string, std::string>> env_set;  // added or replaced
  std::vector<std::string> env_remove;                       // names removed before env_set applies
  std::optional<std::filesystem::path> cwd;
  Output output = Output::Null;            // stdout and stderr; stdin is always /dev/null
  std::filesystem::path output_file;       // Output::File: opened for append, created 0600
  int output_fd = -1;                      // Output::Descriptor: the caller's, who keeps and closes it
  bool new_session = false;                // setsid: outlives the shell, no terminal signals
};

struct ExitStatus {
  std::optional<int> code;  // none when ended by a signal (or when the status was lost, see below)
  int signal = 0;           // the terminating signal, 0 when it exited normally

  bool operator==(const ExitStatus&) const = default;
};

// A started child. Movable, not copyable.
//
// Internally synchronized: pid(), try_wait(), wait() and kill() may be called from any threads at
// once on the same handle (moving or destroying it must not race with them). The child is reaped
// exactly once, under the handle's lock, and its status is kept, so later calls keep answering
// it. wait() blocks without holding the lock, so a kill() from another thread is never held up.
// kill() never signals a reaped pid, so it cannot hit an unrelated process that reused the number.
//
// If something else reaps the child (SIGCHLD set to SIG_IGN, a foreign waitpid(-1)), the status
// is unknown and answered as {no code, signal 0}.
//
// Dropping an unfinished handle leaves the child running (it is not killed).
class ChildProcess {
 public:
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  int pid() const;
  std::optional<ExitStatus> try_wait();  // never blocks; none while the child runs
  ExitStatus wait();
  Status kill();  // SIGKILL; a no-op once the child has been reaped

 private:
  struct State;
  explicit ChildProcess(int pid);
  friend Result<ChildProcess> spawn(const SpawnOptions&);
  std::unique_ptr<State> state_;
};

// Starts a child. On failure the text is the system's text for the error
// (for a missing program: "No such file or directory"). The child gets SIGPIPE back at its
// default, although start-up ignores it in the shell (ignore_sigpipe() from exe_path.hpp, which
// also gives current_pid()).
Result<ChildProcess> spawn(const SpawnOptions& options);

}  // namespace hv
