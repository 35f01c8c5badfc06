#pragma once
// Decoded emblem frames and the rules every decoder feeds them through: the picture size check,
// the 192-pixel frame limit, the 30-second and 240-frame list limits, and the decoded-pixel
// budget that stops a decoder the way the time limit does.
#include <cstdint>
#include <string>
#include <vector>

#include "common/picture.hpp"
#include "common/result.hpp"

namespace hv {

inline constexpr std::uint32_t kPictureSideMax = 4096;
inline constexpr int kFrameSideMax = 192;
inline constexpr std::uint32_t kFrameTimeMax = 30000;  // ms
inline constexpr std::size_t kFrameCountMax = 240;

// Frames are straight (not premultiplied) 8-bit RGBA pictures.
using Frame = Picture;

struct FrameList {
  std::vector<Frame> frames;
  std::vector<std::uint32_t> delays;  // ms, one per frame
  std::uint32_t total = 0;            // ms, sum of the delays
};

// What stopped a decoder before the picture's end.
enum class FrameStop { none, time, pixels };

// Limits of one decode. Decoded pixels are counted at the picture's full (canvas) size for every
// frame a decoder yields, before the frame is scaled down.
struct DecodeBudget {
  std::uint64_t max_pixels = std::uint64_t{1} << 29;
};

// Where decoders put their frames: applies limit_frame and push_frame, and keeps the count of
// decoded pixels against the budget.
class FrameSink {
 public:
  explicit FrameSink(DecodeBudget budget) : budget_(budget) {}
  // Takes one decoded frame with its delay; false when no further frame is to be decoded.
  bool add(Frame frame, std::uint32_t delay);
  // Whether a frame of w x h may still be decoded; false (and the stop recorded) once the
  // pixel budget would be passed by it.
  bool may_decode(std::uint64_t w, std::uint64_t h);
  FrameList& list() { return list_; }
  FrameStop stop() const { return stop_; }
  std::uint64_t decoded_frames() const { return decoded_; }

 private:
  DecodeBudget budget_;
  FrameList list_;
  std::uint64_t pixels_ = 0;
  std::uint64_t decoded_ = 0;
  FrameStop stop_ = FrameStop::none;
};

Status check_picture_size(std::uint64_t w, std::uint64_t h);
// A frame's delay given as a fraction of milliseconds, with the short-delay rules applied.
std::uint32_t frame_delay(std::uint64_t num, std::uint64_t den);
// Scales a frame whose longer side exceeds 192 down to 192.
Frame limit_frame(Frame frame);
// Adds a frame under the time and count limits; true while the total is below 30,000 ms.
bool push_frame(FrameList& list, Frame frame, std::uint32_t delay);
bool frames_identical(const Frame& a, const Frame& b);

}  // namespace hv
