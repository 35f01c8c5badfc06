// The "halvoren:" handler registration: Exec quoting, the desktop entry, mimeapps.list.
#include <gtest/gtest.h>

#include <map>

#include "desktop/scheme_register.hpp"
#include "unit_tmp.hpp"

using namespace hv;

// The expected text has passed two layers of escaping, the quoting inside Exec and then the string
// escape of the key. One backslash in a path becomes two by the first and four by the second; a
// double quote gains one backslash, which the second layer doubles. A percent sign is doubled
// because Exec reads it as the start of a field code.
TEST(SchemeRegister, ExecQuoting) {
  struct Case {
    std::string path;
    std::string written;  // as it stands in the file; empty: refused
  } cases[] = {
      {"/opt/halvoren/halvoren", R"("/opt/halvoren/halvoren")"},
      {"/home/a b/HALVOREN", R"("/home/a b/HALVOREN")"},
      // Each takes a backslash inside the quotes, which the key's string escape then doubles.
      {R"(/x/"q"/h)", R"("/x/\\"q\\"/h")"},
      {"/x/$HOME/`id`/h", R"("/x/\\$HOME/\\`id\\`/h")"},
      // A backslash is escaped inside the quotes, then again as the key's string escape.
      {R"(/x/a\b)", R"("/x/a\\\\b")"},
      {"/x/100%/h", R"("/x/100%%/h")"},
      {"/x/Игры/h", R"("/x/Игры/h")"},
      {"/x/a\nExec=evil/h", ""},
      {"/x/a\tb", ""},
      {"/x/a\x7f", ""},
      {"/x/\xff/h", ""},
  };
  for (const auto& c : cases) {
    auto q = exec_quote(c.path);
    // Control characters (line feed, tab, 0x7f) and a byte that is not valid UTF-8 give no result,
    // while Cyrillic letters pass unchanged. A line feed let through would begin a second key in
    // the entry.
    if (c.written.empty())
      EXPECT_FALSE(q) << c.path;
    else
      EXPECT_EQ(q.value_or("refused"), c.written) << c.path;
  }
}

// Each line is searched with its line feed, so a value with extra text at its end would not match.
// The %u stands outside the quotes, since a field code inside them would not be expanded.
TEST(SchemeRegister, DesktopEntry) {
  auto entry = scheme_desktop_entry("/opt/h v/halvoren");
  ASSERT_TRUE(entry);
  for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Exec=\"/opt/h v/halvoren\" %u\n",
                           "NoDisplay=true\n", "Icon=net.halvoren.shell\n",
                           "MimeType=x-scheme-handler/halvoren;\n", "StartupWMClass=net.halvoren.shell\n"})
    EXPECT_NE(entry->find(line), std::string::npos) << line;
  // The refusal of the path by the quoting refuses the whole entry, so no entry without a usable
  // Exec comes out.
  EXPECT_FALSE(scheme_desktop_entry("/opt/a\n/h"));
}

// The entry is replaced where it stands if the default section has one, and an entry of the same
// name in another section does not count. Otherwise it goes directly above the next section
// header, or, in the last section, ahead of the blank lines that end the file. A missing section
// is added at the end.
TEST(SchemeRegister, MimeappsKeepsOtherEntries) {
  const std::string ours = "x-scheme-handler/halvoren=net.halvoren.shell.desktop;";
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "[Default Applications]\n" + ours + "\n"},
      {"[Default Applications]\ntext/html=firefox.desktop;\n",
       "[Default Applications]\ntext/html=firefox.desktop;\n" + ours + "\n"},
      {"[Default Applications]\nx-scheme-handler/halvoren=old.desktop;\ntext/plain=gedit.desktop;\n",
       "[Default Applications]\n" + ours + "\ntext/plain=gedit.desktop;\n"},
      {"[Added Associations]\nimage/png=eog.desktop;\n\n[Default Applications]\na/b=c.desktop;\n\n"
       "[Removed Associations]\nx/y=z.desktop;\n",
       "[Added Associations]\nimage/png=eog.desktop;\n\n[Default Applications]\na/b=c.desktop;\n\n" + ours +
           "\n[Removed Associations]\nx/y=z.desktop;\n"},
      {"[Added Associations]\nx-scheme-handler/halvoren=other.desktop;\n",
       "[Added Associations]\nx-scheme-handler/halvoren=other.desktop;\n\n[Default Applications]\n" + ours + "\n"},
      {"[Default Applications]\na/b=c.desktop;\n\n\n", "[Default Applications]\na/b=c.desktop;\n" + ours + "\n\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mimeapps_with_default(c.before), c.after) << c.before;
    // A second pass changes nothing.
    EXPECT_EQ(mimeapps_with_default(c.after), c.after) << c.before;
  }
}

TEST(SchemeRegister, WritesBothFilesAndLogsRefusals) {
  UnitTmp tmp;
  std::map<std::string, std::string> vars = {{"XDG_DATA_HOME", (tmp.path() / "share").string()},
                                             {"XDG_CONFIG_HOME", (tmp.path() / "config").string()}};
  // The lookup reads the map at each call, which keeps the registration inside the temporary
  // folder instead of the real user's configuration.
  EnvLookup env = [&](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
  // The config folder is needed here for the list written next. The share folder is left out, so
  // the registration has to create it.
  std::filesystem::create_directories(tmp.path() / "config");
  std::ofstream(tmp.path() / "config" / "mimeapps.list") << "[Default Applications]\ntext/html=web.desktop;\n";
  std::vector<std::string> log;
  LogFn logfn = [&](std::string_view s) { log.emplace_back(s); };
  scheme_register("/opt/halvoren/halvoren", env, logfn);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(slurp(tmp.path() / "share/applications/net.halvoren.shell.desktop"),
            *scheme_desktop_entry("/opt/halvoren/halvoren"));
  EXPECT_EQ(slurp(tmp.path() / "config/mimeapps.list"),
            "[Default Applications]\ntext/html=web.desktop;\nx-scheme-handler/halvoren=net.halvoren.shell.desktop;\n");

  // A path with a line feed is not written; the entry of the earlier run stays.
  scheme_register("/opt/x\nExec=evil", env, logfn);
  // The first call left the log empty, so this one line belongs to the refused path.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("links: scheme not registered: ")) << log[0];
  EXPECT_EQ(slurp(tmp.path() / "share/applications/net.halvoren.shell.desktop").find("evil"), std::string::npos);
}

// Putting a new file at the list's own path would turn the link into a plain file and lose the
// mode. The tests below therefore look at the links, the real file's text and its permissions
// separately.
TEST(SchemeRegister, MimeappsIsWrittenThroughALinkAndKeepsItsMode) {
  namespace fs = std::filesystem;
  UnitTmp tmp;
  std::map<std::string, std::string> vars = {{"XDG_DATA_HOME", (tmp.path() / "share").string()},
                                             {"XDG_CONFIG_HOME", (tmp.path() / "config").string()}};
  EnvLookup env = [&](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
  std::vector<std::string> log;
  LogFn logfn = [&](std::string_view s) { log.emplace_back(s); };
  const std::string ours = "x-scheme-handler/halvoren=net.halvoren.shell.desktop;\n";

  // A dotfile manager's layout: a relative link to a link to the real file, which is 0640.
  fs::create_directories(tmp.path() / "config");
  fs::create_directories(tmp.path() / "dotfiles" / "store");
  const fs::path real = tmp.path() / "dotfiles" / "store" / "mimeapps.list";
  std::ofstream(real) << "[Default Applications]\ntext/html=web.desktop;\n";
  fs::permissions(real, fs::perms(0640), fs::perm_options::replace);
  // A relative target is resolved from the folder that holds the link, so this one leads to
  // dotfiles/store and the next one climbs out of config first.
  fs::create_symlink("store/mimeapps.list", tmp.path() / "dotfiles" / "mimeapps.list");
  const fs::path list = tmp.path() / "config" / "mimeapps.list";
  fs::create_symlink("../dotfiles/mimeapps.list", list);
  scheme_register("/opt/halvoren/halvoren", env, logfn);
  // The message is evaluated only when the check fails, and then the log has a first line to show.
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_TRUE(fs::is_symlink(list));
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "dotfiles" / "mimeapps.list"));
  EXPECT_EQ(slurp(real), "[Default Applications]\ntext/html=web.desktop;\n" + ours);
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
  for (const auto& e : fs::directory_iterator(tmp.path() / "config")) EXPECT_EQ(e.path(), list);  // no leftovers

  // A plain file keeps its mode too.
  fs::remove(list);
  // The link was removed just before; otherwise this stream would write through it to the real
  // file.
  std::ofstream(list) << "[Default Applications]\n";
  fs::permissions(list, fs::perms(0644), fs::perm_options::replace);
  scheme_register("/opt/halvoren/halvoren", env, logfn);
  EXPECT_EQ(slurp(list), "[Default Applications]\n" + ours);
  EXPECT_EQ(fs::status(list).permissions(), fs::perms(0644));

  // A link whose file is not there yet: the file is made where the link points.
  fs::remove(list);
  fs::remove(real);
  // The link now dangles. The check below asks for the link itself, because a check for existence
  // would follow it to the file.
  fs::create_symlink(real, list);
  scheme_register("/opt/halvoren/halvoren", env, logfn);
  EXPECT_TRUE(fs::is_symlink(list));
  EXPECT_EQ(slurp(real), "[Default Applications]\n" + ours);
}
