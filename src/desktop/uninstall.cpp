#include "desktop/uninstall.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "common/file_read.hpp"
#include "desktop/app_icon.hpp"
#include "desktop/scheme_register.hpp"
#include "desktop/shortcuts.hpp"
#include "platform/exe_path.hpp"
#include "platform/file_write.hpp"
#include "platform/file_write_through.hpp"
#include "platform/process.hpp"
#include "shell/commands.hpp"
#include "shell/shell.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

// The script's fixed parts. The per-folder lines are added between them (see uninstall_script).
// The checks repeat the shell's own (folder_refusal), so that a script started by anything else
// with a bad variable deletes nothing.
constexpr std::string_view kScriptHead = R"(#!/bin/sh
# Removes the HALVOREN launcher for this user after the launcher has ended. Every path arrives
# through the environment (HV_D0, HV_D1, ..., HV_EXE); this file holds none.
set -u
me=$0
here=$(dirname -- "$me")
home=${HOME:-}
home_real=$(cd -- "$home" 2>/dev/null && pwd -P) || home_real=$home

finish() {
  rm -f -- "$me"
  rmdir -- "$here" 2>/dev/null
  exit "$1"
}

refuse() {
  echo "halvoren uninstall: $1 is not a folder this script may remove" >&2
  finish 2
}

# An absolute, plain path: no ".", ".." or empty parts, not "/".
plain_path() {
  case "$1" in /*) ;; *) return 1 ;; esac
  case "$1/" in //|*//*|*/./*|*/../*) return 1 ;; esac
  return 0
}

# A folder that may be removed: plain, not a symbolic link, not the home folder or above it.
check_dir() {
  plain_path "$1" || return 1
  [ -L "$1" ] && return 1
  for h in "$home" "$home_real"; do
    [ -n "$h" ] || continue
    case "$h/" in "$1"/*) return 1 ;; esac
  done
  return 0
}

check_exe() {
  plain_path "$1" || return 1
  [ -d "$1" ] && return 1
  return 0
}

# The shell's own entries in a data folder that is not its own.
own_entries='logs telemetry update emblems downloads jre link-inbox.json settings.json settings.json.tmp window.json notify-icon.png'

whole() { [ "${1##*/}" = net.halvoren.shell ]; }

remove_dir() {
  if whole "$1"; then
    rm -rf -- "$1" 2>/dev/null
    return
  fi
  for e in $own_entries; do rm -rf -- "$1/$e" 2>/dev/null; done
  rm -rf -- "$1"/jre.unpack-* "$1"/jre.old-* 2>/dev/null
  rmdir -- "$1" 2>/dev/null
}

# Succeeds while something the script should remove is still there.
dir_left() {
  if whole "$1"; then
    [ -e "$1" ] || [ -L "$1" ]
    return
  fi
  for e in $own_entries; do
    if [ -e "$1/$e" ]; then return 0; fi
  done
  return 1
}

)";

}  // namespace

std::optional<std::string> folder_refusal(const fs::path& folder, const fs::path& home) {
  const std::string text = folder.string();
  if (text.empty()) return "the path is empty";
  if (!folder.is_absolute()) return "the path is not absolute";
  if (text == "/") return "the path is the root folder";
  for (auto part = std::next(folder.begin()); part != folder.end(); ++part) {
    if (part->empty() || *part == "." || *part == "..") return "the path is not plain";
  }
  if (text.find("//") != std::string::npos || text.back() == '/') return "the path is not plain";
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(folder, ec))) return "the path is a symbolic link";
  auto above_or_same = [&](const fs::path& h) {
    if (h.empty()) return false;
    const std::string h_text = h.string() + "/";
    return h_text.starts_with(text + "/");
  };
  if (above_or_same(home)) return "the path is the home folder or above it";
  if (auto real = fs::canonical(home, ec); !ec && above_or_same(real)) return "the path is the home folder or above it";
  return std::nullopt;
}

UninstallPlan uninstall_plan(const EnvLookup& env, const fs::path& data_dir, const std::optional<fs::path>& exe) {
  UninstallPlan plan;
  const fs::path home = user_home(env).value_or(fs::path());
  auto add = [&](const fs::path& folder) {
    if (std::find(plan.folders.begin(), plan.folders.end(), folder) != plan.folders.end()) return;
    if (auto why = folder_refusal(folder, home)) {
      plan.left_out.push_back(fmt::format("annihilation: {} left alone: {}", folder.string(), *why));
      return;
    }
    plan.folders.push_back(folder);
  };
  for (const auto& base : {user_state_home(env), user_cache_home(env)}) {
    if (!base) continue;
    const fs::path folder = *base / kOwnFolderName;
    if (folder.filename() == kOwnFolderName) add(folder);
  }
  const bool named = env("HV_DATA_DIR").has_value();
  if (data_dir.filename() == kOwnFolderName || named) add(data_dir);
  if (exe) {
    if (exe->is_absolute() && !exe->empty()) {
      plan.exe = *exe;
    } else {
      plan.left_out.push_back(fmt::format("annihilation: {} left alone: the path is not absolute", exe->string()));
    }
  }
  return plan;
}

std::string uninstall_script(std::size_t folders, bool exe) {
  std::string s(kScriptHead);
  for (std::size_t i = 0; i < folders; ++i) s += fmt::format("check_dir \"${{HV_D{0}:-}}\" || refuse HV_D{0}\n", i);
  if (exe) s += "check_exe \"${HV_EXE:-}\" || refuse HV_EXE\n";
  s += "\nn=0\nsleep 2\nwhile :; do\n  n=$((n + 1))\n";
  for (std::size_t i = 0; i < folders; ++i) s += fmt::format("  remove_dir \"$HV_D{}\"\n", i);
  if (exe) s += "  rm -f -- \"$HV_EXE\" \"$HV_EXE\".old-* \"$HV_EXE\".new-* \"$HV_EXE\".bad-* 2>/dev/null\n";
  s += "  left=0\n";
  for (std::size_t i = 0; i < folders; ++i) s += fmt::format("  dir_left \"$HV_D{}\" && left=1\n", i);
  if (exe) s += "  [ -e \"$HV_EXE\" ] && left=1\n";
  s += "  [ \"$left\" = 0 ] && break\n  [ \"$n\" -ge 15 ] && break\n  sleep 2\ndone\nfinish 0\n";
  return s;
}

std::vector<std::pair<std::string, std::string>> uninstall_env(const UninstallPlan& plan) {
  std::vector<std::pair<std::string, std::string>> env;
  for (std::size_t i = 0; i < plan.folders.size(); ++i) env.emplace_back(fmt::format("HV_D{}", i), plan.folders[i].string());
  if (plan.exe) env.emplace_back("HV_EXE", plan.exe->string());
  return env;
}

void desktop_unregister(const EnvLookup& env, const LogFn& log) {
  std::error_code ec;
  if (auto data = user_data_home(env)) {
    fs::remove(*data / "applications" / kDesktopFile, ec);
    if (ec) log(fmt::format("annihilation: link handler entry: {}", ec.message()));
  }
  if (auto config = user_config_home(env)) {
    const fs::path list = *config / "mimeapps.list";
    if (fs::exists(list, ec)) {
      if (auto text = file_read(list)) {
        const std::string kept = mimeapps_without_handler(*text);
        if (kept != *text) {
          if (auto wec = file_replace_through(list, kept); wec) log(fmt::format("annihilation: mimeapps.list: {}", wec.message()));
        }
      }
    }
  }
  for (int size : kLogoSizes) {
    auto icon = app_icon_path(env, size);
    if (!icon) continue;
    fs::remove(*icon, ec);
  }
}

Status uninstall_start(const UninstallPlan& plan, const fs::path& temp_root) {
  std::string dir = (temp_root / "halvoren-annihilate-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return fail(std::error_code(errno, std::generic_category()).message());
  const fs::path script = fs::path(dir) / fmt::format("halvoren-annihilate-{}.sh", current_pid());
  if (auto ec = file_replace(script, uninstall_script(plan.folders.size(), plan.exe.has_value())); ec) {
    std::error_code ignored;
    fs::remove(dir, ignored);
    return fail(ec.message());
  }
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {script.string()};
  options.env_set = uninstall_env(plan);
  options.cwd = fs::path(dir);
  options.new_session = true;
  auto child = spawn(options);
  if (!child) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return fail(child.error());
  }
  return {};
}

void register_uninstall_command(CommandRegistry& registry) {
  registry.add("annihilate", [](const CommandCall& c) -> Result<json> {
    Shell& shell = c.shell();
    shell_log(shell, kUninstallAsked);
    shell.core_child.with([](std::optional<ChildProcess>& child) {
      if (!child) return;
      (void)child->kill();
      (void)child->wait();
      child.reset();
    });
    desktop_unregister(env_var, shell_log_closure(c.shell_ref()));
    (void)shortcut_remove("desktop", env_var);
    (void)shortcut_remove("menu", env_var);
    std::optional<fs::path> exe;
    if (auto found = current_exe()) exe = *found;
    const UninstallPlan plan = uninstall_plan(env_var, shell.data_dir, exe);
    for (const auto& line : plan.left_out) shell_log(shell, line);
    shell_log(shell, fmt::format("annihilation: removing {} folder(s) and the exe after exit", plan.folders.size()));
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    if (auto started = uninstall_start(plan, temp); !started) return fail(started.error());
    c.app().exit(0);
    std::abort();  // exit never returns
  });
}

}  // namespace hv
