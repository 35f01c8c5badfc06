// GIF through giflib, read record by record: one frame is decoded at a time into the canvas,
// never the whole file at once.
#include <gif_lib.h>

#include <cstring>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "emblem/decoders.hpp"

namespace hv {
namespace {

// The in-memory source giflib reads from; pos never passes the size of bytes.
struct Reader {
  Bytes bytes;
  std::size_t pos = 0;
};

// Hands out what is left when less than len remains, and 0 at the end; giflib takes a short count
// as a failed read.
int on_read(GifFileType* gif, GifByteType* out, int len) {
  auto* r = static_cast<Reader*>(gif->UserData);
  if (len < 0) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), r->bytes.size() - r->pos);
  std::memcpy(out, r->bytes.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text ? text : fmt::format("GIF error {}", code);
}

// Closes the file on each way out of decode_gif. A null handle, as after a failed open, is
// skipped, and an error from closing is dropped.
struct GifCloser {
  GifFileType* gif = nullptr;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

// Keeps one canvas across all frames, because a GIF image may cover only part of the screen and
// build on what earlier ones left. The screen size must be checked before construction, which
// allocates the canvas.
class GifWalk {
 public:
  GifWalk(GifFileType* gif, FrameSink& sink) : gif_(gif), sink_(sink) {
    canvas_.width = gif->SWidth;
    canvas_.height = gif->SHeight;
    canvas_.rgba.assign(static_cast<std::size_t>(gif->SWidth) * gif->SHeight * 4, 0);
  }

  // The end record, a declined may_decode and a sink that wants no more frames all count as
  // success. A read error is a failure even when frames have already been added.
  Status run() {
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return fail("frame: " + gif_error(gif_->Error));
      if (type == TERMINATE_RECORD_TYPE) return {};
      if (type == EXTENSION_RECORD_TYPE) {
        if (auto ok = extension(); !ok) return ok;
      } else if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(gif_) == GIF_ERROR) return fail("frame: " + gif_error(gif_->Error));
        // Asked with the canvas size, not the image's, since each frame is handed over as the
        // whole canvas.
        if (!sink_.may_decode(canvas_.width, canvas_.height)) return {};
        auto more = image();
        if (!more) return fail(more.error());
        if (!*more) return {};
      }
    }
  }

 private:
  Status extension() {
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) return fail("frame: " + gif_error(gif_->Error));
    // ext[0] is the length of the block and its data follows. The result waits in control_ for the
    // next image.
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
      GraphicsControlBlock gcb{};
      if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) control_ = gcb;
    }
    // The remaining sub-blocks must be read up to the null that ends them, or the next record
    // would start in the middle of this extension.
    while (ext) {
      if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) return fail("frame: " + gif_error(gif_->Error));
    }
    return {};
  }

  // Draws one image onto the canvas, hands it to the sink, then applies the disposal. The answer
  // is whether the sink wants more.
  Result<bool> image() {
    const GifImageDesc& d = gif_->Image;
    if (d.Width < 1 || d.Height < 1 || static_cast<std::uint32_t>(d.Width) > kPictureSideMax ||
        static_cast<std::uint32_t>(d.Height) > kPictureSideMax)
      return fail(fmt::format("frame: image of {}x{} beyond the picture's limits", d.Width, d.Height));
    // The image's own colour map takes precedence over the shared one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (!map) return fail("frame: no colour map");
    const GraphicsControlBlock gcb = control_;
    // A control block applies to one image only; without this reset the next image would inherit
    // its delay, transparency and disposal.
    control_ = GraphicsControlBlock{0, false, 0, NO_TRANSPARENT_COLOR};

    const int cw = canvas_.width, ch = canvas_.height;
    const int x0 = d.Left, y0 = d.Top;
    auto visible = [&](int x, int y) { return x >= 0 && y >= 0 && x < cw && y < ch; };
    std::vector<std::uint8_t> saved;
    // The copy must be taken before drawing, as it is put back once the frame has been handed
    // over.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas_.rgba;

    line_.resize(static_cast<std::size_t>(d.Width));
    // Interlaced rows arrive in four passes. At height 10 they are 0, 8, then 4, then 2, 6, then
    // 1, 3, 5, 7, 9.
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = d.Interlace ? kStart[pass] : 0;
      const int step = d.Interlace ? kStep[pass] : 1;
      for (int row = start; row < d.Height; row += step) {
        // Lines outside the canvas are read as well, because the compressed data can only be taken
        // in order.
        if (DGifGetLine(gif_, line_.data(), d.Width) == GIF_ERROR) return fail("frame: " + gif_error(gif_->Error));
        const int y = y0 + row;
        for (int col = 0; col < d.Width; ++col) {
          const int x = x0 + col;
          const int index = line_[static_cast<std::size_t>(col)];
          // Skipped pixels keep what the canvas already shows. Without a transparent colour the
          // value is -1, which no index equals.
          if (!visible(x, y) || index == gcb.TransparentColor || index >= map->ColorCount) continue;
          std::uint8_t* px = &canvas_.rgba[(static_cast<std::size_t>(y) * cw + x) * 4];
          const GifColorType& c = map->Colors[index];
          px[0] = c.Red;
          px[1] = c.Green;
          px[2] = c.Blue;
          px[3] = 255;
        }
      }
    }
    // GIF delays are in hundredths of a second, so 7 becomes 70 ms. The canvas is not moved away,
    // since later frames draw on it, and the disposal must wait until after this call.
    const bool more = sink_.add(canvas_, frame_delay(static_cast<std::uint64_t>(gcb.DelayTime) * 10, 1));
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      // The image may reach beyond the canvas, so the cleared area is clipped to it. Cleared
      // pixels become transparent.
      for (int y = std::max(y0, 0); y < std::min(y0 + d.Height, ch); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + d.Width, cw); ++x)
          std::memset(&canvas_.rgba[(static_cast<std::size_t>(y) * cw + x) * 4], 0, 4);
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas_.rgba = std::move(saved);
    }
    return more;
  }

  GifFileType* gif_;
  FrameSink& sink_;
  Frame canvas_;
  std::vector<GifPixelType> line_;
  GraphicsControlBlock control_{0, false, 0, NO_TRANSPARENT_COLOR};
};

}  // namespace

Result<PictureSize> decode_gif(Bytes bytes, FrameSink& sink) {
  Reader reader{bytes, 0};
  int err = 0;
  GifCloser closer;
  closer.gif = DGifOpen(&reader, on_read, &err);
  if (!closer.gif) return fail(gif_error(err));
  const PictureSize size{static_cast<std::uint32_t>(std::max(closer.gif->SWidth, 0)),
                         static_cast<std::uint32_t>(std::max(closer.gif->SHeight, 0))};
  // Has to come before GifWalk, whose constructor allocates four bytes for each pixel of the
  // screen.
  if (auto ok = check_picture_size(size.width, size.height); !ok) return fail(ok.error());
  GifWalk walk(closer.gif, sink);
  if (auto ok = walk.run(); !ok) return fail(ok.error());
  return size;
}

}  // namespace hv
