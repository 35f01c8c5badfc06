#include "shell/version.hpp"

#include "common/text.hpp"

namespace hv {

std::string shell_version_from(std::string_view build_number) {
  std::string_view build = trim(build_number);
  std::string v(kAppVersion);
  if (!build.empty()) {
    v += '.';
    v += build;
  }
  return v;
}

const std::string& shell_version() {
  static const std::string version = shell_version_from(shell_build_number());
  return version;
}

}  // namespace hv
