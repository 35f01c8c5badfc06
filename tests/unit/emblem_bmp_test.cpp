// Run-length encoded BMPs (4 and 8 bits per pixel), made by hand here byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emblem/decoders.hpp"
#include "emblem/sheet_build.hpp"

namespace hv {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// Palette index i is kColours[i]; '.' in a picture is a fully transparent pixel.
constexpr std::uint8_t kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// A bottom-up BMP with a 40-byte header, the four colours and the run-length data as given.
Bytes8 rle_bmp(int bpp, std::int32_t w, std::int32_t h, const Bytes8& data) {
  Bytes8 b(54, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(10, 54 + 4 * 4);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1, b[28] = static_cast<std::uint8_t>(bpp);
  put32(30, bpp == 8 ? 1 : 2);
  put32(46, 4);
  for (const auto& c : kColours) b.insert(b.end(), {c[2], c[1], c[0], 0});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The decoded frame as rows of palette digits, top row first.
std::vector<std::string> rows_of(const Frame& f) {
  std::vector<std::string> rows;
  for (int y = 0; y < f.height; ++y) {
    std::string row;
    for (int x = 0; x < f.width; ++x) {
      const std::uint8_t* px = &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
      char c = '?';
      if (px[3] == 0 && px[0] == 0 && px[1] == 0 && px[2] == 0) c = '.';
      for (int i = 0; i < 4; ++i)
        if (px[3] == 255 && px[0] == kColours[i][0] && px[1] == kColours[i][1] && px[2] == kColours[i][2])
          c = static_cast<char>('0' + i);
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

// Bottom row: a run of three, then three pixels given one by one (padded to a word); the next
// row starts after a delta and ends early; a delta then skips the rest of that row and the start
// of the top one, where a run of four ends the picture.
const Bytes8 kRle8Data = {
    0x03, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00,  //
    0x00, 0x02, 0x02, 0x00, 0x02, 0x01, 0x00, 0x00,              //
    0x00, 0x02, 0x01, 0x01, 0x04, 0x02, 0x00, 0x01,
};
// Bottom row: a run of five nibbles alternating 1 and 2; top row: five nibbles one by one (three
// bytes and a padding byte), then the end of the picture.
const Bytes8 kRle4Data = {
    0x05, 0x12, 0x00, 0x00,  //
    0x00, 0x05, 0x30, 0x12, 0x20, 0x00, 0x00, 0x01,
};

TEST(EmblemBmp, RunLengthPicturesDecodeWithDeltasAndEarlyEnds) {
  struct Case {
    const char* what;
    Bytes8 bytes;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"8 bits", rle_bmp(8, 6, 4, kRle8Data), {".2222.", "......", "..11..", "000123"}},
      {"4 bits", rle_bmp(4, 5, 2, kRle4Data), {"30122", "12121"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameSink sink({});
    auto size = decode_bmp(c.bytes, sink);
    ASSERT_TRUE(size) << size.error();
    ASSERT_EQ(sink.list().frames.size(), 1u);
    EXPECT_EQ(rows_of(sink.list().frames[0]), c.rows);
    EXPECT_EQ(sink.list().delays, std::vector<std::uint32_t>{100});
  }
  // And the whole builder takes one.
  auto built = emblem_sheets_make(rle_bmp(8, 6, 4, kRle8Data));
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->frames, 1u);
  EXPECT_EQ(built->source.width, 6u);
  EXPECT_EQ(built->source.height, 4u);
}

TEST(EmblemBmp, RunLengthDataThatLeavesThePictureIsRefused) {
  const std::string row = "BMP: a run passes the end of a row";
  const std::string truncated = "BMP: the pixel data is truncated";
  const std::string delta = "BMP: a delta leaves the picture";
  struct Case {
    const char* what;
    Bytes8 bytes;
    std::string error;
  };
  const Case cases[] = {
      {"run past the row", rle_bmp(8, 4, 2, {0x05, 0x00, 0x00, 0x01}), row},
      {"run past the row after a delta", rle_bmp(8, 4, 2, {0x00, 0x02, 0x03, 0x00, 0x02, 0x00, 0x00, 0x01}), row},
      {"pixels one by one past the row", rle_bmp(8, 4, 2, {0x00, 0x05, 1, 1, 1, 1, 1, 0, 0x00, 0x01}), row},
      {"4-bit run past the row", rle_bmp(4, 4, 2, {0x05, 0x12, 0x00, 0x01}), row},
      {"run above the top row", rle_bmp(8, 4, 2, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}),
       "BMP: a run passes the end of the picture"},
      {"delta right out", rle_bmp(8, 4, 2, {0x00, 0x02, 0x05, 0x00, 0x00, 0x01}), delta},
      {"delta up out", rle_bmp(8, 4, 2, {0x00, 0x02, 0x00, 0x03, 0x00, 0x01}), delta},
      {"no end of the picture", rle_bmp(8, 4, 2, {0x04, 0x00}), truncated},
      {"pixels one by one cut short", rle_bmp(8, 4, 2, {0x00, 0x04, 0x01}), truncated},
      {"delta cut short", rle_bmp(8, 4, 2, {0x00, 0x02, 0x01}), truncated},
      {"8-bit runs at 4 bits per pixel",
       [] {
         Bytes8 b = rle_bmp(4, 4, 2, {0x00, 0x01});
         b[30] = 1;
         return b;
       }(),
       "BMP: compression 1 needs 8 bits per pixel"},
      {"top-down", rle_bmp(8, 4, -2, {0x00, 0x01}), "BMP: a top-down picture cannot be run-length encoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameSink sink({});
    auto size = decode_bmp(c.bytes, sink);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error(), c.error);
    EXPECT_TRUE(sink.list().frames.empty());
  }
}

TEST(EmblemBmp, RunLengthPicturesCountAgainstThePixelBudget) {
  FrameSink sink(DecodeBudget{6 * 4 - 1});
  auto size = decode_bmp(rle_bmp(8, 6, 4, kRle8Data), sink);
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(sink.stop(), FrameStop::pixels);
  EXPECT_TRUE(sink.list().frames.empty());
}

}  // namespace
}  // namespace hv
