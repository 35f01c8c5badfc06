#include "emblem/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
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

// For each output position, the first input index and the normalised weights of its taps. When
// shrinking, the filter is stretched by the scale so that every input pixel contributes.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // count[i] weights for output i, at i * stride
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
  return t;
}

std::uint8_t to_byte(float v) {
  v = std::clamp(v, 0.0f, 1.0f) * 255.0f;
  return static_cast<std::uint8_t>(std::round(v));
}


// One row of straight 8-bit RGBA as premultiplied floats.
void premultiply_row(const std::uint8_t* px, int n, float* out) {
  for (int x = 0; x < n; ++x, px += 4, out += 4) {
    const float a = px[3] / 255.0f;
    out[0] = px[0] / 255.0f * a;
    out[1] = px[1] / 255.0f * a;
    out[2] = px[2] / 255.0f * a;
    out[3] = a;
  }
}

}  // namespace

Picture resize_rgba(const Picture& in, int w, int h) {
  const int iw = in.width, ih = in.height;
  const std::size_t in_row = static_cast<std::size_t>(iw) * 4;

  // Horizontal pass, iw x ih -> w x ih, converting one source row at a time so that a large
  // picture is never held as floats whole.
  std::vector<float> mid(static_cast<std::size_t>(w) * ih * 4, 0.0f);
  std::vector<float> row(in_row);
  const Taps tx = make_taps(iw, std::max(w, 1));
  for (int y = 0; y < ih; ++y) {
    float* out = &mid[static_cast<std::size_t>(y) * w * 4];
    if (w == iw) {
      premultiply_row(&in.rgba[y * in_row], iw, out);
      continue;
    }
    premultiply_row(&in.rgba[y * in_row], iw, row.data());
    for (int x = 0; x < w; ++x) {
      const float* wt = &tx.weights[static_cast<std::size_t>(x) * tx.stride];
      const float* s = row.data() + static_cast<std::size_t>(tx.first[x]) * 4;
      float r = 0, g = 0, b = 0, a = 0;
      for (int k = 0; k < tx.count[x]; ++k) {
        r += s[k * 4 + 0] * wt[k];
        g += s[k * 4 + 1] * wt[k];
        b += s[k * 4 + 2] * wt[k];
        a += s[k * 4 + 3] * wt[k];
      }
      out[x * 4 + 0] = r;
      out[x * 4 + 1] = g;
      out[x * 4 + 2] = b;
      out[x * 4 + 3] = a;
    }
  }

  // Vertical pass: w x ih -> w x h, a whole row at a time.
  std::vector<float> dst;
  if (h == ih) {
    dst = std::move(mid);
  } else {
    const Taps ty = make_taps(ih, h);
    const std::size_t row_len = static_cast<std::size_t>(w) * 4;
    dst.assign(row_len * h, 0.0f);
    for (int y = 0; y < h; ++y) {
      float* out = &dst[row_len * y];
      const float* wt = &ty.weights[static_cast<std::size_t>(y) * ty.stride];
      for (int k = 0; k < ty.count[y]; ++k) {
        const float* s = &mid[row_len * (ty.first[y] + k)];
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

}  // namespace hv
