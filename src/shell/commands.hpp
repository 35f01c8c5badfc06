#pragma once
// The command surface: the page calls the shell by name with one object of named arguments and
// gets one JSON value or an error text.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

enum class ArgType { Text, Bool, U32, U64, Uint, TextList, NumberList, Any };

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;
};

enum class Runs { Main, Task };

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  Runs runs;
};

// The table of every command the page may call, in the shape the page relies on.
std::span<const CommandSpec> command_table();

// The rejection texts of argument decoding.
std::string invalid_args_text(std::string_view key, std::string_view cmd, std::string_view cause);
std::string missing_key_text(std::string_view cmd, std::string_view key);
std::string not_found_text(std::string_view cmd);

// A call whose arguments have been checked against its spec.
class CommandCall {
 public:
  CommandCall(App& app, ShellRef shell, const json& args) : app_(app), shell_(std::move(shell)), args_(args) {}
  App& app() const { return app_; }
  Shell& shell() const { return *shell_; }
  const ShellRef& shell_ref() const { return shell_; }

  // Accessors for checked arguments; optional ones answer nullopt when missing or null.
  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::uint64_t uint(std::string_view key) const;
  std::optional<std::uint64_t> opt_uint(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  const json& value(std::string_view key) const;

 private:
  App& app_;
  ShellRef shell_;
  const json& args_;
};

using CommandBody = std::function<Result<json>(const CommandCall&)>;
// An asynchronous command that may wait for minutes: its first half runs on the calling
// thread, in call order, and hands back the blocking half, which runs on a thread of its own
// so that it never holds a worker of the pool.
using BlockingJob = std::function<Result<json>()>;
using LongBody = std::function<BlockingJob(const CommandCall&)>;

// Checks the arguments of a call against a spec; the first failing argument decides.
Status decode_args(const CommandSpec& spec, const json& args);

class CommandRegistry {
 public:
  // Registers the body of a command of the table. A command without a body is not handled; a
  // second registration of a name replaces the first (test shells replace bodies this way).
  void add(std::string_view name, CommandBody body);
  // Registers a command outside the table (test shells only).
  void add_extra(CommandSpec spec, CommandBody body);
  // Registers a long-waiting asynchronous command of the table; `not_started` answers the
  // call when its thread cannot be started.
  void add_long(std::string_view name, LongBody body, Result<json> not_started);

  struct Entry {
    CommandSpec spec;
    CommandBody body;
    LongBody long_body;  // set instead of body for long-waiting commands
    Result<json> not_started;
  };
  const Entry* find(std::string_view name) const;

 private:
  std::vector<Entry> entries_;
};

// Registers the bodies of every command the shell implements.
void register_shell_commands(CommandRegistry& registry);

// Dispatches one call: synchronous commands run now on the main thread, asynchronous ones on
// the worker pool, which grows so that every task runs at once, however many others wait.
// Answers every call, with "Command {} not found" for unknown names.
class CommandDispatcher {
 public:
  CommandDispatcher(const CommandRegistry& registry, std::function<ShellRef()> shell);
  ~CommandDispatcher();
  void dispatch(App& app, Invocation call);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hv
