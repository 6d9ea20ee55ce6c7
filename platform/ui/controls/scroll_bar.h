#pragma once
// Scroll bar arrows: EnableScrollBar and what it set.
//
// As on Windows: EnableScrollBar enables or disables the arrows of a
// window's horizontal or vertical scroll bar (SB_HORZ, SB_VERT, both with
// SB_BOTH) or of a scroll bar control (SB_CTL); false when the window is no
// window, or when the arrows already were in the state asked for.
// Here: the state is recorded, not drawn; ScrollBarArrows reads it back.
// The controls that draw their own scroll bars (list views, multi-line
// edits) share the bars' geometry below.
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/ui/core/window.h"

namespace qvk::ui {

class Canvas;

inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;

// Scroll requests beside SB_THUMBPOSITION (up_down.h, with the messages).
inline constexpr uint16_t SB_LINEUP = 0;
inline constexpr uint16_t SB_LINEDOWN = 1;
inline constexpr uint16_t SB_PAGEUP = 2;
inline constexpr uint16_t SB_PAGEDOWN = 3;
inline constexpr uint16_t SB_TOP = 6;
inline constexpr uint16_t SB_BOTTOM = 7;
inline constexpr uint32_t ESB_ENABLE_BOTH = 0x0000;
inline constexpr uint32_t ESB_DISABLE_LTUP = 0x0001;
inline constexpr uint32_t ESB_DISABLE_RTDN = 0x0002;
inline constexpr uint32_t ESB_DISABLE_BOTH = 0x0003;

bool EnableScrollBar(HWND window, uint32_t bar, uint32_t arrows);
// The ESB_ value last set for the bar (SB_HORZ, SB_VERT or SB_CTL);
// ESB_ENABLE_BOTH for one never set.
uint32_t ScrollBarArrows(HWND window, uint32_t bar);

// A scroll bar's thickness, its arrows' size along it (SM_CXVSCROLL, SM_CYHSCROLL).
inline constexpr int32_t kScrollBarSize = 17;
// A thumb along a track from `start` to `end`: its length the part of the
// whole that is shown (an arrow's size at least), its place the part scrolled.
std::pair<int32_t, int32_t> ThumbSpan(int32_t start, int32_t end, int32_t shown, int32_t whole,
                                      int32_t scrolled);
// What a click at `at` along a bar from `start` to `end` asks: a line on an
// arrow (SB_LINEUP, SB_LINEDOWN), a page on the track beside the thumb
// (SB_PAGEUP, SB_PAGEDOWN), nothing on the thumb.
std::optional<uint16_t> BarRequest(int32_t at, int32_t start, int32_t end, int32_t thumb_start,
                                   int32_t thumb_end);

// Painting the bars a control draws itself (canvas coordinates): an arrow's
// box with its triangle (greyed with `enabled` false), and a vertical bar
// filling `bar` with its track, arrows and the thumb at `thumb`; an empty
// thumb greys the arrows, as a bar with nothing to scroll shows.
enum class ScrollArrow { kLeft, kRight, kUp, kDown };
void PaintScrollArrow(Canvas& canvas, const RECT& box, ScrollArrow arrow, bool enabled = true);
void PaintVerticalScrollBar(Canvas& canvas, const RECT& bar, const RECT& thumb);

}  // namespace qvk::ui
