// The direct read of plain animation frames against libpng on the same bytes, and the data it
// leaves to libpng.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "emblem/png_io.hpp"
#include "emblem/png_plain.hpp"

namespace hv {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(data.size() + 4))));
}

std::vector<std::uint8_t> deflate_all(const std::vector<std::uint8_t>& raw) {
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(len);
  EXPECT_EQ(compress2(z.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
  z.resize(len);
  return z;
}

std::vector<std::uint8_t> png_of(const PngFrameHeader& h, const std::vector<std::uint8_t>& idat) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, h.width);
  put32(ihdr, h.height);
  ihdr.insert(ihdr.end(), {h.depth, h.colour, h.compression, h.filter, h.interlace});
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", {});
  return png;
}

// Rows of random bytes, each behind a random filter type: every such stream is a valid picture,
// and undoing the filters must give what libpng gives.
std::vector<std::uint8_t> random_rows(std::mt19937& rng, const PngFrameHeader& h, bool smooth) {
  const std::size_t n = std::size_t{h.width} * (h.colour == 6 ? 4 : 3);
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    raw.push_back(static_cast<std::uint8_t>(rng() % 5));
    // Small values make the predictors' choices close, where ties decide.
    for (std::size_t i = 0; i < n; ++i) raw.push_back(static_cast<std::uint8_t>(smooth ? rng() % 3 : rng()));
  }
  return raw;
}

TEST(EmblemPngPlain, SameBytesAsLibpngForEveryFilter) {
  std::mt19937 rng(33);
  for (std::uint8_t colour : {std::uint8_t{2}, std::uint8_t{6}}) {
    for (std::uint32_t w : {1u, 2u, 3u, 5u, 17u, 192u}) {
      for (std::uint32_t h : {1u, 3u, 40u}) {
        for (bool smooth : {false, true}) {
          const PngFrameHeader header{w, h, 8, colour, 0, 0, 0};
          const auto idat = deflate_all(random_rows(rng, header, smooth));
          const auto ours = png_read_plain(header, idat);
          const auto theirs = png_read_rgba(png_of(header, idat), 4096);
          ASSERT_TRUE(theirs.has_value()) << theirs.error();
          ASSERT_TRUE(ours.has_value()) << int(colour) << " " << w << "x" << h;
          EXPECT_EQ(ours->width, theirs->width);
          EXPECT_EQ(ours->height, theirs->height);
          EXPECT_EQ(ours->rgba, theirs->rgba) << int(colour) << " " << w << "x" << h << (smooth ? " smooth" : "");
        }
      }
    }
  }
}

TEST(EmblemPngPlain, LeavesEverythingElseToLibpng) {
  std::mt19937 rng(7);
  const PngFrameHeader plain{6, 4, 8, 6, 0, 0, 0};
  const auto raw = random_rows(rng, plain, false);
  const auto idat = deflate_all(raw);
  ASSERT_TRUE(png_read_plain(plain, idat).has_value());

  auto with = [](PngFrameHeader h, auto change) {
    change(h);
    return h;
  };
  // Forms it does not read.
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.depth = 16; }), idat));
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.colour = 3; }), idat));
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.colour = 4; }), idat));
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.interlace = 1; }), idat));
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.filter = 64; }), idat));
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.width = 0; }), idat));
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.height = 4097; }), idat));

  // Data that is not exactly the rows: too few, too many, cut short, bytes after the stream, a
  // wrong checksum, an unknown filter type.
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.height = 5; }), idat));
  EXPECT_FALSE(png_read_plain(with(plain, [](auto& h) { h.height = 3; }), idat));
  EXPECT_FALSE(png_read_plain(plain, std::span(idat).first(idat.size() - 3)));
  auto trailing = idat;
  trailing.push_back(0);
  EXPECT_FALSE(png_read_plain(plain, trailing));
  auto checksum = idat;
  checksum.back() ^= 1;
  EXPECT_FALSE(png_read_plain(plain, checksum));
  auto bad_filter = raw;
  bad_filter[0] = 5;
  EXPECT_FALSE(png_read_plain(plain, deflate_all(bad_filter)));
  EXPECT_FALSE(png_read_plain(plain, {}));
}

}  // namespace
}  // namespace hv
