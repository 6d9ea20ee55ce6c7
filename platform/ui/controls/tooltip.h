#pragma once
// The tooltip control ("tooltips_class32"): texts that show for tools (a
// window, or an area of one) when the pointer rests on them.
//
// As on Windows: TTM_ADDTOOLW adds a tool {window, id}; adding one that is
// there already replaces its text (and rectangle); TTM_UPDATETIPTEXTW
// replaces the text; TTM_DELTOOLW removes it; TTM_SETMAXTIPWIDTH sets the
// width at which a text wraps (the previous, -1 at first).
// Here: nothing pops up; the tools and their texts are read back
// (ToolTip_Tools) by tests and dumps.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr uint32_t TTS_ALWAYSTIP = 0x01;
inline constexpr uint32_t TTS_NOPREFIX = 0x02;
inline constexpr uint32_t TTF_IDISHWND = 0x0001;
inline constexpr uint32_t TTF_SUBCLASS = 0x0010;

inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
inline constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
inline constexpr UINT TTM_DELTOOLW = WM_USER + 51;
inline constexpr UINT TTM_GETTEXTW = WM_USER + 56;
inline constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;

struct TOOLINFOW {
  uint32_t cbSize = sizeof(TOOLINFOW);
  uint32_t uFlags = 0;
  HWND hwnd = nullptr;  // the window holding the tool
  uintptr_t uId = 0;    // the tool's id, or its window with TTF_IDISHWND
  RECT rect;
  const void* hinst = nullptr;
  const char16_t* lpszText = nullptr;  // TTM_GETTEXTW: a buffer of 80 characters
  LPARAM lParam = 0;
};

struct ToolTipTool {
  HWND window = nullptr;
  uintptr_t id = 0;
  uint32_t flags = 0;
  std::u16string text;
};
std::vector<ToolTipTool> ToolTip_Tools(HWND tooltip);
int ToolTip_MaxWidth(HWND tooltip);
// The tooltips made for tools of this window (its own or its children's).
std::vector<HWND> ToolTipsFor(HWND window);

}  // namespace qvk::ui
