// The button as a snapshot shows it, as a person knows it: check boxes with
// their box and tick, radio buttons with their circle and dot, group boxes as
// a captioned frame, pressed and default push buttons, owner-drawn buttons by
// their owner, icon buttons with their icon; the focused one's dotted focus
// mark (around a box's caption, inside a push button's face) once the
// keyboard is used in its window (its UI state).
#include <algorithm>

#include "platform/gdi/text_prefix.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/core/canvas.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr int32_t kCheckBoxSize = 13;
constexpr int32_t kRadioSize = 13;
constexpr int32_t kRadioDotSize = 5;
constexpr int32_t kGroupCaptionIndent = 8;
// The focus mark: a pixel clear of a caption's letters; a push button's
// inside its face, clear of its frame (a default button's too).
constexpr int32_t kFocusMargin = 1;
constexpr int32_t kPushFocusInset = 3;
// The grey square of an indeterminate check box, inside its frame.
constexpr int32_t kIndeterminateInset = 3;

// The tick of a check box: two strokes, three pixels thick.
void Tick(Canvas& canvas, const RECT& box, COLORREF color) {
  const int32_t x0 = box.left + 3, y0 = box.top + 6;
  for (int32_t i = 0; i < 3; ++i) {  // the short stroke down to the right
    for (int32_t t = 0; t < 3; ++t) canvas.Point(x0 + i, y0 + i + t, color);
  }
  for (int32_t i = 0; i < 5; ++i) {  // the long stroke up to the right
    for (int32_t t = 0; t < 3; ++t) canvas.Point(x0 + 2 + i, y0 + 2 - i + t, color);
  }
}

TextStyle CaptionStyle(HWND control, COLORREF color, TextAlign align) {
  TextStyle style = StyleFor(FontOf(control), color);
  style.align = align;
  style.verticalCenter = true;
  style.prefixes = true;
  style.hidePrefix = !ShowsAccessKeys(control);
  return style;
}

void Caption(Canvas& canvas, HWND control, const RECT& rect, COLORREF color, TextAlign align) {
  canvas.Text(rect, GetWindowTextW(control), CaptionStyle(control, color, align));
}

// The focus mark of a check box or radio button: around its caption as it is
// drawn left-aligned and centred in `rect`, a pixel clear of the letters.
RECT CaptionFocusRect(HWND control, const RECT& rect) {
  const TextStyle style = CaptionStyle(control, 0, TextAlign::Left);
  const std::u16string shown = gdi::ResolvePrefixes(GetWindowTextW(control)).shown;
  const int32_t width = std::min(TextWidth(shown, style), rect.width());
  const int32_t height = LayOutText(shown, style, rect.width()).lineHeight;
  const int32_t top = rect.top + (rect.height() - height) / 2;
  return {rect.left - kFocusMargin, top - kFocusMargin, rect.left + width + kFocusMargin,
          top + height + kFocusMargin};
}

void PaintMarkedButton(Canvas& canvas, HWND button, const RECT& place, uint32_t kind,
                       uint32_t check, bool enabled) {
  const ControlColors colors = ResolveControlColors(button);
  if (!colors.transparent) canvas.Fill(place, colors.background);
  const bool radio = IsRadioKind(kind);
  const int32_t size = radio ? kRadioSize : kCheckBoxSize;
  const int32_t top = place.top + (place.height() - size) / 2;
  const RECT mark = {place.left, top, place.left + size, top + size};
  const COLORREF face = enabled ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
  const COLORREF ink = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
  if (radio) {
    canvas.FillEllipse(mark, GetSysColor(COLOR_BTNSHADOW));
    RECT inside = mark;
    InflateRect(&inside, -1, -1);
    canvas.FillEllipse(inside, face);
    if (check == BST_CHECKED) {
      const int32_t inset = (size - kRadioDotSize) / 2;
      RECT dot = mark;
      InflateRect(&dot, -inset, -inset);
      canvas.FillEllipse(dot, ink);
    }
  } else {
    canvas.Fill(mark, face);
    canvas.Frame(mark, GetSysColor(COLOR_BTNSHADOW));
    if (check == BST_CHECKED) Tick(canvas, mark, ink);
    if (check == BST_INDETERMINATE) {
      RECT grey = mark;
      InflateRect(&grey, -kIndeterminateInset, -kIndeterminateInset);
      canvas.Fill(grey, GetSysColor(COLOR_GRAYTEXT));
    }
  }
  // The caption starts half a digit's width after the box or circle, as the
  // home platform lays a check box out in the button's font.
  const int32_t gap = TextWidth(u"0", StyleFor(FontOf(button), 0)) / 2;
  const RECT caption = {mark.right + gap, place.top, place.right, place.bottom};
  Caption(canvas, button, caption, enabled ? colors.text : GetSysColor(COLOR_GRAYTEXT),
          TextAlign::Left);
  if (!ShowsFocusMark(button)) return;
  // A box without a caption has its mark round the box, inside the button.
  const bool captioned = !gdi::ResolvePrefixes(GetWindowTextW(button)).shown.empty();
  RECT round = mark;
  InflateRect(&round, kFocusMargin, kFocusMargin);
  canvas.FocusRect(
      captioned ? CaptionFocusRect(button, caption)
                : RECT{std::max(round.left, place.left), std::max(round.top, place.top),
                       std::min(round.right, place.right), std::min(round.bottom, place.bottom)});
}

void PaintGroupBox(Canvas& canvas, HWND box, const RECT& place, bool enabled) {
  const ControlColors colors = ResolveControlColors(box);
  const PaintFont font = FontOf(box);
  const int32_t line = place.top + font.pixels / 2;
  canvas.Frame({place.left, line, place.right, place.bottom}, GetSysColor(COLOR_BTNSHADOW));
  const std::u16string caption = GetWindowTextW(box);
  const std::u16string shown = gdi::ResolvePrefixes(caption).shown;
  if (shown.empty()) return;
  // The caption interrupts the frame's top edge, on the brush the parent gave.
  const int32_t width = std::min<int32_t>(place.width() - 2 * kGroupCaptionIndent,
                                          static_cast<int32_t>(shown.size()) * font.pixels);
  const RECT text = {place.left + kGroupCaptionIndent, place.top,
                     place.left + kGroupCaptionIndent + width, place.top + font.pixels + 2};
  canvas.Fill(text, colors.background);
  TextStyle style = StyleFor(font, enabled ? colors.text : GetSysColor(COLOR_GRAYTEXT));
  style.prefixes = true;
  style.hidePrefix = !ShowsAccessKeys(box);
  canvas.Text({text.left + 2, text.top, text.right, text.bottom}, caption, style);
}

// The icon given with BM_SETIMAGE, centred at its own size, drawn through
// the button's own DC so that the snapshot shows it over the face.
void PaintButtonIcon(HWND button) {
  const auto icon = reinterpret_cast<gdi::HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0));
  if (!icon) return;
  const gdi::SIZE size = gdi::IconSize(icon);
  const RECT client = GetClientRect(button);
  HDC dc = GetDC(button);
  gdi::DrawIconEx(dc, (client.width() - size.cx) / 2, (client.height() - size.cy) / 2, icon, 0, 0,
                  0, nullptr, gdi::DI_NORMAL);
  ReleaseDC(button, dc);
}

void PaintPushButton(Canvas& canvas, HWND button, const RECT& place, uint32_t style, bool pressed,
                     bool enabled) {
  const COLORREF face = pressed ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_BTNFACE);
  canvas.Fill(place, face);
  const HWND focused = FocusedPushButton(button);
  const bool is_default = focused ? focused == button : ButtonKind(style) == BS_DEFPUSHBUTTON;
  canvas.Frame(place, is_default ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNSHADOW),
               is_default || pressed ? 2 : 1);
  if (style & BS_ICON) {  // the icon in place of the text
    PaintButtonIcon(button);
  } else {
    Caption(canvas, button, place,
            enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT), TextAlign::Center);
  }
  if (!ShowsFocusMark(button)) return;
  RECT focus = place;
  InflateRect(&focus, -kPushFocusInset, -kPushFocusInset);
  canvas.FocusRect(focus);
}

}  // namespace

bool DrawsPrefixes(HWND control) {
  return HasClass(control, kButtonClass) ||
         (HasClass(control, kStaticClass) && !(StyleOf(control) & SS_NOPREFIX));
}

bool PaintButton(Canvas& canvas, HWND button, const RECT& place, const RECT&) {
  const uint32_t style = StyleOf(button);
  const uint32_t kind = ButtonKind(style);
  const bool enabled = IsWindowEnabled(button);
  const auto state = static_cast<uint32_t>(SendMessageW(button, BM_GETSTATE, 0, 0));
  const uint32_t check = state & (BST_CHECKED | BST_INDETERMINATE);
  if (kind == BS_OWNERDRAW) {
    canvas.Fill(place, GetSysColor(COLOR_BTNFACE));
    RequestOwnerDraw(button, ODA_DRAWENTIRE);
  } else if (kind == BS_GROUPBOX) {
    PaintGroupBox(canvas, button, place, enabled);
  } else if ((IsCheckKind(kind) || IsRadioKind(kind)) && !(style & BS_PUSHLIKE)) {
    PaintMarkedButton(canvas, button, place, kind, check, enabled);
  } else {
    PaintPushButton(canvas, button, place, style, (state & BST_PUSHED) || check == BST_CHECKED,
                    enabled);
  }
  return true;
}

}  // namespace qvk::ui
