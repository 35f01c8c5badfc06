// The sheet builder on whole pictures: every format, still and animated, and every picture-stage
// failure.
#include <gtest/gtest.h>

#include "emblem/png_io.hpp"
#include "emblem/sheet_build.hpp"
#include "emblem_support.hpp"

namespace hv {
namespace {

using test::emblem_fixture;

struct FormatCase {
  const char* file;
  std::uint32_t width, height;
  std::vector<std::uint32_t> delays;
};

TEST(EmblemBuild, EveryFormatStillAndAnimated) {
  const std::vector<FormatCase> cases = {
      {"still.png", 24, 16, {100}},     {"still.jpg", 600, 300, {100}},  {"still24.bmp", 24, 16, {100}},
      {"still8.bmp", 24, 16, {100}},    {"still.gif", 24, 16, {100}},    {"still.webp", 24, 16, {100}},
      {"anim.png", 16, 16, {100, 200, 300}}, {"anim.gif", 16, 16, {100, 200, 300}},
      {"anim.webp", 16, 16, {100, 200, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto built = emblem_sheets_make(emblem_fixture(c.file));
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->source.width, c.width);
    EXPECT_EQ(built->source.height, c.height);
    EXPECT_EQ(built->delays, c.delays);
    EXPECT_EQ(built->frames, c.delays.size());
    for (std::size_t i = 0; i < SHEET_SIZES.size(); ++i) {
      const auto expected = sheet_pixel_size(built->grid.cols, built->grid.rows, SHEET_SIZES[i]);
      ASSERT_TRUE(expected);
      auto size = sheet_png_check(built->sheets[i], *expected);
      ASSERT_TRUE(size) << size.error();
      EXPECT_EQ(size->width, expected->width);
      EXPECT_EQ(size->height, expected->height);
    }
  }
}

// The still PNG's 16 x 4 red strip in a 24 x 16 picture: squared to 16 x 16 with the strip in
// rows 6 to 9; the stills are one cell of 1 x 1.
TEST(EmblemBuild, StillStripIsSquaredAndCentred) {
  auto built = emblem_sheets_make(emblem_fixture("still.png"));
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->grid.cols, 1u);
  EXPECT_EQ(built->grid.rows, 1u);
  auto sheet = png_read_rgba(built->sheets[3], 4096);  // 48 pixels: the strip spans rows 18..29
  ASSERT_TRUE(sheet);
  auto alpha = [&](int x, int y) { return sheet->rgba[(y * 48 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(24, 0), 0);
  EXPECT_EQ(alpha(24, 47), 0);
  EXPECT_EQ(alpha(24, 24), 255);
  EXPECT_EQ(alpha(0, 24), 255);
  EXPECT_EQ(alpha(47, 24), 255);
  EXPECT_EQ(built->color, "#dc3c28");
}

// Red, green and blue frames: cells in row-major order, the last of the 2 x 2 grid empty.
TEST(EmblemBuild, SheetCellsFollowTheFrameOrder) {
  auto built = emblem_sheets_make(emblem_fixture("anim.png"));
  ASSERT_TRUE(built) << built.error();
  ASSERT_EQ(built->grid.cols, 2u);
  ASSERT_EQ(built->grid.rows, 2u);
  for (std::size_t i = 0; i < SHEET_SIZES.size(); ++i) {
    const int s = SHEET_SIZES[i];
    auto sheet = png_read_rgba(built->sheets[i], 4096);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->width, 2 * s);
    auto px = [&](int x, int y) {
      const std::uint8_t* p = &sheet->rgba[(static_cast<std::size_t>(y) * sheet->width + x) * 4];
      return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    for (int y = 0; y < s; y += s - 1) {
      for (int x = 0; x < s; x += s - 1) {
        EXPECT_EQ(px(x, y), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(px(s + x, y), (std::vector<int>{0, 255, 0, 255}));
        EXPECT_EQ(px(x, s + y), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ(px(s + x, s + y), (std::vector<int>{0, 0, 0, 0}));
      }
    }
  }
  // Equal hue weights in bins 0, 12 and 24: every window holding one of them weighs the same,
  // and the last, bin 35's, takes bins 34, 35 and 0.
  EXPECT_EQ(built->color, "#ff0000");
}

std::vector<std::uint8_t> with_garbage_after_header(std::vector<std::uint8_t> bytes, std::size_t header) {
  for (std::size_t i = header; i < bytes.size(); ++i) bytes[i] ^= 0xA5;
  return bytes;
}

std::vector<std::uint8_t> bmp_header(std::int32_t w, std::int32_t h) {
  std::vector<std::uint8_t> b(54, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1, b[28] = 24;
  return b;  // no pixel data at all
}

TEST(EmblemBuild, PictureStageFailures) {
  auto transparent = png_write_rgba(Picture{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 0)});
  ASSERT_TRUE(transparent);
  auto still = emblem_fixture("still.png");
  const std::vector<std::uint8_t> cut_png(still.begin(), still.begin() + 60);
  const std::string tiff = "Tiff is not supported (PNG, JPEG, BMP, WebP, GIF, APNG)";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no bytes", {}, "not a picture"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a picture"},
      {"tiff", emblem_fixture("picture.tif"), tiff},
      // Sides are refused from the header: the data after it is garbage and never read.
      {"65536x1", with_garbage_after_header(emblem_fixture("wide65536.png"), 33), "picture of 65536x1: allowed up to 4096x4096"},
      {"4097x10", with_garbage_after_header(emblem_fixture("wide4097.png"), 33), "picture of 4097x10: allowed up to 4096x4096"},
      {"bmp 5000x2", bmp_header(5000, 2), "picture of 5000x2: allowed up to 4096x4096"},
      {"bmp 0 wide", bmp_header(0, 2), "picture of 0x2: allowed up to 4096x4096"},
      {"bmp without pixels", bmp_header(4, -4), "BMP: the pixel data is truncated"},
      {"truncated jpeg", emblem_fixture("truncated.jpg"), "Premature end of JPEG file"},
      {"truncated png", cut_png, "the PNG data ends early"},
      {"apng with a bad frame", emblem_fixture("anim_badframe.png"), "frame: IDAT: invalid stored block lengths"},
      {"fully transparent", *transparent, "the picture is fully transparent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = emblem_sheets_make(c.bytes);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), c.error);
  }
}

}  // namespace
}  // namespace hv
