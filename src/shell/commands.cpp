/*
 * Checks and runs the calls of the page. A call is looked up by name in the registry, its
 * arguments are decoded against the entry's spec, and the body then runs on the calling thread, on
 * the worker pool or, for long commands, partly on a thread of its own. The body's result, or the
 * text of a std::exception it throws, goes to the call's reply. Queued work keeps pointers into
 * the registry, so registration has to be finished before the first dispatch.
 */
#include "shell/commands.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "common/worker_pool.hpp"
#include "core/core_commands.hpp"
#include "desktop/desktop_commands.hpp"
#include "emblem/emblem_commands.hpp"
#include "platform/thread.hpp"
#include "desktop/tray.hpp"
#include "shell/log.hpp"
#include "shell/shell_commands.hpp"
#include "shell/telemetry.hpp"
#include "shell/ui_switch.hpp"

namespace hv {
namespace {

using enum ArgType;

// Every command of the page, its arguments in decoding order and where its body runs.
// "app" and "shell" come from the application, never from the page, so they are not listed.
const std::vector<CommandSpec>& table() {
  // Static because command_table hands out a span over this vector. The third value of an argument
  // marks it optional. Argument order matters: decoding stops at the first bad one, so it decides
  // which error the page sees.
  static const std::vector<CommandSpec> t = {
      {"ui_log", {{"msg", Text}}, Runs::Main},
      {"ui_state", {}, Runs::Main},
      {"ui_apply", {{"onlyHidden", Bool}, {"resume", Any, true}}, Runs::Main},
      {"ui_resume", {}, Runs::Main},
      {"core_send", {{"line", Text}}, Runs::Main},
      {"core_hello", {}, Runs::Main},
      {"backend_start", {}, Runs::Main},
      {"backend_log_tail", {}, Runs::Main},
      {"shell_info", {}, Runs::Main},
      {"shell_ready", {}, Runs::Main},
      {"shell_pending", {}, Runs::Main},
      {"app_restart", {}, Runs::Main},
      {"app_quit", {}, Runs::Main},
      {"telemetry_add", {{"event", Any}, {"blob", Text, true}}, Runs::Main},
      {"telemetry_take", {{"maxBytes", U64, true}}, Runs::Main},
      {"telemetry_ack", {{"ids", TextList}, {"blob", Text, true}}, Runs::Main},
      {"settings_load", {}, Runs::Main},
      {"settings_save", {{"value", Any}}, Runs::Main},
      {"shortcuts_state", {}, Runs::Main},
      {"shortcut_create", {{"kind", Text}}, Runs::Task},
      {"shortcut_remove", {{"kind", Text}}, Runs::Main},
      {"open_url", {{"url", Text}}, Runs::Main},
      {"open_folder", {{"path", Text}}, Runs::Main},
      {"pick_open", {{"title", Text}, {"ext", Text}}, Runs::Task},
      {"pick_save", {{"title", Text}, {"name", Text}, {"ext", Text}}, Runs::Task},
      {"pick_png", {{"title", Text}}, Runs::Task},
      {"pick_folder", {{"title", Text}}, Runs::Task},
      {"tray_labels", {{"open", Text}, {"quit", Text}}, Runs::Main},
      {"set_badge", {{"count", U32}}, Runs::Main},
      {"win_progress", {{"state", Text}, {"value", U64, true}}, Runs::Main},
      {"request_attention", {}, Runs::Main},
      {"window_show", {}, Runs::Main},
      {"window_to_tray", {}, Runs::Main},
      {"os_notify", {{"title", Text}, {"body", Text}, {"link", Text, true}}, Runs::Task},
      {"deep_link_take", {}, Runs::Main},
      {"web_auth", {{"url", Text}, {"redirect", Text}, {"title", Text}}, Runs::Task},
      {"web_auth_cancel", {}, Runs::Main},
      {"game_window", {{"pid", U32}, {"timeoutMs", U64}}, Runs::Task},
      {"game_window_cancel", {}, Runs::Main},
      {"annihilate", {}, Runs::Main},
      {"emblem_get", {{"url", Text}}, Runs::Task},
      {"emblem_check", {{"url", Text}}, Runs::Task},
      {"emblem_sheets",
       {{"base", Text}, {"rev", Text}, {"frames", Uint}, {"cols", Uint}, {"rows", Uint},
        {"delays", NumberList}, {"sizes", NumberList}},
       Runs::Task},
  };
  return t;
}

// How a JSON value is named in a type-mismatch message.
std::string describe(const json& v) {
  // Strings and floats go through dump, so a string appears quoted and escaped: the text abc reads
  // as string "abc". Lists and objects are named by kind only, without their content.
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string: return fmt::format("string {}", v.dump());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string type_error(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

Status check_uint(const json& v, std::uint64_t max, std::string_view name) {
  // JSON numbers may be stored as signed or unsigned, and a non-negative signed one is accepted
  // too. The unsigned test comes first, so a value above the signed 64-bit maximum is never read
  // as signed.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    // For a u32 argument 4294967296 fails here as an invalid value, since the maximum is
    // 4294967295.
    if (v.get<std::uint64_t>() > max) return fail(fmt::format("invalid value: {}, expected {}", describe(v), name));
    return {};
  }
  // -1 has the right kind but is out of range, so it is reported as an invalid value. A float such
  // as 1.0 falls through and is reported as an invalid type.
  if (v.is_number_integer())  // negative
    return fail(fmt::format("invalid value: {}, expected {}", describe(v), name));
  return fail(type_error(v, name));
}

Status check_value(const json& v, ArgType type) {
  switch (type) {
    case Text:
      if (!v.is_string()) return fail(type_error(v, "a string"));
      return {};
    case Bool:
      if (!v.is_boolean()) return fail(type_error(v, "a boolean"));
      return {};
    case U32: return check_uint(v, std::numeric_limits<std::uint32_t>::max(), "u32");
    case U64: return check_uint(v, std::numeric_limits<std::uint64_t>::max(), "u64");
    // Shares the 32-bit limit and the message wording of U32.
    case Uint: return check_uint(v, std::numeric_limits<std::uint32_t>::max(), "u32");
    case TextList:
      if (!v.is_array()) return fail(type_error(v, "a sequence"));
      // The error names the first bad element, not the list. An empty list passes.
      for (const auto& e : v)
        if (!e.is_string()) return fail(type_error(e, "a string"));
      return {};
    case NumberList:
      if (!v.is_array()) return fail(type_error(v, "a sequence"));
      for (const auto& e : v)
        if (!e.is_number()) return fail(type_error(e, "f64"));
      return {};
    case Any: return {};
  }
  return {};
}

const json* lookup(const json& args, std::string_view key) {
  // Arguments that are not an object, null for instance, behave like an object without keys. A
  // command without required arguments therefore accepts them.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

std::string invalid_args_text(std::string_view key, std::string_view cmd, std::string_view cause) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, cmd, cause);
}
std::string missing_key_text(std::string_view cmd, std::string_view key) {
  return fmt::format("command {} missing required key {}", cmd, key);
}
std::string not_found_text(std::string_view cmd) { return fmt::format("Command {} not found", cmd); }

// Walks the spec rather than the arguments, so keys the spec does not name are ignored and cause
// no error.
Status decode_args(const CommandSpec& spec, const json& args) {
  for (const ArgSpec& arg : spec.args) {
    const json* v = lookup(args, arg.key);
    // An optional argument given as null is treated like an absent one and skips the type check;
    // the opt_ accessors follow the same rule. A required argument given as null goes on to the
    // check, where only Any lets it pass.
    if (!v || (arg.optional && v->is_null())) {
      if (arg.optional) continue;
      // A required "any value" argument still has to be present; null is a value.
      return fail(invalid_args_text(arg.key, spec.name, missing_key_text(spec.name, arg.key)));
    }
    if (auto ok = check_value(*v, arg.type); !ok)
      return fail(invalid_args_text(arg.key, spec.name, ok.error()));
  }
  return {};
}

// at and get throw when the key is absent or has another type. This accessor is therefore meant
// for required arguments, which decode_args has already checked.
std::string CommandCall::text(std::string_view key) const { return args_.at(key).get<std::string>(); }
std::optional<std::string> CommandCall::opt_text(std::string_view key) const {
  // Uses lookup instead of at, because an optional key may be missing and the arguments may not
  // even be an object.
  const json* v = lookup(args_, key);
  if (!v || v->is_null()) return std::nullopt;
  return v->get<std::string>();
}
bool CommandCall::boolean(std::string_view key) const { return args_.at(key).get<bool>(); }
std::uint64_t CommandCall::uint(std::string_view key) const { return args_.at(key).get<std::uint64_t>(); }
std::optional<std::uint64_t> CommandCall::opt_uint(std::string_view key) const {
  const json* v = lookup(args_, key);
  if (!v || v->is_null()) return std::nullopt;
  return v->get<std::uint64_t>();
}
std::vector<std::string> CommandCall::text_list(std::string_view key) const {
  return args_.at(key).get<std::vector<std::string>>();
}
// Returns a reference into the call's arguments, valid only as long as they are. The static null
// stands in for a missing key, so a reference can be returned in that case too; a missing key and
// an explicit null look the same.
const json& CommandCall::value(std::string_view key) const {
  static const json kNull;
  const json* v = lookup(args_, key);
  return v ? *v : kNull;
}

void CommandRegistry::add(std::string_view name, CommandBody body) {
  const auto& t = table();
  auto it = std::find_if(t.begin(), t.end(), [&](const CommandSpec& s) { return s.name == name; });
  // A name absent from the table ends the process at registration, so a misspelt command shows at
  // startup and not when the page first calls it.
  if (it == t.end()) {
    std::fprintf(stderr, "no command %.*s in the table\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  add_extra(*it, std::move(body));
}

void CommandRegistry::add_extra(CommandSpec spec, CommandBody body) {
  entries_.push_back({std::move(spec), std::move(body), {}, json(nullptr)});
}

void CommandRegistry::add_long(std::string_view name, LongBody body, Result<json> not_started) {
  // add either appends exactly one entry or aborts, so back() is the entry just made. Its ordinary
  // body stays empty, which is why dispatch has to test long_body before anything else.
  add(name, {});
  entries_.back().long_body = std::move(body);
  entries_.back().not_started = std::move(not_started);
}

// The pointer refers into the entries vector, and a later registration may move its elements and
// leave the pointer dangling.
const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  // The latest registration of a name wins, so a test shell can replace a body.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->spec.name == name) return &*it;
  return nullptr;
}

// The registry is held by reference and must outlive the dispatcher. The pool is declared last and
// is therefore destroyed first, while the other members still exist.
struct CommandDispatcher::Impl {
  const CommandRegistry& registry;
  std::function<ShellRef()> shell;
  WorkerPool pool;
};

CommandDispatcher::CommandDispatcher(const CommandRegistry& registry, std::function<ShellRef()> shell)
    : impl_(new Impl{registry, std::move(shell), {}}) {}

CommandDispatcher::~CommandDispatcher() = default;

namespace {
Result<json> run_call(const CommandRegistry::Entry& entry, App& app, ShellRef shell, const json& args) {
  // Decoding comes before the body, so a body can read its required arguments without checking
  // them again. A std::exception it still throws becomes the error text of the answer.
  if (auto ok = decode_args(entry.spec, args); !ok) return fail(ok.error());
  try {
    return entry.body(CommandCall(app, std::move(shell), args));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
}  // namespace

namespace {
// Runs the first half at once on the caller's thread and gives only the returned job to a new
// thread. The CommandCall and the arguments it refers to are gone when this function returns, so
// the job must own copies of whatever it needs from them.
void dispatch_long(const CommandRegistry::Entry& entry, App& app, ShellRef shell, Invocation call) {
  if (auto ok = decode_args(entry.spec, call.args); !ok) {
    call.reply->resolve(fail(ok.error()));
    return;
  }
  BlockingJob job;
  try {
    job = entry.long_body(CommandCall(app, std::move(shell), call.args));
  } catch (const std::exception& e) {
    // A throw in the first half answers with its own text, unlike one in the job, which answers
    // with the entry's not_started value.
    call.reply->resolve(fail(e.what()));
    return;
  }
  // The thread gets its own copy of the reply, leaving call.reply usable below when no thread
  // could be started.
  auto reply = call.reply;
  // A blocking half that fails answers what a call that could not start answers.
  auto started = try_spawn_detached("hv-long-cmd", [job = std::move(job), reply, fallback = entry.not_started] {
    try {
      reply->resolve(job());
    } catch (...) {
      reply->resolve(fallback);
    }
  });
  if (!started) call.reply->resolve(entry.not_started);
}
}  // namespace

void CommandDispatcher::dispatch(App& app, Invocation call) {
  const CommandRegistry::Entry* entry = impl_->registry.find(call.cmd);
  if (!entry) {
    call.reply->resolve(fail(not_found_text(call.cmd)));
    return;
  }
  // The shell is fetched once per call on the calling thread and handed along, so a queued body
  // works with the shell that was current at dispatch.
  ShellRef shell = impl_->shell();
  // Long commands are told apart by their body alone; the spec's runs value is not consulted for
  // them.
  if (entry->long_body) {
    dispatch_long(*entry, app, std::move(shell), std::move(call));
    return;
  }
  if (entry->spec.runs == Runs::Main) {
    call.reply->resolve(run_call(*entry, app, std::move(shell), call.args));
    return;
  }
  // The task owns the call, because dispatch returns before the body runs and the body reads
  // call.args by reference. App and entry are not copied and must outlive the task.
  impl_->pool.submit([entry, &app, shell = std::move(shell), call = std::move(call)]() mutable {
    call.reply->resolve(run_call(*entry, app, std::move(shell), call.args));
  });
}

// Should two groups register the same name, the later one in this order wins, since find searches
// from the end.
void register_shell_commands(CommandRegistry& registry) {
  register_frame_commands(registry);
  register_telemetry_commands(registry);
  register_core_commands(registry);
  register_desktop_commands(registry);
  register_tray_commands(registry);
  register_ui_commands(registry);
  register_emblem_commands(registry);
}

}  // namespace hv
