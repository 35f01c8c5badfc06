/*
 * Takes the launcher off the user's account in two stages: what can go while it runs is removed
 * here, and the folders and the executable are left to a shell script that outlives it.
 * uninstall_plan chooses the paths; uninstall_script then needs just the number of folders and
 * whether there is an executable, while uninstall_env supplies the paths. Both must come from one
 * plan, because the script knows a folder by its index alone. The command handler sets the order:
 * stop the core, undo the desktop entries, plan, start the script, exit.
 */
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
#include "platform/exe_lock.hpp"
#include "platform/process.hpp"
#include "platform/user_folders.hpp"
#include "shell/commands.hpp"
#include "shell/shell.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

// The script's fixed parts. The per-folder lines are added between them (see uninstall_script).
// The checks repeat the shell's own (folder_refusal), so that a script started by anything else
// with a bad variable deletes nothing; they run again before every pass, since a folder may have
// been swapped for a symbolic link since the last one.
constexpr std::string_view kScriptHead = R"SH(#!/bin/sh
# Removes the HALVOREN launcher for this user after the launcher has ended. Every path arrives
# through the environment (HV_D0, HV_D1, ..., HV_EXE, HV_HOME); this file holds none.
set -u
me=$0
here=$(dirname -- "$me")

say() { echo "halvoren uninstall: $*" >&2; }

finish() {
  rm -f -- "$me"
  rmdir -- "$here" 2>/dev/null
  exit "$1"
}

refuse() {
  say "$1 is not a folder this script may remove"
  finish 2
}

# An absolute, plain path: no ".", ".." or empty parts, not "/".
plain_path() {
  case "$1" in /*) ;; *) return 1 ;; esac
  case "$1/" in //|*//*|*/./*|*/../*) return 1 ;; esac
  return 0
}

# Fails when the folder $1 is the folder $2 or one above it, compared as files (device and
# inode), so that a path reaching them through a symbolic link is caught as well.
not_above() {
  h=$2
  while :; do
    [ "$1" -ef "$h" ] && return 1
    [ "$h" = / ] && return 0
    h=${h%/*}
    [ -n "$h" ] || h=/
  done
}

# A folder that may be removed: plain, not a symbolic link, not the home folder or above it,
# by its text, by its real path and as a file.
check_dir() {
  plain_path "$1" || return 1
  [ -L "$1" ] && return 1
  real=$(cd -P -- "$1" 2>/dev/null && pwd -P) || real=$1
  for h in "${HV_HOME:-}" "${HOME:-}"; do
    [ -n "$h" ] || continue
    h_real=$(cd -P -- "$h" 2>/dev/null && pwd -P) || h_real=$h
    for hh in "$h" "$h_real"; do
      case "$hh/" in "$1"/*|"$real"/*) return 1 ;; esac
      not_above "$1" "$hh" || return 1
    done
  done
  return 0
}

check_exe() {
  plain_path "$1" || return 1
  [ -d "$1" ] && return 1
  return 0
}

whole() { [ "${1##*/}" = net.halvoren.shell ]; }

# Empties a folder of the launcher's entries from inside it, so that the path is followed once,
# just after its check; the folder goes when nothing else is left in it.
remove_dir() {
  if whole "$1"; then
    rm -rf -- "$1" 2>/dev/null
    return
  fi
  (
    cd -P -- "$1" 2>/dev/null || exit 0
    check_dir "$(pwd -P)" || exit 0
    for e in $own_whole; do rm -rf -- "./$e"; done
    for e in $own_files; do rm -f -- "./$e"; done
    for e in $own_subdirs; do rmdir -- "./$e"; done
  ) 2>/dev/null
  rmdir -- "$1" 2>/dev/null
}

# Succeeds while something the script should remove is still there.
dir_left() {
  if whole "$1"; then
    [ -e "$1" ] || [ -L "$1" ]
    return
  fi
  (
    cd -P -- "$1" 2>/dev/null || exit 1
    for e in $own_whole $own_files; do
      if [ -e "./$e" ] || [ -L "./$e" ]; then exit 0; fi
    done
    exit 1
  )
}

# One pass over a folder, checked again first. Fails while some of the launcher's entries are
# left in it.
pass_dir() {
  if ! check_dir "$1"; then
    say "$1 is no longer a folder this script may remove; it is left alone"
    return 0
  fi
  remove_dir "$1"
  ! dir_left "$1"
}

# After the last pass: a folder that stays because it holds other files is named.
report_dir() {
  if [ -d "$1" ] && ! [ -L "$1" ]; then
    say "$1 holds files that are not the launcher's; it stays"
  fi
}

)SH";

// What the launcher writes into a data folder, as patterns relative to it. A data folder named
// like the application is the launcher's own and goes whole; in one of another name only these go.
// Folders whose whole content the launcher makes (caches, packages, the runtime, its records):
constexpr std::string_view kOwnWhole[] = {"telemetry", "update", "emblems", "ui", "jre", "jre.unpack-*", "jre.old-*"};
// Single files, also in the two folders a player may well keep files of his own in:
constexpr std::string_view kOwnFiles[] = {"link-inbox.json",
                                          "settings.json",
                                          "settings.json.tmp",
                                          "window.json",
                                          "Launcher.jar",
                                          "Launcher.jar.part-*",
                                          "launcher.json",
                                          "logs/shell.log",
                                          "logs/shell.old.log",
                                          "logs/core.log",
                                          "logs/core.old.log",
                                          "downloads/webview-runtime-setup",
                                          "downloads/webview-runtime-setup.part-*",
                                          "downloads/jre-*.tar.gz",
                                          "downloads/jre-*.tar.gz.part-*"};
// Folders that go only when nothing else is left in them.
constexpr std::string_view kOwnSubfolders[] = {"logs", "downloads"};

// Joins the patterns for a single-quoted shell variable. The script's loops use those variables
// unquoted, so the shell splits them at the spaces and expands the stars inside the folder it has
// changed to. An entry with a space would become two patterns, and a single quote would end the
// assignment early.
template <std::size_t N>
std::string word_list(const std::string_view (&items)[N]) {
  std::string out;
  for (auto item : items) {
    if (!out.empty()) out += ' ';
    out += item;
  }
  return out;
}

// Whether the home folder (as given or as its real path) is `folder` or lies below it, by text
// and by device and inode, so that a path through a symbolic link in a parent is caught too.
bool reaches_home(const fs::path& folder, const fs::path& home) {
  if (home.empty()) return false;
  std::error_code ec;
  // Both sides are compared as given and by real path. canonical fails for a path that does not
  // exist, and then the given form stands alone.
  std::vector<fs::path> homes{home};
  if (auto real = fs::canonical(home, ec); !ec) homes.push_back(real);
  std::vector<fs::path> texts{folder};
  if (auto real = fs::canonical(folder, ec); !ec) texts.push_back(real);
  const auto id = file_id(folder);
  for (const auto& h : homes) {
    // The closing slash keeps the comparison to whole names: with the home folder /home/anna, the
    // folder /home/ann does not match but /home does. The root already ends in a slash, and a
    // second one would match nothing.
    const std::string h_text = h.string() + "/";
    for (const auto& t : texts)
      if (h_text.starts_with(t.string() == "/" ? "/" : t.string() + "/")) return true;
    if (!id) continue;
    // Climbs from the home folder and compares each step by identity. The root is its own parent,
    // which ends the loop after the root has been compared.
    for (fs::path p = h;; p = p.parent_path()) {
      if (file_id(p) == id) return true;
      if (p == p.parent_path()) break;
    }
  }
  return false;
}

}  // namespace

// The tests on the text come first, those that ask the disk last. The order matters: text.back()
// needs a non-empty text, and skipping the first part relies on the leading "/" of an absolute
// path.
std::optional<std::string> folder_refusal(const fs::path& folder, const fs::path& home) {
  const std::string text = folder.string();
  if (text.empty()) return "the path is empty";
  if (!folder.is_absolute()) return "the path is not absolute";
  if (text == "/") return "the path is the root folder";
  for (auto part = std::next(folder.begin()); part != folder.end(); ++part) {
    if (part->empty() || *part == "." || *part == "..") return "the path is not plain";
  }
  // Iterating a path takes a run of slashes as one, so "/a//b" passes the loop above as "/", "a",
  // "b"; the text still shows it.
  if (text.find("//") != std::string::npos || text.back() == '/') return "the path is not plain";
  std::error_code ec;
  // symlink_status looks at the entry itself without following it. A folder that does not exist is
  // no link and passes this test.
  if (fs::is_symlink(fs::symlink_status(folder, ec))) return "the path is a symbolic link";
  if (reaches_home(folder, home)) return "the path is the home folder or above it";
  return std::nullopt;
}

UninstallPlan uninstall_plan(const EnvLookup& env, const fs::path& data_dir, const std::optional<fs::path>& exe) {
  UninstallPlan plan;
  if (auto home = home_dir(env)) plan.home = *home;
  // Reads plan.home, so the home folder has to be set before the first call. A path already
  // planned is skipped, which gives it a single HV_D index, and a refusal costs that folder alone.
  auto add = [&](const fs::path& folder) {
    if (std::find(plan.folders.begin(), plan.folders.end(), folder) != plan.folders.end()) return;
    if (auto why = folder_refusal(folder, plan.home)) {
      plan.left_out.push_back(fmt::format("annihilation: {} left alone: {}", folder.string(), *why));
      return;
    }
    plan.folders.push_back(folder);
  };
  // The webview's folders by the very rule start-up gave them to the webview with.
  if (auto webview = webview_folders(env, kOwnFolderName)) {
    for (const auto& folder : {webview->state, webview->cache})
      if (folder.filename() == kOwnFolderName) add(folder);
  } else {
    plan.left_out.push_back(fmt::format("annihilation: the webview's folders left alone: {}", webview.error()));
  }
  // Asks just whether the variable has a value; the path itself comes from data_dir. This lets a
  // folder such as /srv/games into the plan, from which the script takes the listed entries only.
  const bool named = env("HV_DATA_DIR").has_value();
  const fs::path data = folder_normal(data_dir);
  if (data.filename() == kOwnFolderName || named) add(data);
  if (exe) {
    if (exe->is_absolute() && !exe->empty()) {
      plan.exe = *exe;
    } else {
      plan.left_out.push_back(fmt::format("annihilation: {} left alone: the path is not absolute", exe->string()));
    }
  }
  return plan;
}

// The text runs in this order: helper functions, pattern lists, a check of every path, the passes,
// the reports. With all checks ahead of the first pass, one bad path ends the script with status 2
// before any launcher file is deleted.
std::string uninstall_script(std::size_t folders, bool exe) {
  std::string s(kScriptHead);
  s += fmt::format("own_whole='{}'\nown_files='{}'\nown_subdirs='{}'\n\n", word_list(kOwnWhole), word_list(kOwnFiles),
                   word_list(kOwnSubfolders));
  // For i = 0 this gives check_dir "${HV_D0:-}" || refuse HV_D0. The ":-" turns an unset variable
  // into an empty text that check_dir rejects; without it, set -u would stop the script before
  // finish could clean up.
  for (std::size_t i = 0; i < folders; ++i) s += fmt::format("check_dir \"${{HV_D{0}:-}}\" || refuse HV_D{0}\n", i);
  if (exe) s += "check_exe \"${HV_EXE:-}\" || refuse HV_EXE\n";
  // The first two seconds give the shell time to end. Up to 15 passes follow, two seconds apart,
  // so the sleeps add up to at most 2 + 14 * 2 = 30 seconds; a pass that leaves nothing ends the
  // loop early.
  s += "\nn=0\nsleep 2\nwhile :; do\n  n=$((n + 1))\n  left=0\n";
  // pass_dir also succeeds for a folder that no longer passes its check, so such a folder does not
  // hold up the loop.
  for (std::size_t i = 0; i < folders; ++i) s += fmt::format("  pass_dir \"$HV_D{}\" || left=1\n", i);
  if (exe) {
    // The quotes close before the suffix so that the star expands while a path with spaces stays
    // one word. A pattern without a match is kept as text, and rm -f passes over it.
    s += "  rm -f -- \"$HV_EXE\" \"$HV_EXE\".old-* \"$HV_EXE\".new-* \"$HV_EXE\".bad-* 2>/dev/null\n";
    s += "  [ -e \"$HV_EXE\" ] && left=1\n";
  }
  s += "  [ \"$left\" = 0 ] && break\n  [ \"$n\" -ge 15 ] && break\n  sleep 2\ndone\n";
  for (std::size_t i = 0; i < folders; ++i) s += fmt::format("report_dir \"$HV_D{}\"\n", i);
  // finish deletes the script and then its folder with rmdir, which works because the script is
  // the one file uninstall_start puts there.
  s += "finish 0\n";
  return s;
}

// Folder i here must be the script's HV_D<i>, so the order of plan.folders may not change between
// the two. HV_HOME is set even when empty; check_dir then skips it and still compares with HOME.
std::vector<std::pair<std::string, std::string>> uninstall_env(const UninstallPlan& plan) {
  std::vector<std::pair<std::string, std::string>> env;
  for (std::size_t i = 0; i < plan.folders.size(); ++i) env.emplace_back(fmt::format("HV_D{}", i), plan.folders[i].string());
  if (plan.exe) env.emplace_back("HV_EXE", plan.exe->string());
  env.emplace_back("HV_HOME", plan.home.string());
  return env;
}

void desktop_unregister(const EnvLookup& env, const LogFn& log) {
  std::error_code ec;
  if (auto data = user_data_home(env)) {
    // remove reports no error for a file that is not there, so an entry that was never installed
    // logs nothing.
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
  // Absolute: the script is started by this path from inside its own folder.
  std::string dir = (folder_normal(temp_root) / "halvoren-annihilate-XXXXXX").string();
  // mkdtemp replaces the six X's in place, hence the writable string; from here on dir holds the
  // real folder name.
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
  // What the script has to say (folders it left alone or that stay) goes where the shell's own
  // standard error goes: the terminal, or the session's journal.
  options.output = SpawnOptions::Output::Inherit;
  auto child = spawn(options);
  if (!child) {
    std::error_code ignored;
    // The script lies in the folder by now, so a plain remove would fail. After a successful start
    // the script's own finish clears the folder instead.
    fs::remove_all(dir, ignored);
    return fail(child.error());
  }
  return {};
}

void register_uninstall_command(CommandRegistry& registry) {
  registry.add("annihilate", [](const CommandCall& c) -> Result<json> {
    Shell& shell = c.shell();
    shell_log(shell, kUninstallAsked);
    // The core is stopped and waited for before anything is removed, so that it cannot write into
    // the folders again.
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
    // A failed start is answered as an error and the application stays open, though the core is
    // stopped and the desktop entries are gone by then. The exit has to wait for the script's
    // start, since the folders are left to it.
    if (auto started = uninstall_start(plan, temp); !started) return fail(started.error());
    c.app().exit(0);
    std::abort();  // exit never returns
  });
}

}  // namespace hv
