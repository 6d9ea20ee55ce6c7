/*
 * Holds the arrow states set for windows' scroll bars, and the geometry, click and painting rules
 * for controls that draw their own bars. ThumbSpan takes the ends of the track, whereas BarRequest
 * takes the ends of the whole bar, arrows included, plus the thumb's ends.
 */
#include "platform/ui/controls/scroll_bar.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/gdi/dc.h"
#include "platform/ui/core/canvas.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr uint32_t kArrowBits = ESB_DISABLE_BOTH;

// Guards g_arrows; both functions take it after LockWindow, an order to keep.
std::mutex g_arrows_mutex;
// By window serial and bar.
std::map<std::pair<uint64_t, uint32_t>, uint32_t> g_arrows;

}  // namespace

bool EnableScrollBar(HWND handle, uint32_t bar, uint32_t arrows) {
  auto window = LockWindow(handle);
  if (!window || bar > SB_BOTH) return false;
  std::lock_guard lock(g_arrows_mutex);
  bool changed = false;
  for (const uint32_t one : {SB_HORZ, SB_VERT, SB_CTL}) {
    if (!(one == bar || (bar == SB_BOTH && one != SB_CTL))) continue;
    // A bar never set starts as 0, which equals ESB_ENABLE_BOTH, so enabling it reports no change.
    uint32_t& state = g_arrows[{window->serial, one}];
    changed = changed || state != (arrows & kArrowBits);
    state = arrows & kArrowBits;
  }
  return changed;
}

uint32_t ScrollBarArrows(HWND handle, uint32_t bar) {
  auto window = LockWindow(handle);
  if (!window) return ESB_ENABLE_BOTH;
  std::lock_guard lock(g_arrows_mutex);
  const auto found = g_arrows.find({window->serial, bar});
  return found == g_arrows.end() ? ESB_ENABLE_BOTH : found->second;
}

// For a track from 17 to 117 with 50 of 200 shown and 75 scrolled, the length is 100 * 50 / 200 =
// 25 and the place 17 + 75 * 75 / 150 = 54, rounded down, giving 54 to 79. The products are 64-bit
// so that large contents do not overflow. If everything is shown, the thumb fills the track.
std::pair<int32_t, int32_t> ThumbSpan(int32_t start, int32_t end, int32_t shown, int32_t whole,
                                      int32_t scrolled) {
  const int32_t track = std::max(0, end - start);
  if (whole <= 0) return {start, end};
  const int32_t length = std::min(
      track, std::max(kScrollBarSize, static_cast<int32_t>(int64_t{track} * shown / whole)));
  const int32_t range = std::max(1, whole - shown);
  const int32_t at = start + static_cast<int32_t>(int64_t{track - length} *
                                                  std::clamp(scrolled, 0, range) / range);
  return {at, at + length};
}

// The arrows are tested first, so they win over any thumb position. The end positions are
// exclusive: a click at thumb_end already pages down.
std::optional<uint16_t> BarRequest(int32_t at, int32_t start, int32_t end, int32_t thumb_start,
                                   int32_t thumb_end) {
  if (at < start + kScrollBarSize) return SB_LINEUP;
  if (at >= end - kScrollBarSize) return SB_LINEDOWN;
  if (at < thumb_start) return SB_PAGEUP;
  if (at >= thumb_end) return SB_PAGEDOWN;
  return std::nullopt;
}

void PaintScrollArrow(Canvas& canvas, const RECT& box, ScrollArrow arrow, bool enabled) {
  constexpr int32_t kArrowDepth = 4;
  const COLORREF* colors = gdi::kSystemColors;
  const COLORREF ink = colors[enabled ? gdi::COLOR_WINDOWTEXT : gdi::COLOR_GRAYTEXT];
  canvas.Fill(box, colors[gdi::COLOR_BTNFACE]);
  canvas.Frame(box, colors[gdi::COLOR_BTNSHADOW]);
  const bool backwards = arrow == ScrollArrow::kLeft || arrow == ScrollArrow::kUp;
  const bool across = arrow == ScrollArrow::kLeft || arrow == ScrollArrow::kRight;
  const int32_t cx = box.left + box.width() / 2, cy = box.top + box.height() / 2;
  for (int32_t i = 0; i < kArrowDepth; ++i) {  // row i of the triangle, from its point
    for (int32_t j = -i; j <= i; ++j) {
      // Row i has 2i + 1 points. Backwards, the tip lies at -2 and the widest row, seven points,
      // at +1; forwards the signs are reversed.
      const int32_t along = backwards ? i - 2 : 2 - i;
      if (across) {
        canvas.Point(cx + along, cy + j, ink);
      } else {
        canvas.Point(cx + j, cy + along, ink);
      }
    }
  }
}

void PaintVerticalScrollBar(Canvas& canvas, const RECT& bar, const RECT& thumb) {
  const COLORREF* colors = gdi::kSystemColors;
  canvas.Fill(bar, colors[gdi::COLOR_SCROLLBAR]);
  // Without a thumb there is nothing to scroll: the arrows are greyed.
  const bool scrolls = thumb.height() > 0;
  PaintScrollArrow(canvas, {bar.left, bar.top, bar.right, bar.top + kScrollBarSize},
                   ScrollArrow::kUp, scrolls);
  PaintScrollArrow(canvas, {bar.left, bar.bottom - kScrollBarSize, bar.right, bar.bottom},
                   ScrollArrow::kDown, scrolls);
  if (!scrolls) return;
  canvas.Fill(thumb, colors[gdi::COLOR_BTNFACE]);
  canvas.Frame(thumb, colors[gdi::COLOR_BTNSHADOW]);
}

}  // namespace qvk::ui
