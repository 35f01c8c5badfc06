/*
 * Checks picture sizes and gathers decoded frames into a list bounded in time, count and pixels.
 * FrameSink::may_decode charges a frame's full size to the budget; FrameSink::add shrinks the
 * frame and passes it to push_frame, which merges repeats and thins a list grown too long. Both
 * record in stop_ why decoding ends.
 */
#include "emblem/frames.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "emblem/resize.hpp"

namespace hv {

Status check_picture_size(std::uint64_t w, std::uint64_t h) {
  if (w < 1 || w > kPictureSideMax || h < 1 || h > kPictureSideMax)
    return fail(fmt::format("picture of {}x{}: allowed up to {}x{}", w, h, kPictureSideMax, kPictureSideMax));
  return {};
}

std::uint32_t frame_delay(std::uint64_t num, std::uint64_t den) {
  // The division rounds down before the rules apply: 50/3 gives 16, which becomes 20, while 10 or
  // less becomes 100.
  if (den == 0) return 100;
  const std::uint64_t d = num / den;
  if (d <= 10) return 100;
  if (d <= 20) return 20;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(d, UINT32_MAX));
}

Frame limit_frame(Frame frame) {
  const int m = std::max(frame.width, frame.height);
  if (m <= kFrameSideMax) return frame;
  // 400x100 gives f = 0.48 and so 192x48. The lower bound of 1 keeps a very thin picture from
  // losing a side: 1000x1 would round to a height of 0.
  const float f = static_cast<float>(kFrameSideMax) / static_cast<float>(m);
  const int w = std::max(1, static_cast<int>(std::round(static_cast<float>(frame.width) * f)));
  const int h = std::max(1, static_cast<int>(std::round(static_cast<float>(frame.height) * f)));
  return resize_rgba(frame, w, h);
}

bool frames_identical(const Frame& a, const Frame& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

bool push_frame(FrameList& list, Frame frame, std::uint32_t delay) {
  // The delay is cut to the time left: at 29,990 a delay of 100 becomes 10. It is still at least
  // 1, so no frame has a zero delay, even when added to a full list.
  const std::uint32_t left = list.total > kFrameTimeMax ? 0 : kFrameTimeMax - list.total;
  const std::uint32_t d = std::max<std::uint32_t>(std::min(delay, left), 1);
  list.total += d;
  if (!list.frames.empty() && frames_identical(list.frames.back(), frame)) {
    list.delays.back() += d;
  } else {
    list.frames.push_back(std::move(frame));
    list.delays.push_back(d);
    // 241 frames become 121, and the sum of the delays stays equal to total.
    if (list.frames.size() > kFrameCountMax) {
      // Keep the frames at even positions; each dropped frame's time goes to the one before it.
      std::size_t out = 0;
      for (std::size_t i = 0; i < list.frames.size(); ++i) {
        if (i % 2 == 0) {
          // At i = 0 source and target are the same frame, which must not be moved onto itself.
          if (out != i) {
            list.frames[out] = std::move(list.frames[i]);
            list.delays[out] = list.delays[i];
          }
          ++out;
        } else {
          list.delays[out - 1] += list.delays[i];
        }
      }
      list.frames.resize(out);
      list.delays.resize(out);
    }
  }
  return list.total < kFrameTimeMax;
}

bool FrameSink::may_decode(std::uint64_t w, std::uint64_t h) {
  const std::uint64_t px = w * h;  // both at most 4096 after check_picture_size
  // A refused frame is not charged. The default budget holds 32 frames of 4096x4096.
  if (pixels_ + px > budget_.max_pixels) {
    stop_ = FrameStop::pixels;
    return false;
  }
  pixels_ += px;
  return true;
}

bool FrameSink::add(Frame frame, std::uint32_t delay) {
  ++decoded_;
  const bool more = push_frame(list_, limit_frame(std::move(frame)), delay);
  if (!more) stop_ = FrameStop::time;
  return more;
}

}  // namespace hv
