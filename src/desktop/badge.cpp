#include "desktop/badge.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace hv {
namespace {

constexpr Rgb kFill{229, 46, 77};
constexpr Rgb kRim{18, 15, 36};

// 3 x 5 glyphs, one row per entry, the highest of three bits is the leftmost column.
constexpr std::array<std::uint8_t, 5> kDigits[10] = {
    {0b111, 0b101, 0b101, 0b101, 0b111}, {0b010, 0b110, 0b010, 0b010, 0b111}, {0b111, 0b001, 0b111, 0b100, 0b111},
    {0b111, 0b001, 0b111, 0b001, 0b111}, {0b101, 0b101, 0b111, 0b001, 0b001}, {0b111, 0b100, 0b111, 0b001, 0b111},
    {0b111, 0b100, 0b111, 0b101, 0b111}, {0b111, 0b001, 0b001, 0b010, 0b010}, {0b111, 0b101, 0b111, 0b101, 0b111},
    {0b111, 0b101, 0b111, 0b001, 0b111}};
constexpr std::array<std::uint8_t, 5> kPlus = {0b000, 0b010, 0b111, 0b010, 0b000};

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

}  // namespace

Rgb badge_color_mix(float t) {
  return {(1 - t) * kRim.r + t * kFill.r, (1 - t) * kRim.g + t * kFill.g, (1 - t) * kRim.b + t * kFill.b};
}

void badge_draw(std::span<std::uint8_t> rgba, int width, int height, std::uint32_t count, float factor) {
  if (width < 7 || height < 7 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return;
  std::vector<const std::array<std::uint8_t, 5>*> glyphs;
  if (count < 10) {
    glyphs.push_back(&kDigits[count]);
  } else {
    glyphs.push_back(&kDigits[9]);
    glyphs.push_back(&kPlus);
  }
  const float n = static_cast<float>(glyphs.size());
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);

  const float H = std::max(std::round(std::min(fw, fh) * factor), 7.0f);
  const float r = H / 2;
  const float s = std::max(std::floor(r / 5), 1.0f);
  const float T = (4 * n - 1) * s;
  const float W = std::min(std::max(2 * s + T + 3, H), fw);
  const float x0 = fw - W, y0 = fh - H;
  const float seg_x0 = x0 + r, seg_x1 = x0 + W - r, seg_y = y0 + r;
  const float r_in = r - (H >= 12 ? std::max(H / 12, 1.0f) : 0.75f);

  auto pixel = [&](int px, int py) { return rgba.data() + (static_cast<std::size_t>(py) * width + px) * 4; };

  for (int py = std::max(static_cast<int>(std::floor(y0)), 0); py < height; ++py) {
    for (int px = std::max(static_cast<int>(std::floor(x0)), 0); px < width; ++px) {
      int c = 0, f = 0;
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          float sx = px + (i + 0.5f) * 0.25f, sy = py + (j + 0.5f) * 0.25f;
          float cx = std::clamp(sx, std::min(seg_x0, seg_x1), std::max(seg_x0, seg_x1));
          float d = std::hypot(sx - cx, sy - seg_y);
          if (d <= r) {
            ++c;
            if (d <= r_in) ++f;
          }
        }
      }
      if (c == 0) continue;
      Rgb colour = badge_color_mix(static_cast<float>(f) / c);
      std::uint8_t* p = pixel(px, py);
      float a = c / 16.0f;
      float g = p[3] / 255.0f;
      float q = (1 - a) * g + a;
      float div = std::max(q, 0.001f);
      p[0] = channel((p[0] * g * (1 - a) + colour.r * a) / div);
      p[1] = channel((p[1] * g * (1 - a) + colour.g * a) / div);
      p[2] = channel((p[2] * g * (1 - a) + colour.b * a) / div);
      p[3] = channel(q * 255);
    }
  }

  const int tx = static_cast<int>(std::round(x0 + (W - T) * 0.5f));
  const int ty = static_cast<int>(std::round(y0 + (H - 5 * s) * 0.5f));
  const int is = static_cast<int>(s);
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    for (int w = 0; w < 5; ++w) {
      for (int col = 0; col < 3; ++col) {
        if (!((*glyphs[k])[w] & (0b100 >> col))) continue;
        int bx = (col + 4 * static_cast<int>(k)) * is + tx, by = w * is + ty;
        for (int yy = std::max(by, 0); yy < std::min(by + is, height); ++yy) {
          for (int xx = std::max(bx, 0); xx < std::min(bx + is, width); ++xx) {
            std::uint8_t* p = pixel(xx, yy);
            p[0] = p[1] = p[2] = p[3] = 255;
          }
        }
      }
    }
  }
}

Picture badge_on_icon(const Picture& picture, std::uint32_t count) {
  Picture out = picture;
  if (count == 0) return out;
  badge_draw(out.rgba, out.width, out.height, std::min<std::uint32_t>(count, 99), 0.6f);
  return out;
}

int icon_size_pick(std::span<const int> sizes, int base, double scale) {
  int want = static_cast<int>(std::round(std::max(scale, 1.0) * base));
  for (int size : sizes)
    if (size >= want) return size;
  return sizes.back();
}

int tray_icon_size(double scale) { return icon_size_pick(kTrayIconSizes, 16, scale); }
int window_icon_size(double scale) { return icon_size_pick(kWindowIconSizes, 24, scale); }

}  // namespace hv
