/*
 * Checks the two decisions behind handing emblem sheets to a page: which request paths yield a
 * file, and which callers get an answer. The first test fills a temporary data folder with one
 * sheet and several decoys, then passes raw paths to emblem_response. The second passes pairs of
 * page address and origin to emblem_origin_allowed. Both walk a table of cases and share no state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "emblem/emblem_scheme.hpp"
#include "unit_tmp.hpp"

namespace hv {
namespace {

TEST(EmblemScheme, OnlyASheetOfAKeyFolderIsServed) {
  UnitTmp data;
  const std::string key = "0123456789abcdef";
  const auto dir = data.path() / "emblems" / key;
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "em48.png") << "sheet48";
  // The decoys exist on disk, so a 404 for them comes from refusing the path:
  // /0123456789abcdef/../em48.png would otherwise reach the file holding "outside".
  std::ofstream(dir / "em48.png.part") << "half";
  std::ofstream(data.path() / "emblems" / "em48.png") << "outside";
  std::ofstream(data.path() / "secret.png") << "secret";

  struct Case {
    std::string path;
    const char* body;  // nullptr: 404
  };
  // Accepted paths may have no leading slash or two, escapes such as %2F for a slash and %30 for
  // 0, an upper-case key and a query, which is ignored. The file name gets no such leniency:
  // EM48.png is refused.
  const Case cases[] = {
      {"/0123456789abcdef/em48.png", "sheet48"},
      {"0123456789abcdef%2Fem48.png?v=abc", "sheet48"},
      {"//0123456789ABCDEF/em48.png", "sheet48"},
      {"/0123456789abcdef/em48.png?x=/../secret.png", "sheet48"},
      {"/%30123456789abcdef%2fem48.png", "sheet48"},
      {"/0123456789abcdef/em12.png", nullptr},  // missing file
      {"/0123456789abcdef/em48.png.part", nullptr},
      {"/0123456789abcdef/../em48.png", nullptr},
      {"/0123456789abcdef/%2e%2e/em48.png", nullptr},
      {"/0123456789abcde%2F../secret.png", nullptr},
      {"/0123456789abcdef%2F..%2Fsecret.png", nullptr},
      {"/../../secret.png", nullptr},
      {"/0123456789abcdef/em48.png%00.png", nullptr},
      {"/0123456789abcdef/em48%00.png", nullptr},
      {"/0123456789abcdef/x/em48.png", nullptr},
      {"/0123456789abcdef/em48.png/em48.png", nullptr},
      {"/0123456789abcdeg/em48.png", nullptr},
      {"/0123456789abcdef0/em48.png", nullptr},
      {"/0123456789abcdef/em.png", nullptr},
      {"/0123456789abcdef/em4a.png", nullptr},
      {"/0123456789abcdef/em+48.png", nullptr},
      {"/0123456789abcdef/EM48.png", nullptr},
      {"/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const AssetResponse r = emblem_response(data.path(), c.path);
    // Each refusal looks like a missing file, with no body or header that tells them apart.
    if (!c.body) {
      EXPECT_EQ(r.status, 404);
      EXPECT_TRUE(r.body.empty());
      EXPECT_TRUE(r.headers.empty());
      continue;
    }
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "image/png");
    EXPECT_EQ(r.body, c.body);
    ASSERT_EQ(r.headers.size(), 1u);
    // The value is 365 days in seconds; immutable tells the page not to ask again meanwhile.
    EXPECT_EQ(r.headers[0].second, "max-age=31536000, immutable");
  }
}

}  // namespace
}  // namespace hv

namespace hv {
namespace {

TEST(EmblemScheme, OnlyPagesOfTheAppOriginAreAnswered) {
  using O = std::optional<std::string_view>;
  struct Case {
    O page, origin;
    bool allowed;
  };
  // Both values must fit, but the origin may be absent. The text "null" is a given origin and is
  // refused, and a right origin does not make up for a foreign page. localhostx and localhost.evil
  // show that matching the first characters alone is not enough.
  const Case cases[] = {
      {"hvapp://localhost/", std::nullopt, true},
      {"hvapp://localhost/index.html#home", "hvapp://localhost", true},
      {"hvapp://localhost", std::nullopt, true},
      {"hvapp://localhost/", "null", false},
      {"hvapp://localhost/", "https://evil.example", false},
      {"hvapp://localhost.evil/", std::nullopt, false},
      {"hvapp://localhostx/", std::nullopt, false},
      {"https://evil.example/", std::nullopt, false},
      {"https://evil.example/", "hvapp://localhost", false},
      {"about:blank", std::nullopt, false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page.value_or("-")) + " " + std::string(c.origin.value_or("-")));
    EXPECT_EQ(emblem_origin_allowed(c.page, c.origin), c.allowed);
  }
}

}  // namespace
}  // namespace hv
