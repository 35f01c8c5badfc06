#include "core/channel_steps.hpp"

#include <cstdlib>

#include "channel/manifest.hpp"
#include "core/java_download.hpp"
#include "shell/log.hpp"

namespace hv {

bool boot_self_update_step(App& app, const ShellRef& shell, const BootOptions& options) {
  if (shell->self_update_tried.exchange(true)) return true;
  if (std::getenv("HV_UPDATED_FROM")) return true;
  shell_status_emit(app, "boot.checkUpdate");
  // A failed fetch is logged by manifest_cached; the boot goes on without a manifest.
  (void)manifest_cached(shell->manifest,
                        ChannelAccess{options.channel_url, options.channel_key, shell_log_closure(shell)});
  return true;
}

void update_check_request(App&, const ShellRef&, bool) {}

std::uint32_t boot_java_major(Shell& shell) {
  return shell.manifest.with([](const std::optional<Manifest>& held) {
    return held && held->java ? held->java->min_major : kDefaultJavaMajor;
  });
}

Result<std::filesystem::path> boot_java_download_step(App& app, Shell& shell, const BootOptions& options) {
  return java_download(app, shell, ChannelAccess{options.channel_url, options.channel_key, shell_log_closure_ref(shell)},
                       options.sleep);
}

}  // namespace hv
