// Emblem addresses come from server owners: what the emblem jobs write to the shell log about
// them never starts a second line and never carries a password or a query token.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "emblem/emblem_jobs.hpp"
#include "emblem_net_support.hpp"
#include "emblem_support.hpp"

namespace hv {
namespace {

TEST(EmblemLog, HostileAddressesAreLoggedCleaned) {
  test::EmblemNet net;
  const auto picture = test::emblem_fixture("still.png");
  net.inner().serve("/e.png?token=abc", test::ok_body(std::string(picture.begin(), picture.end())));
  UnitTmp data;
  std::mutex lock;
  std::vector<std::string> lines;
  const EmblemEnv env{data.path(), &lock, [&](std::string_view l) { lines.emplace_back(l); }};

  const std::string plain = net.url("/e.png");  // https://127.0.0.1:<port>/e.png
  const std::string with_secrets = "https://owner:s3cret@" + plain.substr(8) + "?token=abc";
  ASSERT_TRUE(emblem_load(env, with_secrets));
  const std::string forged = plain + "\n1700000000 handed over to 9.9.9";
  EXPECT_FALSE(emblem_load(env, forged));

  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("emblem " + plain + ": ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" ms")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("emblem " + plain + " 1700000000 handed over to 9.9.9: ")) << lines[1];
  for (const auto& l : lines) {
    EXPECT_EQ(l.find('\n'), std::string::npos) << l;
    EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
    EXPECT_EQ(l.find("token"), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace hv
