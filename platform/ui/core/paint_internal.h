#pragma once
// What the layer's painting sources share: the font a control paints with
// and the painting of the controls that draw themselves (control_paint.cpp).
// Only the layer's own sources include this.
#include <cstdint>
#include <string>

#include "platform/ui/core/canvas.h"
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

// The font of the dialog the window is in, in pixels.
PaintFont FontOf(HWND window);
TextStyle StyleFor(const PaintFont& font, COLORREF color);

// True for the controls that draw their text with its mnemonic prefixes
// resolved (buttons of every kind, static texts without SS_NOPREFIX), whose
// mnemonics the dialog manager answers to; edits and lists draw theirs as it is.
bool DrawsPrefixes(HWND control);

// Each paints `control` into `place` (its window rectangle on the canvas):
// true when it is of that kind and painted.
bool PaintButton(Canvas& canvas, HWND control, const RECT& place);
bool PaintEdit(Canvas& canvas, HWND control, const RECT& inner);
bool PaintComboBox(Canvas& canvas, HWND control, const RECT& place);
bool PaintListBox(Canvas& canvas, HWND control, const RECT& inner);  // list_box.cpp
bool PaintUpDown(Canvas& canvas, HWND control, const RECT& place);
bool PaintTrackbar(Canvas& canvas, HWND control, const RECT& place);
bool PaintTreeView(Canvas& canvas, HWND control, const RECT& inner);  // tree_view.cpp

}  // namespace qvk::ui
