// The emblem builder benchmark (scripts/bench-emblem.sh): the largest emblem the limits allow,
// 240 frames of 192 x 192, built from an animated PNG into the four sheets; then the Lanczos
// pass alone in Mpx/s beside ImageMagick's Lanczos filter on the same pixels. Prints figures.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "common/sha256.hpp"
#include "emblem/decoders.hpp"
#include "emblem/palette.hpp"
#include "emblem/png_io.hpp"
#include "emblem/resize.hpp"
#include "emblem/sheet_build.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSide = 192;
// The ImageMagick grid in main has 16 x 15 = 240 cells, one per frame, so kCols and kRows must
// change along with this number.
constexpr int kFrames = 240;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// This thread's processor time in ms: on a shared, busy machine it stays near the figure of an
// idle one while the wall-clock time grows with the load.
double cpu_ms() {
  // Counts the calling thread only; work done on other threads would not show up in this figure.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall-clock and processor time of one step.
struct Stopwatch {
  // Both clocks start when the object is made, so assigning a fresh Stopwatch restarts the
  // measurement.
  Clock::time_point wall = Clock::now();
  double cpu = cpu_ms();
  std::string text() const { return fmt::format("{:.0f} ms ({:.0f} ms processor)", ms_since(wall), cpu_ms() - cpu); }
};

// A colourful frame with soft edges and a moving shape, different in every frame.
hv::Picture make_frame(int i) {
  hv::Picture p{kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 4)};
  // The angle makes one full turn over all frames, so the last frame leads smoothly back to the
  // first.
  const double t = i * 2.0 * M_PI / kFrames;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Distance from a disc whose centre circles the middle of the picture (96, 96) at a radius
      // of 40 pixels.
      const double dx = x - 96 - 40 * std::cos(t), dy = y - 96 - 40 * std::sin(t);
      const double d = std::sqrt(dx * dx + dy * dy);
      std::uint8_t* px = &p.rgba[(y * kSide + x) * 4];
      // The wave stays between 1 and 255, so the cast to a byte never wraps.
      px[0] = static_cast<std::uint8_t>(128 + 127 * std::sin(x * 0.05 + t));
      px[1] = static_cast<std::uint8_t>(128 + 127 * std::sin(y * 0.07 - t));
      px[2] = static_cast<std::uint8_t>((x * y + i * 7) & 0xff);
      // Alpha is full within 60 pixels of the disc's centre, falls in a line to zero at 90, and is
      // zero beyond. At 75 it is 15 * 8.5 = 127.5, stored as 127.
      px[3] = static_cast<std::uint8_t>(d < 60 ? 255 : d < 90 ? (90 - d) * 8.5 : 0);
    }
  }
  return p;
}

std::uint32_t be32(const std::uint8_t* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Most significant byte first, as PNG stores its numbers: 192 becomes 0, 0, 0, 192. The shift
// count is signed so that the loop can end below zero.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // Marks the place after the length field, because a chunk's CRC covers its type and data but not
  // its length. Hence also the data size plus 4 below.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(data.size() + 4))));
}

// The frames as one animated PNG: each frame's compressed data taken from a PNG of its own.
std::vector<std::uint8_t> make_apng(const std::vector<hv::Picture>& frames) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // One counter runs through the fcTL and fdAT chunks together: frame 0 takes number 0, frame 1
  // takes 1 and 2, frame 2 takes 3 and 4. Decoders expect this order without gaps.
  std::uint32_t seq = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto png = hv::png_write_rgba(frames[i]).value();
    std::vector<std::uint8_t> idat;
    // Starts behind the 8-byte signature. Each chunk has 12 bytes besides its data: length, type
    // and CRC of 4 bytes each.
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
      const std::uint32_t len = be32(&png[pos]);
      const std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
      // Only the first frame's header is kept, and it describes the data of all frames, so they
      // must share one size and pixel format. The acTL chunk has to come before the first IDAT, so
      // it is written here.
      if (i == 0 && type == "IHDR") {
        put_chunk(out, "IHDR", {png.begin() + pos + 8, png.begin() + pos + 8 + len});
        std::vector<std::uint8_t> actl;
        put32(actl, static_cast<std::uint32_t>(frames.size()));
        // A play count of 0 means that the animation repeats without end.
        put32(actl, 0);
        put_chunk(out, "acTL", actl);
      }
      // An encoder may split the compressed stream over several IDAT chunks; joined in order they
      // form the one stream.
      if (type == "IDAT") idat.insert(idat.end(), png.begin() + pos + 8, png.begin() + pos + 8 + len);
      pos += 12 + len;
    }
    std::vector<std::uint8_t> fctl;
    put32(fctl, seq++);
    // Width, height, then x and y offset: every frame covers the whole canvas.
    put32(fctl, kSide), put32(fctl, kSide), put32(fctl, 0), put32(fctl, 0);
    fctl.insert(fctl.end(), {0, 125, 0x03, 0xe8, 0, 0});  // 125/1000 s, dispose none, blend source
    put_chunk(out, "fcTL", fctl);
    if (i == 0) {
      // The first frame goes out as a plain IDAT, so it is also the still picture for readers that
      // do not know animation.
      put_chunk(out, "IDAT", idat);
    } else {
      std::vector<std::uint8_t> fdat;
      // An fdAT chunk is IDAT data with a sequence number in front.
      put32(fdat, seq++);
      fdat.insert(fdat.end(), idat.begin(), idat.end());
      put_chunk(out, "fdAT", fdat);
    }
  }
  put_chunk(out, "IEND", {});
  return out;
}

// The sheets' digests, so that runs before and after a change show whether the bytes stayed.
std::string sheet_digests(const hv::EmblemSheets& built) {
  std::string out;
  for (const auto& sheet : built.sheets) {
    hv::Sha256 sha;
    sha.update(std::span<const char>(reinterpret_cast<const char*>(sheet.data()), sheet.size()));
    const auto digest = sha.finish();
    if (!out.empty()) out += ' ';
    if (!digest) {
      out += "?";
      continue;
    }
    // Six bytes give 12 hex digits per sheet, enough to compare two runs by eye.
    for (int i = 0; i < 6; ++i) out += fmt::format("{:02x}", (*digest)[i]);
  }
  return out;
}

// Runs the command through the shell, which the redirections in the callers' strings need. Returns
// milliseconds, or -1 when the command did not end with status 0.
double run_command(const std::string& command) {
  const auto t = Clock::now();
  const int rc = std::system(command.c_str());
  const double ms = ms_since(t);
  return rc == 0 ? ms : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<hv::Picture> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(make_frame(i));
  const auto apng = make_apng(frames);
  fmt::print("emblem: {} frames of {}x{}, animated PNG of {} bytes\n", kFrames, kSide, kSide, apng.size());

  // Starts above any real time, so the first round always replaces it.
  double best = 1e18, best_cpu = 1e18;
  for (int r = 0; r < rounds; ++r) {
    const auto t = Clock::now();
    const double cpu = cpu_ms();
    auto built = hv::emblem_sheets_make(apng);
    const double ms = ms_since(t);
    best_cpu = std::min(best_cpu, cpu_ms() - cpu);
    if (!built) {
      fmt::print("build failed: {}\n", built.error());
      return 0;
    }
    if (r == 0)
      fmt::print("built: {} frames in {}x{}, sheets of {} / {} / {} / {} bytes, colour {}\n", built->frames, built->grid.cols,
                 built->grid.rows, built->sheets[0].size(), built->sheets[1].size(), built->sheets[2].size(),
                 built->sheets[3].size(), built->color.value_or("none"));
    if (r == 0) fmt::print("sheet digests (SHA-256, first 6 bytes): {}\n", sheet_digests(*built));
    best = std::min(best, ms);
  }
  fmt::print("whole build, one thread: {:.0f} ms, {:.0f} ms processor (best of {}; goal 1000 ms)\n", best, best_cpu,
             rounds);

  // Where the time goes, step by step, as the builder takes them.
  {
    Stopwatch t;
    hv::FrameSink sink({});
    (void)hv::decode_png(apng, sink);
    fmt::print("  decode and frame limits (merge of repeats included): {}\n", t.text());
    t = Stopwatch();
    // The box is dereferenced without a check: every generated frame has an opaque disc, so there
    // are visible pixels to enclose.
    const auto squares = hv::square_frames(sink.list().frames, *hv::visible_box(sink.list().frames));
    fmt::print("  box and squares: {}\n", t.text());
    t = Stopwatch();
    auto scaled = hv::scale_frames_each(squares);
    fmt::print("  resample to all four sizes: {}\n", t.text());
    // The scaled sets are indexed in step with SHEET_SIZES, so both must keep the same order.
    for (std::size_t i = 0; i < hv::SHEET_SIZES.size(); ++i) {
      const int s = hv::SHEET_SIZES[i];
      t = Stopwatch();
      const auto sheet = hv::sheet_draw(scaled[i], s, hv::sheet_grid(squares.size()));
      const std::string draw = t.text();
      t = Stopwatch();
      (void)hv::png_write_rgba(sheet);
      fmt::print("  size {}: palette and sheet {}, PNG {}\n", s, draw, t.text());
    }
    t = Stopwatch();
    (void)hv::accent_color(squares);
    fmt::print("  accent colour: {}\n", t.text());
  }

  // The Lanczos pass alone, 192 -> 48 for every frame, beside ImageMagick on the same pixels
  // (the frames laid out as a grid, so the filter sees the same number of pixels).
  const double mpx = static_cast<double>(kFrames) * kSide * kSide / 1e6;
  double ours = 1e18, ours_cpu = 1e18;
  for (int r = 0; r < rounds; ++r) {
    const auto t = Clock::now();
    const double cpu = cpu_ms();
    for (const auto& f : frames) (void)hv::resize_rgba(f, 48, 48);
    ours = std::min(ours, ms_since(t));
    ours_cpu = std::min(ours_cpu, cpu_ms() - cpu);
  }
  // The rate counts source pixels: 240 x 192 x 192 is about 8.85 million, so a pass of 50 ms would
  // be about 177 Mpx/s.
  fmt::print("Lanczos3 192->48, ours: {:.1f} ms, {:.1f} Mpx/s ({:.1f} ms processor, {:.1f} Mpx/s)\n", ours,
             mpx / (ours / 1000.0), ours_cpu, mpx / (ours_cpu / 1000.0));

  // The process id in the name keeps two simultaneous runs apart.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("hv-bench-emblem-{}", ::getpid());
  std::filesystem::create_directories(dir);
  // A 16 x 15 grid of the frames (Debian's ImageMagick policy refuses sides above 16,384).
  constexpr int kCols = 16, kRows = 15;
  {
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(kCols * kSide) * kRows * kSide * 4);
    // Copies row by row, since a frame's rows are not adjacent in the grid. Frame 17 lands in grid
    // row 1, column 1, so its first pixel is at (192 * 3072 + 192) * 4 = byte 2,360,064.
    for (int i = 0; i < kFrames; ++i)
      for (int y = 0; y < kSide; ++y)
        std::memcpy(&grid[((static_cast<std::size_t>(i / kCols) * kSide + y) * kCols * kSide + (i % kCols) * kSide) * 4],
                    &frames[i].rgba[static_cast<std::size_t>(y) * kSide * 4], kSide * 4);
    // Declared inside this block so that the file is flushed and closed before ImageMagick reads
    // it.
    std::ofstream strip(dir / "strip.rgba", std::ios::binary);
    strip.write(reinterpret_cast<const char*>(grid.data()), static_cast<std::streamsize>(grid.size()));
  }
  // Raw pixels carry no header, so the size and depth must be given before the file name.
  const std::string in = fmt::format("-size {}x{} -depth 8 rgba:{}", kCols * kSide, kRows * kSide, (dir / "strip.rgba").string());
  {
    const std::string limit = "-limit thread 1 ";
    // HV_CONVERT selects another binary; an empty value counts as unset.
    const char* env = std::getenv("HV_CONVERT");
    const std::string convert = env && *env ? env : "/usr/bin/convert";
    double copy = 1e18, resize = 1e18;
    for (int r = 0; r < rounds; ++r) {
      // The same reading and writing without a resize, measured so that it can be subtracted. A
      // failed command gives -1, which stays the minimum through later rounds and is caught below.
      copy = std::min(copy, run_command(fmt::format("{} {}{} rgba:{} 2>/dev/null", convert, limit, in, (dir / "copy.rgba").string())));
      // The target is 768 x 720, which makes each cell 48 x 48; the exclamation mark forces
      // exactly that size.
      resize = std::min(resize, run_command(fmt::format("{} {}{} -filter Lanczos -resize {}x{}! rgba:{} 2>/dev/null", convert, limit,
                                                        in, 48 * kCols, 48 * kRows, (dir / "out.rgba").string())));
    }
    if (copy < 0 || resize < 0) {
      fmt::print("ImageMagick: convert not available\n");
    } else {
      // Noise can make the plain copy as slow as the resize; the floor keeps the divisor above
      // zero.
      const double pass = std::max(resize - copy, 0.001);
      fmt::print("Lanczos 192->48, ImageMagick (one thread): {:.1f} ms with reading and writing, {:.1f} ms without, {:.1f} Mpx/s\n",
                 resize, pass, mpx / (pass / 1000.0));
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
