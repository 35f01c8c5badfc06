/*
 * Thin adapters that feed the Shell's channel address, key, log callback, sleeper and held
 * manifest to the update and Java code, and pass the answers back to the boot unchanged.
 */
#include "core/channel_steps.hpp"

#include <cstdlib>

#include "channel/manifest.hpp"
#include "channel/self_update.hpp"
#include "channel/update_check.hpp"
#include "core/java_download.hpp"
#include "shell/log.hpp"

namespace hv {

ChannelAccess shell_channel_access(const ShellRef& shell) {
  return ChannelAccess{shell->channel_url, shell->channel_key, shell_log_closure(shell)};
}

ChannelAccess shell_channel_access(Shell& shell) {
  return ChannelAccess{shell.channel_url, shell.channel_key, shell_log_closure_ref(shell)};
}

bool boot_self_update_step(App& app, const ShellRef& shell) {
  return self_update(app, shell, self_update_env_from_process());
}

void update_check_request(App& app, const ShellRef& shell, bool refresh) { update_check_start(app, shell, refresh); }

std::uint32_t boot_java_major(Shell& shell) {
  return shell.manifest.with([](const std::optional<Manifest>& held) {
    // A held manifest may still lack a Java entry, so both are tested: min_major counts only when
    // both exist, otherwise the answer is 21.
    return held && held->java ? held->java->min_major : kDefaultJavaMajor;
  });
}

Result<std::filesystem::path> boot_java_download_step(App& app, Shell& shell) {
  return java_download(app, shell, shell_channel_access(shell), shell.channel_sleep);
}

}  // namespace hv
