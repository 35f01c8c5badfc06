// Frame steps of the sheet builder: delays, the time and count limits, merging, the pixel
// budget, the frame limit, squaring, the grid and the sheet size arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "emblem/decoders.hpp"
#include "emblem/resize.hpp"
#include "emblem/sheet_build.hpp"
#include "emblem_support.hpp"

namespace hv {
namespace {

using test::emblem_fixture;

// Makes an opaque white frame whose first red byte is the tag. Frames of one size are identical
// exactly when their tags are, which decides whether push_frame may merge neighbours.
Frame filled(int w, int h, std::uint8_t tag) {
  Frame f{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 255)};
  f.rgba[0] = tag;
  return f;
}

TEST(EmblemFrames, DelayRules) {
  struct Case {
    std::uint64_t num, den;
    std::uint32_t ms;
  };
  // The delay is num / den in milliseconds. A zero denominator or a result up to 10 gives 100,
  // results above 10 and below 20 are raised to 20, and longer ones stay: 1000/100 is 10 and
  // becomes 100, while 15000/1000 is 15 and becomes 20.
  for (const Case c : {Case{0, 0, 100}, Case{50, 0, 100}, Case{0, 1, 100}, Case{10, 1, 100}, Case{11, 1, 20},
                       Case{15, 1, 20}, Case{20, 1, 20}, Case{21, 1, 21}, Case{1000, 100, 100}, Case{15000, 1000, 20},
                       Case{70000, 1, 70000}}) {
    EXPECT_EQ(frame_delay(c.num, c.den), c.ms) << c.num << "/" << c.den;
  }
}

TEST(EmblemFrames, FourHundredFramesStopAtTheTimeBudget) {
  FrameList list;
  int pushed = 0;
  bool more = true;
  std::size_t most = 0;
  while (more && pushed < 400) {
    // The tag wraps after 255, but neighbouring frames still differ, so none of them merge as
    // repeats.
    more = push_frame(list, filled(2, 2, static_cast<std::uint8_t>(pushed)), 100);
    ++pushed;
    most = std::max(most, list.frames.size());
  }
  // 300 frames of 100 ms fill the 30,000 ms exactly, and the push that fills them already answers
  // false.
  EXPECT_EQ(pushed, 300);
  // More than 240 different frames went in, so the list has to shrink along the way, while the sum
  // of the delays below shows that no time is lost.
  EXPECT_LE(most, 240u);
  EXPECT_LT(list.frames.size(), 241u);
  EXPECT_EQ(list.total, 30000u);
  EXPECT_EQ(std::accumulate(list.delays.begin(), list.delays.end(), 0u), 30000u);
}

TEST(EmblemFrames, IdenticalFramesMergeUpToTheBudget) {
  FrameList list;
  int pushed = 0;
  while (push_frame(list, filled(3, 3, 7), 1000)) ++pushed;
  // Only pushes answered with true are counted. The thirtieth reaches the limit and answers false,
  // yet its second is kept, hence 30000 in the single delay.
  EXPECT_EQ(pushed, 29);
  ASSERT_EQ(list.frames.size(), 1u);
  EXPECT_EQ(list.delays, std::vector<std::uint32_t>{30000});
}

TEST(EmblemFrames, LastTenMillisecondsEndDecoding) {
  FrameList list;
  ASSERT_TRUE(push_frame(list, filled(1, 1, 1), 29990));
  // Just 10 ms of the 30,000 are left, so the 500 ms frame is kept with its delay cut to 10
  // instead of being dropped.
  EXPECT_FALSE(push_frame(list, filled(1, 1, 2), 500));
  EXPECT_EQ(list.delays, (std::vector<std::uint32_t>{29990, 10}));
}

TEST(EmblemFrames, ApngRepeatsMergedAnd241FramesHalved) {
  auto repeats = emblem_sheets_make(emblem_fixture("repeats.png"));
  ASSERT_TRUE(repeats) << repeats.error();
  EXPECT_EQ(repeats->delays, (std::vector<std::uint32_t>{200, 300, 100}));

  auto halved = emblem_sheets_make(emblem_fixture("frames241.png"));
  ASSERT_TRUE(halved) << halved.error();
  // Halving joins 241 frames in pairs: 120 pairs of 200 ms and the odd last frame with its own 100
  // ms. The total stays at 24,100 ms, below the time limit, so stop is none.
  std::vector<std::uint32_t> expected(120, 200);
  expected.push_back(100);
  EXPECT_EQ(halved->frames, 121u);
  EXPECT_EQ(halved->delays, expected);
  EXPECT_EQ(halved->grid.cols, 11u);
  EXPECT_EQ(halved->grid.rows, 11u);
  EXPECT_EQ(halved->stop, FrameStop::none);
}

// Forty frames of 100 ms on a 4096 x 4096 screen, each drawing one pixel: four seconds of
// animation, so only the decoded-pixel budget can stop it.
TEST(EmblemFrames, PixelBudgetStopsALargeGif) {
  const std::uint64_t screen = 4096ull * 4096;
  // Room for exactly three full screens, 50,331,648 pixels; a fourth frame would go over.
  FrameSink sink(DecodeBudget{3 * screen});
  auto size = decode_gif(emblem_fixture("pixels4096.gif"), sink);
  // Running out of budget is not a decoding error: the call still answers the picture's size, and
  // the reason for stopping is read from the sink.
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size->width, 4096u);
  EXPECT_EQ(sink.stop(), FrameStop::pixels);
  EXPECT_EQ(sink.decoded_frames(), 3u);
  EXPECT_EQ(sink.list().total, 300u);
  // The kept frames are already scaled down, although the budget counts pixels of the full screen.
  for (const Frame& f : sink.list().frames) EXPECT_EQ(f.width, 192);
}

TEST(EmblemFrames, LimitFrameScalesTheLongerSideTo192) {
  struct Case {
    int w, h, ow, oh;
  };
  // The shorter side is rounded and kept at 1 or more: 128 * 192 / 385 is 63.8 and gives 64, while
  // 10 * 192 / 4096 is 0.47 and still gives 1.
  for (const Case c : {Case{600, 300, 192, 96}, Case{193, 1, 192, 1}, Case{4096, 10, 192, 1}, Case{192, 192, 192, 192},
                       Case{10, 4096, 1, 192}, Case{385, 128, 192, 64}}) {
    const Frame out = limit_frame(filled(c.w, c.h, 0));
    EXPECT_EQ(out.width, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(out.height, c.oh) << c.w << "x" << c.h;
  }
}

// Resampling works on premultiplied colour: what a transparent pixel would show never reaches
// its neighbours, and a flat opaque picture stays flat.
TEST(EmblemFrames, ResizeIgnoresTheColourOfTransparentPixels) {
  // The left four columns are opaque and the other five transparent; two pictures made with
  // different arguments differ only in the green nobody can see.
  auto half = [](std::uint8_t hidden_g) {
    Picture p{9, 9, std::vector<std::uint8_t>(9 * 9 * 4)};
    for (int i = 0; i < 81; ++i) {
      std::uint8_t* px = &p.rgba[i * 4];
      if (i % 9 < 4) px[0] = 200, px[1] = 10, px[2] = 30, px[3] = 255;
      else px[0] = 0, px[1] = hidden_g, px[2] = 0, px[3] = 0;
    }
    return p;
  };
  const Picture a = half(255), b = half(0);
  EXPECT_EQ(resize_rgba(a, 9, 9).rgba, b.rgba);  // the same size only drops the hidden colour
  EXPECT_EQ(resize_rgba(a, 4, 5).rgba, resize_rgba(b, 4, 5).rgba);
  // Stretches the width and shrinks the height in one call, so both directions are covered.
  EXPECT_EQ(resize_rgba(a, 20, 3).rgba, resize_rgba(b, 20, 3).rgba);

  const Picture flat{30, 20, [] {
                       std::vector<std::uint8_t> v(30 * 20 * 4);
                       for (std::size_t i = 0; i < v.size(); i += 4) v[i] = 90, v[i + 1] = 140, v[i + 2] = 7, v[i + 3] = 255;
                       return v;
                     }()};
  // Shrinking, enlarging and reducing to a single pixel must all give the exact colour back; a
  // rounding drift of one step would fail.
  for (auto [w, h] : {std::pair{7, 5}, std::pair{48, 48}, std::pair{1, 1}}) {
    const Picture out = resize_rgba(flat, w, h);
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
      ASSERT_EQ((std::vector<int>{out.rgba[i], out.rgba[i + 1], out.rgba[i + 2], out.rgba[i + 3]}),
                (std::vector<int>{90, 140, 7, 255}))
          << w << "x" << h;
    }
  }
}

TEST(EmblemFrames, StripInTheMiddleBecomesACentredSquare) {
  Frame f{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
  for (int y = 30; y < 34; ++y)
    for (int x = 27; x < 37; ++x) f.rgba[(y * 64 + x) * 4 + 3] = 255;
  const std::vector<Frame> frames = {f};
  const auto box = visible_box(frames);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->w, 10);
  EXPECT_EQ(box->h, 4);
  const auto squares = square_frames(frames, *box);
  ASSERT_EQ(squares[0].width, 10);
  // The box is 10 wide and 4 high, so the square has side 10 and (10 - 4) / 2 = 3 empty rows above
  // the strip, which lands in rows 3 to 6.
  for (int y = 0; y < 10; ++y)
    EXPECT_EQ(squares[0].rgba[(y * 10 + 5) * 4 + 3], (y >= 3 && y <= 6) ? 255 : 0) << y;
  EXPECT_FALSE(visible_box({Frame{2, 2, std::vector<std::uint8_t>(16, 0)}}));
}

// The box and the squares against a plain walk over every pixel, for frames with a few visible
// pixels anywhere (transparent pixels with colour in them too), one to four frames at a time.
TEST(EmblemFrames, BoxAndSquaresMatchAPlainWalk) {
  // The fixed seed repeats the same rounds on each run, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng() % 9), h = 1 + static_cast<int>(rng() % 9);
    std::vector<Frame> frames(1 + rng() % 4, Frame{w, h, {}});
    // Kept across all frames of a round, since the box is the union of their visible pixels and
    // not one box per frame.
    int min_x = INT32_MAX, min_y = INT32_MAX, max_x = -1, max_y = -1;
    for (Frame& f : frames) {
      f.rgba.resize(static_cast<std::size_t>(w) * h * 4);
      for (std::size_t p = 0; p < f.rgba.size() / 4; ++p) {
        for (int c = 0; c < 3; ++c) f.rgba[p * 4 + c] = static_cast<std::uint8_t>(rng());
        // About one pixel in seven is visible, with an alpha from 1 to 255, so even the faintest
        // pixel has to count for the box.
        f.rgba[p * 4 + 3] = rng() % 7 == 0 ? static_cast<std::uint8_t>(1 + rng() % 255) : 0;
        if (f.rgba[p * 4 + 3] == 0) continue;
        const int x = static_cast<int>(p) % w, y = static_cast<int>(p) / w;
        min_x = std::min(min_x, x), max_x = std::max(max_x, x), min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      }
    }
    const auto box = visible_box(frames);
    // max_x is still -1 when no frame had a visible pixel; then there must be no box, and nothing
    // to square.
    if (max_x < 0) {
      EXPECT_FALSE(box) << round;
      continue;
    }
    ASSERT_TRUE(box) << round;
    EXPECT_EQ(box->x, min_x) << round;
    EXPECT_EQ(box->y, min_y) << round;
    EXPECT_EQ(box->w, max_x - min_x + 1) << round;
    EXPECT_EQ(box->h, max_y - min_y + 1) << round;
    // The halves round down, so an odd remainder goes to the right or the bottom: a 4 x 1 box gets
    // one empty row above and two below.
    const int side = std::max(box->w, box->h), ox = (side - box->w) / 2, oy = (side - box->h) / 2;
    const auto squares = square_frames(frames, *box);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      std::vector<std::uint8_t> want(static_cast<std::size_t>(side) * side * 4, 0);
      for (int y = 0; y < box->h; ++y)
        for (int x = 0; x < box->w; ++x) {
          const std::uint8_t* src = &frames[i].rgba[((static_cast<std::size_t>(y + box->y)) * w + x + box->x) * 4];
          // Hidden colour is left out, so square_frames has to turn transparent pixels into four
          // zero bytes, not merely copy the box.
          if (src[3] != 0) std::copy(src, src + 4, &want[((static_cast<std::size_t>(y + oy)) * side + x + ox) * 4]);
        }
      EXPECT_EQ(squares[i].rgba, want) << round << " frame " << i;
    }
  }
}

TEST(EmblemFrames, GridAndSheetSizes) {
  struct Case {
    std::uint64_t n;
    std::uint32_t cols, rows;
  };
  // The columns are the square root of n rounded up, and the rows are as many as n then needs: 240
  // gives 16 columns and 15 rows.
  for (const Case c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{5, 3, 2}, Case{121, 11, 11}, Case{240, 16, 15}}) {
    const SheetGrid g = sheet_grid(c.n);
    EXPECT_EQ(g.cols, c.cols) << c.n;
    EXPECT_EQ(g.rows, c.rows) << c.n;
  }
  auto ok = sheet_pixel_size(16, 15, 48);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->width, 768u);
  EXPECT_EQ(ok->height, 720u);
  // Products that would wrap 32 (or 64) bits, and sheets past the pixel cap.
  EXPECT_FALSE(sheet_pixel_size(std::uint64_t{1} << 32, 1, 48));
  // 65536 * 65536 is 2^32, which would become 0 in 32 bits and look like a tiny sheet.
  EXPECT_FALSE(sheet_pixel_size(65536, 65536, 65536));
  EXPECT_FALSE(sheet_pixel_size(UINT64_MAX, UINT64_MAX, 2));
  // 240 * 96 is 23,040 a side: nothing wraps, but about 531 million pixels are over the cap.
  EXPECT_FALSE(sheet_pixel_size(240, 240, 96));
  EXPECT_FALSE(sheet_pixel_size(0, 1, 12));
}

TEST(EmblemFrames, SheetCheckComparesTheHeaderFirst) {
  auto png = png_write_rgba(Picture{24, 12, std::vector<std::uint8_t>(24 * 12 * 4, 255)});
  ASSERT_TRUE(png);
  auto same = sheet_png_check(*png, {24, 12});
  ASSERT_TRUE(same) << same.error();
  // A sheet of another size answers its header's size, even when its data is broken.
  auto broken = *png;
  // The PNG signature takes 8 bytes and the IHDR chunk 25, so damage from byte 41 on leaves the
  // size readable.
  for (std::size_t i = 41; i < broken.size(); ++i) broken[i] ^= 0x5A;
  // Success here does not mean that the sizes match; a caller has to compare the answered size
  // with the one it expected.
  auto other = sheet_png_check(broken, {48, 12});
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->width, 24u);
  // At the expected size the data is decoded, and its fault reported.
  EXPECT_FALSE(sheet_png_check(broken, {24, 12}));
  EXPECT_FALSE(sheet_png_check(std::vector<std::uint8_t>{1, 2, 3}, {24, 12}));
}

}  // namespace
}  // namespace hv
