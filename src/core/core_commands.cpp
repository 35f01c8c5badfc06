/*
 * Binds command names to the core link and boot calls: each handler takes what it needs from the
 * call and answers JSON, with null where there is no value to give.
 */
#include "core/core_commands.hpp"

#include "core/boot.hpp"
#include "core/link.hpp"

namespace hv {

void register_core_commands(CommandRegistry& registry) {
  registry.add("core_send", [](const CommandCall& c) -> Result<json> {
    // A failed send becomes the command's own error, so null tells the caller that the send
    // succeeded.
    if (auto sent = core_send(c.shell(), c.text("line")); !sent) return fail(sent.error());
    return json(nullptr);
  });
  registry.add("core_hello", [](const CommandCall& c) -> Result<json> { return core_hello(c.shell()); });
  registry.add("backend_start", [](const CommandCall& c) -> Result<json> {
    backend_start(c.app(), c.shell_ref(), boot_options_from_process(c.shell()));
    return json(nullptr);
  });
  registry.add("backend_log_tail", [](const CommandCall& c) -> Result<json> {
    return json(backend_log_tail(c.shell().data_dir));
  });
}

}  // namespace hv
