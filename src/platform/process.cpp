#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>

namespace hv {

namespace {

std::string os_error_text(int err) { return std::generic_category().message(err); }

// A text that will become a C string: an embedded NUL would silently cut it short.
bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

ExitStatus status_from_wait(int raw) {
  ExitStatus st;
  if (WIFEXITED(raw)) {
    st.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    st.signal = WTERMSIG(raw);
  }
  return st;
}

// Owns what posix_spawn needs and frees it on every path.
struct SpawnParts {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actions_ok = false;
  bool attr_ok = false;
  int out_fd = -1;

  ~SpawnParts() {
    if (actions_ok) posix_spawn_file_actions_destroy(&actions);
    if (attr_ok) posix_spawnattr_destroy(&attr);
    if (out_fd >= 0) ::close(out_fd);
  }
};

std::vector<std::string> child_environment(const SpawnOptions& o) {
  auto overridden = [&](std::string_view name) {
    return std::ranges::find(o.env_remove, name) != o.env_remove.end() ||
           std::ranges::any_of(o.env_set, [&](const auto& kv) { return kv.first == name; });
  };
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (overridden(entry.substr(0, entry.find('=')))) continue;
    env.emplace_back(entry);
  }
  for (const auto& [name, value] : o.env_set) env.push_back(name + "=" + value);
  return env;
}

bool valid_request(const SpawnOptions& o) {
  if (o.program.empty() || has_nul(o.program.native())) return false;
  if (o.cwd && has_nul(o.cwd->native())) return false;
  if (std::ranges::any_of(o.args, has_nul)) return false;
  auto bad_name = [](std::string_view n) {
    return n.empty() || n.find('=') != std::string_view::npos || has_nul(n);
  };
  if (std::ranges::any_of(o.env_remove, bad_name)) return false;
  return std::ranges::none_of(o.env_set, [&](const auto& kv) {
    return bad_name(kv.first) || has_nul(kv.second);
  });
}

}  // namespace

struct ChildProcess::State {
  std::mutex mu;
  int pid = -1;
  std::optional<ExitStatus> status;  // set once, when reaped

  // No zombie is left behind when the child has already ended; a running one is left alone.
  ~State() { reap_nonblocking(); }

  // Collects the child if it has ended. Called with mu held, so the pid is reaped at most once.
  void reap_nonblocking() {
    if (status) return;
    int raw = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      status = status_from_wait(raw);
    } else if (r < 0) {
      status = ExitStatus{};  // reaped elsewhere: the status is lost, the pid is no longer ours
    }
  }
};

ChildProcess::ChildProcess(int pid) : state_(std::make_unique<State>()) { state_->pid = pid; }
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

ChildProcess::~ChildProcess() = default;

int ChildProcess::pid() const { return state_ ? state_->pid : -1; }

std::optional<ExitStatus> ChildProcess::try_wait() {
  if (!state_) return ExitStatus{};
  std::lock_guard lock(state_->mu);
  state_->reap_nonblocking();
  return state_->status;
}

ExitStatus ChildProcess::wait() {
  if (!state_) return ExitStatus{};
  while (true) {
    {
      std::lock_guard lock(state_->mu);
      if (state_->status) return *state_->status;
    }
    // Block until the child has ended, without reaping it (WNOWAIT): the reaping happens under
    // the lock, so concurrent waiters and kill() agree on whether the pid is still ours.
    siginfo_t info{};
    int r;
    do {
      r = ::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    std::lock_guard lock(state_->mu);
    state_->reap_nonblocking();
    if (state_->status) return *state_->status;
  }
}

Status ChildProcess::kill() {
  if (!state_) return {};
  std::lock_guard lock(state_->mu);
  if (state_->status) return {};
  if (::kill(state_->pid, SIGKILL) != 0) return fail(os_error_text(errno));
  return {};
}

Result<ChildProcess> spawn(const SpawnOptions& o) {
  if (!valid_request(o)) return fail(os_error_text(EINVAL));

  SpawnParts parts;
  if (int rc = posix_spawn_file_actions_init(&parts.actions); rc != 0) return fail(os_error_text(rc));
  parts.actions_ok = true;
  if (int rc = posix_spawnattr_init(&parts.attr); rc != 0) return fail(os_error_text(rc));
  parts.attr_ok = true;

  auto check = [](int rc) -> Status {
    if (rc != 0) return fail(os_error_text(rc));
    return {};
  };

  Status st = check(posix_spawn_file_actions_addopen(&parts.actions, STDIN_FILENO, "/dev/null",
                                                     O_RDONLY, 0));
  switch (o.output) {
    case SpawnOptions::Output::Null:
      if (st) st = check(posix_spawn_file_actions_addopen(&parts.actions, STDOUT_FILENO,
                                                          "/dev/null", O_WRONLY, 0));
      if (st) st = check(posix_spawn_file_actions_adddup2(&parts.actions, STDOUT_FILENO,
                                                          STDERR_FILENO));
      break;
    case SpawnOptions::Output::File:
      if (!st) break;
      // Opened here, close-on-exec, so an open failure comes back as its own error and the
      // descriptor reaches only this child, as its stdout and stderr.
      parts.out_fd = ::open(o.output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (parts.out_fd < 0) return fail(os_error_text(errno));
      st = check(posix_spawn_file_actions_adddup2(&parts.actions, parts.out_fd, STDOUT_FILENO));
      if (st) st = check(posix_spawn_file_actions_adddup2(&parts.actions, parts.out_fd, STDERR_FILENO));
      break;
    case SpawnOptions::Output::Descriptor:
      if (!st) break;
      if (o.output_fd < 0) return fail(os_error_text(EBADF));
      st = check(posix_spawn_file_actions_adddup2(&parts.actions, o.output_fd, STDOUT_FILENO));
      if (st) st = check(posix_spawn_file_actions_adddup2(&parts.actions, o.output_fd, STDERR_FILENO));
      break;
    case SpawnOptions::Output::Inherit:
      break;
  }
  if (st && o.cwd) st = check(posix_spawn_file_actions_addchdir_np(&parts.actions, o.cwd->c_str()));
  // Last of the actions: the child keeps only 0, 1 and 2. Our own descriptors are close-on-exec,
  // but a library (or whoever started the shell) may have opened one without it.
  if (st) st = check(posix_spawn_file_actions_addclosefrom_np(&parts.actions, STDERR_FILENO + 1));
  if (!st) return fail(st.error());

  // The shell ignores SIGPIPE and threads may block signals; a child starts with neither.
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (o.new_session) flags |= POSIX_SPAWN_SETSID;
  if (!(st = check(posix_spawnattr_setsigdefault(&parts.attr, &defaults))) ||
      !(st = check(posix_spawnattr_setsigmask(&parts.attr, &mask))) ||
      !(st = check(posix_spawnattr_setflags(&parts.attr, flags)))) {
    return fail(st.error());
  }

  std::vector<std::string> arg_texts;
  arg_texts.reserve(o.args.size() + 1);
  arg_texts.push_back(o.program.string());
  arg_texts.insert(arg_texts.end(), o.args.begin(), o.args.end());
  std::vector<std::string> env_texts = child_environment(o);

  auto c_strings = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
  };
  std::vector<char*> argv = c_strings(arg_texts);
  std::vector<char*> envp = c_strings(env_texts);

  pid_t pid = -1;
  if (int rc = ::posix_spawn(&pid, o.program.c_str(), &parts.actions, &parts.attr, argv.data(),
                             envp.data());
      rc != 0) {
    return fail(os_error_text(rc));
  }
  return ChildProcess(pid);
}

}  // namespace hv
