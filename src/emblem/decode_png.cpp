// PNG stills through libpng, and animated PNG: the animation chunks are walked here, each
// frame's data is rewrapped as a PNG of its own for libpng and composed onto the canvas.
#include <zlib.h>

#include <cstring>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

#include "emblem/decoders.hpp"
#include "emblem/png_plain.hpp"

namespace hv {
namespace {

// PNG integers are big-endian. The first byte is widened before its shift, because a plain int
// shifted by 24 could run into the sign bit.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Appends length, type, data and CRC. The CRC covers the type and the data but not the length, so
// it is taken over the output from `start` on; `start` is an index because the inserts may move
// the buffer. With a length of 0 the data pointer may be null, as it is for IEND.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t len) {
  put32(out, static_cast<std::uint32_t>(len));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (len) out.insert(out.end(), data, data + len);
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(len + 4))));
}

// The pointers look into the bytes given to the reader, so a chunk must not outlive them. The
// fifth byte of `type` stays zero, which lets the type be formatted as text.
struct Chunk {
  char type[5] = {};
  const std::uint8_t* data = nullptr;
  std::uint32_t len = 0;
  const std::uint8_t* raw = nullptr;  // the whole chunk, length to CRC
  std::size_t raw_len = 0;
};

// Reads chunk after chunk; answers none at the end of the data.
class ChunkReader {
 public:
  // Starts behind the 8-byte signature without looking at it, so the data must hold at least 8
  // bytes: next() subtracts the position from the size.
  explicit ChunkReader(Bytes bytes) : bytes_(bytes), pos_(8) {}
  Result<std::optional<Chunk>> next() {
    if (pos_ == bytes_.size()) return std::optional<Chunk>{};
    // A chunk without data still takes 12 bytes: 4 each for length, type and CRC.
    if (bytes_.size() - pos_ < 12) return fail("the PNG data ends early");
    const std::uint8_t* p = bytes_.data() + pos_;
    const std::uint32_t len = be32(p);
    // Comparing with what is left avoids an addition that could overflow, and the check above
    // keeps the subtraction from wrapping. With 20 bytes left, a length of 8 passes and 9 fails.
    if (len > 0x7fffffffu || len > bytes_.size() - pos_ - 12) return fail("the PNG data ends early");
    Chunk c;
    std::memcpy(c.type, p + 4, 4);
    c.data = p + 8;
    c.len = len;
    c.raw = p;
    c.raw_len = std::size_t{len} + 12;
    pos_ += c.raw_len;
    return std::optional<Chunk>{c};
  }

 private:
  Bytes bytes_;
  std::size_t pos_;
};

// Runs over type and data, as put_chunk does when writing. The stored value lies right behind the
// data, and next() has already made sure it is inside the input.
bool crc_ok(const Chunk& c) {
  const auto crc = crc32(0, c.raw + 4, static_cast<uInt>(c.len + 4));
  return crc == be32(c.data + c.len);
}

bool is(const Chunk& c, const char* type) { return std::memcmp(c.type, type, 4) == 0; }

struct FrameControl {
  std::uint32_t width = 0, height = 0, x = 0, y = 0;
  std::uint16_t delay_num = 0, delay_den = 0;
  std::uint8_t dispose = 0, blend = 0;
};

enum : std::uint8_t { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
enum : std::uint8_t { kBlendSource = 0, kBlendOver = 1 };

// Composes an animation on one canvas that lives through the whole walk. A frame's data may be
// spread over several chunks, so run() collects it and calls emit() once the next fcTL, IEND or
// the end of the data shows that the frame is complete. An object serves one run.
class ApngWalk {
 public:
  ApngWalk(PictureSize size, FrameSink& sink) : size_(size), sink_(sink) {
    canvas_.width = static_cast<int>(size.width);
    canvas_.height = static_cast<int>(size.height);
    canvas_.rgba.assign(std::size_t{size.width} * size.height * 4, 0);
  }

  // Answers false when no further frame is wanted.
  Result<bool> run(Bytes bytes) {
    ChunkReader reader(bytes);
    bool seen_idat = false;
    std::uint64_t frames_done = 0;
    for (;;) {
      auto chunk = reader.next();
      if (!chunk) return fail("frame: " + chunk.error());
      if (!*chunk) break;
      const Chunk& c = **chunk;
      // The CRC is checked here for the chunks whose content is unpacked or rewrapped. PLTE and
      // tRNS keep their stored CRC when they are copied.
      const bool ours = is(c, "fcTL") || is(c, "fdAT") || is(c, "IDAT");
      if (ours && !crc_ok(c)) return fail(fmt::format("frame: {}: CRC error", c.type));
      if (is(c, "IHDR")) {
        ihdr_.assign(c.data, c.data + c.len);
      } else if ((is(c, "PLTE") || is(c, "tRNS")) && !seen_idat) {
        // Kept with length and CRC, so read_part can put these chunks into each rebuilt PNG
        // unchanged.
        extra_.insert(extra_.end(), c.raw, c.raw + c.raw_len);
      } else if (is(c, "fcTL")) {
        // A new fcTL closes the frame before it. That frame must be drawn before its control data
        // and collected bytes are replaced below.
        if (control_) {
          auto more = emit();
          if (!more) return more;
          if (!*more) return false;
          ++frames_done;
        }
        // 4 bytes of sequence number, 16 of size and position, 4 of delay and 2 of operations make
        // 26. The sequence number is not read, so the fields start at offset 4.
        if (c.len != 26) return fail("frame: fcTL: invalid length");
        FrameControl f;
        f.width = be32(c.data + 4);
        f.height = be32(c.data + 8);
        f.x = be32(c.data + 12);
        f.y = be32(c.data + 16);
        f.delay_num = be16(c.data + 20);
        f.delay_den = be16(c.data + 22);
        f.dispose = c.data[24];
        f.blend = c.data[25];
        if (f.dispose > 2 || f.blend > 1) return fail("frame: fcTL: invalid dispose or blend operation");
        control_ = f;
        first_ = frames_done == 0;
        // An fcTL ahead of the first IDAT makes the still picture a frame of the animation.
        // Without one, the IDAT data is skipped and the frames come from fdAT alone.
        takes_idat_ = !seen_idat;
        data_.clear();
      } else if (is(c, "IDAT")) {
        seen_idat = true;
        if (control_ && takes_idat_) data_.insert(data_.end(), c.data, c.data + c.len);
      } else if (is(c, "fdAT")) {
        if (c.len < 4) return fail("frame: fdAT: invalid length");
        // The first 4 bytes are a sequence number; what follows is the same kind of compressed
        // data as in IDAT.
        if (control_ && !takes_idat_) data_.insert(data_.end(), c.data + 4, c.data + c.len);
      } else if (is(c, "IEND")) {
        break;
      }
    }
    // No fcTL follows the last frame, so it is still pending here.
    if (control_) return emit();
    return true;
  }

 private:
  // Draws the pending frame and hands the canvas to the sink. The order matters: the area is saved
  // before drawing, and disposal comes after the sink has the canvas, because it prepares the
  // ground for the next frame.
  Result<bool> emit() {
    const FrameControl f = *control_;
    control_.reset();
    // The sums are made in 64 bits: x = 4294967295 with width 1 would wrap to 0 in 32 bits and
    // pass. This check also keeps the row copies below inside the canvas.
    if (f.width == 0 || f.height == 0 || std::uint64_t{f.x} + f.width > size_.width ||
        std::uint64_t{f.y} + f.height > size_.height)
      return fail("frame: the frame lies outside the picture");
    // read_part reads bytes 8 to 12 of the header and overwrites the first 8, so it needs the full
    // 13.
    if (ihdr_.size() != 13) return fail("frame: the PNG has no IHDR chunk first");
    if (!sink_.may_decode(size_.width, size_.height)) return false;

    auto part = read_part(f);
    if (!part) return fail("frame: " + part.error());

    // Before the first frame the canvas is empty, so clearing the area restores it just as well
    // and needs no saved copy.
    const std::uint8_t dispose = (first_ && f.dispose == kDisposePrevious) ? std::uint8_t{kDisposeBackground} : f.dispose;
    std::vector<std::uint8_t> saved;
    const std::size_t row = std::size_t{f.width} * 4;
    // Address of the frame's row y on the canvas. For a canvas 10 wide and a frame at x 2, y 1,
    // row 0 starts at (1 * 10 + 2) * 4 = byte 48.
    auto at = [&](std::uint32_t y) { return &canvas_.rgba[((std::size_t{f.y} + y) * size_.width + f.x) * 4]; };
    if (dispose == kDisposePrevious) {
      saved.resize(row * f.height);
      for (std::uint32_t y = 0; y < f.height; ++y) std::memcpy(&saved[y * row], at(y), row);
    }
    for (std::uint32_t y = 0; y < f.height; ++y) {
      const std::uint8_t* src = &part->rgba[y * row];
      std::uint8_t* dst = at(y);
      if (f.blend == kBlendSource || first_) {
        std::memcpy(dst, src, row);
      } else {
        for (std::uint32_t x = 0; x < f.width; ++x) blend_over(dst + x * 4, src + x * 4);
      }
    }
    // The file gives the delay as a fraction of a second; times 1000 it counts milliseconds. A
    // delay of 1/10 goes in as 1000 and 10.
    const bool more = sink_.add(canvas_, frame_delay(std::uint64_t{f.delay_num} * 1000, f.delay_den));
    if (dispose == kDisposeBackground) {
      for (std::uint32_t y = 0; y < f.height; ++y) std::memset(at(y), 0, row);
    } else if (dispose == kDisposePrevious) {
      for (std::uint32_t y = 0; y < f.height; ++y) std::memcpy(at(y), &saved[y * row], row);
    }
    return more;
  }

  // The frame's pixels as straight RGBA: the common plain RGB(A) frame directly, anything else
  // (and any data the direct road does not take as it stands) rewrapped as a PNG for libpng.
  Result<Picture> read_part(const FrameControl& f) {
    if (extra_.empty()) {
      const PngFrameHeader header{f.width, f.height, ihdr_[8], ihdr_[9], ihdr_[10], ihdr_[11], ihdr_[12]};
      if (auto plain = png_read_plain(header, data_)) {
        // Cleared on success only: if the direct road declines, the same data is wrapped below.
        data_.clear();
        return std::move(*plain);
      }
    }
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A frame shares depth, colour type and the other settings with the whole picture, so only the
    // size is replaced, high byte first: a width of 300 becomes 0, 0, 1, 44.
    std::vector<std::uint8_t> ihdr = ihdr_;
    for (int i = 0; i < 4; ++i) {
      ihdr[i] = static_cast<std::uint8_t>(f.width >> (24 - 8 * i));
      ihdr[4 + i] = static_cast<std::uint8_t>(f.height >> (24 - 8 * i));
    }
    put_chunk(png, "IHDR", ihdr.data(), ihdr.size());
    // The palette and transparency have to stand between IHDR and IDAT.
    png.insert(png.end(), extra_.begin(), extra_.end());
    put_chunk(png, "IDAT", data_.data(), data_.size());
    put_chunk(png, "IEND", nullptr, 0);
    data_.clear();
    return png_read_rgba(png, kPictureSideMax);
  }

  PictureSize size_;
  FrameSink& sink_;
  Frame canvas_;
  std::vector<std::uint8_t> ihdr_;
  std::vector<std::uint8_t> extra_;  // PLTE and tRNS, whole chunks
  std::vector<std::uint8_t> data_;   // the pending frame's compressed data
  // Set from an fcTL until emit() takes it; a value here means that a frame is pending.
  std::optional<FrameControl> control_;
  bool first_ = true;
  bool takes_idat_ = false;
};

// Whether an acTL chunk comes before the first IDAT.
Result<bool> png_animated(Bytes bytes) {
  ChunkReader reader(bytes);
  for (;;) {
    auto chunk = reader.next();
    if (!chunk) return fail(chunk.error());
    if (!*chunk) return false;
    const Chunk& c = **chunk;
    if (is(c, "acTL")) {
      // The choice between still and animation rests on this chunk, so a damaged one fails the
      // picture.
      if (c.len != 8 || !crc_ok(c)) return fail("acTL: invalid chunk");
      return true;
    }
    if (is(c, "IDAT") || is(c, "IEND")) return false;
  }
}

}  // namespace

// The colours are weighted by alpha and divided by the combined alpha, and the casts cut off
// fractions. Source 201 at alpha 51 over an opaque 100 gives 201 * 0.2 + 100 * 0.8 = 120.2, stored
// as 120. The division is sound because a source alpha of 0 has returned before it.
void blend_over(std::uint8_t* dst, const std::uint8_t* src) {
  const unsigned sa = src[3];
  if (sa == 0) return;
  if (sa == 255 || dst[3] == 0) {
    std::memcpy(dst, src, 4);
    return;
  }
  const float a = sa / 255.0f;
  const float b = dst[3] / 255.0f * (1.0f - a);
  const float out = a + b;
  for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + dst[c] * b) / out);
  dst[3] = static_cast<std::uint8_t>(out * 255.0f);
}

Result<PictureSize> decode_png(Bytes bytes, FrameSink& sink) {
  auto size = png_header_size(bytes);
  if (!size) return fail(size.error());
  // Must come before ApngWalk is made, since its constructor allocates the canvas from this size.
  if (auto ok = check_picture_size(size->width, size->height); !ok) return fail(ok.error());
  auto animated = png_animated(bytes);
  if (!animated) return fail(animated.error());
  if (*animated) {
    ApngWalk walk(*size, sink);
    // A run that stops because the sink wants no more is a success too; only an error fails the
    // picture.
    if (auto ran = walk.run(bytes); !ran) return fail(ran.error());
    return *size;
  }
  if (!sink.may_decode(size->width, size->height)) return *size;
  auto picture = png_read_rgba(bytes, kPictureSideMax);
  if (!picture) return fail(picture.error());
  sink.add(std::move(*picture), 100);
  return *size;
}

}  // namespace hv
