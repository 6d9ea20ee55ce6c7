#pragma once
// What the layer's painters share (each control's painter is in the
// control's own source): the font a control paints with, and the painting
// of a window as text.
// Only the layer's own sources include this.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/core/canvas.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr int32_t kScreenDpi = 96;
inline constexpr int32_t kPointsPerInch = 72;
inline constexpr uint16_t kDefaultPoints = 9;
inline constexpr int32_t kTextMargin = 2;

struct PaintFont {
  std::u16string face;
  int32_t pixels = 12;
};

// The em height of a dialog's font of `points` (0: kDefaultPoints), as the
// dialog manager makes it: MulDiv(points, dpi, 72), rounded to the nearest
// pixel (8 points are 11 pixels, not 10: a face hinted a pixel smaller sets
// its letters touching).
int32_t DialogFontPixels(uint16_t points);
// The font of the dialog the window is in, in pixels.
PaintFont FontOf(HWND window);
TextStyle StyleFor(const PaintFont& font, COLORREF color);

// True for the controls that draw their text with its mnemonic prefixes
// resolved (buttons of every kind, static texts without SS_NOPREFIX), whose
// mnemonics the dialog manager answers to; edits and lists draw theirs as it is.
bool DrawsPrefixes(HWND control);

// A window painted as text on its background, with the colours its colour
// request answers: a static control's text, and a window of a class without
// a painter of its own (window_class.h). `inner` is its place inside its
// border. PaintWindowFace paints the background alone (a child dialog) and
// gives the colours.
void PaintWindowText(Canvas& canvas, HWND window, const RECT& inner, std::u16string_view text);
ControlColors PaintWindowFace(Canvas& canvas, HWND window, const RECT& inner);
// The painter of a class that shows its text on its background (window_class.h).
bool PaintAsText(Canvas& canvas, HWND window, const RECT& place, const RECT& inner);

}  // namespace qvk::ui
