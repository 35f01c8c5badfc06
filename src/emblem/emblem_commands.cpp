/*
 * Registers three long-running commands that connect calls from the page to the emblem jobs. Each
 * handler reads its arguments from the call at once and returns a closure that does the slow work
 * later. The jobs share one lock, passed by address in their environment.
 */
#include "emblem/emblem_commands.hpp"

#include <fmt/format.h>

#include "emblem/emblem_jobs.hpp"
#include "shell/log.hpp"

namespace hv {

namespace {

EmblemEnv env_of(const CommandCall& c) {
  return EmblemEnv{c.shell().data_dir, &emblem_lock, shell_log_closure(c.shell_ref())};
}

// Takes whole numbers from 0 to 4294967295, so -1, 1.5 and text are refused. The first bad value
// ends the reading, and its text goes into the error.
Result<std::vector<std::uint64_t>> u32_list(const CommandCall& c, std::string_view key) {
  std::vector<std::uint64_t> out;
  for (const auto& v : c.value(key)) {
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xffffffffu)
      return std::unexpected(
          invalid_args_text(key, "emblem_sheets", fmt::format("invalid value: {}, expected u32", v.dump())));
    out.push_back(v.get<std::uint64_t>());
  }
  return out;
}

const Result<json> kNotStarted = std::unexpected(std::string("the emblem job could not be started"));

}  // namespace

void register_emblem_commands(CommandRegistry& registry) {
  registry.add_long(
      "emblem_get",
      [](const CommandCall& c) -> BlockingJob {
        // The arguments are captured by value, so the job does not touch the call when it runs.
        return [env = env_of(c), url = c.text("url")] { return emblem_load(env, url); };
      },
      kNotStarted);
  registry.add_long(
      "emblem_check",
      [](const CommandCall& c) -> BlockingJob {
        return [env = env_of(c), url = c.text("url")] { return emblem_recheck(env, url); };
      },
      kNotStarted);
  registry.add_long(
      "emblem_sheets",
      [](const CommandCall& c) -> BlockingJob {
        CoreSheetsArgs a{c.text("base"), c.text("rev"), c.uint("frames"), c.uint("cols"), c.uint("rows"), {}, {}};
        auto delays = u32_list(c, "delays");
        auto sizes = u32_list(c, "sizes");
        // The handler must return a job, so an argument error is wrapped in one that does nothing
        // but report it. If both lists are bad, the error for the delays is given.
        if (!delays || !sizes) {
          std::string error = !delays ? delays.error() : sizes.error();
          return [error] { return Result<json>(std::unexpected(error)); };
        }
        a.delays = std::move(*delays);
        a.sizes = std::move(*sizes);
        return [env = env_of(c), a = std::move(a)] { return emblem_sheets_load(env, a); };
      },
      kNotStarted);
}

}  // namespace hv
