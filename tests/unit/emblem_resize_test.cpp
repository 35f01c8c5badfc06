// The resampler against a plain reference: the same Lanczos3 on premultiplied floats written
// the straightforward way (one tap, one channel and one pixel at a time, every tap and row
// summed). The fast one reuses weights, sums four channels and four pixels at once and leaves
// out transparent rows; none of that may change a single byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "emblem/resize.hpp"
#include "emblem/sheet_build.hpp"

namespace hv {
namespace {

double lanczos3(double x) {
  // The value at 0 is the limit 1, since computing it would divide 0 by 0.
  auto sinc = [](double v) { return v == 0.0 ? 1.0 : std::sin(std::numbers::pi * v) / (std::numbers::pi * v); };
  return x <= -3.0 || x >= 3.0 ? 0.0 : sinc(x) * sinc(x / 3.0);
}

struct Tap {
  int first = 0;
  std::vector<float> weights;
};

// Works out which inputs feed each output and how strongly. From 192 to 12, scale is 16 and
// support 48: output 5 has its centre at 88 and takes inputs 40 to 135, while output 0, with its
// centre at 8, is cut at the edge and takes 0 to 55.
std::vector<Tap> taps(int in_size, int out_size) {
  const double scale = static_cast<double>(in_size) / out_size;
  // When enlarging, the kernel keeps its reach of three input pixels to each side; only shrinking
  // widens it, so that no input is skipped.
  const double filter_scale = std::max(scale, 1.0);
  const double support = 3.0 * filter_scale;
  const int most = static_cast<int>(std::ceil(support)) * 2 + 2;
  std::vector<Tap> out(out_size);
  for (int i = 0; i < out_size; ++i) {
    const double center = (i + 0.5) * scale;
    const int lo = std::max(static_cast<int>(std::floor(center - support + 0.5)), 0);
    const int hi = std::min({static_cast<int>(std::floor(center + support + 0.5)), in_size, lo + most});
    std::vector<double> w;
    double sum = 0.0;
    for (int j = lo; j < hi; ++j) sum += w.emplace_back(lanczos3((j - center + 0.5) / filter_scale));
    out[i].first = lo;
    // Dividing by the sum makes the weights add up to 1 even where the edge cut some off, so flat
    // areas keep their value.
    for (double v : w) out[i].weights.push_back(static_cast<float>(sum != 0.0 ? v / sum : 0.0));
  }
  return out;
}

// The clamp is needed because the kernel has negative parts, so a sum can fall below 0 or exceed
// 1. Halves round up: 0.5 gives 127.5 and then 128.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

Picture reference_resize(const Picture& in, int w, int h) {
  const int iw = in.width, ih = in.height;
  std::vector<float> pre(static_cast<std::size_t>(iw) * ih * 4);
  // Colour is multiplied by alpha first, so a hidden colour under alpha 0 becomes 0 and cannot
  // bleed into its neighbours.
  for (std::size_t p = 0; p < static_cast<std::size_t>(iw) * ih; ++p) {
    const float a = in.rgba[p * 4 + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) pre[p * 4 + c] = in.rgba[p * 4 + c] / 255.0f * a;
    pre[p * 4 + 3] = a;
  }
  std::vector<float> mid(static_cast<std::size_t>(w) * ih * 4, 0.0f);
  const auto tx = taps(iw, w);
  for (int y = 0; y < ih; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        // An unchanged width is copied, because the filter's weights at whole distances are only
        // nearly 0 in floating point.
        if (w == iw) {
          sum = pre[(static_cast<std::size_t>(y) * iw + x) * 4 + c];
        } else {
          for (std::size_t k = 0; k < tx[x].weights.size(); ++k)
            sum += pre[(static_cast<std::size_t>(y) * iw + tx[x].first + k) * 4 + c] * tx[x].weights[k];
        }
        mid[(static_cast<std::size_t>(y) * w + x) * 4 + c] = sum;
      }
    }
  }
  std::vector<float> dst(static_cast<std::size_t>(w) * h * 4, 0.0f);
  const auto ty = taps(ih, h);
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * 4; ++i) {
      float& out = dst[static_cast<std::size_t>(y) * w * 4 + i];
      if (h == ih) {
        out = mid[static_cast<std::size_t>(y) * w * 4 + i];
        continue;
      }
      for (std::size_t k = 0; k < ty[y].weights.size(); ++k)
        out += mid[(static_cast<std::size_t>(ty[y].first) + k) * w * 4 + i] * ty[y].weights[k];
    }
  }
  Picture out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::size_t p = 0; p < static_cast<std::size_t>(w) * h; ++p) {
    // Alpha is clamped before the division, so an overshoot to 1.05 counts as 1. At alpha 0 the
    // colour becomes 0, with no division by zero.
    const float a = std::clamp(dst[p * 4 + 3], 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c) out.rgba[p * 4 + c] = a > 0.0f ? to_byte(dst[p * 4 + c] / a) : 0;
    out.rgba[p * 4 + 3] = to_byte(a);
  }
  return out;
}

// Random colours under a random shape: transparent margins and rows, soft and hard edges, and a
// few hidden colours (alpha 0 with colour), as decoded emblems have.
Picture random_picture(std::mt19937& rng, int w, int h) {
  Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  std::uniform_int_distribution<int> byte(0, 255);
  // Each margin takes at most a third of the side, so the inside is never empty; at width 1 the
  // remainder is 0 and the whole width is inside.
  const int x0 = byte(rng) % (w / 3 + 1), y0 = byte(rng) % (h / 3 + 1);
  const int x1 = w - byte(rng) % (w / 3 + 1), y1 = h - byte(rng) % (h / 3 + 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(byte(rng));
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      const int pick = byte(rng);
      // Inside, picks 0 to 169 give full alpha and 170 to 255 serve as the alpha itself. Outside,
      // alpha is 0 and picks from 128 up keep their colour.
      px[3] = !inside ? 0 : pick < 170 ? 255 : static_cast<std::uint8_t>(pick);
      if (!inside && pick < 128) px[0] = px[1] = px[2] = 0;
    }
  }
  return p;
}

TEST(EmblemResize, SameBytesAsThePlainReference) {
  std::mt19937 rng(20261214);
  struct Case {
    int iw, ih, w, h;
  };
  // Covers shrinking, enlarging, both at once (64x2 to 13x7), a single pixel, and sizes where one
  // side or both stay the same and take the copying branches.
  const Case cases[] = {
      {192, 192, 12, 12}, {192, 192, 48, 48}, {173, 101, 40, 40}, {37, 64, 16, 16}, {10, 10, 48, 48},
      {1, 1, 12, 12},     {5, 3, 5, 9},       {9, 5, 4, 5},       {600, 300, 192, 96}, {48, 48, 48, 48},
      {7, 200, 3, 1},     {64, 2, 13, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " -> " << c.w << "x" << c.h);
    for (int round = 0; round < 3; ++round) {
      const Picture in = random_picture(rng, c.iw, c.ih);
      EXPECT_EQ(resize_rgba(in, c.w, c.h).rgba, reference_resize(in, c.w, c.h).rgba);
    }
  }
}

TEST(EmblemResize, AllSheetSizesAtOnceEqualEachAlone) {
  std::mt19937 rng(7);
  std::vector<Frame> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(random_picture(rng, 70, 70));
  const auto each = scale_frames_each(frames);
  for (std::size_t i = 0; i < SHEET_SIZES.size(); ++i) {
    SCOPED_TRACE(SHEET_SIZES[i]);
    const auto alone = scale_frames(frames, SHEET_SIZES[i]);
    ASSERT_EQ(each[i].size(), alone.size());
    for (std::size_t f = 0; f < alone.size(); ++f) {
      EXPECT_EQ(each[i][f].rgba, alone[f].rgba);
      // The check against the reference catches a mistake that both scaling functions might share.
      EXPECT_EQ(each[i][f].rgba, reference_resize(frames[f], SHEET_SIZES[i], SHEET_SIZES[i]).rgba);
    }
  }
}

}  // namespace
}  // namespace hv
