/*
 * Locates the user's desktop, data and configuration folders and creates, finds and removes the
 * shortcut files in them. shortcut_path turns a kind into one file path, and creating, removing
 * and reporting all use it, so they agree on the place. Entry text passes through exec_argument
 * and then keyfile_escape before it is written. Nothing is cached between calls: the environment
 * and the files are read anew.
 */
#include "desktop/shortcuts.hpp"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <vector>

#include "common/text.hpp"
#include "platform/file_write.hpp"
#include "platform/user_folders.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKindDesktop = "desktop";
constexpr std::string_view kKindMenu = "menu";
constexpr std::string_view kOs = "linux";
constexpr std::string_view kPathNotWritable = "the executable's path cannot be written in a desktop entry";
constexpr std::string_view kExeUnknown = "the executable's path is unknown";
// The icon's theme name: the application's own desktop identity.
constexpr std::string_view kIconName = "net.halvoren.shell";

// Unset, empty and relative values all come back as none, so the caller can go on to its next
// fallback.
std::optional<fs::path> absolute_env(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  fs::path p(*value);
  if (!p.is_absolute()) return std::nullopt;  // relative XDG values are to be ignored
  return p;
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs line, or none when the line does not set it.
// The value is written "$HOME/..." or "/...", in double quotes with backslash escapes.
std::optional<fs::path> desktop_dir_line(std::string_view line, const fs::path& home) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
  // A longer name with the same beginning passes this test but fails at the "=" below; a comment
  // line starting with "#" fails here.
  if (!line.starts_with(kKey)) return std::nullopt;
  line.remove_prefix(kKey.size());
  skip_blanks();
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  bool relative = false;
  // The character after $HOME must end the name, so "$HOMEDIR/x" is not taken for the home folder.
  // The slash or closing quote stays in line for the loop below.
  if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
    relative = true;
    line.remove_prefix(5);
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  std::string value;
  bool closed = false;
  // A backslash makes the next character literal, so \" adds a quote instead of ending the value.
  // Text after the closing quote is ignored.
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      value += c;
    }
  }
  // A value without its closing quote is refused whole rather than used cut short.
  if (!closed) return std::nullopt;
  if (!relative) return fs::path(value);
  // "$HOME/Desktop" -> home / "Desktop"; "$HOME" alone is the home folder itself.
  while (!value.empty() && value.front() == '/') value.erase(0, 1);
  // Joining relies on the leading slashes being gone: with "/Desktop" on the right, the path
  // operator would discard home and answer "/Desktop".
  return value.empty() ? home : home / value;
}

std::optional<fs::path> desktop_dir_from_file(const fs::path& file, const fs::path& home) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::optional<fs::path> found;
  std::string line;
  // A line that does not parse leaves an earlier good value in place.
  while (std::getline(in, line))
    if (auto dir = desktop_dir_line(line, home)) found = std::move(dir);  // the last one wins
  return found;
}

// Looping over unsigned char lets the bytes of multi-byte characters through, as they are 0x80 or
// higher. Empty text passes, so a caller that needs a path must test for that itself.
bool entry_representable(std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

Result<fs::path> user_desktop_dir(const EnvLookup& env) {
  auto home = home_dir(env);
  if (!home) return fail(home.error());
  fs::path config = *user_config_home(env);
  if (auto dir = desktop_dir_from_file(config / "user-dirs.dirs", *home)) return *dir;
  if (auto dir = absolute_env(env, "XDG_DESKTOP_DIR")) return *dir;
  return *home / "Desktop";
}

Result<fs::path> user_config_home(const EnvLookup& env) { return xdg_base(env, "XDG_CONFIG_HOME", ".config"); }

Result<fs::path> user_data_home(const EnvLookup& env) { return xdg_base(env, "XDG_DATA_HOME", ".local/share"); }

Result<fs::path> shortcut_path(std::string_view kind, const EnvLookup& env) {
  if (kind == kKindDesktop) {
    auto dir = user_desktop_dir(env);
    if (!dir) return fail(dir.error());
    return *dir / kShortcutFile;
  }
  if (kind == kKindMenu) {
    auto data = user_data_home(env);
    if (!data) return fail(data.error());
    return *data / "applications" / kShortcutFile;
  }
  return fail(std::string(kUnknownShortcut));
}

// A path that cannot be worked out or checked counts as absent, so this answers false instead of
// an error. exists follows symbolic links, so a link to a missing file is absent too.
json shortcuts_state(const EnvLookup& env) {
  auto present = [&](std::string_view kind) {
    auto path = shortcut_path(kind, env);
    std::error_code ec;
    return path && fs::exists(*path, ec) && !ec;
  };
  return json{{"desktop", present(kKindDesktop)}, {"menu", present(kKindMenu)}, {"os", std::string(kOs)}};
}

// For an Exec value this must run on the output of exec_argument, so that the backslashes added
// there are doubled as well: one backslash in a path becomes two there and four here.
std::string keyfile_escape(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// For example, /my games/50%$ becomes "/my games/50%%\$"; the space needs no escape because of the
// quotes.
std::string exec_argument(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // a literal percent sign is "%%", inside quotes too
    out += c;
  }
  out += '"';
  return out;
}

Result<std::string> desktop_entry_text(const fs::path& exe) {
  const std::string& path = exe.native();
  if (path.empty() || !entry_representable(path)) return fail(std::string(kPathNotWritable));
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=HALVOREN\n";
  text += "Exec=" + keyfile_escape(exec_argument(path)) + "\n";
  // Path is a plain string value, not a command line, so it gets the string escape but no quotes.
  // The key is left out for a bare file name, which has no parent, and for the root, which is its
  // own parent.
  if (exe.has_parent_path() && exe.parent_path() != exe)
    text += "Path=" + keyfile_escape(exe.parent_path().native()) + "\n";
  text += "Icon=" + std::string(kIconName) + "\n";
  text += "Terminal=false\n";
  text += "Categories=Game;\n";
  text += "StartupWMClass=" + std::string(kWindowClass) + "\n";
  return text;
}

// The kind, the executable and the entry text are checked before anything is written, so a refused
// request leaves no new folder or file behind.
Status shortcut_create(std::string_view kind, const EnvLookup& env, const fs::path& exe) {
  auto path = shortcut_path(kind, env);
  if (!path) return fail(path.error());
  if (exe.empty()) return fail(std::string(kExeUnknown));
  auto text = desktop_entry_text(exe);
  if (!text) return fail(text.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return fail(ec.message());
  if (auto wec = file_replace(*path, *text)) return fail(wec.message());
  // Launchers on the desktop must be executable to be started from there; menu entries are
  // plain readable files.
  auto mode = kind == kKindDesktop ? fs::perms(0755) : fs::perms(0644);
  // replace sets exactly these bits, whatever mode the file was created with. The new file is
  // already in place if this step fails.
  fs::permissions(*path, mode, fs::perm_options::replace, ec);
  if (ec) return fail(ec.message());
  return {};
}

Status shortcut_remove(std::string_view kind, const EnvLookup& env) {
  auto path = shortcut_path(kind, env);
  if (!path) return fail(path.error());
  std::error_code ec;
  // A symbolic link at this path is removed itself; its target stays.
  fs::remove(*path, ec);  // a missing file is no error
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace hv
