// Deeply nested JSON from outside: every reader either refuses it like any text that is not
// JSON or reads it in time and memory that grow with its size only. Values that are kept are
// later copied and written recursively, so a reader that kept one nested past kJsonDepthMax
// would let a file or a line of a few hundred kilobytes overflow a thread's stack.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "channel/manifest.hpp"
#include "common/json.hpp"
#include "core/link_lines.hpp"
#include "desktop/settings.hpp"
#include "shell/telemetry.hpp"
#include "unit_tmp.hpp"

using namespace hv;

namespace {

// An object whose member "v" holds arrays nested so that the whole text nests `depth` levels.
std::string nested(int depth) {
  const auto inner = static_cast<std::size_t>(depth - 1);
  return "{\"v\":" + std::string(inner, '[') + std::string(inner, ']') + "}";
}

constexpr int kFarTooDeep = 200'000;  // 400 kB: far past any thread's stack when copied or written

}  // namespace

TEST(JsonDepth, ReadersKeepValuesUpToTheLimitAndRefuseDeeperOnes) {
  struct Case {
    int depth;
    bool kept;
  };
  for (const Case& c : {Case{2, true}, Case{kJsonDepthMax, true}, Case{kJsonDepthMax + 1, false},
                        Case{kFarTooDeep, false}}) {
    const std::string text = nested(c.depth);
    SCOPED_TRACE(c.depth);

    UnitTmp tmp;
    std::ofstream(tmp.path() / "settings.json") << text;
    const json settings = settings_load(tmp.path());
    EXPECT_EQ(settings.contains("v"), c.kept);
    if (!c.kept) {
      EXPECT_EQ(settings, json::object());
    }

    const RelayLine line = relay_line_parse(text + "\n");
    EXPECT_EQ(line.kind, c.kept ? RelayLine::Kind::Value : RelayLine::Kind::Bad);
    if (!c.kept) {
      EXPECT_EQ(line.error, kLineTooDeep);
    }

    // The line after a refused one is still taken.
    const json events = spool_take_events(text + "\n{\"id\":\"next\"}\n", kTakeBudgetMax);
    ASSERT_EQ(events.size(), c.kept ? 2u : 1u);
    EXPECT_EQ(events.back()["id"], "next");

    // What is kept can be written out whole, as the page's event and the shell's files are.
    if (c.kept) {
      EXPECT_EQ(json::parse(line.value.dump()), line.value);
    }
  }
}

TEST(JsonDepth, ManifestWithADeeplyNestedUnknownMemberIsRead) {
  // The manifest reader keeps no values of unknown members, so depth alone does not refuse it;
  // but noting duplicate members must not cost memory that grows with the square of the depth.
  for (const char* open : {"[", "{\"a\":"}) {
    std::string text = R"({"format":1,"issued":"today","future":)";
    std::string close = std::string(open) == "[" ? "]" : "}";
    for (int i = 0; i < kFarTooDeep / 2; ++i) text += open;
    text += "1";
    for (int i = 0; i < kFarTooDeep / 2; ++i) text += close;
    text += "}";
    ASSERT_LE(text.size(), kManifestMaxBytes);
    auto m = manifest_parse(text);
    ASSERT_TRUE(m) << m.error().substr(0, 200);
    EXPECT_EQ(m->issued, "today");
  }
  // Duplicates are still found where the reader looks.
  auto dup = manifest_parse(R"({"format":1,"java":{"version":"21","minMajor":21,"files":{"linux-x86_64":{"url":"a","url":"b","sha256":"00","size":1}}}})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), R"(manifest: duplicate member "url" in java.files.linux-x86_64)");
}
