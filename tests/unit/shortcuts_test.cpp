#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "desktop/shortcuts.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A home folder of its own and an environment that names only what the test sets.
struct Home {
  UnitTmp tmp;
  std::map<std::string, std::string> vars;
  Home() { vars["HOME"] = tmp.path().string(); }
  fs::path home() const { return tmp.path(); }
  EnvLookup env() const {
    return [vars = vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

std::string exec_line(const std::string& entry) {
  std::istringstream in(entry);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Exec=")) return line.substr(5);
  return {};
}

}  // namespace

TEST(Shortcuts, DesktopFolderFollowsUserDirs) {
  struct Case {
    const char* dirs_file;  // null: no user-dirs.dirs
    const char* env_dir;    // XDG_DESKTOP_DIR in the environment, or null
    std::string expected;   // below the home folder unless absolute
  } cases[] = {
      {nullptr, nullptr, "Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", nullptr, "Schreibtisch"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR = \"$HOME/Рабочий стол\"\n", nullptr,
       "Рабочий стол"},
      {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", nullptr, "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", nullptr, ""},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"D\\\" \\$x\"\n", nullptr, "My \"D\" $x"},
      {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", nullptr, "b"},
      // Values that are neither "$HOME/..." nor absolute, or not quoted, are ignored.
      {"XDG_DESKTOP_DIR=\"desk\"\n", nullptr, "Desktop"},
      {"XDG_DESKTOP_DIR=$HOME/desk\n", nullptr, "Desktop"},
      {"XDG_DESKTOP_DIR_X=\"$HOME/desk\"\n", nullptr, "Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/desk\"\n", nullptr, "Desktop"},
      {nullptr, "/env/desk", "/env/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/file\"\n", "/env/desk", "file"},
      {nullptr, "relative/desk", "Desktop"},
  };
  for (const auto& c : cases) {
    Home h;
    if (c.dirs_file) write_file(h.home() / ".config" / "user-dirs.dirs", c.dirs_file);
    if (c.env_dir) h.vars["XDG_DESKTOP_DIR"] = c.env_dir;
    fs::path want = c.expected.starts_with("/") ? fs::path(c.expected)
                    : c.expected.empty()        ? h.home()
                                                : h.home() / c.expected;
    auto got = user_desktop_dir(h.env());
    ASSERT_TRUE(got.has_value()) << (c.dirs_file ? c.dirs_file : "(none)");
    EXPECT_EQ(*got, want) << (c.dirs_file ? c.dirs_file : "(none)");
  }

  // XDG_CONFIG_HOME is honoured when absolute and ignored when relative.
  Home h;
  write_file(h.home() / "cfg" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/fromcfg\"\n");
  h.vars["XDG_CONFIG_HOME"] = (h.home() / "cfg").string();
  EXPECT_EQ(user_desktop_dir(h.env()).value(), h.home() / "fromcfg");
  h.vars["XDG_CONFIG_HOME"] = "cfg";
  EXPECT_EQ(user_desktop_dir(h.env()).value(), h.home() / "Desktop");
}

TEST(Shortcuts, PathOfEachKindAndUnknownKinds) {
  Home h;
  EXPECT_EQ(shortcut_path("desktop", h.env()).value(), h.home() / "Desktop" / "HALVOREN.desktop");
  EXPECT_EQ(shortcut_path("menu", h.env()).value(),
            h.home() / ".local" / "share" / "applications" / "HALVOREN.desktop");
  h.vars["XDG_DATA_HOME"] = "/xdg/data";
  EXPECT_EQ(shortcut_path("menu", h.env()).value(), fs::path("/xdg/data/applications/HALVOREN.desktop"));
  for (const char* kind : {"Desktop", "MENU", "", "desktop ", "start", "../desktop"}) {
    auto p = shortcut_path(kind, h.env());
    ASSERT_FALSE(p.has_value()) << kind;
    EXPECT_EQ(p.error(), "unknown shortcut");
  }
}

// Exec as it stands in the file: the argument is quoted, ", `, $ and \ are escaped inside the
// quotes, % is doubled, and then every backslash is escaped once more for the key file.
TEST(Shortcuts, ExecQuotesTheExecutablePath) {
  struct Case {
    const char* exe;
    const char* exec;
  } cases[] = {
      {"/opt/halvoren/halvoren", R"("/opt/halvoren/halvoren")"},
      {"/home/u/My Games/halvoren", R"("/home/u/My Games/halvoren")"},
      {"/home/u/say \"hi\"/halvoren", R"("/home/u/say \\"hi\\"/halvoren")"},
      {"/home/u/100%/halvoren %u", R"("/home/u/100%%/halvoren %%u")"},
      {"/home/u/$HOME/halvoren", R"("/home/u/\\$HOME/halvoren")"},
      {"/home/u/back\\slash/halvoren", R"("/home/u/back\\\\slash/halvoren")"},
      {"/home/u/`cmd`/halvoren", R"("/home/u/\\`cmd\\`/halvoren")"},
      {"/home/u/it's;&|<>~*?#()/halvoren", R"("/home/u/it's;&|<>~*?#()/halvoren")"},
      {"/home/u/Игры/halvoren", R"("/home/u/Игры/halvoren")"},
  };
  for (const auto& c : cases) {
    auto entry = desktop_entry_text(c.exe);
    ASSERT_TRUE(entry.has_value()) << c.exe;
    EXPECT_EQ(exec_line(*entry), c.exec) << c.exe;
  }
  // Paths a desktop entry cannot carry.
  for (std::string bad : {std::string("/home/u/a\nb/halvoren"), std::string("/home/u/\xff/halvoren"),
                          std::string("/home/u/tab\there"), std::string()}) {
    EXPECT_FALSE(desktop_entry_text(bad).has_value()) << bad;
  }
}

TEST(Shortcuts, EntryContent) {
  auto entry = desktop_entry_text("/opt/hv dir/halvoren");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(*entry,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=HALVOREN\n"
            "Exec=\"/opt/hv dir/halvoren\"\n"
            "Path=/opt/hv dir\n"
            "Icon=net.halvoren.shell\n"
            "Terminal=false\n"
            "Categories=Game;\n"
            "StartupWMClass=net.halvoren.shell\n");
  // The working folder is a plain string value: only its backslashes are escaped.
  auto odd = desktop_entry_text("/opt/a\\b %$\"/halvoren");
  ASSERT_TRUE(odd.has_value());
  EXPECT_NE(odd->find("\nPath=/opt/a\\\\b %$\"\n"), std::string::npos) << *odd;
}

TEST(Shortcuts, CreatedEntriesPassDesktopFileValidate) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "desktop-file-validate is not installed";
  for (const char* exe : {"/opt/halvoren/halvoren", "/home/u/My Games/say \"hi\" 100% $HOME `x` back\\slash/hv",
                          "/home/u/Игры/it's;&|<>~*?#()/halvoren"}) {
    Home h;
    ASSERT_TRUE(shortcut_create("menu", h.env(), exe).has_value());
    fs::path file = h.home() / ".local/share/applications/HALVOREN.desktop";
    std::string cmd = "desktop-file-validate '" + file.string() + "' 2>&1";
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << exe << "\n" << out;
    EXPECT_EQ(out, "") << exe;
  }
}

TEST(Shortcuts, CreateStateAndRemove) {
  Home h;
  const fs::path exe = "/opt/halvoren/halvoren";
  const fs::path desktop = h.home() / "Desktop" / "HALVOREN.desktop";
  const fs::path menu = h.home() / ".local/share/applications/HALVOREN.desktop";
  EXPECT_EQ(shortcuts_state(h.env()), (json{{"desktop", false}, {"menu", false}, {"os", "linux"}}));

  // Missing folders are created; the desktop copy is executable, the menu copy is not.
  ASSERT_TRUE(shortcut_create("desktop", h.env(), exe).has_value());
  EXPECT_EQ(slurp(desktop), desktop_entry_text(exe).value());
  EXPECT_EQ(mode_of(desktop), 0755u);
  EXPECT_EQ(shortcuts_state(h.env()), (json{{"desktop", true}, {"menu", false}, {"os", "linux"}}));
  ASSERT_TRUE(shortcut_create("menu", h.env(), exe).has_value());
  EXPECT_EQ(mode_of(menu), 0644u);
  EXPECT_EQ(shortcuts_state(h.env()), (json{{"desktop", true}, {"menu", true}, {"os", "linux"}}));

  // An existing shortcut is replaced.
  write_file(menu, "stale");
  ASSERT_TRUE(shortcut_create("menu", h.env(), "/new/place/halvoren").has_value());
  EXPECT_EQ(slurp(menu), desktop_entry_text("/new/place/halvoren").value());

  ASSERT_TRUE(shortcut_remove("desktop", h.env()).has_value());
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_EQ(shortcuts_state(h.env()), (json{{"desktop", false}, {"menu", true}, {"os", "linux"}}));
  EXPECT_TRUE(shortcut_remove("desktop", h.env()).has_value());  // already gone: no error
  ASSERT_TRUE(shortcut_remove("menu", h.env()).has_value());
  EXPECT_EQ(shortcuts_state(h.env()), (json{{"desktop", false}, {"menu", false}, {"os", "linux"}}));
}

TEST(Shortcuts, FailuresWriteNothing) {
  Home h;
  for (const char* kind : {"Desktop", "", "MENU"}) {
    EXPECT_EQ(shortcut_create(kind, h.env(), "/opt/hv/halvoren").error(), "unknown shortcut");
    EXPECT_EQ(shortcut_remove(kind, h.env()).error(), "unknown shortcut");
  }
  EXPECT_FALSE(shortcut_create("desktop", h.env(), "").has_value());
  EXPECT_FALSE(shortcut_create("desktop", h.env(), "/opt/a\nb/halvoren").has_value());
  EXPECT_TRUE(fs::is_empty(h.home()));

  // The desktop folder's place is taken by a file: its creation fails with the system's text.
  write_file(h.home() / "Desktop", "a file");
  auto r = shortcut_create("desktop", h.env(), "/opt/hv/halvoren");
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  EXPECT_FALSE(shortcuts_state(h.env())["desktop"].get<bool>());

  // A shortcut that cannot be deleted answers the deletion's text.
  fs::create_directories(h.home() / ".local/share/applications/HALVOREN.desktop/inside");
  r = shortcut_remove("menu", h.env());
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
}
