// The setup step's Shell: the channel it is bound to comes from the environment, the
// executable's "hv-shell.json" or the built-in address, and the build's key unless a test shell
// names its own.
#include "shell/setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "channel/shell_config.hpp"
#include "fake_app.hpp"
#include "unit_tmp.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;

TEST(Setup, TheShellHoldsTheChannelSettings) {
  const std::string test_key(64, 'a');
  struct Case {
    const char* what;
    const char* env_url;                    // HV_CHANNEL_URL, none: unset
    const char* config_url;                 // "channelUrl" of hv-shell.json, none: no file
    std::optional<std::string> key_override;
    std::string url;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"built-in", nullptr, nullptr, std::nullopt, std::string(kDefaultChannelUrl), std::string(channel_key())},
      {"config file", nullptr, "http://127.0.0.1:1/cfg/manifest.json", std::nullopt,
       "http://127.0.0.1:1/cfg/manifest.json", std::string(channel_key())},
      {"environment over config", "http://127.0.0.1:2/env/manifest.json", "http://127.0.0.1:1/cfg/manifest.json",
       test_key, "http://127.0.0.1:2/env/manifest.json", test_key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UnitTmp tmp;
    SetupCaptures caps;
    caps.data_dir = tmp.path() / "data";
    caps.exe_dir = tmp.path() / "exe";
    caps.ui_override = std::make_shared<UiOverride>();
    caps.channel_key = c.key_override;
    fs::create_directories(caps.exe_dir);
    if (c.config_url) std::ofstream(caps.exe_dir / kShellConfigName) << json{{"channelUrl", c.config_url}}.dump();
    if (c.env_url)
      ::setenv("HV_CHANNEL_URL", c.env_url, 1);
    else
      ::unsetenv("HV_CHANNEL_URL");

    ShellSlot slot;
    Status made = app_setup(lasting_fake_app(), caps, slot);
    ::unsetenv("HV_CHANNEL_URL");
    ASSERT_TRUE(made) << made.error();
    ShellRef shell = slot.get();
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->channel_url, c.url);
    EXPECT_EQ(shell->channel_key, c.key);
    EXPECT_FALSE(shell->channel_sleep);  // real time
  }
}

}  // namespace
}  // namespace hv
