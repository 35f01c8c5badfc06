#include <gtest/gtest.h>

#include <string>

#include "desktop/badge.hpp"

namespace hv {
namespace {

Picture blank(int side, std::uint8_t fill = 0) {
  return Picture{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, fill)};
}

// One character per pixel: 'W' opaque white, 'F' opaque fill red, '.' left transparent,
// 'e' anything else (the rim and the anti-aliased edge).
std::string mask(const Picture& p) {
  std::string out;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
      if (px[0] == 255 && px[1] == 255 && px[2] == 255 && px[3] == 255)
        out += 'W';
      else if (px[0] == 229 && px[1] == 46 && px[2] == 77 && px[3] == 255)
        out += 'F';
      else if (px[0] == 0 && px[1] == 0 && px[2] == 0 && px[3] == 0)
        out += '.';
      else
        out += 'e';
    }
    out += '\n';
  }
  return out;
}

Picture drawn(int side, std::uint32_t count, float factor) {
  Picture p = blank(side);
  badge_draw(p.rgba, p.width, p.height, count, factor);
  return p;
}

// The 16-pixel tray picture (factor 0.6): a circle of radius 5 around (11, 11) with a rim of
// 0.75 pixels (so its edge pixels are all mixed), the glyph's 3 x 5 cells from (10, 9).
TEST(Badge, TrayPictureOfSixteenPixels) {
  const char* one =
      "................\n................\n................\n................\n"
      "................\n................\n"
      "........eeeeee..\n"
      ".......eeeFFeee.\n"
      "......eeFFFFFFee\n"
      "......eeFFFWFFee\n"
      "......eFFFWWFFFe\n"
      "......eFFFFWFFFe\n"
      "......eeFFFWFFee\n"
      "......eeFFWWWFee\n"
      ".......eeeFFeee.\n"
      "........eeeeee..\n";
  EXPECT_EQ(mask(drawn(16, 1, 0.6f)), one);
  const char* nine =
      "................\n................\n................\n................\n"
      "................\n................\n"
      "........eeeeee..\n"
      ".......eeeFFeee.\n"
      "......eeFFFFFFee\n"
      "......eeFFWWWFee\n"
      "......eFFFWFWFFe\n"
      "......eFFFWWWFFe\n"
      "......eeFFFFWFee\n"
      "......eeFFWWWFee\n"
      ".......eeeFFeee.\n"
      "........eeeeee..\n";
  EXPECT_EQ(mask(drawn(16, 9, 0.6f)), nine);
}

// Ten and above all read "9+": two glyphs from (7, 9) in a capsule 12 pixels wide from x = 4,
// symmetric about x = 10.
TEST(Badge, TwoDigitCountsShowNinePlus) {
  Picture ten = drawn(16, 10, 0.6f);
  EXPECT_EQ(mask(ten), mask(drawn(16, 99, 0.6f)));
  const char* want =
      "................\n................\n................\n................\n"
      "................\n................\n"
      "......eeeeeeee..\n"
      ".....eeeFFFFeee.\n"
      "....eeFFFFFFFFee\n"
      "....eeFWWWFFFFee\n"
      "....eFFWFWFFWFFe\n"
      "....eFFWWWFWWWFe\n"
      "....eeFFFWFFWFee\n"
      "....eeFWWWFFFFee\n"
      ".....eeeFFFFeee.\n"
      "......eeeeeeee..\n";
  EXPECT_EQ(mask(ten), want);
}

// The 16-pixel overlay (factor 0.75): H = 12, a one-pixel rim, the digit at (9, 8).
TEST(Badge, OverlayOfSixteenPixels) {
  Picture p = drawn(16, 1, 0.75f);
  std::string m = mask(p);
  const char* digit_rows[] = {".W.", "WW.", ".W.", ".W.", "WWW"};
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 3; ++col) {
      char c = m[static_cast<std::size_t>((8 + row) * 17 + 9 + col)];
      EXPECT_EQ(c, digit_rows[row][col] == 'W' ? 'W' : 'F') << row << "," << col;
    }
  // Nothing outside the bottom-right 12 x 12 square is touched.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (x < 4 || y < 4) {
        EXPECT_EQ(m[static_cast<std::size_t>(y * 17 + x)], '.') << x << "," << y;
      }
  // (4, 10) lies just inside the circle's left edge: its 16 samples are all within r = 6
  // (the farthest at 5.94) and none within r_in = 5, so it is the plain opaque rim colour.
  const std::uint8_t* px = &p.rgba[(10 * 16 + 4) * 4];
  EXPECT_EQ(px[0], 18);
  EXPECT_EQ(px[1], 15);
  EXPECT_EQ(px[2], 36);
  EXPECT_EQ(px[3], 255);
}

// The 48-pixel tray picture: H = 29, glyph cells of 2 x 2 pixels.
TEST(Badge, FortyEightPixelsUseDoubleCells) {
  Picture p = drawn(48, 99, 0.6f);
  std::string m = mask(p);
  auto at = [&](int x, int y) { return m[static_cast<std::size_t>(y * 49 + x)]; };
  // "9" starts at (27, 29): its top row is three cells wide, six pixels.
  for (int x = 27; x < 33; ++x) EXPECT_EQ(at(x, 29), 'W') << x;
  EXPECT_EQ(at(29, 31), 'F');  // the hole in the 9's upper loop
  // "+" from x = 35: its middle row (row 2, y = 33..34) is solid.
  for (int x = 35; x < 41; ++x) EXPECT_EQ(at(x, 33), 'W') << x;
  EXPECT_EQ(at(35, 29), 'F');
  EXPECT_EQ(at(18, 40), '.');  // left of the badge
}

TEST(Badge, DrawsOverAnOpaquePictureAndLeavesCountZeroAlone) {
  Picture icon = blank(16, 200);
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) icon.rgba[i] = 255;  // opaque grey
  EXPECT_EQ(badge_on_icon(icon, 0).rgba, icon.rgba);
  Picture with = badge_on_icon(icon, 7);
  EXPECT_NE(with.rgba, icon.rgba);
  // Outside the badge the picture is unchanged; on an opaque picture edges stay opaque.
  EXPECT_EQ(with.rgba[0], 200);
  const std::uint8_t* edge = &with.rgba[(15 * 16 + 8) * 4];
  EXPECT_EQ(edge[3], 255);
  EXPECT_NE(edge[0], 200);
}

TEST(Badge, ColourMixRunsFromRimToFill) {
  Rgb rim = badge_color_mix(0), fill = badge_color_mix(1), half = badge_color_mix(0.5f);
  EXPECT_EQ((std::array{rim.r, rim.g, rim.b}), (std::array{18.f, 15.f, 36.f}));
  EXPECT_EQ((std::array{fill.r, fill.g, fill.b}), (std::array{229.f, 46.f, 77.f}));
  EXPECT_FLOAT_EQ(half.r, 123.5f);
}

TEST(IconPick, SizesFollowTheDisplayScale) {
  struct Case {
    double scale;
    int tray, window;
  } cases[] = {{1.0, 16, 24}, {1.25, 20, 30}, {1.5, 24, 36}, {2.0, 32, 48}, {3.0, 48, 72}, {4.0, 48, 72},
               {0.5, 16, 24}};
  for (const auto& c : cases) {
    EXPECT_EQ(tray_icon_size(c.scale), c.tray) << c.scale;
    EXPECT_EQ(window_icon_size(c.scale), c.window) << c.scale;
  }
}

}  // namespace
}  // namespace hv
