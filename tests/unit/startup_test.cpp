#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "common/text.hpp"
#include "shell/startup.hpp"
#include "shell/version.hpp"
#include "unit_tmp.hpp"

namespace fs = std::filesystem;
using namespace hv;

// Every choice ends absolute and normalised, the form the uninstall compares and deletes.
TEST(Startup, DataFolderChoice) {
  using Env = std::map<std::string, std::string>;
  const fs::path cwd = fs::current_path();
  struct Case {
    Env env;
    fs::path expected;
  } cases[] = {
      {{{"HV_DATA_DIR", "/x/data"}, {"APPDATA", "/a"}}, "/x/data"},
      {{{"HV_DATA_DIR", "/x//data/"}}, "/x/data"},
      {{{"HV_DATA_DIR", "/x/data//"}}, "/x/data"},
      {{{"HV_DATA_DIR", "games/./hv"}}, cwd / "games" / "hv"},
      {{{"HV_DATA_DIR", ""}}, cwd},
      {{{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/xdg"}}, "/a/net.halvoren.shell"},
      {{{"APPDATA", "rel"}}, cwd / "rel" / "net.halvoren.shell"},
      {{{"XDG_DATA_HOME", "/xdg/"}, {"HOME", "/home/u"}}, "/xdg/net.halvoren.shell"},
      {{{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}}, "/home/u/.local/share/net.halvoren.shell"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/net.halvoren.shell"},
  };
  for (const auto& c : cases) {
    auto lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(data_dir_resolve(lookup), c.expected) << c.env.begin()->first << "=" << c.env.begin()->second;
  }
}

TEST(Startup, DataFolderIsPrivateAndSubfolderMustBeAFolder) {
  UnitTmp tmp;
  fs::path data = tmp.path() / "a" / "data";
  EXPECT_FALSE(data_subdir_create(data, "logs"));
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_directory(data / "logs"));
  std::ofstream(data / "telemetry") << "file";
  EXPECT_TRUE(data_subdir_create(data, "telemetry"));
}

TEST(Startup, VersionAndExecutableFolder) {
  EXPECT_EQ(shell_version_from("24"), "0.5.4.24");
  EXPECT_EQ(shell_version_from(" 7 \n"), "0.5.4.7");
  EXPECT_EQ(shell_version_from(""), "0.5.4");
  EXPECT_EQ(shell_version(), "0.5.4." HV_BUILD_NUMBER);
  EXPECT_EQ(exe_dir_of(fs::path("/opt/hv/halvoren")), fs::path("/opt/hv"));
  EXPECT_EQ(exe_dir_of(std::nullopt), fs::path("."));
}

TEST(Text, HelpersAtTheirEdges) {
  EXPECT_EQ(trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(last_lines("a\r\nb\nc\n", 2), "b\nc");
  EXPECT_EQ(last_lines("a\r\nb\r\nc", 2), "b\nc");
  EXPECT_EQ(last_lines("", 60), "");
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));      // overlong
  EXPECT_EQ(utf8_prefix("жжж", 2), "жж");
  EXPECT_EQ(hex_lower("\x01\xab"), "01ab");
}
