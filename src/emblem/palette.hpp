#pragma once
// The emblem sheets' look: every pixel either transparent or opaque over the night background,
// a small palette per sheet size chosen by median cut, and one accent colour per emblem.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/picture.hpp"

namespace hv {

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr Rgb kSheetBackground = {18, 15, 36};
inline constexpr std::uint8_t kAlphaThreshold = 40;

// At most 14 colours below 48 pixels, 24 from 48 up.
std::size_t palette_limit(int size);
// Cuts alpha to on or off and blends kept pixels over the background, in place; answers the
// size's palette.
std::vector<Rgb> sheet_palette(std::vector<Picture>& frames, int size);
Rgb nearest_color(const std::vector<Rgb>& palette, Rgb colour);
// "#rrggbb" or none.
std::optional<std::string> accent_color(const std::vector<Picture>& frames);

}  // namespace hv
