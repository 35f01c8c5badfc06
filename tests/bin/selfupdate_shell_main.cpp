// The real shell for the self-update test: it trusts the test channel key (like the channel test
// shell), runs the test's plan of commands through the desktop test page (test_plan answers
// HV_TEST_PLAN), and leaves the machine's own Java folders out of the boot's search. It is built
// twice, the second time linked with a higher build number, so the channel can offer a real
// newer build of the same shell. HV_TEST_SELF_UPDATE_KILL_AT names a moment of putting the new
// build in place ("aside", "place", "placed", "unmarked"): the updating process ends itself
// there with SIGKILL, as a crash or a power cut at that moment would. HV_TEST_SELF_UPDATE_NO_LINKS
// has it put builds in place as on a file system without hard links or an exchange of names.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel/self_update.hpp"
#include "channel/update_pending.hpp"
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
  hv::self_update_step = [](std::string_view step) {
    const char* at = std::getenv("HV_TEST_SELF_UPDATE_KILL_AT");
    if (at && step == at) ::kill(::getpid(), SIGKILL);
  };
  hv::swap_exchange_refused = std::getenv("HV_TEST_SELF_UPDATE_NO_LINKS") != nullptr;
  hv::ShellExtras extras;
  extras.channel_key = key;
  extras.add_commands = [](hv::CommandRegistry& registry) {
    registry.add_extra({"test_plan", {}, hv::Runs::Main}, [](const hv::CommandCall&) -> hv::Result<hv::json> {
      const char* plan = std::getenv("HV_TEST_PLAN");
      hv::json doc = hv::json::parse(plan ? plan : "[]", nullptr, false);
      return doc.is_array() ? doc : hv::json::array();
    });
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
