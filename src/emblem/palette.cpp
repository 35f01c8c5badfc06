/*
 * Reduces an emblem's frames to a small set of colours and picks one accent colour from them.
 * sheet_palette first rewrites the pixels in place through blend_table, then counts the distinct
 * colours and either returns them all or lets median_cut average them into fewer. It does not map
 * the pixels to the palette; nearest_color finds the entry for one colour. accent_color works
 * separately, from a hue histogram of the frames it is given.
 */
#include "emblem/palette.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <array>
#include <memory>

namespace hv {
namespace {

struct Entry {
  Rgb colour;
  std::uint32_t count;
};
using Box = std::vector<Entry>;

// Clamped before the cast, since converting an out-of-range double to a byte is undefined.
std::uint8_t round_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

Rgb box_mean(const Box& box) {
  double sum[3] = {0, 0, 0};
  std::uint64_t total = 0;
  for (const Entry& e : box) {
    for (int c = 0; c < 3; ++c) sum[c] += static_cast<double>(e.colour[c]) * e.count;
    total += e.count;
  }
  // The lower bound of 1 avoids dividing by zero for an empty box, which then gives black.
  const double div = static_cast<double>(std::max<std::uint64_t>(total, 1));
  return {round_byte(sum[0] / div), round_byte(sum[1] / div), round_byte(sum[2] / div)};
}

// A stable sort by one channel: entries with equal values keep their order.
void stable_sort_by(Box& box, int c) {
  std::array<std::size_t, 257> start{};
  // Counts go one slot up, so after the running sum start[v] is the index of the first entry with
  // value v. Value 255 uses slot 256, hence 257 slots.
  for (const Entry& e : box) ++start[e.colour[c] + 1];
  for (int v = 0; v < 256; ++v) start[v + 1] += start[v];
  Box sorted(box.size());
  for (const Entry& e : box) sorted[start[e.colour[c]]++] = e;
  box = std::move(sorted);
}

// Splits one box per round until there are limit boxes or none can be split, then averages each
// box into a colour. The input must not be empty if a real colour is expected: one empty box would
// yield black.
std::vector<Rgb> median_cut(Box all, std::size_t limit) {
  std::vector<Box> boxes;
  boxes.push_back(std::move(all));
  while (boxes.size() < limit) {
    double best = 0.0;
    std::size_t best_box = 0;
    int best_channel = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& box = boxes[i];
      if (box.size() < 2) continue;
      std::uint64_t count = 0;
      for (const Entry& e : box) count += e.count;
      // A box scores its widest channel range times the root of its pixel count. 100 pixels over a
      // range of 10 score 100, while 4 pixels over a range of 60 score 120 and are split first.
      const double weight = std::sqrt(static_cast<double>(count));
      Rgb lo = box[0].colour, hi = box[0].colour;
      for (const Entry& e : box) {
        for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], e.colour[c]), hi[c] = std::max(hi[c], e.colour[c]);
      }
      for (int c = 0; c < 3; ++c) {
        const double score = static_cast<double>(hi[c] - lo[c]) * weight;
        // Strictly greater, so a tie keeps the earlier box and channel, and a range of 0 never
        // wins. If nothing wins, best_channel stays -1 and the loop ends.
        if (score > best) {
          best = score;
          best_box = i;
          best_channel = c;
        }
      }
    }
    if (best_channel < 0) break;
    Box box = std::move(boxes[best_box]);
    // The last box fills the gap, so box order changes. That order decides later ties and the
    // order of the palette.
    if (best_box + 1 != boxes.size()) boxes[best_box] = std::move(boxes.back());
    boxes.pop_back();
    stable_sort_by(box, best_channel);
    std::uint64_t total = 0;
    for (const Entry& e : box) total += e.count;
    std::uint64_t running = 0;
    std::size_t j = 0;
    // Finds the entry at which half of the pixels are reached: counts 5, 1, 1 stop after the first
    // entry.
    while (j < box.size()) {
      running += box[j].count;
      ++j;
      if (2 * running >= total) break;
    }
    // Keeps the second half from being empty: counts 1, 1, 5 reach half only at j = 3, and the
    // split is moved back to 2.
    const std::size_t split = std::min(j, box.size() - 1);
    boxes.emplace_back(box.begin(), box.begin() + static_cast<std::ptrdiff_t>(split));
    boxes.emplace_back(box.begin() + static_cast<std::ptrdiff_t>(split), box.end());
  }
  std::vector<Rgb> palette;
  palette.reserve(boxes.size());
  for (const Box& box : boxes) palette.push_back(box_mean(box));
  return palette;
}

// A kept pixel's channel c blended over the background, for every alpha and value: the same
// floating-point sum as the blend itself, looked up in place of three roundings per pixel.
using BlendTable = std::array<std::array<std::array<std::uint8_t, 256>, 256>, 3>;  // [c][alpha][value]

// Built on the first call and shared from then on; initialising a static local is thread-safe. It
// lives on the heap because its 196,608 bytes would weigh on a thread's stack while being filled.
const BlendTable& blend_table() {
  static const auto table = [] {
    auto t = std::make_unique<BlendTable>();
    for (int c = 0; c < 3; ++c) {
      for (int alpha = 0; alpha < 256; ++alpha) {
        const float a = static_cast<float>(alpha) / 255.0f;
        for (int value = 0; value < 256; ++value) {
          const float v = (1.0f - a) * static_cast<float>(kSheetBackground[c]) + static_cast<float>(value) * a;
          (*t)[c][alpha][value] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
        }
      }
    }
    return t;
  }();
  return *table;
}

// Ascending order of 24-bit keys in three counting passes of one byte each.
void sort_colours(std::vector<std::uint32_t>& keys) {
  // The lowest byte goes first. Each pass keeps the order of equal bytes, so the order from
  // earlier passes survives within them. The swap leaves the latest result in keys.
  std::vector<std::uint32_t> other(keys.size());
  for (int shift = 0; shift < 24; shift += 8) {
    std::array<std::size_t, 257> start{};
    for (std::uint32_t k : keys) ++start[((k >> shift) & 0xff) + 1];
    for (int v = 0; v < 256; ++v) start[v + 1] += start[v];
    for (std::uint32_t k : keys) other[start[(k >> shift) & 0xff]++] = k;
    keys.swap(other);
  }
}

}  // namespace

std::size_t palette_limit(int size) { return size < 48 ? 14 : 24; }

std::vector<Rgb> sheet_palette(std::vector<Picture>& frames, int size) {
  // Colours as 0xRRGGBB; sorted, so that the distinct colours are listed in ascending order.
  const BlendTable& blend = blend_table();
  std::vector<std::uint32_t> colours;
  std::size_t pixels = 0;
  for (const Picture& frame : frames) pixels += frame.rgba.size() / 4;
  colours.reserve(pixels);
  for (Picture& frame : frames) {
    for (std::size_t p = 0; p + 3 < frame.rgba.size(); p += 4) {
      std::uint8_t* px = &frame.rgba[p];
      // The colour is cleared too, so all transparent pixels are identical. They are not counted
      // as a colour.
      if (px[3] < kAlphaThreshold) {
        px[0] = px[1] = px[2] = px[3] = 0;
        continue;
      }
      // Must run before alpha is set to 255, since alpha picks the table row. Red 200 at alpha 128
      // over 18 becomes 109.
      for (int c = 0; c < 3; ++c) px[c] = blend[c][px[3]][px[c]];
      px[3] = 255;
      colours.push_back((std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2]);
    }
  }
  sort_colours(colours);
  Box all;
  // Equal colours are neighbours after the sort, so each run from i to j becomes one entry with
  // its length as the count.
  for (std::size_t i = 0; i < colours.size();) {
    std::size_t j = i;
    while (j < colours.size() && colours[j] == colours[i]) ++j;
    const std::uint32_t key = colours[i];
    all.push_back({Rgb{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)},
                   static_cast<std::uint32_t>(j - i)});
    i = j;
  }
  const std::size_t limit = palette_limit(size);
  // Few enough colours are kept exactly, without averaging. The palette is empty when every pixel
  // is transparent.
  if (all.size() <= limit) {
    std::vector<Rgb> palette;
    for (const Entry& e : all) palette.push_back(e.colour);
    return palette;
  }
  return median_cut(std::move(all), limit);
}

// Uses the squared RGB distance. The first of equally near entries wins, and an empty palette
// gives the colour back unchanged.
Rgb nearest_color(const std::vector<Rgb>& palette, Rgb colour) {
  Rgb best = colour;
  int best_distance = -1;
  for (const Rgb& p : palette) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (p[c] - colour[c]) * (p[c] - colour[c]);
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = p;
    }
  }
  return best;
}

std::optional<std::string> accent_color(const std::vector<Picture>& frames) {
  constexpr int kBins = 36;
  double weight[kBins] = {}, red[kBins] = {}, green[kBins] = {}, blue[kBins] = {};
  std::uint64_t opaque = 0, colourful = 0;
  const std::size_t n = frames.size();
  // Long animations are sampled: 30 frames give a step of 2 and 15 frames read, while 23 frames
  // are still all read.
  const std::size_t step = n >= 12 ? n / 12 : 1;
  for (std::size_t f = 0; f < n; f += step) {
    const Picture& frame = frames[f];
    for (std::size_t p = 0; p + 3 < frame.rgba.size(); p += 4) {
      const std::uint8_t* px = &frame.rgba[p];
      if (px[3] < 128) continue;
      ++opaque;
      const double r = px[0] / 255.0, g = px[1] / 255.0, b = px[2] / 255.0;
      const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
      const double l = (mx + mn) / 2.0, chroma = mx - mn;
      // Leaves out near-white, near-black and greyish pixels. The chroma bound also means the hue
      // divisions below never divide by zero.
      if (!(l <= 0.92 && chroma >= 0.22 && l >= 0.16)) continue;
      ++colourful;
      double hue;
      if (mx == r) {
        // Hue is counted in sixths of the circle. Red 1, green 0, blue 0.5 gives -0.5, which wraps
        // to 5.5.
        hue = std::fmod((g - b) / chroma, 6.0);
        if (hue < 0) hue += 6.0;
      } else if (mx == g) {
        hue = (b - r) / chroma + 2.0;
      } else {
        hue = (r - g) / chroma + 4.0;
      }
      // Bins are 10 degrees wide: 5.5 is 330 degrees and goes to bin 33. The upper bound keeps a
      // hue of 6 inside the arrays.
      const int bin = std::min(static_cast<int>(std::floor(hue * 60.0 / 10.0)), kBins - 1);
      const double w = std::sqrt(chroma);
      weight[bin] += w;
      red[bin] += r * w;
      green[bin] += g * w;
      blue[bin] += b * w;
    }
  }
  // At least 6 percent of the opaque pixels must be colourful: 60 of 1000. The integer form avoids
  // dividing.
  if (opaque == 0 || 100 * colourful < 6 * opaque) return std::nullopt;
  int best = 0;
  double best_window = -1.0;
  for (int k = 0; k < kBins; ++k) {
    // Three neighbouring bins are summed around the circle, so a red split between bins 35 and 0
    // still counts together. On a tie the later bin wins.
    const double window = weight[(k + kBins - 1) % kBins] + weight[k] + weight[(k + 1) % kBins];
    if (window >= best_window) {
      best_window = window;
      best = k;
    }
  }
  double w = 0, r = 0, g = 0, b = 0;
  for (int k : {best - 1, best, best + 1}) {
    // best - 1 can be -1 and best + 1 can be 36; they wrap to 35 and 0.
    const int i = (k + kBins) % kBins;
    w += weight[i];
    r += red[i];
    g += green[i];
    b += blue[i];
  }
  if (w == 0.0) return std::nullopt;
  return fmt::format("#{:02x}{:02x}{:02x}", round_byte(r / w * 255.0), round_byte(g / w * 255.0), round_byte(b / w * 255.0));
}

}  // namespace hv
