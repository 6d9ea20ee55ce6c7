#include "platform/ui/core/paint.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/ui/core/canvas.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/controls/sys_link.h"
#include "platform/ui/core/window_internal.h"
#include "platform/ui/core/window_surface.h"

namespace qvk::ui {

namespace {

std::mutex g_invalidation_mutex;
std::map<uint64_t, uint64_t> g_invalidations;  // by window serial

constexpr const COLORREF* kSysColors = gdi::kSystemColors;
constexpr COLORREF kBtnFace = kSysColors[COLOR_BTNFACE];
constexpr COLORREF kWindow = kSysColors[COLOR_WINDOW];
constexpr COLORREF kWindowText = kSysColors[COLOR_WINDOWTEXT];
constexpr COLORREF kFrameColor = kSysColors[COLOR_BTNSHADOW];
// The caption bar of a snapshot in the accent colour of the desktop.
constexpr COLORREF kCaptionColor = kSysColors[COLOR_HIGHLIGHT];
constexpr COLORREF kCaptionText = kSysColors[COLOR_HIGHLIGHTTEXT];
constexpr COLORREF kHighlight = kSysColors[COLOR_HIGHLIGHT];
constexpr COLORREF kHighlightText = kSysColors[COLOR_HIGHLIGHTTEXT];
constexpr COLORREF kGrayText = kSysColors[COLOR_GRAYTEXT];
// What a layered window shows through to where no window of ours lies beneath it.
constexpr COLORREF kDesktopColor = RGB(255, 255, 255);
constexpr COLORREF kGridColor = RGB(200, 200, 200);

bool IsClass(HWND window, std::u16string_view name) { return HasClass(window, name); }

RECT Offset(const RECT& rect, int32_t dx, int32_t dy) {
  return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// A scroll bar's arrow: a box with a small triangle pointing its way.
enum class Arrow { kLeft, kRight, kUp, kDown };
void PaintArrowBox(Canvas& canvas, const RECT& box, Arrow arrow) {
  constexpr int32_t kArrowDepth = 4;
  canvas.Fill(box, kBtnFace);
  canvas.Frame(box, kFrameColor);
  const int32_t cx = box.left + box.width() / 2, cy = box.top + box.height() / 2;
  for (int32_t i = 0; i < kArrowDepth; ++i) {  // row i of the triangle, from its point
    for (int32_t j = -i; j <= i; ++j) {
      const int32_t along = (arrow == Arrow::kLeft || arrow == Arrow::kUp) ? i - 2 : 2 - i;
      if (arrow == Arrow::kLeft || arrow == Arrow::kRight) {
        canvas.Point(cx + along, cy + j, kWindowText);
      } else {
        canvas.Point(cx + j, cy + along, kWindowText);
      }
    }
  }
}

// A list's scroll bars (list_view.h) over its client area at `place`.
void PaintListScrollBars(Canvas& canvas, HWND list, const RECT& place) {
  const ListViewBars bars = ListViewScrollBars(list);
  const int32_t right = place.right - (bars.vertical ? kScrollBarSize : 0);
  const int32_t bottom = place.bottom - (bars.horizontal ? kScrollBarSize : 0);
  const COLORREF track = kSysColors[gdi::COLOR_SCROLLBAR];
  if (bars.horizontal) {
    canvas.Fill({place.left, bottom, right, place.bottom}, track);
    PaintArrowBox(canvas, {place.left, bottom, place.left + kScrollBarSize, place.bottom},
                  Arrow::kLeft);
    PaintArrowBox(canvas, {right - kScrollBarSize, bottom, right, place.bottom}, Arrow::kRight);
    const RECT thumb = Offset(bars.horizontalThumb, place.left, place.top);
    canvas.Fill(thumb, kBtnFace);
    canvas.Frame(thumb, kFrameColor);
  }
  if (bars.vertical) {
    canvas.Fill({right, place.top, place.right, bottom}, track);
    PaintArrowBox(canvas, {right, place.top, place.right, place.top + kScrollBarSize}, Arrow::kUp);
    PaintArrowBox(canvas, {right, bottom - kScrollBarSize, place.right, bottom}, Arrow::kDown);
    const RECT thumb = Offset(bars.verticalThumb, place.left, place.top);
    canvas.Fill(thumb, kBtnFace);
    canvas.Frame(thumb, kFrameColor);
  }
  if (bars.horizontal && bars.vertical)
    canvas.Fill({right, bottom, place.right, place.bottom}, kBtnFace);
}

void PaintListView(Canvas& canvas, HWND list, const RECT& place, const PaintFont& font) {
  canvas.Fill(place, ListView_BkColor(list));
  const auto columns = ListView_Columns(list);
  const auto rows = ListView_Rows(list);
  const auto ex_style =
      static_cast<uint32_t>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  const int32_t row_height = ListViewRowHeight(list);
  const ListViewScroll scroll = ListViewScrollOf(list);
  const COLORREF text_bk = ListView_TextBkColor(list);
  int32_t x = place.left - scroll.x;
  const RECT header = {place.left, place.top, place.right, place.top + row_height};
  canvas.Fill(header, kBtnFace);
  canvas.Line(place.left, header.bottom - 1, place.right, header.bottom - 1, kFrameColor);
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (const ListViewColumn& column : columns) {
    spans.emplace_back(x, x + column.width);
    TextStyle style = StyleFor(font, kWindowText);
    style.align = column.format == LVCFMT_CENTER  ? TextAlign::Center
                  : column.format == LVCFMT_RIGHT ? TextAlign::Right
                                                  : TextAlign::Left;
    style.verticalCenter = true;
    canvas.Text({x + kTextMargin, header.top, x + column.width - kTextMargin, header.bottom},
                column.text, style);
    canvas.Line(x + column.width - 1, header.top, x + column.width - 1, header.bottom, kFrameColor);
    x += column.width;
  }
  int32_t y = header.bottom;
  for (size_t row = static_cast<size_t>(scroll.topIndex); row < rows.size(); ++row) {
    const bool selected = ListView_GetNextItem(list, static_cast<int>(row) - 1, LVNI_SELECTED) ==
                          static_cast<int>(row);
    const RECT line = {place.left, y, place.right, y + row_height};
    if (selected) {
      canvas.Fill(line, kHighlight);
    } else if (text_bk != CLR_NONE) {
      canvas.Fill({place.left, y, std::min(place.right, x), y + row_height}, text_bk);
    }
    for (size_t cell = 0; cell < spans.size() && cell < rows[row].size(); ++cell) {
      TextStyle style = StyleFor(font, selected ? kHighlightText : kWindowText);
      style.align = columns[cell].format == LVCFMT_CENTER  ? TextAlign::Center
                    : columns[cell].format == LVCFMT_RIGHT ? TextAlign::Right
                                                           : TextAlign::Left;
      style.verticalCenter = true;
      canvas.Text(
          {spans[cell].first + kTextMargin, y, spans[cell].second - kTextMargin, y + row_height},
          rows[row][cell], style);
    }
    if (ex_style & LVS_EX_GRIDLINES)
      canvas.Line(place.left, line.bottom - 1, x, line.bottom - 1, kGridColor);
    y += row_height;
  }
  if (ex_style & LVS_EX_GRIDLINES) {
    for (const auto& span : spans)
      canvas.Line(span.second - 1, header.bottom, span.second - 1, y, kGridColor);
  }
  PaintListScrollBars(canvas, list, place);
}

// A picture's bitmap at its top-left corner, drawn through its own DC so
// that the snapshot shows it; no bitmap, nothing.
void PaintStaticPicture(HWND control) {
  const auto bitmap = reinterpret_cast<gdi::HBITMAP>(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
  gdi::BITMAP size;
  if (!bitmap || !gdi::GetObjectW(bitmap, sizeof(size), &size)) return;
  HDC dc = GetDC(control);
  HDC source = gdi::CreateCompatibleDC(dc);
  const gdi::HGDIOBJ previous = gdi::SelectObject(source, bitmap);
  gdi::BitBlt(dc, 0, 0, size.bmWidth, std::abs(size.bmHeight), source, 0, 0, gdi::SRCCOPY);
  gdi::SelectObject(source, previous);
  gdi::DeleteDC(source);
  ReleaseDC(control, dc);
}

void PaintControl(Canvas& canvas, HWND control, const RECT& place) {
  if (IsClass(control, kTabControlClass)) return;  // its tab buttons paint the row
  const uint32_t style = StyleOf(control);
  const auto ex_style = static_cast<uint32_t>(GetWindowLongPtrW(control, GWL_EXSTYLE));
  const PaintFont font = FontOf(control);
  const std::u16string text = IsClass(control, kSysLinkClass)
                                  ? SysLinkVisibleText(GetWindowTextW(control))
                                  : GetWindowTextW(control);
  const bool enabled = IsWindowEnabled(control);
  const bool framed = (style & WS_BORDER) || (ex_style & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  RECT inner = place;
  if (framed) inner = {place.left + 1, place.top + 1, place.right - 1, place.bottom - 1};

  if (IsClass(control, kListViewClass)) {
    const RECT outside = canvas.IntersectClip(inner);  // columns past the edges are cut
    PaintListView(canvas, control, inner, font);
    canvas.SetClip(outside);
  } else if (PaintComboBox(canvas, control, place)) {
  } else if (PaintListBox(canvas, control, inner)) {
  } else if (PaintUpDown(canvas, control, place)) {
  } else if (PaintTrackbar(canvas, control, place)) {
  } else if (PaintTreeView(canvas, control, inner)) {
  } else if (PaintButton(canvas, control, place) || PaintEdit(canvas, control, inner)) {
  } else if (IsClass(control, kStaticClass) && (style & SS_TYPEMASK) == SS_OWNERDRAW) {
    RequestStaticOwnerDraw(control);
  } else if (IsClass(control, kStaticClass) && (style & SS_TYPEMASK) == SS_BITMAP) {
    PaintStaticPicture(control);
  } else {  // static text
    const ControlColors colors = ResolveControlColors(control);
    if (!colors.transparent) canvas.Fill(inner, colors.background);
    // A child dialog (a sheet's page) keeps its template's caption as its
    // text, but it has no caption bar to show it in.
    if (!IsClass(control, kDialogClass)) {
      TextStyle text_style = StyleFor(font, enabled ? colors.text : kGrayText);
      text_style.multiLine = true;
      const uint32_t type = style & SS_TYPEMASK;  // a value, not flags
      if (type == SS_CENTER) text_style.align = TextAlign::Center;
      if (type == SS_RIGHT) text_style.align = TextAlign::Right;
      text_style.prefixes = !(style & SS_NOPREFIX);
      canvas.Text(inner, text, text_style);
    }
  }
  if (framed) canvas.Frame(place, kFrameColor);
}

// A dialog's background, as the dialog manager erases it: the client area
// filled with the brush its WM_CTLCOLORDLG answers (a pattern brush tiled
// from the client origin); without an answer it stays as painted.
void PaintDialogBackground(HWND window) {
  if (!IsClass(window, kDialogClass)) return;
  HDC dc = GetDC(window);
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      window, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
  if (brush) {
    const RECT client = GetClientRect(window);
    gdi::FillRect(dc, &client, brush);
  }
  ReleaseDC(window, dc);
}

// The children in painting order: an open list comes last, over its siblings.
std::vector<HWND> PaintOrder(HWND window) {
  std::vector<HWND> children = GetChildren(window);
  std::stable_partition(children.begin(), children.end(), [](HWND child) {
    return !(IsClass(child, kComboBoxClass) && ComboBox_IsDropped(child));
  });
  return children;
}

void PaintChildren(Canvas& canvas, HWND window, int32_t origin_x, int32_t origin_y) {
  for (HWND child : PaintOrder(window)) {
    if (!IsWindowVisible(child)) continue;
    const RECT place = Offset(GetWindowRect(child), origin_x, origin_y);
    const FrameInsets insets = FrameInsetsFor(StyleOf(child));
    BeginSurfacePaint(
        canvas, child,
        Offset(GetClientRect(child), place.left + insets.left, place.top + insets.top));
    PaintControl(canvas, child, place);
    PaintDialogBackground(child);
    EndSurfacePaint(canvas, child);
    PaintChildren(canvas, child, place.left + insets.left, place.top + insets.top);
  }
}

}  // namespace

PaintFont FontOf(HWND window) {
  uint16_t points = 0;
  PaintFont font;
  font.face = DialogFontFace(window, &points);
  font.pixels = (points ? points : kDefaultPoints) * kScreenDpi / kPointsPerInch;
  gdi::LOGFONTW given;
  if (gdi::GetObjectW(WindowFont(window), sizeof given, &given) && given.lfFaceName[0]) {
    font.face = given.lfFaceName;
    if (given.lfHeight != 0) font.pixels = given.lfHeight < 0 ? -given.lfHeight : given.lfHeight;
  }
  return font;
}

TextStyle StyleFor(const PaintFont& font, COLORREF color) {
  TextStyle style;
  style.face = font.face;
  style.pixelHeight = font.pixels;
  style.color = color;
  return style;
}

ControlColors ResolveControlColors(HWND control) {
  const uint32_t style = StyleOf(control);
  const bool is_edit = IsClass(control, kEditClass);
  const bool editable = is_edit && !(style & ES_READONLY) && IsWindowEnabled(control);
  ControlColors colors;
  colors.text = kWindowText;
  colors.background = editable ? kWindow : kBtnFace;
  HDC dc = gdi::CreateCompatibleDC(nullptr);
  SetTextColor(dc, colors.text);
  SetBkColor(dc, colors.background);
  // Push and owner-drawn buttons ask as buttons, list boxes as list boxes;
  // check boxes, radios and group boxes as static controls, as on Windows.
  const uint32_t kind = ButtonKind(style);
  const bool push_like = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON ||
                         kind == BS_OWNERDRAW || (style & BS_PUSHLIKE);
  const UINT request = editable                                      ? WM_CTLCOLOREDIT
                       : IsClass(control, kListBoxClass)             ? WM_CTLCOLORLISTBOX
                       : IsClass(control, kButtonClass) && push_like ? WM_CTLCOLORBTN
                                                                     : WM_CTLCOLORSTATIC;
  HWND parent = GetParent(control);
  const LRESULT answer = parent ? SendMessageW(parent, request, reinterpret_cast<WPARAM>(dc),
                                               reinterpret_cast<LPARAM>(control))
                                : 0;
  if (answer) {
    colors.text = GetTextColor(dc);
    colors.background = gdi::BrushColorIn(dc, reinterpret_cast<HBRUSH>(answer));
    colors.transparent = GetBkMode(dc) == TRANSPARENT;
  }
  gdi::DeleteDC(dc);
  return colors;
}

bool InvalidateRect(HWND handle, bool) {
  auto window = LockWindow(handle);
  if (!window) return false;
  std::lock_guard lock(g_invalidation_mutex);
  ++g_invalidations[window->serial];
  return true;
}

uint64_t InvalidationCount(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  std::lock_guard lock(g_invalidation_mutex);
  auto found = g_invalidations.find(window->serial);
  return found == g_invalidations.end() ? 0 : found->second;
}

namespace {

// A top-level window that is no dialog starts from its class's brush, as
// the default erasing of its client area paints it.
void PaintClassBackground(Canvas& canvas, HWND window, const RECT& client) {
  if (GetParent(window) && (StyleOf(window) & WS_CHILD)) return;
  if (IsClass(window, kDialogClass)) return;
  const auto brush = reinterpret_cast<HBRUSH>(ClassBackgroundBrush(window));
  const COLORREF color = brush ? BrushColor(brush) : gdi::CLR_INVALID;
  if (color != gdi::CLR_INVALID) canvas.Fill(client, color);
}

// What lies beneath a layered window: its owner's image where the owner is,
// the desktop elsewhere; `rect` is the window's place on the screen.
gdi::Image ImageBeneath(HWND window, const RECT& rect) {
  Canvas beneath(rect.width(), rect.height(), kDesktopColor);
  HWND owner = GetParent(window);
  if (!owner || (StyleOf(window) & WS_CHILD) || !IsWindowVisible(owner)) {
    return std::move(beneath.image());
  }
  const gdi::Image under = PaintWindowImage(owner);
  const RECT place = GetWindowRect(owner);
  gdi::Image& image = beneath.image();
  const int32_t dx = place.left - rect.left, dy = place.top - rect.top;
  for (int32_t y = std::max(0, dy); y < std::min<int32_t>(rect.height(), dy + under.height); ++y) {
    const int32_t x0 = std::max(0, dx), x1 = std::min<int32_t>(rect.width(), dx + under.width);
    if (x1 <= x0) break;
    std::copy_n(&under.pixels[size_t(y - dy) * under.RowBytes() + size_t(x0 - dx) * 3],
                size_t(x1 - x0) * 3, &image.pixels[size_t(y) * image.RowBytes() + size_t(x0) * 3]);
  }
  return std::move(beneath.image());
}

// The layered window's picture laid over what lies beneath it with `alpha`.
void BlendOverBeneath(Canvas& canvas, HWND window, const RECT& rect, uint8_t alpha) {
  const gdi::Image beneath = ImageBeneath(window, rect);
  std::vector<uint8_t>& pixels = canvas.image().pixels;
  for (size_t i = 0; i < pixels.size() && i < beneath.pixels.size(); ++i) {
    pixels[i] =
        static_cast<uint8_t>((pixels[i] * alpha + beneath.pixels[i] * (255u - alpha) + 127) / 255);
  }
}

}  // namespace

gdi::Image PaintWindowImage(HWND window) {
  const RECT rect = GetWindowRect(window);
  const uint32_t style = StyleOf(window);
  Canvas canvas(rect.width(), rect.height(), kBtnFace);
  const RECT whole = {0, 0, rect.width(), rect.height()};
  const FrameInsets insets = FrameInsetsFor(style);
  if ((style & WS_CAPTION) == WS_CAPTION) {
    canvas.Frame(whole, kFrameColor, kCaptionBorder);
    const RECT caption = {kCaptionBorder, kCaptionBorder, whole.right - kCaptionBorder,
                          kCaptionBorder + kCaptionHeight};
    canvas.Fill(caption, kCaptionColor);
    TextStyle title = StyleFor(FontOf(window), kCaptionText);
    title.verticalCenter = true;
    canvas.Text({caption.left + 6, caption.top, caption.right - 6, caption.bottom},
                GetWindowTextW(window), title);
    if (style & WS_SYSMENU) {  // the close box
      TextStyle close = title;
      close.align = TextAlign::Right;
      canvas.Text({caption.left, caption.top, caption.right - 6, caption.bottom}, u"X", close);
    }
  }
  BeginSurfacePaint(canvas, window, Offset(GetClientRect(window), insets.left, insets.top));
  if (GetParent(window) && !(style & WS_CAPTION)) PaintControl(canvas, window, whole);
  PaintClassBackground(canvas, window, Offset(GetClientRect(window), insets.left, insets.top));
  PaintDialogBackground(window);
  EndSurfacePaint(canvas, window);
  PaintChildren(canvas, window, insets.left, insets.top);
  COLORREF key = 0;
  uint8_t alpha = 255;
  uint32_t layered = 0;
  if (GetLayeredWindowAttributes(window, &key, &alpha, &layered) && (layered & LWA_ALPHA))
    BlendOverBeneath(canvas, window, rect, alpha);
  return std::move(canvas.image());
}

bool SnapshotWindow(HWND window, const std::filesystem::path& png, std::string* error) {
  if (!IsWindow(window)) {
    if (error) *error = "not a window";
    return false;
  }
  std::string write_error;
  if (!gdi::WritePng(png, PaintWindowImage(window), &write_error)) {
    if (error) *error = write_error;
    return false;
  }
  return true;
}

}  // namespace qvk::ui
