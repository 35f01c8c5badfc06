#include <gtest/gtest.h>

#include <map>

#include "shell/start_event.hpp"
#include "shell/version.hpp"

using namespace hv;

TEST(StartEvent, ScriptClassOfPaths) {
  struct Case {
    const char* text;
    const char* cls;
  } cases[] = {
      {"/home/user/.local/share/net.halvoren.shell", "latin"},
      {"", "latin"},
      {"/123/456", "latin"},
      {"/home/Иван/.local/share", "mixed"},
      {"Мои документы", "cyrillic+space"},
      {"/данные/игры", "cyrillic"},
      {"/home/Ελένη/data", "other"},
      {"/home/张伟", "other"},
      {"/home/user/My Games", "latin+space"},
      {"/home/\xff\xfe/x", "other"},  // bytes that are not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(script_class(c.text), c.cls) << c.text;
}

TEST(StartEvent, OsNameComposition) {
  EXPECT_EQ(os_name_text("Debian GNU/Linux", "12 (bookworm)", "6.1.0-18-amd64"),
            "Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)");
  EXPECT_EQ(os_name_text("Arch Linux", "", "6.9.1-arch1"), "Arch Linux (6.9.1-arch1)");
  EXPECT_EQ(os_name_text("Linux", "", ""), "Linux ()");
  // One pass: three spaces become two.
  EXPECT_EQ(os_name_text("A  B", "", "k"), "A B (k)");
  EXPECT_EQ(os_name_text("A   B", "1", "k"), "A  B 1 (k)");

  auto values = os_release_parse(
      "# comment\nNAME=\"Debian GNU/Linux\"\nVERSION='12 (bookworm)'\nID=debian\n"
      "PRETTY_NAME=\"Say \\\"hi\\\"\"\n\nbroken line\n");
  EXPECT_EQ(values["NAME"], "Debian GNU/Linux");
  EXPECT_EQ(values["VERSION"], "12 (bookworm)");
  EXPECT_EQ(values["ID"], "debian");
  EXPECT_EQ(values["PRETTY_NAME"], "Say \"hi\"");
  EXPECT_EQ(values.size(), 4u);
}

TEST(StartEvent, ProxyFromTheEnvironmentWithoutCredentials) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    json expected;
  } cases[] = {
      {{}, {{"enabled", false}, {"pac", nullptr}, {"server", nullptr}}},
      {{{"http_proxy", ""}, {"no_proxy", "localhost"}}, {{"enabled", false}, {"pac", nullptr}, {"server", nullptr}}},
      {{{"http_proxy", "http://proxy.lan:3128/"}}, {{"enabled", true}, {"pac", nullptr}, {"server", "http://proxy.lan:3128/"}}},
      {{{"HTTP_PROXY", "http://user:secret@proxy.lan:3128"}, {"https_proxy", "http://u:p@tls.lan:8080"}},
       {{"enabled", true}, {"pac", nullptr}, {"server", "http://tls.lan:8080"}}},
      {{{"ALL_PROXY", "socks5://alice:pa/ss@w@socks.lan:1080"}},
       {{"enabled", true}, {"pac", nullptr}, {"server", "socks5://socks.lan:1080"}}},
      {{{"https_proxy", "bob:pw@proxy.lan:3128"}}, {{"enabled", true}, {"pac", nullptr}, {"server", "proxy.lan:3128"}}},
  };
  for (const auto& c : cases) {
    auto lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(proxy_info(lookup), c.expected) << json(c.env).dump();
  }
}

TEST(StartEvent, DataObject) {
  std::map<std::string, std::string> env = {{"LANG", "ru_RU.UTF-8"}, {"HV_UPDATED_FROM", "0.5.3.20"}};
  auto lookup = [&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  json d = start_event_data("/home/Иван/.local/share/net.halvoren.shell", std::filesystem::path("/opt/halvoren/halvoren"),
                            lookup);
  EXPECT_EQ(d["arch"], "x86_64");
  EXPECT_GT(d["cpus"].get<unsigned>(), 0u);
  EXPECT_EQ(d["dataDir"], "mixed");
  EXPECT_EQ(d["exeDir"], "latin");
  EXPECT_EQ(d["lang"], "ru_RU.UTF-8");
  EXPECT_EQ(d["updatedFrom"], "0.5.3.20");
  EXPECT_EQ(d["shell"], shell_version());
  EXPECT_TRUE(d["os"].is_string() && d["os"].get<std::string>().find(" (") != std::string::npos) << d["os"];
  EXPECT_EQ(d["proxy"]["enabled"], false);
  EXPECT_EQ(d.dump().substr(0, 8), "{\"arch\":");

  env = {{"LANG", "bad\xff"}};
  d = start_event_data("/d", std::nullopt, lookup);
  EXPECT_EQ(d["lang"], nullptr);
  EXPECT_EQ(d["exeDir"], nullptr);
  EXPECT_EQ(d["updatedFrom"], nullptr);
}
