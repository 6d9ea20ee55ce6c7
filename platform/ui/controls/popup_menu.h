#pragma once
// Popup menus. TrackPopupMenu runs no loop here: it records the menu and
// takes the answer a test set (PopupMenuStandIn, controls_testing.h);
// without one the menu is dismissed. The chosen command goes to `owner` as WM_COMMAND, or is the
// result with TPM_RETURNCMD.
#include <cstdint>
#include <string_view>

#include "platform/ui/core/window.h"

namespace qvk::ui {

struct MenuObject;
using HMENU = MenuObject*;
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;
inline constexpr uint32_t TPM_CENTERALIGN = 0x0004;
inline constexpr uint32_t TPM_RETURNCMD = 0x0100;
HMENU CreatePopupMenu();
bool AppendMenuW(HMENU menu, uint32_t flags, uintptr_t id, std::u16string_view text);
int TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner);
bool DestroyMenu(HMENU menu);

}  // namespace qvk::ui
