/*
 * Builds a desktop entry for an executable and edits mimeapps.list so that the scheme's links go
 * to that entry. scheme_register writes the entry first and the list second, and stops at the
 * first failure, so a failed entry never becomes the default. The functions that build or edit
 * text touch no files; reading and writing happen in scheme_register alone.
 */
#include "desktop/scheme_register.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/file_read.hpp"
#include "common/text.hpp"
#include "desktop/app_icon.hpp"
#include "desktop/shortcuts.hpp"
#include "platform/exe_path.hpp"
#include "platform/file_write.hpp"
#include "platform/file_write_through.hpp"
#include "platform/thread.hpp"

namespace hv {
namespace fs = std::filesystem;

// The order of the two escapes matters, because a reader undoes the key's string escape first and
// the argument's quoting second. For /opt/a$b the first step gives "/opt/a\$b" and the second
// "/opt/a\\$b".
Result<std::string> exec_quote(std::string_view path) {
  if (!is_valid_utf8(path)) return fail("the executable's path is not UTF-8");
  for (char c : path) {
    // Where char is signed, the bytes of non-ASCII letters are negative and would count as control
    // characters without this cast.
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return fail("the executable's path holds a control character");
  }
  // Quoted with its backslash escapes as an Exec argument, then every backslash doubled as the
  // key's string escape.
  return keyfile_escape(exec_argument(path));
}

Result<std::string> scheme_desktop_entry(const fs::path& exe) {
  auto quoted = exec_quote(exe.native());
  if (!quoted) return fail(quoted.error());
  // %u stands outside the quoted path: it is the field code the launcher replaces with the clicked
  // address, while a percent sign in the path itself is already doubled.
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=HALVOREN\n"
      "Exec={} %u\n"
      "Icon={}\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "MimeType={};\n"
      "StartupWMClass={}\n",
      *quoted, kDesktopId, kSchemeMime, kWindowClass);
}

// The first line for the scheme in the group is replaced where it stands and later ones are
// dropped, so one default remains. If the group has no such line, the entry is added to it; if
// there is no group, one is appended. Empty text gives just the group header and the entry.
std::string mimeapps_with_default(std::string_view text) {
  const std::string entry = fmt::format("{}={};", kSchemeMime, kDesktopFile);
  const std::string key_prefix = fmt::format("{}=", kSchemeMime);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  bool in_defaults = false, found_group = false, written = false;
  std::vector<std::string> out;
  for (auto& line : lines) {
    std::string_view t = trim(line);
    if (!t.empty() && t.front() == '[') {
      // Another group starts and the entry is still missing, so it goes in just before that
      // header. If the group appears twice, written stops a second entry.
      if (in_defaults && !written) {
        out.push_back(entry);
        written = true;
      }
      in_defaults = t == "[Default Applications]";
      found_group = found_group || in_defaults;
    } else if (in_defaults && t.starts_with(key_prefix)) {
      if (!written) out.push_back(entry);
      written = true;
      continue;
    }
    out.push_back(line);
  }
  if (in_defaults && !written) {
    // The group is the last one: the entry goes after its last non-empty line.
    auto at = out.end();
    while (at != out.begin() && trim(*(at - 1)).empty()) --at;
    out.insert(at, entry);
    written = true;
  }
  if (!found_group) {
    if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
    out.emplace_back("[Default Applications]");
    out.push_back(entry);
  }
  std::string result;
  // Each line gets a line feed, so a text that lacked the final one gains it here.
  for (const auto& l : out) result += l + "\n";
  return result;
}

// Only lines for the scheme are taken apart and rebuilt. A value
// "net.halvoren.shell.desktop;other.desktop" becomes "other.desktop;": ids are trimmed, empty ones
// vanish and each kept id ends in a semicolon.
std::string mimeapps_without_handler(std::string_view text) {
  const std::string key_prefix = fmt::format("{}=", kSchemeMime);
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // Remembers whether the last line had a line feed, so that a kept last line is written back
    // without gaining one.
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    std::string_view t = trim(line);
    if (!t.starts_with(key_prefix)) {
      result.append(line);
      if (!last) result += '\n';
      continue;
    }
    std::string kept;
    for (std::string_view rest = t.substr(key_prefix.size()); !rest.empty();) {
      const std::size_t semi = rest.find(';');
      std::string_view id = trim(rest.substr(0, semi));
      // The case without a semicolon must empty rest: npos + 1 wraps to 0, and the loop would then
      // see the same text forever.
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      if (!id.empty() && id != kDesktopFile) kept += fmt::format("{};", id);
    }
    if (kept.empty()) continue;
    result += key_prefix + kept;
    if (!last) result += '\n';
  }
  return result;
}

void scheme_register(const fs::path& exe, const EnvLookup& env, const LogFn& log) {
  auto failed = [&](const std::string& why) { log("links: scheme not registered: " + why); };
  auto entry = scheme_desktop_entry(exe);
  if (!entry) return failed(entry.error());
  auto data = user_data_home(env);
  if (!data) return failed(data.error());
  const fs::path apps = *data / "applications";
  std::error_code ec;
  fs::create_directories(apps, ec);
  if (ec) return failed(ec.message());
  if (auto wec = file_replace(apps / kDesktopFile, *entry); wec) return failed(wec.message());
  auto config_home = user_config_home(env);
  if (!config_home) return failed(config_home.error());
  const fs::path config = *config_home;
  fs::create_directories(config, ec);
  if (ec) return failed(ec.message());
  const fs::path list = config / "mimeapps.list";
  std::string old;
  // A missing list counts as empty text. One that exists but cannot be read ends the registration,
  // since writing a new list would lose the user's other defaults.
  if (fs::exists(list, ec)) {
    auto text = file_read(list);
    if (!text) return failed(fmt::format("{} could not be read", list.string()));
    old = std::move(*text);
  }
  // A mimeapps.list that is a link into the user's dotfiles stays one: the file it names is
  // rewritten, with its permission bits kept.
  if (auto wec = file_replace_through(list, mimeapps_with_default(old)); wec) return failed(wec.message());
}

void scheme_register_thread(ShellRef shell) {
  spawn_detached("hv-scheme", [shell = std::move(shell)] {
    auto exe = current_exe();
    if (!exe) return;
    // A failed registration is only logged, so the icon step below runs either way.
    scheme_register(*exe, env_var, shell_log_closure(shell));
    // The entry names the application's icon; put it into the user's icon theme beside it.
    if (auto icon = app_icon_install(); !icon) shell_log(*shell, "icon not installed: " + icon.error());
  });
}

}  // namespace hv
