/*
 * Moves RGBA pictures in and out of PNG bytes held in memory, with libpng reaching its data
 * through callbacks. The public functions fill a PngJob and pass it to read_into or write_from,
 * which create the libpng structs, set the jump target and run the calls. A failure goes through
 * on_error, which stores its text in the job and jumps back; the helper then returns false and the
 * text becomes the result's error. png_header_size reads the header bytes directly and needs no
 * libpng.
 */
#include "emblem/png_io.hpp"

#include <png.h>

#include <cstring>
#include <string>

namespace hv {
namespace {

constexpr std::size_t kErrorMax = 200;

// Everything a libpng call touches lives here, outside the function that calls setjmp, so that
// a longjmp back never meets a local whose value changed after setjmp.
struct PngJob {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Never exceeds size; on_read relies on that.
  std::size_t pos = 0;
  char error[kErrorMax] = {};
  Picture picture;
  // One pointer per row into pixels held elsewhere: picture.rgba when reading, the caller's
  // picture when writing. Those pixels must not be reallocated while libpng runs.
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t>* out = nullptr;
};

// libpng requires that an error handler does not return, hence the jump. The message is copied
// first, cut to fit the buffer.
void on_error(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->error, kErrorMax, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t len) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  // Compares with what is left rather than adding len to pos, which could overflow.
  if (len > job->size - job->pos) png_error(png, "the PNG data ends early");
  std::memcpy(out, job->data + job->pos, len);
  job->pos += len;
}

void on_write(png_structp png, png_bytep in, png_size_t len) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  job->out->insert(job->out->end(), in, in + len);
}

void on_flush(png_structp) {}

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on every return of read_into, including the one after a jump. A null png is accepted by
  // libpng and nothing is freed.
  ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool read_into(PngJob& job, std::uint32_t max_side) {
  ReadStructs s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, on_error, on_warning);
  if (!s.png) {
    std::snprintf(job.error, kErrorMax, "out of memory");
    return false;
  }
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    std::snprintf(job.error, kErrorMax, "out of memory");
    return false;
  }
  // Returns 0 when set and non-zero when on_error jumps here. Both structs are created before this
  // point and s is not changed after it, so its destructor sees valid pointers.
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &job, on_read);
  // These limits must be set before png_read_info, which already applies them. The chunk limits
  // bound the memory that ancillary chunks can claim, at 8 MiB for one chunk.
  png_set_user_limits(s.png, max_side, max_side);
  png_set_chunk_malloc_max(s.png, 8u << 20);
  png_set_chunk_cache_max(s.png, 1000);
  png_read_info(s.png, s.info);
  const png_uint_32 w = png_get_image_width(s.png, s.info);
  const png_uint_32 h = png_get_image_height(s.png, s.info);
  const int depth = png_get_bit_depth(s.png, s.info);
  const int type = png_get_color_type(s.png, s.info);
  // Together these steps turn each PNG colour type into 8-bit RGBA: palettes and greys become RGB,
  // a tRNS chunk becomes alpha, and 16-bit samples keep their high byte. The filler of 0xff
  // applies only where there is still no alpha.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
  if (depth == 16) png_set_strip_16(s.png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
  png_set_add_alpha(s.png, 0xff, PNG_FILLER_AFTER);
  // Lets png_read_image join the passes of an interlaced picture; it must precede
  // png_read_update_info.
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  // The rows below are spaced w * 4 bytes apart, so a longer libpng row would write past its
  // place.
  if (png_get_rowbytes(s.png, s.info) != static_cast<std::size_t>(w) * 4) png_error(s.png, "unexpected PNG row layout");
  job.picture.width = static_cast<int>(w);
  job.picture.height = static_cast<int>(h);
  job.picture.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  job.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = &job.picture.rgba[static_cast<std::size_t>(y) * w * 4];
  png_read_image(s.png, job.rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels still fails.
  png_read_end(s.png, nullptr);
  return true;
}

// Takes only width and height from job.picture, whose rgba stays empty; the pixels come through
// job.rows.
bool write_from(PngJob& job) {
  WriteStructs s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, on_error, on_warning);
  if (!s.png) {
    std::snprintf(job.error, kErrorMax, "out of memory");
    return false;
  }
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    std::snprintf(job.error, kErrorMax, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_write_fn(s.png, &job, on_write, on_flush);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(job.picture.width), static_cast<png_uint_32>(job.picture.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(s.png, 6);
  png_write_info(s.png, s.info);
  png_write_image(s.png, job.rows.data());
  png_write_end(s.png, nullptr);
  return true;
}

// PNG stores its numbers high byte first: 00 00 01 00 is 256.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

Result<PictureSize> png_header_size(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), sig, 8) != 0) return fail("not a PNG file");
  // The 29 bytes are the signature (8), chunk length (4), chunk type (4) and IHDR data (13). The
  // checksum after them is neither needed nor checked.
  if (bytes.size() < 8 + 8 + 13 || be32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return fail("the PNG has no IHDR chunk first");
  // The sizes are returned as stored, even 0 or huge, so the range check is left to the caller.
  return PictureSize{be32(bytes.data() + 16), be32(bytes.data() + 20)};
}

Result<Picture> png_read_rgba(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
  PngJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  if (!read_into(job, max_side)) return fail(job.error);
  return std::move(job.picture);
}

Result<std::vector<std::uint8_t>> png_write_rgba(const Picture& picture) {
  // Beyond this test, rgba must hold width * height * 4 bytes, since the row pointers are computed
  // from the sizes alone.
  if (picture.width < 1 || picture.height < 1) return fail("cannot encode an empty picture");
  PngJob job;
  std::vector<std::uint8_t> out;
  job.out = &out;
  job.picture.width = picture.width;
  job.picture.height = picture.height;
  job.rows.resize(static_cast<std::size_t>(picture.height));
  // libpng's row type is not const, but writing only reads the rows, so the caller's picture is
  // unchanged.
  for (int y = 0; y < picture.height; ++y)
    job.rows[y] = const_cast<png_bytep>(&picture.rgba[static_cast<std::size_t>(y) * picture.width * 4]);
  if (!write_from(job)) return fail(job.error);
  return out;
}

}  // namespace hv

