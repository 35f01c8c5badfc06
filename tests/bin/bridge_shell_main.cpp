// The real shell with a test page and three extra commands that let the page observe the
// worker pool and events sent from a worker thread.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/startup.hpp"

int main(int argc, char** argv) {
  hv::ShellExtras extras;
  extras.add_commands = [](hv::CommandRegistry& registry) {
    using hv::ArgType;
    registry.add_extra({"test_sleep", {{"ms", ArgType::U64}}, hv::Runs::Task}, [](const hv::CommandCall& c) {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.uint("ms")));
      return hv::Result<hv::json>("slept");
    });
    registry.add_extra({"test_emit", {{"event", ArgType::Text}}, hv::Runs::Task}, [](const hv::CommandCall& c) {
      c.app().emit(c.text("event"), hv::json{{"from", "worker"}});
      return hv::Result<hv::json>(nullptr);
    });
    registry.add_extra({"test_quit", {}, hv::Runs::Main}, [](const hv::CommandCall& c) -> hv::Result<hv::json> {
      c.app().exit(0);
      std::abort();
    });
  };
  hv::shell_main(argc, argv, &extras);
  return 0;
}
