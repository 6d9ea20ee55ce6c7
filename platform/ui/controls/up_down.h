#pragma once
// The up-down control ("msctls_updown32"): two arrows that step a position,
// shown in its buddy window.
//
// As on Windows: with UDS_AUTOBUDDY the control made just before it becomes
// its buddy (and with UDS_ALIGNRIGHT / UDS_ALIGNLEFT the arrows sit at the
// buddy's edge, the buddy narrowed by their width); the range starts as 100
// to 0 and may be inverted (the up arrow then lowers the position); a click
// on an arrow proposes a step, from the buddy's number with UDS_SETBUDDYINT
// when it shows one in the range, of the first acceleration's increment (1
// without one): UDN_DELTAPOS {iPos, iDelta} to the parent, whose non-zero
// answer cancels it; otherwise the position moves (clamped to the range, or
// wrapped with UDS_WRAP), the buddy shows it with UDS_SETBUDDYINT (thousands
// separated unless UDS_NOTHOUSANDS) and the parent gets WM_VSCROLL (WM_HSCROLL
// with UDS_HORZ) with SB_THUMBPOSITION and the position. UDM_GETPOS reads the
// buddy's number back with UDS_SETBUDDYINT (high word non-zero when it is
// not a number in the range).
#include <cstdint>
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr uint32_t UDS_WRAP = 0x0001;
inline constexpr uint32_t UDS_SETBUDDYINT = 0x0002;
inline constexpr uint32_t UDS_ALIGNRIGHT = 0x0004;
inline constexpr uint32_t UDS_ALIGNLEFT = 0x0008;
inline constexpr uint32_t UDS_AUTOBUDDY = 0x0010;
inline constexpr uint32_t UDS_ARROWKEYS = 0x0020;
inline constexpr uint32_t UDS_HORZ = 0x0040;
inline constexpr uint32_t UDS_NOTHOUSANDS = 0x0080;

inline constexpr UINT UDM_SETRANGE = WM_USER + 101;
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;
inline constexpr UINT UDM_SETPOS = WM_USER + 103;
inline constexpr UINT UDM_GETPOS = WM_USER + 104;
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
inline constexpr UINT UDM_SETACCEL = WM_USER + 107;
inline constexpr UINT UDM_GETACCEL = WM_USER + 108;
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;

inline constexpr int UDN_FIRST = -721;
inline constexpr int UDN_DELTAPOS = UDN_FIRST - 1;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr uint16_t SB_THUMBPOSITION = 4;

struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};
struct UDACCEL {
  uint32_t nSec = 0;
  uint32_t nInc = 0;
};

// What a person sees of an up-down control.
struct UpDownView {
  int position = 0;
  int lower = 0, upper = 0;
  HWND buddy = nullptr;
};
UpDownView UpDown_View(HWND up_down);
// A person's click on the up (true) or the down arrow.
bool UpDown_Click(HWND up_down, bool up);

}  // namespace qvk::ui
