// The real shell with a test page and a few extra commands that let the page observe the
// worker pool, events sent from a worker thread and the exit path. At the exit event it says on
// standard error which thread runs it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/startup.hpp"

int main(int argc, char** argv) {
  static const std::thread::id main_thread = std::this_thread::get_id();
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
    registry.add_extra({"test_exit_from_worker", {}, hv::Runs::Task},
                       [](const hv::CommandCall& c) -> hv::Result<hv::json> {
                         c.app().exit(0);
                         std::abort();
                       });
  };
  extras.at_exit = [](hv::App&) {
    std::fprintf(stderr, "exit event on %s thread\n", std::this_thread::get_id() == main_thread ? "the main" : "another");
  };
  hv::shell_main(argc, argv, &extras);
  return 0;
}
