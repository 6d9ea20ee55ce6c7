#pragma once
// The static control ("STATIC"): a text, a picture, or a place its parent
// draws. Its text and its picture are what a snapshot shows of it.
#include <cstdint>

#include "platform/ui/controls/shared.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

// Static styles (the text's alignment and SS_NOPREFIX are paint.h's).
inline constexpr uint32_t SS_OWNERDRAW = 0x000D;  // its parent draws it (WM_DRAWITEM, ODT_STATIC)
// A picture: the bitmap STM_SETIMAGE gave it (IMAGE_BITMAP), at its top-left
// corner and at the bitmap's size. A property page's pictures get the bitmap
// their template text names ("#id") from the page's module when the page is
// made, and delete it with themselves; a bitmap set by STM_SETIMAGE stays
// the caller's.
inline constexpr uint32_t SS_BITMAP = 0x000E;
// STM_SETIMAGE: wParam IMAGE_BITMAP, lParam the HBITMAP; the previous.
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;

}  // namespace qvk::ui
