// The palette and the accent colour against values computed independently by
// tests/fixtures/emblem/make_fixtures.py.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/file_read.hpp"
#include "common/sha256.hpp"
#include "emblem/palette.hpp"
#include "emblem/png_io.hpp"
#include "emblem_support.hpp"

namespace hv {
namespace {

using test::emblem_fixture;

nlohmann::json expected() {
  auto text = file_read(std::string(HV_FIXTURES) + "/emblem/expected.json");
  return nlohmann::json::parse(text.value());
}

// A fixture strip cut into frames of frame_h rows.
std::vector<Picture> strip(const std::string& name, int frame_h) {
  // The fixture must be at most 4096 pixels on a side; a failed read throws, which fails the test
  // instead of comparing nothing.
  auto picture = png_read_rgba(emblem_fixture(name), 4096);
  if (!picture) throw std::runtime_error(picture.error());
  std::vector<Picture> frames;
  const std::size_t bytes = static_cast<std::size_t>(picture->width) * frame_h * 4;
  // A rest shorter than frame_h at the bottom is dropped. Because y grows in steps of frame_h, y /
  // frame_h is the frame's number: with frame_h 48, row 96 starts frame 2.
  for (int y = 0; y + frame_h <= picture->height; y += frame_h) {
    auto from = picture->rgba.begin() + static_cast<std::ptrdiff_t>(bytes * (y / frame_h));
    frames.push_back(Picture{picture->width, frame_h, std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(bytes))});
  }
  return frames;
}

std::string hex(const Sha256Digest& d) {
  std::string out;
  for (auto b : d) out += fmt::format("{:02x}", b);
  return out;
}

TEST(EmblemPalette, MatchesTheReference) {
  const auto want = expected();
  struct Case {
    const char* name;
    int frame_h;
    int size;
  };
  for (const Case c : {Case{"palette_many", 48, 16}, Case{"palette_many", 48, 48}, Case{"palette_few", 12, 12}}) {
    const std::string key = fmt::format("{}/{}", c.name, c.size);
    SCOPED_TRACE(key);
    auto frames = strip(std::string(c.name) + ".png", c.frame_h);
    // sheet_palette also rewrites the frames in place, so it must run before the mapping below,
    // and each case cuts its strip afresh.
    const auto palette = sheet_palette(frames, c.size);
    std::vector<std::vector<int>> got;
    for (const Rgb& p : palette) got.push_back({p[0], p[1], p[2]});
    // The order of the colours counts too, since nearest_color settles ties by position.
    EXPECT_EQ(got, want.at(key).at("palette").get<std::vector<std::vector<int>>>());
    std::string mapped;
    for (const Picture& f : frames) {
      for (std::size_t i = 0; i < f.rgba.size(); i += 4) {
        // A transparent pixel is written as four zero bytes whatever colour it carries; the others
        // are written with alpha 255.
        if (f.rgba[i + 3] == 0) {
          mapped.append(4, '\0');
          continue;
        }
        const Rgb n = nearest_color(palette, {f.rgba[i], f.rgba[i + 1], f.rgba[i + 2]});
        mapped += {static_cast<char>(n[0]), static_cast<char>(n[1]), static_cast<char>(n[2]), static_cast<char>(255)};
      }
    }
    EXPECT_EQ(hex(sha256(mapped).value()), want.at(key).at("mapped_sha256").get<std::string>());
  }
}

TEST(EmblemPalette, AlphaThresholdAndBlend) {
  std::vector<Picture> frames = {Picture{3, 1, {255, 255, 255, 40, 255, 255, 255, 39, 1, 2, 3, 255}}};
  const auto palette = sheet_palette(frames, 12);
  // Alpha 40 is kept and made opaque, 39 is cleared to zeros. White at 40/255 gives 40 to each
  // channel; the other 15, 13 and 30 come from a dark backing colour.
  EXPECT_EQ(frames[0].rgba, (std::vector<std::uint8_t>{55, 53, 70, 255, 0, 0, 0, 0, 1, 2, 3, 255}));
  EXPECT_EQ(palette, (std::vector<Rgb>{{1, 2, 3}, {55, 53, 70}}));
  std::vector<Picture> faint = {Picture{1, 1, {255, 0, 0, 39}}};
  // With the only pixel under the threshold no colour is left, so the palette is empty.
  EXPECT_TRUE(sheet_palette(faint, 48).empty());
}

TEST(EmblemPalette, NearestTakesTheEarliestOfEquals) {
  const std::vector<Rgb> palette = {{10, 0, 0}, {0, 10, 0}, {0, 0, 0}};
  // All three entries lie at squared distance 50 from (5, 5, 0), so the first wins. For (1, 1, 1)
  // black is at 3 and the others at 83.
  EXPECT_EQ(nearest_color(palette, {5, 5, 0}), (Rgb{10, 0, 0}));
  EXPECT_EQ(nearest_color(palette, {1, 1, 1}), (Rgb{0, 0, 0}));
}

TEST(EmblemPalette, AccentMatchesTheReference) {
  const auto want = expected();
  struct Case {
    const char* name;
    int frame_h;
  };
  for (const Case c : {Case{"accent_hues", 8}, Case{"accent_grey", 8}, Case{"accent_sparse", 10}, Case{"accent_tie", 1}}) {
    SCOPED_TRACE(c.name);
    const auto got = accent_color(strip(std::string(c.name) + ".png", c.frame_h));
    const auto& w = want.at(c.name);
    // A null in the reference stands for a picture that has no accent.
    if (w.is_null()) {
      EXPECT_FALSE(got) << *got;
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, w.get<std::string>());
    }
  }
  EXPECT_FALSE(accent_color({}));
}

}  // namespace
}  // namespace hv
