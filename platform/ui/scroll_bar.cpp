/*
 * Keeps which scroll bar arrows are disabled and works out where the thumb lies and what a press
 * on the bar asks for. The arrow state is one map guarded by a mutex; a bar without an entry has
 * both arrows enabled.
 */
#include "platform/ui/scroll_bar.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ui/list_view.h"  // SB_LINEUP ...
#include "platform/ui/window_internal.h"

namespace qvk::ui {
namespace {

constexpr uint32_t kArrowBits = ESB_DISABLE_BOTH;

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
    // A new entry starts at 0, which is ESB_ENABLE_BOTH, so enabling an untouched bar reports no
    // change.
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

std::pair<int32_t, int32_t> ThumbSpan(int32_t start, int32_t end, int32_t shown, int32_t whole,
                                      int32_t scrolled) {
  const int32_t track = std::max(0, end - start);
  if (whole <= 0) return {start, end};
  // The product is taken in 64 bits so that it cannot overflow. The outer min lets a track shorter
  // than the minimum thumb win.
  const int32_t length = std::min(
      track, std::max(kScrollBarSize, static_cast<int32_t>(int64_t{track} * shown / whole)));
  const int32_t range = std::max(1, whole - shown);
  // With a track of 200, a length of 50 and a range of 100, scrolled 50 puts the thumb 75 past
  // start; scrolled 500 is clamped to 100 and gives 150, flush with the end.
  const int32_t at = start + static_cast<int32_t>(int64_t{track - length} *
                                                  std::clamp(scrolled, 0, range) / range);
  return {at, at + length};
}

std::optional<uint16_t> BarRequest(int32_t at, int32_t start, int32_t end, int32_t thumb_start,
                                   int32_t thumb_end) {
  // The arrows are tested first, so they win where the thumb overlaps them. A press on the thumb
  // itself gives no request.
  if (at < start + kScrollBarSize) return SB_LINEUP;
  if (at >= end - kScrollBarSize) return SB_LINEDOWN;
  if (at < thumb_start) return SB_PAGEUP;
  if (at >= thumb_end) return SB_PAGEDOWN;
  return std::nullopt;
}

}  // namespace qvk::ui
