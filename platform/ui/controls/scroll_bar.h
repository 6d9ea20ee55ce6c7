#pragma once
// Scroll bar arrows: EnableScrollBar and what it set.
//
// As on Windows: EnableScrollBar enables or disables the arrows of a
// window's horizontal or vertical scroll bar (SB_HORZ, SB_VERT, both with
// SB_BOTH) or of a scroll bar control (SB_CTL); false when the window is no
// window, or when the arrows already were in the state asked for.
// Here: the state is recorded, not drawn (the headless windows draw no
// scroll bars); ScrollBarArrows reads it back.
#include <cstdint>

#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
inline constexpr uint32_t ESB_ENABLE_BOTH = 0x0000;
inline constexpr uint32_t ESB_DISABLE_LTUP = 0x0001;
inline constexpr uint32_t ESB_DISABLE_RTDN = 0x0002;
inline constexpr uint32_t ESB_DISABLE_BOTH = 0x0003;

bool EnableScrollBar(HWND window, uint32_t bar, uint32_t arrows);
// The ESB_ value last set for the bar (SB_HORZ, SB_VERT or SB_CTL);
// ESB_ENABLE_BOTH for one never set.
uint32_t ScrollBarArrows(HWND window, uint32_t bar);

}  // namespace qvk::ui
