#pragma once
// GIFs for the wait dialog's tests: the checked-in animation, small pictures
// of solid frames built with the GIF writer, and their bytes in a movable
// global block as the control is given them.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gdi/gif_image.h"
#include "platform/system/global_memory.h"

namespace qvk::setup::test {

inline std::vector<uint8_t> WaitAnimationBytes() {
  std::ifstream in(QVK_WAIT_ANIMATION, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Colour indices of the small pictures (a 4-colour table).
inline constexpr uint8_t kRedIndex = 0, kGreenIndex = 1, kBlueIndex = 2, kClearIndex = 3;

inline gdi::GifFrameImage SolidFrame(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                     uint8_t index, std::optional<gdi::GifControl> control) {
  gdi::GifFrameImage frame;
  frame.control = control;
  frame.left = left, frame.top = top, frame.width = width, frame.height = height;
  frame.indices.assign(size_t{width} * height, index);
  return frame;
}

// A 4 x 4 picture with the given frames.
inline gdi::GifPicture SmallPicture(std::vector<gdi::GifFrameImage> frames) {
  gdi::GifPicture gif;
  gif.width = 4, gif.height = 4;
  gif.colours = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}};
  gif.frames = std::move(frames);
  return gif;
}

inline gdi::GifControl Control(uint16_t delay, uint8_t disposal) {
  return {delay, disposal, kClearIndex};
}

inline sys::UniqueGlobal MovableCopy(const std::vector<uint8_t>& bytes) {
  sys::UniqueGlobal block(sys::GlobalAlloc(sys::GMEM_MOVEABLE, bytes.size()));
  const sys::GlobalLockGuard locked(block.get());
  if (!bytes.empty()) std::memcpy(locked.bytes().data(), bytes.data(), bytes.size());
  return block;
}

}  // namespace qvk::setup::test
