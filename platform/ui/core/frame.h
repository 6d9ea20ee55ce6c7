#pragma once
// The non-client frame of a window: how far its client area lies inside its
// window rectangle. A window with a caption has a 3-pixel border and a
// 22-pixel title bar; a bordered control a 1-pixel frame; others none.
#include <cstdint>

#include "platform/ui/core/window.h"

namespace qvk::ui {

struct FrameInsets {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr int32_t kCaptionBorder = 3;
inline constexpr int32_t kCaptionHeight = 22;

// The close box of a caption with WS_SYSMENU, in window coordinates: the
// square at the caption's right end, where the caption's "X" is drawn.
constexpr RECT CloseBoxOf(int32_t window_width) {
  return {window_width - kCaptionBorder - kCaptionHeight, kCaptionBorder,
          window_width - kCaptionBorder, kCaptionBorder + kCaptionHeight};
}

constexpr FrameInsets FrameInsetsFor(uint32_t style) {
  if ((style & WS_CAPTION) == WS_CAPTION) {
    return {kCaptionBorder, kCaptionBorder + kCaptionHeight, kCaptionBorder, kCaptionBorder};
  }
  if (style & WS_BORDER) return {1, 1, 1, 1};
  return {};
}

}  // namespace qvk::ui
