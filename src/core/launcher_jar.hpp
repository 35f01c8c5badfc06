#pragma once
// Which "Launcher.jar" the boot starts: the one named by HV_LAUNCHER_JAR, the one the core keeps
// current in the data folder, or one obtained from the channel.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr std::string_view kLauncherDownloadFailed = "launcherDownloadFailed";

// The jar's path, or a failure code or text. `env_jar` is the value of HV_LAUNCHER_JAR, when
// set; it is answered unchanged, without testing that the file exists.
Result<std::filesystem::path> launcher_jar_ensure(App& app, Shell& shell, const std::optional<std::string>& env_jar);

// Logs "launcher download failed: " and the text; answers the code "launcherDownloadFailed".
std::string launcher_fail(Shell& shell, std::string_view text);

}  // namespace hv
