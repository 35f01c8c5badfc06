#pragma once
// Which "Launcher.jar" the boot starts: the one named by HV_LAUNCHER_JAR, the one the core keeps
// current in the data folder (marked by "launcher.json"), or a fresh one from a test address or
// the channel. A jar left by an old shell without "launcher.json" is replaced when a new one can
// be had and kept otherwise.
//
// A jar from a plain address (the manifest's `launcherUrl`, a test address) is code that Java will
// run, with no digest to check it against: it is taken only over https, or over plain http from a
// loopback host, and every redirect it follows is held to the same rule.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "channel/download.hpp"
#include "channel/manifest.hpp"
#include "common/result.hpp"
#include "core/boot.hpp"
#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr std::string_view kLauncherDownloadFailed = "launcherDownloadFailed";
inline constexpr std::string_view kChannelHasNoJar = "the channel has no Launcher.jar";
inline constexpr std::string_view kLauncherJarName = "Launcher.jar";
inline constexpr std::string_view kLauncherSourceName = "launcher.json";

// What a jar from `launcherUrl` must be: between 1 MiB and 300 MiB, as long as the announced
// Content-Length, starting with a zip local file header.
struct JarLimits {
  std::uint64_t min_bytes = 1'048'576;
  std::uint64_t max_bytes = 314'572'800;
};

// https from anywhere, http only from localhost, 127.0.0.0/8 or ::1. The refusal names the
// address.
Status jar_address_allowed(const std::string& url);

// The jar's path, or a failure: the code "launcherDownloadFailed" (logged with its reason), or
// on the test address's file steps the system's error text.
Result<std::filesystem::path> launcher_jar_ensure(App& app, Shell& shell, const BootOptions& options);

// Fetches the jar from the manifest's plain address (resolved against the manifest's address)
// to `destination` through "<destination>.part-<pid>": up to three attempts, 2 s after the first
// failure and 4 s after the second; the file is moved into place only when it is whole.
// Progress is (bytes so far, the larger of those and the Content-Length).
Status launcher_jar_fetch(const Manifest& manifest, std::string_view address,
                          const std::filesystem::path& destination, const DownloadProgress& progress = {},
                          const Sleeper& sleep = {}, const JarLimits& limits = {});

// Logs "launcher download failed: " and the text; answers the code "launcherDownloadFailed".
std::string launcher_fail(Shell& shell, std::string_view text);

}  // namespace hv
