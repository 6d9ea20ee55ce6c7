#pragma once
// The stacking order of a window's descendants: the one order in which a
// snapshot paints them and, walked backward, the pointer finds them, so that
// the window a person sees on top is the one a click reaches.
//
// As on Windows, siblings stack one over another and SetWindowPos moves one
// to the top (HWND_TOP) or the bottom (HWND_BOTTOM). Here: a parent's
// children stack in their creation (Tab) order from the bottom up, the last
// made on top; each child's own children lie just above it; a window that
// lies over its siblings (an open list, LiesOverSiblings) lies above all the
// rest of its top-level window, even past its own parent. Only the layer's
// own sources include this.
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::ui {

struct StackedWindow {
  HWND window = nullptr;
  // The entry of its parent, earlier in the order; kStackedOnRoot: a child
  // of the window whose descendants were stacked.
  int parent = -1;
  bool overSiblings = false;  // lies over its siblings: it reaches past its parent
};
inline constexpr int kStackedOnRoot = -1;

// The visible descendants of `window` from the bottom up: each is painted
// over those before it, and the last one at a point takes the pointer there.
std::vector<StackedWindow> StackingOrder(HWND window);

}  // namespace qvk::ui
