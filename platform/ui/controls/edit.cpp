#include "platform/ui/controls/edit.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/text/format.h"
#include "platform/ui/controls/scroll_bar.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/controls/up_down.h"  // SB_THUMBPOSITION
#include "platform/ui/core/caret.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

// An edit's own state beside its window text; read by any thread (dumps).
struct EditState {
  mutable std::mutex mutex;
  uint32_t limit = kDefaultEditLimit;
  size_t selectionStart = 0;
  size_t selectionEnd = 0;
  bool caretAtStart = false;  // the caret at the selection's start, its anchor at the end
  bool dragging = false;      // the left button went down in the text and is held
  std::u16string cueBanner;
  bool cueWhenFocused = false;
  char16_t passwordChar = kDefaultPasswordChar;
  int32_t firstLine = 0;  // of a multi-line edit, scrolled
  int32_t caretHeight = 0;  // of the caret it made while focused (0: none made)
};

EditState* EditOf(const std::shared_ptr<Window>& window) {
  if (!window || !HasClass(window.get(), kEditClass)) return nullptr;
  return ControlState<EditState>(window.get());
}


// Sets the text through the window's own handling and tells the parent.
void ChangeText(HWND edit, const std::u16string& text) {
  DefWindowProcW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  InvalidateRect(edit, true);
  NotifyParentCommand(edit, EN_CHANGE);
}

// The selection from `anchor` to `caret` (any order; equal: the caret only).
void Select(EditState& state, size_t anchor, size_t caret) {
  std::lock_guard lock(state.mutex);
  state.selectionStart = std::min(anchor, caret);
  state.selectionEnd = std::max(anchor, caret);
  state.caretAtStart = caret < anchor;
}

struct EditSelection {
  size_t anchor = 0, caret = 0;
  size_t start() const { return std::min(anchor, caret); }
  size_t end() const { return std::max(anchor, caret); }
};

EditSelection SelectionOf(const EditState& state, size_t length) {
  std::lock_guard lock(state.mutex);
  const size_t start = std::min(state.selectionStart, length);
  const size_t end = std::min(state.selectionEnd, length);
  return state.caretAtStart ? EditSelection{end, start} : EditSelection{start, end};
}

// A person's keystroke: the selection replaced by `typed` (or, for
// backspace, the selection or the character before the caret removed).
void Type(HWND edit, EditState& state, char16_t typed) {
  std::u16string text = GetWindowTextW(edit);
  size_t start = 0, end = 0;
  uint32_t limit = 0;
  {
    std::lock_guard lock(state.mutex);
    start = std::min(state.selectionStart, text.size());
    end = std::min(state.selectionEnd, text.size());
    limit = state.limit;
  }
  if (typed == VK_BACK) {
    if (start == end && start > 0) --start;
    if (start == end) return;
    text.erase(start, end - start);
  } else {
    if (typed < u' ' && typed != u'\r' && typed != u'\n' && typed != u'\t') return;
    if ((StyleOf(edit) & ES_NUMBER) && (typed < u'0' || typed > u'9')) return;
    if (text.size() - (end - start) + 1 > limit) {
      NotifyParentCommand(edit, EN_MAXTEXT);
      return;
    }
    text.replace(start, end - start, 1, typed);
    ++start;
  }
  Select(state, start, start);
  ChangeText(edit, text);
}

// The start and the end of the line (of a multi-line edit's text) that
// holds `at`, its line break left out.
size_t LineStart(std::u16string_view text, size_t at) {
  const size_t newline = at == 0 ? std::u16string_view::npos : text.rfind(u'\n', at - 1);
  return newline == std::u16string_view::npos ? 0 : newline + 1;
}
size_t LineEnd(std::u16string_view text, size_t at) {
  size_t end = text.find(u'\n', at);
  if (end == std::u16string_view::npos) return text.size();
  if (end > 0 && text[end - 1] == u'\r') --end;
  return end;
}

// The place in the line above (below) at the caret's column, or the
// line's end where it is shorter; the text's start (end) from its first
// (last) line.
size_t LineStep(std::u16string_view text, size_t at, bool down) {
  const size_t start = LineStart(text, at), column = at - start;
  size_t line = 0;
  if (down) {
    const size_t newline = text.find(u'\n', at);
    if (newline == std::u16string_view::npos) return text.size();
    line = newline + 1;
  } else {
    if (start == 0) return 0;
    line = LineStart(text, start - 1);
  }
  return std::min(line + column, LineEnd(text, line));
}

// Where a navigation key takes the caret from `selection`; nullopt for a
// key that moves none. Without Shift, Left and Right first drop a
// selection at its near end.
std::optional<size_t> CaretAfterKey(HWND edit, std::u16string_view text,
                                    const EditSelection& selection, WPARAM key, bool shift,
                                    bool control) {
  const bool multi_line = StyleOf(edit) & ES_MULTILINE;
  const size_t caret = selection.caret;
  const bool collapses = !shift && selection.anchor != caret;
  switch (key) {
    case VK_LEFT:
      return collapses ? selection.start() : caret - (caret > 0 ? 1 : 0);
    case VK_RIGHT:
      return collapses ? selection.end() : caret + (caret < text.size() ? 1 : 0);
    case VK_HOME:
      return multi_line && !control ? LineStart(text, caret) : 0;
    case VK_END:
      return multi_line && !control ? LineEnd(text, caret) : text.size();
    case VK_UP:
    case VK_DOWN:
      if (!multi_line) return std::nullopt;
      return LineStep(text, caret, key == VK_DOWN);
    default:
      return std::nullopt;
  }
}

bool KeyHeld(WPARAM key) { return GetKeyState(static_cast<int>(key)) < 0; }

// Delete: the selection, else the character after the caret.
void DeleteForward(HWND edit, EditState& state) {
  if (StyleOf(edit) & ES_READONLY) return;
  std::u16string text = GetWindowTextW(edit);
  const EditSelection selection = SelectionOf(state, text.size());
  size_t start = selection.start(), end = selection.end();
  if (start == end && end < text.size()) ++end;
  if (start == end) return;
  text.erase(start, end - start);
  Select(state, start, start);
  ChangeText(edit, text);
}

// The keys an edit takes beside the characters: the caret's moves (with
// Shift, the selection's), Delete and Ctrl+A. False for any other key.
bool PressEditKey(HWND edit, EditState& state, WPARAM key) {
  const bool shift = KeyHeld(VK_SHIFT), control = KeyHeld(VK_CONTROL);
  const std::u16string text = GetWindowTextW(edit);
  const EditSelection selection = SelectionOf(state, text.size());
  if (key == VK_DELETE) {
    DeleteForward(edit, state);
    return true;
  }
  if (control && key == 'A') {
    Select(state, 0, text.size());
    InvalidateRect(edit, true);
    return true;
  }
  const std::optional<size_t> caret = CaretAfterKey(edit, text, selection, key, shift, control);
  if (!caret) return false;
  Select(state, shift ? selection.anchor : *caret, *caret);
  InvalidateRect(edit, true);
  return true;
}

bool HasVerticalBar(uint32_t style) { return (style & ES_MULTILINE) && (style & WS_VSCROLL); }

// How a multi-line edit's text lies in its client area: the text's
// rectangle beside the bar, its lines and how many of them fit.
struct EditLines {
  RECT text, bar;
  int32_t lines = 1, fit = 1;
};

// The client area inside the frame a snapshot draws: an edge without
// WS_BORDER is drawn over the client area's outer pixels.
RECT InsideFrame(HWND edit) {
  const RECT client = GetClientRect(edit);
  const auto ex_style = static_cast<uint32_t>(GetWindowLongPtrW(edit, GWL_EXSTYLE));
  if ((StyleOf(edit) & WS_BORDER) || !(ex_style & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
    return client;
  return {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
}

EditLines LinesOf(HWND edit) {
  const uint32_t style = StyleOf(edit);
  const RECT inside = InsideFrame(edit);
  // From the top-left inside the frame.
  const RECT client = {0, 0, inside.width(), inside.height()};
  EditLines view;
  const int32_t bar_width = HasVerticalBar(style) ? kScrollBarSize : 0;
  view.bar = {client.right - bar_width, client.top, client.right, client.bottom};
  view.text = {client.left + kTextMargin, client.top + 1, client.right - bar_width - kTextMargin,
               client.bottom};
  TextStyle text_style = StyleFor(FontOf(edit), 0);
  text_style.multiLine = (style & ES_MULTILINE) != 0;
  const TextLayout layout = LayOutText(ShownText(edit), text_style, view.text.width());
  view.lines = layout.lines;
  view.fit = std::max(1, view.text.height() / layout.lineHeight);
  return view;
}

// Scrolls a multi-line edit to `first` (clamped to its lines); repaints when it moved.
void ScrollTo(HWND edit, EditState& state, int32_t first) {
  const EditLines view = LinesOf(edit);
  first = std::clamp(first, 0, std::max(0, view.lines - view.fit));
  {
    std::lock_guard lock(state.mutex);
    if (state.firstLine == first) return;
    state.firstLine = first;
  }
  InvalidateRect(edit, true);
}

// WM_VSCROLL's request: a line, a page of the lines that fit, an end, a place.
void ScrollBy(HWND edit, EditState& state, WPARAM wparam) {
  int32_t first = 0;
  {
    std::lock_guard lock(state.mutex);
    first = state.firstLine;
  }
  const int32_t page = LinesOf(edit).fit;
  switch (LOWORD(wparam)) {
    case SB_LINEUP:
      --first;
      break;
    case SB_LINEDOWN:
      ++first;
      break;
    case SB_PAGEUP:
      first -= page;
      break;
    case SB_PAGEDOWN:
      first += page;
      break;
    case SB_TOP:
      first = 0;
      break;
    case SB_BOTTOM:
      first = INT32_MAX / 2;
      break;
    case SB_THUMBPOSITION:
      first = HIWORD(wparam);
      break;
    default:
      return;
  }
  ScrollTo(edit, state, first);
}

// A person's click on the bar: a line on an arrow, a page beside the
// thumb; false off the bar.
bool ClickBar(HWND edit, POINT at) {
  if (!HasVerticalBar(StyleOf(edit))) return false;
  const EditView view = EditViewOf(edit);
  const RECT inside = InsideFrame(edit);
  at = {at.x - inside.left, at.y - inside.top};
  if (at.x < view.bar.left || at.x >= view.bar.right || at.y < view.bar.top ||
      at.y >= view.bar.bottom) {
    return false;
  }
  if (view.thumb.height() <= 0) return true;  // nothing to scroll
  const auto request =
      BarRequest(at.y, view.bar.top, view.bar.bottom, view.thumb.top, view.thumb.bottom);
  if (request) SendMessageW(edit, WM_VSCROLL, *request, 0);
  return true;
}

// The place between two characters nearest to `x` on `line` (pixels from
// the line's left).
size_t PlaceInLine(std::u16string_view line, const TextStyle& style, int32_t x) {
  int32_t before = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const int32_t after = TextWidth(line.substr(0, i + 1), style);
    if (x < (before + after + 1) / 2) return i;
    before = after;
  }
  return line.size();
}

// How the text lies as PaintEdit draws it, from the top-left inside the
// frame: the shown text, its lines as drawn (a multi-line edit's broken
// and wrapped), their height, the left of every line, the top of the first
// line in view and which line that is.
struct TextPlacement {
  std::u16string shown;
  TextStyle style;
  std::vector<TextSpan> lines;
  int32_t lineHeight = 1;
  int32_t left = 0, top = 0;
  int32_t firstLine = 0;
};

TextPlacement PlacementOf(HWND edit) {
  TextPlacement placement;
  placement.shown = ShownText(edit);
  placement.style = StyleFor(FontOf(edit), 0);
  const bool multi_line = StyleOf(edit) & ES_MULTILINE;
  placement.style.multiLine = multi_line;
  const EditView view = EditViewOf(edit);
  TextLayout layout = LayOutText(placement.shown, placement.style, view.text.width());
  placement.lines = std::move(layout.spans);
  if (placement.lines.empty()) placement.lines.push_back({});
  placement.lineHeight = layout.lineHeight;
  placement.left = view.text.left;
  placement.top = view.text.top;
  if (multi_line) {
    placement.firstLine = view.firstLine;
  } else {  // centred, as Canvas::Text centres a single line
    placement.top += (view.text.height() - placement.lineHeight * layout.lines) / 2;
  }
  return placement;
}

// The drawn line that holds the place `at` of the text: the last that starts at or before it.
size_t LineHolding(const TextPlacement& placement, size_t at) {
  size_t line = 0;
  while (line + 1 < placement.lines.size() && placement.lines[line + 1].start <= at) ++line;
  return line;
}

// The distance from a line's left to the place `at` of the text on it.
int32_t OffsetInLine(const TextPlacement& placement, size_t line, size_t at) {
  const TextSpan& span = placement.lines[line];
  const size_t count = std::min(at > span.start ? at - span.start : 0, span.length);
  return TextWidth(std::u16string_view(placement.shown).substr(span.start, count), placement.style);
}

int32_t LineTop(const TextPlacement& placement, size_t line) {
  return placement.top + (static_cast<int32_t>(line) - placement.firstLine) * placement.lineHeight;
}

// The place in the text a click at `at` (client coordinates) puts the
// caret: on the line under it (a multi-line edit's lines as it draws them),
// between the characters nearest to it.
size_t PlaceAt(HWND edit, POINT at) {
  const TextPlacement placement = PlacementOf(edit);
  const RECT inside = InsideFrame(edit);
  const int32_t x = at.x - inside.left - placement.left;
  const int32_t y = at.y - inside.top - placement.top;
  const auto line =
      std::min(static_cast<size_t>(placement.firstLine + (y < 0 ? 0 : y / placement.lineHeight)),
               placement.lines.size() - 1);
  const TextSpan& span = placement.lines[line];
  return span.start +
         PlaceInLine(std::u16string_view(placement.shown).substr(span.start, span.length),
                     placement.style, x);
}

// Where the caret of a place in the text is drawn, in client coordinates:
// one pixel wide at the place, the line's height.
constexpr int32_t kCaretWidth = 1;
RECT CaretRectAt(HWND edit, size_t at) {
  const TextPlacement placement = PlacementOf(edit);
  const RECT inside = InsideFrame(edit);
  const size_t line = LineHolding(placement, at);
  const int32_t x = inside.left + placement.left + OffsetInLine(placement, line, at);
  const int32_t y = inside.top + LineTop(placement, line);
  return {x, y, x + kCaretWidth, y + placement.lineHeight};
}

// A click in the text: the focus, and the caret at the click (with Shift,
// the selection stretched to it); the button held drags the selection.
void PressInText(HWND edit, EditState& state, POINT at) {
  SetFocus(edit);
  const size_t place = PlaceAt(edit, at);
  const EditSelection selection = SelectionOf(state, GetWindowTextW(edit).size());
  Select(state, KeyHeld(VK_SHIFT) ? selection.anchor : place, place);
  {
    std::lock_guard lock(state.mutex);
    state.dragging = true;
  }
  SetCapture(edit);
  InvalidateRect(edit, true);
}

void DragInText(HWND edit, EditState& state, POINT at) {
  {
    std::lock_guard lock(state.mutex);
    if (!state.dragging) return;
  }
  const EditSelection selection = SelectionOf(state, GetWindowTextW(edit).size());
  Select(state, selection.anchor, PlaceAt(edit, at));
  InvalidateRect(edit, true);
}

void ReleaseInText(HWND edit, EditState& state) {
  {
    std::lock_guard lock(state.mutex);
    if (!state.dragging) return;
    state.dragging = false;
  }
  if (GetCapture() == edit) ReleaseCapture();
}

LRESULT EditMessage(HWND edit, EditState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(edit, message, wparam, lparam);
      {
        std::lock_guard lock(state.mutex);
        state.selectionStart = state.selectionEnd = 0;  // the caret before the new text
        state.caretAtStart = false;
        state.firstLine = 0;  // a new text shows from its top
      }
      InvalidateRect(edit, true);
      NotifyParentCommand(edit, EN_CHANGE);
      return result;
    }
    case WM_CHAR:
      if (!(StyleOf(edit) & ES_READONLY)) Type(edit, state, static_cast<char16_t>(wparam));
      return 0;
    case WM_KEYDOWN:
      return PressEditKey(edit, state, wparam) ? 0 : DefWindowProcW(edit, message, wparam, lparam);
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_LBUTTONDOWN: {
      // The bar scrolls; it does not take the focus from where it is.
      const POINT at = PointOf(lparam);
      if (!ClickBar(edit, at)) PressInText(edit, state, at);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (wparam & MK_LBUTTON) DragInText(edit, state, PointOf(lparam));
      return DefWindowProcW(edit, message, wparam, lparam);
    case WM_LBUTTONUP:
      ReleaseInText(edit, state);
      return DefWindowProcW(edit, message, wparam, lparam);
    case WM_VSCROLL:
      if (!(StyleOf(edit) & ES_MULTILINE)) return DefWindowProcW(edit, message, wparam, lparam);
      ScrollBy(edit, state, wparam);
      return 0;
    case WM_MOUSEWHEEL: {
      if (!(StyleOf(edit) & ES_MULTILINE)) return DefWindowProcW(edit, message, wparam, lparam);
      // Three lines a notch, away from the user scrolling up.
      const auto delta = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(wparam)));
      int32_t first = 0;
      {
        std::lock_guard lock(state.mutex);
        first = state.firstLine;
      }
      ScrollTo(edit, state, first - delta * kWheelLines / WHEEL_DELTA);
      return 0;
    }
    case EM_GETFIRSTVISIBLELINE: {
      std::lock_guard lock(state.mutex);
      return state.firstLine;
    }
    case WM_SETFOCUS:  // the selection shows while the edit has the focus
      InvalidateRect(edit, true);
      NotifyParentCommand(edit, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(edit, true);
      NotifyParentCommand(edit, EN_KILLFOCUS);
      return 0;
    case EM_SETSEL: {
      const size_t length = GetWindowTextW(edit).size();
      const auto start = static_cast<intptr_t>(wparam);
      const auto end = static_cast<intptr_t>(lparam);
      if (start == -1) {  // no selection: the caret stays
        const size_t caret = SelectionOf(state, length).caret;
        Select(state, caret, caret);
        return 0;
      }
      // The caret at the end named second, as on Windows.
      const size_t from = std::min(static_cast<size_t>(start), length);
      const size_t to = end < 0 ? length : std::min(static_cast<size_t>(end), length);
      Select(state, from, to);
      return 0;
    }
    case EM_GETSEL: {
      std::lock_guard lock(state.mutex);
      if (wparam)
        *reinterpret_cast<uint32_t*>(wparam) = static_cast<uint32_t>(state.selectionStart);
      if (lparam) *reinterpret_cast<uint32_t*>(lparam) = static_cast<uint32_t>(state.selectionEnd);
      return static_cast<LRESULT>(MAKEWPARAM(static_cast<uint16_t>(state.selectionStart),
                                             static_cast<uint16_t>(state.selectionEnd)));
    }
    case EM_REPLACESEL: {
      const std::u16string with = lparam ? reinterpret_cast<const char16_t*>(lparam) : u"";
      std::u16string text = GetWindowTextW(edit);
      size_t start = 0, end = 0;
      {
        std::lock_guard lock(state.mutex);
        start = std::min(state.selectionStart, text.size());
        end = std::min(state.selectionEnd, text.size());
        state.selectionStart = state.selectionEnd = start + with.size();
        state.caretAtStart = false;
      }
      text.replace(start, end - start, with);
      ChangeText(edit, text);
      return 0;
    }
    case EM_LIMITTEXT: {
      std::lock_guard lock(state.mutex);
      state.limit = wparam == 0 ? kLargestEditLimit : static_cast<uint32_t>(wparam);
      return 0;
    }
    case EM_GETLIMITTEXT: {
      std::lock_guard lock(state.mutex);
      return state.limit;
    }
    case EM_SETPASSWORDCHAR: {
      {
        std::lock_guard lock(state.mutex);
        state.passwordChar = static_cast<char16_t>(wparam);
      }
      const auto style = StyleOf(edit);
      SetWindowLongPtrW(edit, GWL_STYLE, wparam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD));
      return 0;
    }
    case EM_GETPASSWORDCHAR: {
      std::lock_guard lock(state.mutex);
      return state.passwordChar;
    }
    case EM_SETCUEBANNER: {
      std::lock_guard lock(state.mutex);
      state.cueBanner = lparam ? reinterpret_cast<const char16_t*>(lparam) : u"";
      state.cueWhenFocused = wparam != 0;
      return 1;
    }
    case EM_GETCUEBANNER: {
      if (!wparam || lparam <= 0) return 0;
      std::lock_guard lock(state.mutex);
      const size_t count = std::min(state.cueBanner.size(), static_cast<size_t>(lparam) - 1);
      auto* out = reinterpret_cast<char16_t*>(wparam);
      std::copy_n(state.cueBanner.data(), count, out);
      out[count] = 0;
      return 1;
    }
    case EM_SETREADONLY: {
      const auto style = StyleOf(edit);
      SetWindowLongPtrW(edit, GWL_STYLE, wparam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(edit, true);
      return 1;
    }
    default:
      return DefWindowProcW(edit, message, wparam, lparam);
  }
}

// The messages after which the caret may lie elsewhere, or show or hide:
// the focus, the text, the selection, the scroll, the font, the size, the style.
bool MayMoveCaret(UINT message) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_SETREADONLY:
    case EM_SETPASSWORDCHAR:
    case WM_SETFONT:
    case WM_SIZE:
    case WM_ENABLE:
      return true;
    default:
      return false;
  }
}

// The focused edit that takes typing shows the caret at its selection's
// moving end, as tall as a line; a read-only or disabled one, and one
// without the focus, none.
void KeepCaret(HWND edit) {
  auto window = LockWindow(edit);
  EditState* state = EditOf(window);
  if (!state) return;
  const bool wanted = GetFocus() == edit && !(StyleOf(edit) & ES_READONLY) && IsWindowEnabled(edit);
  int32_t made = 0;
  {
    std::lock_guard lock(state->mutex);
    made = state->caretHeight;
    state->caretHeight = 0;
  }
  if (!wanted) {
    if (made) DestroyCaret();
    return;
  }
  const RECT at = CaretRectAt(edit, SelectionOf(*state, GetWindowTextW(edit).size()).caret);
  if (made != at.height()) {
    CreateCaret(edit, at.width(), at.height());
    ShowCaret(edit);
  }
  SetCaretPos(at.left, at.top);
  std::lock_guard lock(state->mutex);
  state->caretHeight = at.height();
}

LRESULT EditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = ProcWithState<EditState>(edit, message, wparam, lparam, EditMessage);
  if (MayMoveCaret(message)) KeepCaret(edit);
  return result;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The selection of the focused edit in the highlight colours, line by line:
// the text drawn again over the highlight, clipped to it, so that each
// character lies where it lay. `text_rect` is the text's place on the canvas.
void PaintSelection(Canvas& canvas, HWND edit, const RECT& text_rect, TextStyle text_style) {
  if (FocusOfOwningThread(edit) != edit) return;
  auto window = LockWindow(edit);
  const EditState* state = EditOf(window);
  if (!state) return;
  const TextPlacement placement = PlacementOf(edit);
  const EditSelection selection = SelectionOf(*state, placement.shown.size());
  if (selection.start() == selection.end()) return;
  // From the top-left inside the frame to the canvas.
  const EditView view = EditViewOf(edit);
  const int32_t dx = text_rect.left - view.text.left, dy = text_rect.top - view.text.top;
  text_style.color = GetSysColor(COLOR_HIGHLIGHTTEXT);
  for (size_t line = 0; line < placement.lines.size(); ++line) {
    const TextSpan& span = placement.lines[line];
    const size_t from = std::max(selection.start(), span.start);
    const size_t to = std::min(selection.end(), span.start + span.length);
    if (from >= to) continue;
    const int32_t top = LineTop(placement, line) + dy;
    const RECT highlight = {placement.left + OffsetInLine(placement, line, from) + dx, top,
                            placement.left + OffsetInLine(placement, line, to) + dx,
                            top + placement.lineHeight};
    const RECT saved = canvas.IntersectClip(text_rect);
    canvas.IntersectClip(highlight);
    canvas.Fill(highlight, GetSysColor(COLOR_HIGHLIGHT));
    canvas.Text(text_rect, placement.shown, text_style);
    canvas.SetClip(saved);
  }
}

// The text, or its mask, or the cue banner while there is none.
bool PaintEdit(Canvas& canvas, HWND edit, const RECT&, const RECT& inner) {
  const uint32_t style = StyleOf(edit);
  const ControlColors colors = ResolveControlColors(edit);
  canvas.Fill(inner, colors.background);
  std::u16string text = ShownText(edit);
  COLORREF color = IsWindowEnabled(edit) ? colors.text : GetSysColor(COLOR_GRAYTEXT);
  if (text.empty()) {  // the cue banner shows in grey while there is no text
    text = EditCueBanner(edit);
    color = GetSysColor(COLOR_GRAYTEXT);
  }
  TextStyle text_style = StyleFor(FontOf(edit), color);
  text_style.multiLine = (style & ES_MULTILINE) != 0;
  text_style.verticalCenter = !(style & ES_MULTILINE);
  // The view is placed from the top-left inside the frame, `inner`'s.
  const EditView view = EditViewOf(edit);
  const auto placed = [&](const RECT& r) {
    return RECT{r.left + inner.left, r.top + inner.top, r.right + inner.left, r.bottom + inner.top};
  };
  text_style.firstLine = view.firstLine;
  canvas.Text(placed(view.text), text, text_style);
  if (!ShownText(edit).empty()) PaintSelection(canvas, edit, placed(view.text), text_style);
  if (view.bar.width() > 0) PaintVerticalScrollBar(canvas, placed(view.bar), placed(view.thumb));
  return true;
}

// An edit a person can type into asks as an edit, any other as a static.
UINT EditColorRequest(HWND edit) {
  const bool editable = !(StyleOf(edit) & ES_READONLY) && IsWindowEnabled(edit);
  return editable ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
}

const BuiltInClass kEdit(
    {.name = kEditClass, .proc = EditProc, .painter = PaintEdit, .colorRequest = EditColorRequest});

}  // namespace

EditView EditViewOf(HWND handle) {
  auto window = LockWindow(handle);
  EditState* state = EditOf(window);
  if (!state) return {};
  const EditLines lines = LinesOf(handle);
  EditView view;
  view.text = lines.text;
  int32_t first = 0;
  {
    std::lock_guard lock(state->mutex);
    first = state->firstLine;
  }
  view.firstLine = std::clamp(first, 0, std::max(0, lines.lines - lines.fit));
  if (!HasVerticalBar(StyleOf(handle))) return view;
  view.bar = lines.bar;
  if (lines.lines > lines.fit) {
    const auto [top, bottom] =
        ThumbSpan(lines.bar.top + kScrollBarSize, lines.bar.bottom - kScrollBarSize, lines.fit,
                  lines.lines, view.firstLine);
    view.thumb = {lines.bar.left, top, lines.bar.right, bottom};
  }
  return view;
}

std::u16string ShownText(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return {};
  std::u16string text = GetWindowTextW(handle);
  EditState* state = EditOf(window);
  if (!state || !(StyleOf(handle) & ES_PASSWORD)) return text;
  std::lock_guard lock(state->mutex);
  std::fill(text.begin(), text.end(), state->passwordChar ? state->passwordChar : u'*');
  return text;
}

std::u16string EditCueBanner(HWND handle) {
  auto window = LockWindow(handle);
  EditState* state = EditOf(window);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  return state->cueBanner;
}

uint32_t GetDlgItemInt(HWND dialog, int id, bool* translated, bool is_signed) {
  if (translated) *translated = false;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  const std::u16string text = GetWindowTextW(item);
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (is_signed && at < text.size() && text[at] == u'-') {
    negative = true;
    ++at;
  }
  const size_t digits_start = at;
  uint64_t value = 0;
  constexpr uint64_t kUnsignedMax = 0xFFFFFFFFu;
  constexpr uint64_t kSignedMax = 0x7FFFFFFFu;
  const uint64_t bound = !is_signed ? kUnsignedMax : negative ? kSignedMax + 1 : kSignedMax;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - u'0');
    if (value > bound) return 0;
  }
  if (at == digits_start) return 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at != text.size()) return 0;
  if (translated) *translated = true;
  return negative ? static_cast<uint32_t>(0 - value) : static_cast<uint32_t>(value);
}

bool SetDlgItemInt(HWND dialog, int id, uint32_t value, bool is_signed) {
  return SetDlgItemTextW(
      dialog, id,
      is_signed ? text::FormatW(u"%d", static_cast<int32_t>(value)) : text::FormatW(u"%u", value));
}

}  // namespace qvk::ui
