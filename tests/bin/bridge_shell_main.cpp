// The real shell with a test page and a few extra commands that let the page observe the
// worker pool, events sent from a worker thread, a reload and the exit path. At the exit event it says on
// standard error which thread runs it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/shell.hpp"
#include "shell/startup.hpp"

namespace {
std::atomic<int> reloads{0};
}  // namespace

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
    // `count` events of one name, {"n": 0..count-1}, each sent on its own.
    registry.add_extra({"test_emit_many", {{"event", ArgType::Text}, {"count", ArgType::U64}}, hv::Runs::Task},
                       [](const hv::CommandCall& c) {
                         const std::string event = c.text("event");
                         const std::uint64_t count = c.uint("count");
                         for (std::uint64_t n = 0; n < count; ++n) c.app().emit(event, hv::json{{"n", n}});
                         return hv::Result<hv::json>(nullptr);
                       });
    // The reload checks run when HV_TEST_RELOAD is set; `reloads` counts the reloads asked for.
    registry.add_extra({"test_reload_state", {}, hv::Runs::Main}, [](const hv::CommandCall&) {
      const bool wanted = std::getenv("HV_TEST_RELOAD") != nullptr;
      return hv::Result<hv::json>(hv::json{{"wanted", wanted}, {"reloads", reloads.load()}});
    });
    registry.add_extra({"test_reload", {}, hv::Runs::Main}, [](const hv::CommandCall& c) -> hv::Result<hv::json> {
      reloads.fetch_add(1);
      hv::reload_allowed.store(true);
      if (auto reloaded = c.app().window_reload(hv::kMainWindow); !reloaded) return hv::fail(reloaded.error());
      return hv::json(nullptr);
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
