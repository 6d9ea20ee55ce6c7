#pragma once
// The caret: the blinking mark of where typing goes.
//
// As on Windows: a thread has at most one caret, owned by one of its
// windows (the focus: an edit makes it when it gets the focus and destroys
// it when it loses it). CreateCaret(window, NULL, width, height) makes a
// solid caret of that size (a width or height of 0: the window border's,
// one pixel), hidden, at the client area's origin, replacing the thread's
// caret; ShowCaret and HideCaret count (hidden twice, it needs two shows);
// SetCaretPos places it in its window's client coordinates; DestroyCaret
// and the destruction of its window end it. Each fails (false) without a
// caret of the calling thread, and ShowCaret / HideCaret for a window that
// is not the caret's (null names the caret's own). A shown caret inverts
// the pixels under it, on and off every GetCaretBlinkTime() milliseconds.
// Here: a snapshot leaves the caret out, as the home platform's window
// printing does; the presenter hands it to the desktop beside the picture
// (presenter.h), which blinks it.
#include <cstdint>
#include <optional>

#include "platform/gdi/image_io.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

// The caret's on (and off) time, as the home platform's default.
inline constexpr uint32_t kCaretBlinkMs = 530;

bool CreateCaret(HWND window, int32_t width, int32_t height);
bool DestroyCaret();
bool ShowCaret(HWND window);
bool HideCaret(HWND window);
bool SetCaretPos(int32_t x, int32_t y);
bool GetCaretPos(POINT* point);
uint32_t GetCaretBlinkTime();

// The caret of the thread that owns `window`, as a person would see it:
// its window and its rectangle in that window's client coordinates; nullopt
// while there is none, it is hidden, or its window or one of its ancestors
// is hidden. Any thread may ask.
struct ShownCaret {
  HWND window = nullptr;
  RECT rect;
};
std::optional<ShownCaret> ShownCaretOf(HWND window);

// Where the shown caret lies in the picture of the top-level window
// `top_level` (PaintWindowImage), clipped to its window's client area;
// empty while none shows in it.
RECT CaretInPicture(HWND top_level);

// `picture` as a desktop shows it while the caret is on: the pixels of
// `rect` (clipped to the picture) inverted.
void InvertPixels(gdi::Image& picture, const RECT& rect);

}  // namespace qvk::ui
