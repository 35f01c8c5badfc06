#pragma once
// The data of the start event "launcher.start": what the shell runs on, told without paths
// or credentials.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "shell/startup.hpp"

namespace hv {

// The class of the characters of a path, so that the event carries no path: "cyrillic",
// "mixed" (Cyrillic and ASCII letters), "other" (other non-ASCII) or "latin", with "+space"
// when the text holds a space. Bytes that are not UTF-8 count as non-ASCII characters.
std::string script_class(std::string_view text);

// The KEY=value pairs of an os-release file, values unquoted.
std::map<std::string, std::string> os_release_parse(std::string_view text);
// "{name} {version} ({kernel})", then every "  " made one space, so that a missing version
// leaves a single space before the parenthesis.
std::string os_name_text(std::string_view name, std::string_view version, std::string_view kernel);
// The name text of this system: /etc/os-release (else /usr/lib/os-release) NAME (default
// "Linux") and VERSION, and the kernel release.
std::string os_name();

// A proxy address without its "user:password@" part.
std::string proxy_without_credentials(std::string_view value);
// {enabled, pac, server} from the proxy variables: enabled when any of https_proxy, http_proxy
// or all_proxy (either case) is set and not empty; server the first of them in that order,
// without credentials; pac null (no variable names one). no_proxy lists exceptions only and
// is not reported.
json proxy_info(const EnvLookup& env);

// The whole data object, keys ascending.
json start_event_data(const std::filesystem::path& data_dir, const std::optional<std::filesystem::path>& exe,
                      const EnvLookup& env);

}  // namespace hv
