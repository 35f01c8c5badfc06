// The built-in pictures in the shell's own asset table: the emblems at every size for every code
// and the logo at every size, each an 8-bit RGBA PNG of its stated size with something drawn.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "shell/assets.hpp"

namespace {

struct Picture {
  std::string error;  // empty when the bytes decoded
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<unsigned char> rgba;  // filled only for 8-bit RGBA
};

struct Reader {
  const std::string* bytes;
  std::size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->at + n > r->bytes->size()) png_error(png, "truncated");
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

void on_error(png_structp png, png_const_charp text) {
  static_cast<Picture*>(png_get_error_ptr(png))->error = text;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

Picture decode(const std::string& bytes) {
  Picture pic;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    pic.error = "not a PNG";
    return pic;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pic, on_error, on_warning);
  png_infop info = png_create_info_struct(png);
  Reader reader{&bytes, 0};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &reader, read_bytes);
    png_read_info(png, info);
    png_get_IHDR(png, info, &pic.width, &pic.height, &pic.bit_depth, &pic.colour_type, nullptr, nullptr, nullptr);
    if (pic.bit_depth == 8 && pic.colour_type == PNG_COLOR_TYPE_RGB_ALPHA) {
      pic.rgba.resize(std::size_t{pic.width} * pic.height * 4);
      for (png_uint_32 y = 0; y < pic.height; ++y) rows.push_back(pic.rgba.data() + std::size_t{y} * pic.width * 4);
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return pic;
}

// Something is drawn: some pixels show and they are not all of one colour.
bool drawn(const Picture& pic) {
  std::set<unsigned> colours;
  for (std::size_t i = 0; i + 3 < pic.rgba.size(); i += 4)
    if (pic.rgba[i + 3] != 0)
      colours.insert(pic.rgba[i] << 16 | pic.rgba[i + 1] << 8 | pic.rgba[i + 2]);
  return colours.size() >= 2;
}

struct Expected {
  std::string key;
  unsigned size;
};

std::vector<Expected> expected_pictures() {
  std::vector<Expected> all;
  for (const char* code : {"hv", "vorn", "kelt", "oszi", "druma", "quell"})
    for (unsigned n : {12u, 16u, 20u, 24u, 32u, 40u, 48u, 64u, 80u, 96u})
      all.push_back({fmt::format("/assets/em/em{}-{}.png", n, code), n});
  for (unsigned n : {16u, 24u, 32u, 40u, 48u, 56u, 64u, 72u, 80u, 96u, 112u, 128u, 144u})
    all.push_back({fmt::format("/assets/logo/hv-{}.png", n), n});
  return all;
}

TEST(BuiltInPictures, EveryEmblemAndLogoIsADrawnRgbaPngOfItsSize) {
  const auto all = expected_pictures();
  ASSERT_EQ(all.size(), 73u);
  std::set<std::vector<unsigned char>> distinct;
  for (const auto& want : all) {
    SCOPED_TRACE(want.key);
    const auto* entry = hv::asset_find(hv::embedded_assets(), want.key);
    ASSERT_NE(entry, nullptr) << "missing from the asset table";
    auto bytes = hv::asset_bytes(*entry);
    ASSERT_TRUE(bytes) << bytes.error();
    const Picture pic = decode(*bytes);
    ASSERT_EQ(pic.error, "");
    EXPECT_EQ(pic.bit_depth, 8);
    EXPECT_EQ(pic.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(pic.width, want.size);
    EXPECT_EQ(pic.height, want.size);
    EXPECT_TRUE(drawn(pic)) << "blank";
    distinct.insert(pic.rgba);
  }
  // Every picture is drawn on its own: no two of them are the same pixels.
  EXPECT_EQ(distinct.size(), all.size());
}

// The checks themselves tell a wrong picture from a right one.
TEST(BuiltInPictures, TheChecksRefuseWrongPictures) {
  EXPECT_NE(decode("GIF89a....").error, "");
  const auto* entry = hv::asset_find(hv::embedded_assets(), "/assets/em/em12-hv.png");
  ASSERT_NE(entry, nullptr);
  auto bytes = hv::asset_bytes(*entry);
  ASSERT_TRUE(bytes);
  EXPECT_NE(decode(bytes->substr(0, bytes->size() / 2)).error, "");
  Picture blank = decode(*bytes);
  std::fill(blank.rgba.begin(), blank.rgba.end(), 0);
  EXPECT_FALSE(drawn(blank));
}

}  // namespace
