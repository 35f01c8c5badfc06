#include "core/channel_steps.hpp"

namespace hv {

bool boot_self_update_step(App&, const ShellRef&) { return true; }

void update_check_request(App&, const ShellRef&, bool) {}

std::uint32_t boot_java_major(Shell&) { return kDefaultJavaMajor; }

Result<std::filesystem::path> boot_java_download_step(App&, const ShellRef&, std::uint32_t) {
  return fail("noJava");
}

Result<std::filesystem::path> launcher_jar_download_step(App&, Shell&) {
  return fail(std::string(kNoChannelText));
}

}  // namespace hv
