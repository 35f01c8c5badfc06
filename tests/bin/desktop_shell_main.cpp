// The real shell with the desktop test page and one extra command, test_plan, that hands the
// page the calls to make (HV_TEST_PLAN, a JSON array of {cmd, args, wait} or {sleep}).
#include <cstdlib>

#include "shell/startup.hpp"

int main(int argc, char** argv) {
  hv::ShellExtras extras;
  extras.add_commands = [](hv::CommandRegistry& registry) {
    registry.add_extra({"test_plan", {}, hv::Runs::Main}, [](const hv::CommandCall&) -> hv::Result<hv::json> {
      const char* plan = std::getenv("HV_TEST_PLAN");
      hv::json doc = hv::json::parse(plan ? plan : "[]", nullptr, false);
      return doc.is_array() ? doc : hv::json::array();
    });
  };
  hv::shell_main(argc, argv, &extras);
  return 0;
}
