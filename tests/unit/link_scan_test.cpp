// The relay's quick scan: a line it passes as it stands must be one the full reader keeps, and
// the page must read from it exactly what it read from the full reader's text of the value
// (the same members in the same order, the same numbers); everything else goes the long way.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "core/link_lines.hpp"
#include "core/link_scan.hpp"

using namespace hv;

namespace {

struct Case {
  std::string line;
  RelayScan::Kind kind;
  std::optional<std::string> ev = std::nullopt;
};

// The text without white space outside strings.
std::string compact_of(const std::string& text) {
  std::string compact;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (in_string && ch == '\\') {
      compact += ch;
      compact += text[++i];
      continue;
    }
    if (ch == '"') in_string = !in_string;
    if (in_string || (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n')) compact += ch;
  }
  return compact;
}

std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

}  // namespace

TEST(LinkScan, PassesOnlyWhatTheFullReaderKeepsUnchanged) {
  using K = RelayScan::Kind;
  const Case cases[] = {
      // Plain: answers and pushes whose members are in order, any JSON value at the top.
      {"{\"id\":7,\"ok\":{\"a\":[1,2.5,-3e2,true,false,null],\"b\":\"x\\\"y\\\\z\\n\"}}\n", K::Plain},
      {"{\"d\":{\"text\":\"ready\"},\"ev\":\"console\"}\r\n", K::Plain, "console"},
      {"  {\"d\" : 1 , \"ev\" : \"game\"}  \n", K::Plain, "game"},
      {"{\"d\":{\"ev\":\"inner\"},\"e\":1}", K::Plain},
      {"{\"ev\":1}", K::Plain},
      {"42\n", K::Plain},
      {"\"text\"", K::Plain},
      {"[]", K::Plain},
      {"{}", K::Plain},
      {"{\"a\":{},\"b\":[[],{}]}", K::Plain},
      {"-0.0", K::Plain},
      {"0.1", K::Plain},
      {"{\"\":1,\"a\":2}", K::Plain},
      {"{\"ev\":\"x\u00e9\"}", K::Plain, "x\u00e9"},
      {nested(kJsonDepthMax), K::Plain},
      // Blank.
      {"   \r\n", K::Blank},
      {"", K::Blank},
      // Left to the full reader: members out of order or twice, escapes it decodes, numbers it
      // writes differently, and anything that is not one JSON text.
      // Members out of order or a name twice: written again in the full reader's order.
      {"{\"ev\":\"progress\",\"d\":{\"task\":\"x\",\"done\":1,\"total\":2}}\n", K::Plain, "progress"},
      {"{\"a\":1,\"a\":2}", K::Plain},
      {"{\"ev\":\"game\",\"d\":0,\"ev\":3}", K::Plain},
      {"{\"ev\":3,\"d\":0,\"ev\":\"game\"}", K::Plain, "game"},
      {" { \"b\" : [ {\"z\":1, \"y\":[2, {\"q\":\"\\\"\",\"p\":null}]} ] , \"a\" : { \"d\":1.50,\"c\":-2e5 } } ", K::Plain},
      {"{\"a\":{\"d\":1,\"c\":2}}", K::Plain},
      {"{\"a\":1,\"\u00e9\":2,\"9\":3,\"10\":4,\"B\":5}", K::Plain},
      {"{\"\\u00e9\":1}", K::Unsure},
      {"{\"a\\n\":1}", K::Unsure},
      {"{\"ev\":\"ga\\/me\"}", K::Unsure},
      {"\"\\u00e9\"", K::Unsure},
      {"\"\\ud800\"", K::Unsure},
      {"-0", K::Unsure},
      {"1e400", K::Unsure},
      {"12345678901234567890123456789", K::Unsure},
      {nested(kJsonDepthMax + 1), K::Unsure},
      {"{\"a\":1,}", K::Unsure},
      {"[1,]", K::Unsure},
      {"[1 2]", K::Unsure},
      {"01", K::Unsure},
      {"1.", K::Unsure},
      {".5", K::Unsure},
      {"+1", K::Unsure},
      {"tru", K::Unsure},
      {"truex", K::Unsure},
      {"nul", K::Unsure},
      {"{\"a\" 1}", K::Unsure},
      {"{1:2}", K::Unsure},
      {"\"tab\there\"", K::Unsure},
      {"\"open", K::Unsure},
      {"\"bad \\x escape\"", K::Unsure},
      {"[1]]", K::Unsure},
      {"{\"a\":1}}", K::Unsure},
      {"[", K::Unsure},
      {"\xef\xbb\xbf{}", K::Unsure},
      {"{} {}", K::Unsure},
      {"\v{}", K::Unsure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RelayScan scan = relay_line_scan(c.line);
    EXPECT_EQ(scan.kind, c.kind);
    if (scan.kind != K::Plain) continue;
    EXPECT_EQ(scan.ev ? std::optional<std::string>(std::string(*scan.ev)) : std::nullopt, c.ev);
    // The full reader keeps the line, builds the same value from the passed text, and the
    // text's members come in the order of the full reader's own text.
    const RelayLine full = relay_line_parse(c.line);
    ASSERT_EQ(full.kind, RelayLine::Kind::Value);
    const std::string text = scan.page_text();
    const json again = json::parse(text);
    EXPECT_EQ(again, full.value);
    EXPECT_EQ(again.dump(), full.value.dump());
    const std::string compact = compact_of(text);
    if (compact.find_first_of(".eE") == std::string::npos) {
      EXPECT_EQ(compact, full.value.dump());
    }
  }
}

// Texts strung together from JSON's pieces, most of them not JSON at all, some with members out
// of order or twice: whatever the scan passes, the full reader agrees with.
TEST(LinkScan, AgreesWithTheFullReaderOnStrungTogetherPieces) {
  const char* pieces[] = {"{", "}", "[", "]", ":", ",", " ", "\"a\"", "\"b\"", "\"ev\"", "\"d\"", "\"game\"",
                          "\"x\\\"y\"", "\"\\u0041\"", "1", "-0", "0.5", "-2e3", "1e400", "true", "null", "\t"};
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int plain = 0;
  for (int round = 0; round < 60'000; ++round) {
    std::string line;
    const std::uint32_t n = 1 + next() % 14;
    for (std::uint32_t k = 0; k < n; ++k) line += pieces[next() % std::size(pieces)];
    const RelayScan scan = relay_line_scan(line);
    const RelayLine full = relay_line_parse(line);
    if (scan.kind == RelayScan::Kind::Blank) {
      EXPECT_EQ(full.kind, RelayLine::Kind::Blank) << line;
    }
    if (scan.kind != RelayScan::Kind::Plain) continue;
    ++plain;
    ASSERT_EQ(full.kind, RelayLine::Kind::Value) << line;
    const std::string text = scan.page_text();
    const json again = json::parse(text);
    EXPECT_EQ(again.dump(), full.value.dump()) << line;
    // The members reach the page in the full reader's order.
    const std::string compact = compact_of(text);
    if (compact.find("e3") == std::string::npos) {  // -2e3 is written -2000.0
      EXPECT_EQ(compact, full.value.dump()) << line;
    }
    const bool named = full.value.is_object() && full.value.contains("ev") && full.value["ev"].is_string();
    ASSERT_EQ(named, scan.ev.has_value()) << line;
    if (named) {
      EXPECT_EQ(full.value["ev"].get<std::string>(), *scan.ev) << line;
    }
  }
  EXPECT_GT(plain, 1000);  // the pieces make enough JSON for the comparison to mean something
}

// Strings are looked through many bytes a step: whatever ends or breaks a string's quick run
// must be seen at every place in a step, and bytes that look alike to a signed comparison (the
// UTF-8 bytes above 0x7f) or lie next to the controls (0x7f, the space) must not stop it.
TEST(LinkScan, SeesWhatEndsAStringAtEveryPlace) {
  using K = RelayScan::Kind;
  struct Tail {
    std::string text;  // what follows the run of letters inside the string
    RelayScan::Kind kind;
  };
  const Tail tails[] = {
      {"", K::Plain},
      {"\\\"b", K::Plain},
      {"\\\\", K::Plain},
      {"\\u0041", K::Unsure},
      {"\x01", K::Unsure},
      {"\x1f", K::Unsure},
      {"\t", K::Unsure},
      {" \x7f", K::Plain},
      {"\xc3\xa9\xe2\x82\xac", K::Plain},
  };
  for (std::size_t run = 0; run <= 40; ++run) {
    for (const Tail& tail : tails) {
      const std::string line = "{\"d\":\"" + std::string(run, 'a') + tail.text + "z\",\"ev\":\"" +
                               std::string(run, 'b') + "\"}";
      SCOPED_TRACE(line);
      const RelayScan scan = relay_line_scan(line);
      ASSERT_EQ(scan.kind, tail.kind);
      if (scan.kind != K::Plain) continue;
      EXPECT_EQ(scan.page_text(), line);
      ASSERT_TRUE(scan.ev.has_value());
      EXPECT_EQ(*scan.ev, std::string(run, 'b'));
      EXPECT_EQ(json::parse(scan.page_text()), relay_line_parse(line).value);
    }
  }
}
