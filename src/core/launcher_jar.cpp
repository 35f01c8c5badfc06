#include "core/launcher_jar.hpp"

#include <system_error>

#include "core/channel_steps.hpp"
#include "shell/log.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
}  // namespace

std::string launcher_fail(Shell& shell, std::string_view text) {
  shell_log(shell, "launcher download failed: " + std::string(text));
  return std::string(kLauncherDownloadFailed);
}

Result<fs::path> launcher_jar_ensure(App& app, Shell& shell, const std::optional<std::string>& env_jar) {
  if (env_jar) {
    shell_log(shell, "Launcher.jar: " + *env_jar + " (HV_LAUNCHER_JAR)");
    return fs::path(*env_jar);
  }
  const fs::path jar = shell.data_dir / "Launcher.jar";
  if (is_file(jar) && is_file(shell.data_dir / "launcher.json")) {
    shell_log(shell, "Launcher.jar: the one in the data dir (Gravit keeps it current)");
    return jar;
  }
  // A jar without "launcher.json" was left by an older shell: replaced when a new one can be
  // had, kept otherwise.
  const bool old_jar = is_file(jar);
  auto fetched = launcher_jar_download_step(app, shell);
  if (fetched) return fetched;
  if (old_jar) {
    shell_log(shell, "keeping the old Launcher.jar: " + fetched.error());
    return jar;
  }
  return fail(launcher_fail(shell, fetched.error()));
}

}  // namespace hv
