// WebP through libwebp: stills with the simple decoder, animations through the animation
// decoder, which composes each frame onto the canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <fmt/format.h>

#include "emblem/decoders.hpp"

namespace hv {
namespace {

std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "WebP: out of memory";
    case VP8_STATUS_INVALID_PARAM: return "WebP: invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP: bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP: unsupported feature";
    case VP8_STATUS_SUSPENDED: return "WebP: suspended";
    case VP8_STATUS_USER_ABORT: return "WebP: aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP: not enough data";
    default: return fmt::format("WebP: status {}", static_cast<int>(status));
  }
}

// Frees the decoder on every way out of decode_webp. Deleting null is fine, so a failed creation
// needs no special case. A copy would free the same decoder twice.
struct AnimDecoder {
  WebPAnimDecoder* dec = nullptr;
  ~AnimDecoder() { WebPAnimDecoderDelete(dec); }
};

}  // namespace

Result<PictureSize> decode_webp(Bytes bytes, FrameSink& sink) {
  // Reads the headers without decoding pixels, which lets the size be checked first.
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return fail(status_text(status));
  // libwebp gives signed sizes. A negative one is raised to 0 before the cast; -1 would otherwise
  // turn into 4294967295.
  const PictureSize size{static_cast<std::uint32_t>(std::max(features.width, 0)),
                         static_cast<std::uint32_t>(std::max(features.height, 0))};
  if (auto ok = check_picture_size(size.width, size.height); !ok) return fail(ok.error());

  if (!features.has_animation) {
    if (!sink.may_decode(size.width, size.height)) return size;
    int w = 0, h = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
    if (!rgba) return fail("WebP: the picture cannot be decoded");
    Frame frame;
    frame.width = w;
    frame.height = h;
    // The buffer belongs to libwebp, so the pixels are copied and the buffer goes back through
    // WebPFree.
    frame.rgba.assign(rgba, rgba + static_cast<std::size_t>(w) * h * 4);
    WebPFree(rgba);
    sink.add(std::move(frame), 100);
    return size;
  }

  WebPAnimDecoderOptions options;
  // Fails when the library's interface does not match the header this was built with.
  if (!WebPAnimDecoderOptionsInit(&options)) return fail("WebP: animation decoder version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  AnimDecoder anim;
  anim.dec = WebPAnimDecoderNew(&data, &options);
  if (!anim.dec) return fail("WebP: the animation cannot be read");
  WebPAnimInfo info{};
  if (!WebPAnimDecoderGetInfo(anim.dec, &info)) return fail("WebP: the animation cannot be read");
  // The copy in the loop takes its length from the header's size, so the decoder's canvas has to
  // match it exactly.
  if (info.canvas_width != size.width || info.canvas_height != size.height)
    return fail("WebP: the canvas size differs from the header's");
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(anim.dec)) {
    // Asked again for each frame. A refusal ends the loop, and the picture still counts as decoded
    // with the frames delivered so far.
    if (!sink.may_decode(size.width, size.height)) break;
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(anim.dec, &pixels, &timestamp)) return fail("frame: WebP: the frame cannot be decoded");
    Frame frame;
    frame.width = static_cast<int>(size.width);
    frame.height = static_cast<int>(size.height);
    // The decoder owns this canvas and reuses it for the next frame, hence the copy.
    frame.rgba.assign(pixels, pixels + std::size_t{size.width} * size.height * 4);
    // The timestamp is the time at which the frame ends, in milliseconds, so the delay is the
    // difference to the one before: 40 and 100 give delays of 40 and 60. A timestamp that does not
    // rise gives 0.
    const std::uint64_t delay = timestamp > previous ? static_cast<std::uint64_t>(timestamp - previous) : 0;
    previous = timestamp;
    if (!sink.add(std::move(frame), frame_delay(delay, 1))) break;
  }
  return size;
}

}  // namespace hv
