#pragma once
// Where the channel plugs into the boot and the core link: the self-update, the update checks,
// the required Java version from the manifest, and the Java and Launcher.jar downloads.
//
// The update checks are not filled in yet: they answer as they would when the channel offers
// nothing, without a status or a log line.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "channel/manifest.hpp"
#include "common/result.hpp"
#include "core/boot.hpp"
#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

// The Shell's channel with a log callback: one holding the shared handle, for jobs that may
// outlive their caller, or a plain reference.
ChannelAccess shell_channel_access(const ShellRef& shell);
ChannelAccess shell_channel_access(Shell& shell);

// The major Java version the boot asks for when no manifest names one.
inline constexpr std::uint32_t kDefaultJavaMajor = 21;

// The boot's self-update step (self_update with the running process's values): true to go on,
// false when a new build has taken over. It also gets the manifest, which the later steps read
// (the Java minimum, the downloads).
bool boot_self_update_step(App& app, const ShellRef& shell);

// Starts an update check unless one is running; `refresh` fetches the manifest anew. Called by
// the boot (refresh false) and by the link when the core pushes "shellChannel" (refresh true).
void update_check_request(App& app, const ShellRef& shell, bool refresh);

// The Java major the core needs: `java.minMajor` of the manifest held in the Shell, else
// kDefaultJavaMajor. Never fetches.
std::uint32_t boot_java_major(Shell& shell);

// Downloads and places a Java runtime from the Shell's channel: the java executable's path, or a failure code ("noJava" when the
// channel offers none, "javaDownloadFailed").
Result<std::filesystem::path> boot_java_download_step(App& app, Shell& shell);

}  // namespace hv
