#pragma once
// Where the channel plugs into the boot and the core link: the self-update, the update checks,
// the required Java version from the manifest, and the Java and Launcher.jar downloads.
//
// Until the channel work fills them in, each of these answers as it would when the channel
// offers nothing: no self-update, no update check, Java 21 required, nothing to download. None
// of them reports a step as done (no "shell-status", no log line).
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.hpp"
#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

// The major Java version the boot asks for when no manifest names one.
inline constexpr std::uint32_t kDefaultJavaMajor = 21;

// The boot's self-update step: true to go on, false when a new build has taken over.
bool boot_self_update_step(App& app, const ShellRef& shell);

// Starts an update check unless one is running; `refresh` fetches the manifest anew. Called by
// the boot (refresh false) and by the link when the core pushes "shellChannel" (refresh true).
void update_check_request(App& app, const ShellRef& shell, bool refresh);

// The Java major the core needs: the manifest's `java.minMajor`, else kDefaultJavaMajor.
std::uint32_t boot_java_major(Shell& shell);

// Downloads and places a Java runtime from the channel: the java executable's path, or a
// failure code ("noJava" when the channel offers none, "javaDownloadFailed").
Result<std::filesystem::path> boot_java_download_step(App& app, const ShellRef& shell,
                                                      std::uint32_t required_major);

// Obtains "Launcher.jar" from a test address or the channel into the data folder: its path, or
// the failure text (logged by the caller).
Result<std::filesystem::path> launcher_jar_download_step(App& app, Shell& shell);

// The failure text of launcher_jar_download_step while no channel is built in.
inline constexpr std::string_view kNoChannelText = "no channel to download from";

}  // namespace hv
