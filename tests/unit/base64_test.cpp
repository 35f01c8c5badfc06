/*
 * Pins base64_encode and base64_decode to each other on known pairs, then checks the exact error
 * text for input that is not canonical padded Base64.
 */
#include <gtest/gtest.h>

#include "common/base64.hpp"

using namespace hv;

TEST(Base64, KnownTextsBothWays) {
  // The last pair covers a NUL byte, which needs the explicit length 3, and both symbols + and /.
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
               {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
               {std::string("\x00\xff\xfe", 3), "AP/+"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    auto back = base64_decode(c.text);
    ASSERT_TRUE(back) << c.text << ": " << back.error();
    EXPECT_EQ(*back, c.bytes);
  }
}

TEST(Base64, OnlyTheCanonicalPaddedTextIsAccepted) {
  // Length is judged before characters: "Zm9v\nYg==" fails for its 9 bytes, not its newline. In
  // "Zh==" the h is 33, or 100001, whose low four bits belong to no byte and must be zero.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Zg", "invalid Base64 length 2"},
      {"Zg=", "invalid Base64 length 3"},
      {"Zh==", "invalid Base64 ending at offset 1"},   // "f" with bits left over
      {"Zm9=", "invalid Base64 ending at offset 2"},
      {"Z===", "invalid Base64 padding at offset 1"},
      {"Zg==Zg==", "invalid Base64 padding at offset 2"},  // padding before the end
      {"Zm9v!A==", "invalid Base64 character at offset 4"},
      {"Zm9v\nYg==", "invalid Base64 length 9"},
      {"Zm-_", "invalid Base64 character at offset 2"},  // the URL alphabet is not standard
  };
  for (const auto& c : cases) {
    auto r = base64_decode(c.text);
    EXPECT_EQ(r ? std::string("accepted") : r.error(), c.error) << c.text;
  }
}
