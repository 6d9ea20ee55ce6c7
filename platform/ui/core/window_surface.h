#pragma once
// The snapshot's side of window surfaces (paint.h): while a snapshot paints a
// window, a DC handed out for it starts from what the snapshot drew there,
// and what it drew is copied back. Only the layer's own sources include this.
#include "platform/gdi/dc.h"
#include "platform/ui/core/canvas.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

// Before the snapshot paints `window`, whose client area lies at
// `client_place` of the canvas.
void BeginSurfacePaint(Canvas& canvas, HWND window, const RECT& client_place);
// After: sends WM_PAINT, then shows what the window's DCs drew.
void EndSurfacePaint(Canvas& canvas, HWND window);
// WM_SETFONT and WM_GETFONT of DefWindowProcW.
void KeepWindowFont(HWND window, gdi::HFONT font);

}  // namespace qvk::ui
