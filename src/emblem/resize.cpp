#include "emblem/resize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace hv {
namespace {

constexpr double kSupport = 3.0;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) {
  if (x <= -kSupport || x >= kSupport) return 0.0;
  return sinc(x) * sinc(x / kSupport);
}

// The four channels of one premultiplied pixel, summed in one vector. Each lane does exactly
// the multiplication and addition the per-channel sums do, in the same order, so the result is
// the same to the bit.
using Px = float __attribute__((vector_size(16)));

Px load_px(const float* p) {
  Px v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store_px(float* p, Px v) { std::memcpy(p, &v, sizeof v); }

// For each output position, the first input index and the normalised weights of its taps. When
// shrinking, the filter is stretched by the scale so that every input pixel contributes.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // count[i] weights for output i, at i * stride
  std::vector<Px> wide;        // the same weights, each in all four lanes
  int stride = 0;
};

Taps make_taps(int in_size, int out_size) {
  const double scale = static_cast<double>(in_size) / out_size;
  const double filter_scale = std::max(scale, 1.0);
  const double support = kSupport * filter_scale;
  Taps t;
  t.stride = static_cast<int>(std::ceil(support)) * 2 + 2;
  t.first.resize(out_size);
  t.count.resize(out_size);
  t.weights.assign(static_cast<std::size_t>(out_size) * t.stride, 0.0f);
  std::vector<double> w(t.stride);
  for (int i = 0; i < out_size; ++i) {
    const double center = (i + 0.5) * scale;
    int lo = static_cast<int>(std::floor(center - support + 0.5));
    int hi = static_cast<int>(std::floor(center + support + 0.5));
    lo = std::max(lo, 0);
    hi = std::min(hi, in_size);
    if (hi - lo > t.stride) hi = lo + t.stride;
    double sum = 0.0;
    for (int j = lo; j < hi; ++j) {
      w[j - lo] = lanczos3((j - center + 0.5) / filter_scale);
      sum += w[j - lo];
    }
    t.first[i] = lo;
    t.count[i] = hi - lo;
    float* out = &t.weights[static_cast<std::size_t>(i) * t.stride];
    for (int j = 0; j < hi - lo; ++j) out[j] = static_cast<float>(sum != 0.0 ? w[j] / sum : 0.0);
  }
  t.wide.resize(t.weights.size());
  for (std::size_t k = 0; k < t.weights.size(); ++k) t.wide[k] = Px{t.weights[k], t.weights[k], t.weights[k], t.weights[k]};
  return t;
}

// The taps of a resampling, kept per thread for the last few size pairs: a sheet size scales
// every frame of an emblem from the same size, so the weights are computed once, not per frame.
using TapsCache = std::map<std::pair<int, int>, Taps>;

TapsCache& taps_cache() {
  thread_local TapsCache cache;
  return cache;
}

const Taps& taps_for(TapsCache& cache, int in_size, int out_size) {
  auto it = cache.find({in_size, out_size});
  if (it == cache.end()) it = cache.emplace(std::pair{in_size, out_size}, make_taps(in_size, out_size)).first;
  return it->second;
}

std::uint8_t to_byte(float v) {
  v = std::clamp(v, 0.0f, 1.0f) * 255.0f;
  return static_cast<std::uint8_t>(std::round(v));
}

// i / 255 for every byte value, the same floats the division gives.
const std::array<float, 256>& unit_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
    return t;
  }();
  return table;
}

// One row of straight 8-bit RGBA as premultiplied floats.
void premultiply_row(const std::uint8_t* px, int n, float* out) {
  const auto& unit = unit_table();
  for (int x = 0; x < n; ++x, px += 4, out += 4) {
    const float a = unit[px[3]];
    out[0] = unit[px[0]] * a;
    out[1] = unit[px[1]] * a;
    out[2] = unit[px[2]] * a;
    out[3] = a;
  }
}

// out[x] = sum over k < stride of row[first[x] + k] * weight[x][k], k in ascending order. Taps
// past a pixel's own count have weight 0 and the row is padded with zeros, and adding a product
// that is zero leaves a sum unchanged, so every output sums the same terms as its count alone
// would. Four outputs at a time keep four independent sums in flight; two rows at a time share
// each weight they read.
void resample_tail(const float* row, const Taps& t, int x, int w, float* out) {
  for (; x < w; ++x) {
    const float* wt = &t.weights[static_cast<std::size_t>(x) * t.stride];
    const float* s = row + static_cast<std::size_t>(t.first[x]) * 4;
    Px a{};
    for (int k = 0; k < t.count[x]; ++k) a += load_px(s + k * 4) * Px{wt[k], wt[k], wt[k], wt[k]};
    store_px(out + x * 4, a);
  }
}

void resample_row(const float* row, const Taps& t, int w, float* out) {
  const int stride = t.stride;
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    const Px* w0 = &t.wide[static_cast<std::size_t>(x) * stride];
    const Px* w1 = w0 + stride;
    const Px* w2 = w1 + stride;
    const Px* w3 = w2 + stride;
    const float* s0 = row + static_cast<std::size_t>(t.first[x]) * 4;
    const float* s1 = row + static_cast<std::size_t>(t.first[x + 1]) * 4;
    const float* s2 = row + static_cast<std::size_t>(t.first[x + 2]) * 4;
    const float* s3 = row + static_cast<std::size_t>(t.first[x + 3]) * 4;
    Px a0{}, a1{}, a2{}, a3{};
    for (int k = 0; k < stride; ++k) {
      a0 += load_px(s0 + k * 4) * w0[k];
      a1 += load_px(s1 + k * 4) * w1[k];
      a2 += load_px(s2 + k * 4) * w2[k];
      a3 += load_px(s3 + k * 4) * w3[k];
    }
    store_px(out + x * 4, a0);
    store_px(out + x * 4 + 4, a1);
    store_px(out + x * 4 + 8, a2);
    store_px(out + x * 4 + 12, a3);
  }
  resample_tail(row, t, x, w, out);
}

void resample_rows(const float* ra, const float* rb, const Taps& t, int w, float* oa, float* ob) {
  const int stride = t.stride;
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    const Px* w0 = &t.wide[static_cast<std::size_t>(x) * stride];
    const Px* w1 = w0 + stride;
    const Px* w2 = w1 + stride;
    const Px* w3 = w2 + stride;
    const std::size_t f0 = static_cast<std::size_t>(t.first[x]) * 4, f1 = static_cast<std::size_t>(t.first[x + 1]) * 4,
                      f2 = static_cast<std::size_t>(t.first[x + 2]) * 4, f3 = static_cast<std::size_t>(t.first[x + 3]) * 4;
    Px a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{};
    for (int k = 0; k < stride; ++k) {
      const std::size_t o = static_cast<std::size_t>(k) * 4;
      const Px v0 = w0[k], v1 = w1[k], v2 = w2[k], v3 = w3[k];
      a0 += load_px(ra + f0 + o) * v0;
      b0 += load_px(rb + f0 + o) * v0;
      a1 += load_px(ra + f1 + o) * v1;
      b1 += load_px(rb + f1 + o) * v1;
      a2 += load_px(ra + f2 + o) * v2;
      b2 += load_px(rb + f2 + o) * v2;
      a3 += load_px(ra + f3 + o) * v3;
      b3 += load_px(rb + f3 + o) * v3;
    }
    store_px(oa + x * 4, a0);
    store_px(oa + x * 4 + 4, a1);
    store_px(oa + x * 4 + 8, a2);
    store_px(oa + x * 4 + 12, a3);
    store_px(ob + x * 4, b0);
    store_px(ob + x * 4 + 4, b1);
    store_px(ob + x * 4 + 8, b2);
    store_px(ob + x * 4 + 12, b3);
  }
  resample_tail(ra, t, x, w, oa);
  resample_tail(rb, t, x, w, ob);
}

bool row_is_clear(const std::uint8_t* px, int n) {
  for (int x = 0; x < n; ++x)
    if (px[x * 4 + 3] != 0) return false;
  return true;
}

// The vertical pass and the conversion back to straight 8-bit RGBA of one size; mid holds the
// horizontal pass's ih rows of w premultiplied pixels, used[y] whether row y may be other than 0.
Picture finish(std::vector<float>& mid, const std::vector<char>& used, const Taps* ty, int w, int h) {
  const std::size_t row_len = static_cast<std::size_t>(w) * 4;
  std::vector<float> dst;
  if (!ty) {
    dst = std::move(mid);
  } else {
    dst.assign(row_len * h, 0.0f);
    for (int y = 0; y < h; ++y) {
      float* out = &dst[row_len * y];
      const float* wt = &ty->weights[static_cast<std::size_t>(y) * ty->stride];
      for (int k = 0; k < ty->count[y]; ++k) {
        if (!used[ty->first[y] + k]) continue;
        const float* s = &mid[row_len * (ty->first[y] + k)];
        const float f = wt[k];
        for (std::size_t i = 0; i < row_len; ++i) out[i] += s[i] * f;
      }
    }
  }

  Picture out;
  out.width = w;
  out.height = h;
  out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t p = 0; p < static_cast<std::size_t>(w) * h; ++p) {
    const float* s = &dst[p * 4];
    const float a = std::clamp(s[3], 0.0f, 1.0f);
    std::uint8_t* px = &out.rgba[p * 4];
    for (int c = 0; c < 3; ++c) px[c] = a > 0.0f ? to_byte(s[c] / a) : 0;
    px[3] = to_byte(a);
  }
  return out;
}

}  // namespace

// Sums start at +0 and a sum of floats is never -0 unless every term is, so leaving out a term
// that is zero (a fully transparent source row, or a row of the first pass that stayed zero)
// changes no result.
std::vector<Picture> resize_rgba_each(const Picture& in, std::span<const ResizeTo> sizes) {
  const int iw = in.width, ih = in.height;
  const std::size_t in_row = static_cast<std::size_t>(iw) * 4;
  TapsCache& cache = taps_cache();
  if (cache.size() + 2 * sizes.size() > 32) cache.clear();  // entries must live through this call

  // Horizontal passes, iw x ih -> w x ih for every size, converting one source row at a time
  // (once for all sizes) so that a large picture is never held as floats whole.
  struct Pass {
    int w = 0, h = 0;
    const Taps* tx = nullptr;  // none: the width stays
    const Taps* ty = nullptr;  // none: the height stays
    std::vector<float> mid;
  };
  std::vector<Pass> passes;
  passes.reserve(sizes.size());
  std::size_t pad = 0;
  for (const ResizeTo& to : sizes) {
    Pass& p = passes.emplace_back();
    p.w = to.w, p.h = to.h;
    if (to.w != iw) p.tx = &taps_for(cache, iw, to.w);
    if (to.h != ih) p.ty = &taps_for(cache, ih, to.h);
    if (p.tx) pad = std::max(pad, static_cast<std::size_t>(p.tx->stride));
    p.mid.assign(static_cast<std::size_t>(to.w) * 4 * ih, 0.0f);
  }
  // Rows that show anything go through in pairs (the last one alone when their number is odd).
  std::vector<char> used(static_cast<std::size_t>(ih), 0);
  std::vector<float> rows[2] = {std::vector<float>(in_row + pad * 4, 0.0f), std::vector<float>(in_row + pad * 4, 0.0f)};
  int at[2] = {0, 0};
  int held = 0;
  const auto run = [&] {
    for (Pass& p : passes) {
      const std::size_t out_row = static_cast<std::size_t>(p.w) * 4;
      float* oa = &p.mid[out_row * static_cast<std::size_t>(at[0])];
      float* ob = &p.mid[out_row * static_cast<std::size_t>(at[1])];
      if (!p.tx) {
        for (int r = 0; r < held; ++r) std::memcpy(r ? ob : oa, rows[r].data(), in_row * sizeof(float));
      } else if (held == 2) {
        resample_rows(rows[0].data(), rows[1].data(), *p.tx, p.w, oa, ob);
      } else {
        resample_row(rows[0].data(), *p.tx, p.w, oa);
      }
    }
    held = 0;
  };
  for (int y = 0; y < ih; ++y) {
    const std::uint8_t* src = &in.rgba[y * in_row];
    if (row_is_clear(src, iw)) continue;
    used[y] = 1;
    premultiply_row(src, iw, rows[held].data());
    at[held++] = y;
    if (held == 2) run();
  }
  if (held) run();

  std::vector<Picture> out;
  out.reserve(passes.size());
  for (Pass& p : passes) out.push_back(finish(p.mid, used, p.ty, p.w, p.h));
  return out;
}

Picture resize_rgba(const Picture& in, int w, int h) {
  const ResizeTo to{w, h};
  return std::move(resize_rgba_each(in, std::span(&to, 1)).front());
}

}  // namespace hv
