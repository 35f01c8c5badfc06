/*
 * Fills in the launcher's fixed description on a helper thread with a larger stack, waits for it
 * and hands the result back by value.
 */
#include "shell/context.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/thread.hpp"
#include "shell/version.hpp"

namespace hv {

AppContext context_build() {
  AppContext ctx;
  ctx.product_name = "HALVOREN Launcher";
  ctx.version = std::string(kAppVersion);
  ctx.identifier = "net.halvoren.shell";
  ctx.description = "Desktop shell of the HALVOREN game launcher";
  ctx.window = WindowConfig{};
  ctx.table = &embedded_assets();
  ctx.assets = std::make_shared<TableSource>(*ctx.table);
  return ctx;
}

AppContext context_thread() {
  AppContext ctx;
  // Stays false when the build threw, which the handler on that thread reports; the caller then
  // exits with 101, while a thread that never started aborts instead.
  bool built = false;
  auto started = run_on_thread_with_stack(kContextStackBytes, [&] {
    try {
      ctx = context_build();
      built = true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed to build the application context: %s\n", e.what());
    }
  });
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  if (!built) std::exit(101);
  return ctx;
}

}  // namespace hv
