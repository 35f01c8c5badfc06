#pragma once
#include <string>
#include <string_view>

namespace hv {
// The application's version, as the probe line and the application context carry it.
inline constexpr std::string_view kAppVersion = "0.5.4";
// The version with the build number that the build embeds ("0.5.4.24"); every version
// comparison and report of the shell uses this one.
const std::string& shell_version();
// The build number this executable was linked with (shell/build_number.cpp).
const char* shell_build_number();
// The rule behind shell_version, open for tests.
std::string shell_version_from(std::string_view build_number);
}  // namespace hv
