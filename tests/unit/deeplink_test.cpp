/*
 * Pins which strings count as deep links, which program argument is taken or reported as refused,
 * and which `link-inbox.json` contents give a usable address. The argument tests build on the link
 * test: a refused link has the scheme but fails `is_deep_link`.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "desktop/deeplink.hpp"
#include "unit_tmp.hpp"

using namespace hv;

TEST(DeepLink, LinkTest) {
  // The scheme with its colon is 9 characters, so 503 more make the longest accepted link, 512,
  // and 504 are one too many. Control characters are refused up to U+0085 (`\xc2\x85`), U+00A0
  // passes, and a lone `\xff` is not valid UTF-8.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"halvoren:", true},
      {"halvoren", false},
      {"halvoren:" + std::string(503, 'a'), true},
      {"halvoren:" + std::string(504, 'a'), false},
      {"HALVOREN://PLAY", true},
      {"HalVoren://play", true},
      {"halvoren://pl\tay", false},
      {"halvoren://play\n", false},
      {"halvoren://play\x7f", false},
      {"halvoren://play\xc2\x85", false},
      {"halvoren://play\xc2\xa0", true},
      {"halvoren://play x", true},
      {"halvoren://сервер", true},
      {"https://halvoren/", false},
      {"halvoren://\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_deep_link(c.text), c.ok) << c.text;
}

TEST(DeepLink, OnlyTheFirstLinkArgumentCounts) {
  EXPECT_EQ(first_deep_link({"exe", "--x", "halvoren://a", "halvoren://b"}), "halvoren://a");
  // The first argument is the program's own name and is skipped even when it looks like a link.
  EXPECT_EQ(first_deep_link({"halvoren://program-name"}), std::nullopt);
}

TEST(DeepLink, ARefusedLinkBeginsWithTheSchemeAndFailsTheTest) {
  struct Case {
    std::vector<std::string> args;
    bool refused;
  } cases[] = {
      {{"exe", "halvoren://play/a\tb"}, true},
      {{"exe", "HALVOREN://x\n"}, true},
      {{"exe", "--x", "halvoren://" + std::string(600, 'a')}, true},
      {{"exe", "halvoren://play"}, false},
      {{"exe", "--minimized", "https://example.com/\t"}, false},
      {{"exe", "halvoren"}, false},
      {{"halvoren://program-name\t"}, false},
      {{"exe"}, false},
  };
  // Cut to 30 characters so that the 600-letter link does not flood a failure message.
  for (const auto& c : cases) EXPECT_EQ(refused_link_given(c.args), c.refused) << c.args.back().substr(0, 30);
}

TEST(DeepLink, InboxFileShapes) {
  struct Case {
    const char* content;
    bool usable;
  } cases[] = {
      {R"({"pid":1,"port":4000,"token":"abc"})", true},
      {R"({"port":65535,"token":""})", true},
      {R"({"pid":1,"port":70000,"token":"abc"})", false},
      {R"({"pid":1,"port":-1,"token":"abc"})", false},
      {R"({"pid":1,"port":"4000","token":"abc"})", false},
      {R"({"pid":1,"port":4000})", false},
      {R"({"pid":1,"port":4000,"token":5})", false},
      {R"({"pid":1,"port":4000.5,"token":"abc"})", false},
      {"[]", false},
      {"garbage", false},
  };
  for (const auto& c : cases) {
    UnitTmp tmp;
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before it is read.
    std::ofstream(tmp.path() / "link-inbox.json") << c.content;
    EXPECT_EQ(inbox_address_read(tmp.path()).has_value(), c.usable) << c.content;
  }
  UnitTmp empty;
  EXPECT_FALSE(inbox_address_read(empty.path()));
}
