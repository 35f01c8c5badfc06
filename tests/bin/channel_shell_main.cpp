// The real shell built for tests of the signed channel, with the bridge check page or, for the
// end-to-end test, the real page. It trusts the public key of a test key pair made in the build
// tree (HV_CHANNEL_KEY_OVERRIDE names its file) in place of the build setting, and it leaves the
// machine's own Java folders (/usr/lib/jvm, /opt) out of the search, so that a test can play a
// machine without Java. Nothing of this is in the shipped executable, and neither can be
// changed through the environment.
#include <algorithm>
#include <cstdio>
#include <string>

#include "common/text.hpp"
#include "core/boot.hpp"
#include "shell/startup.hpp"
#include "test_channel_key.hpp"

int main(int argc, char** argv) {
  static const std::string key = hvtest::test_channel_key();
  if (key.size() != 64) {
    std::fprintf(stderr, "no test channel key in %s\n", HV_CHANNEL_KEY_OVERRIDE);
    return 1;
  }
  hv::ShellExtras extras;
  extras.channel_key = key;
  extras.add_commands = [](hv::CommandRegistry& registry) {
    registry.add("backend_start", [](const hv::CommandCall& c) -> hv::Result<hv::json> {
      hv::BootOptions options = hv::boot_options_from_process(c.shell());
      std::erase_if(options.java_env.vendor_dirs, [](const std::filesystem::path& dir) {
        return dir == "/usr/lib/jvm" || dir == "/opt";
      });
      hv::backend_start(c.app(), c.shell_ref(), std::move(options));
      return hv::json(nullptr);
    });
  };
  hv::shell_main(argc, argv, &extras);
  return 0;
}
