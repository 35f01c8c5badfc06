#pragma once
// Where the channel is: "hv-shell.json" beside the executable, HV_CHANNEL_URL, the built-in
// address; and the channel's public key, a build setting.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hv {

inline constexpr std::string_view kShellConfigName = "hv-shell.json";
inline constexpr std::string_view kDefaultChannelUrl = "http://channel.halvoren.net:9276/hvshell/manifest.json";

// The two string members of "hv-shell.json" that the shell reads. A file that is missing,
// unreadable, not UTF-8 or not JSON, and a member that is missing or not a string, are absent.
struct ShellConfig {
  std::optional<std::string> channel_url;   // "channelUrl"
  std::optional<std::string> launcher_url;  // "launcherUrl"
};

ShellConfig shell_config_read(const std::filesystem::path& exe_dir);

// The manifest address: HV_CHANNEL_URL when set, UTF-8 and not empty; else "channelUrl" of
// "hv-shell.json" as written (even when empty); else the built-in address.
std::string channel_url(const std::filesystem::path& exe_dir);
// The same rule with the variable's value given (nullptr when unset).
std::string channel_url_from(const char* env_value, const std::filesystem::path& exe_dir);

// The channel's Ed25519 public key as 64 hexadecimal digits; empty in builds without one, and
// then no manifest verifies.
std::string_view channel_key();

}  // namespace hv
