#pragma once
// The unread badge: a small red capsule with white pixel digits drawn into the bottom-right
// corner of a picture, and the choice of icon picture for a display scale.
#include <array>
#include <cstdint>
#include <span>

#include "common/picture.hpp"

namespace hv {

struct Rgb {
  float r, g, b;
};

// The badge's colour at a mix t of rim (0) and fill (1).
Rgb badge_color_mix(float t);

// Draws the badge for `count` (at most 99; 10 and above show "9+") into RGBA pixels of the
// given size; `factor` sets its height against the picture's smaller side. Pictures narrower
// or lower than 7 pixels are left alone.
void badge_draw(std::span<std::uint8_t> rgba, int width, int height, std::uint32_t count, float factor);

// A copy of the picture with the badge at factor 0.6, or the picture unchanged for count 0.
Picture badge_on_icon(const Picture& picture, std::uint32_t count);

// The sizes of the embedded logo pictures, ascending.
inline constexpr std::array<int, 6> kTrayIconSizes = {16, 20, 24, 32, 40, 48};
inline constexpr std::array<int, 7> kWindowIconSizes = {24, 30, 36, 42, 48, 60, 72};
// The first size at least round(max(scale, 1) * base), or the largest.
int icon_size_pick(std::span<const int> sizes, int base, double scale);
int tray_icon_size(double scale);
int window_icon_size(double scale);

}  // namespace hv
