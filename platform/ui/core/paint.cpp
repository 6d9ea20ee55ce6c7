/*
 * Draws a window and its descendants into an image in memory, which can be written out as a PNG.
 * PaintWindowImage lays down the frame and caption, paints the window itself between
 * BeginSurfacePaint and EndSurfacePaint, then paints the descendants from the bottom up, and last
 * blends a layered window with what lies beneath it. Colours and background brushes are asked for
 * with messages, so taking a picture runs window procedures. Invalidation stands apart: it is a
 * count per window under its own mutex and starts no painting.
 */
#include "platform/ui/core/paint.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/ui/core/canvas.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/stacking.h"
#include "platform/ui/core/window_class.h"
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
constexpr COLORREF kGrayText = kSysColors[COLOR_GRAYTEXT];
// What a layered window shows through to where no window of ours lies beneath it.
constexpr COLORREF kDesktopColor = RGB(255, 255, 255);

void PaintControl(Canvas& canvas, HWND control, const RECT& place) {
  const WindowClassRecord* record = FindBuiltInClass(GetClassNameW(control));
  // A built-in class without a painter draws nothing, not even a frame. A class that is not built
  // in, or a painter that returns false, falls through to plain text.
  if (record && !record->painter) return;
  const uint32_t style = StyleOf(control);
  const auto ex_style = static_cast<uint32_t>(GetWindowLongPtrW(control, GWL_EXSTYLE));
  const bool framed = (style & WS_BORDER) || (ex_style & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  RECT inner = place;
  // Leaves a pixel on each side for the frame, which is drawn last so that the content cannot
  // cover it: a place of 10,10,110,40 gives an inner area of 11,11,109,39.
  if (framed) inner = {place.left + 1, place.top + 1, place.right - 1, place.bottom - 1};
  if (!record || !record->painter(canvas, control, place, inner))
    PaintAsText(canvas, control, place, inner);
  if (framed) canvas.Frame(place, kFrameColor);
}

// A dialog's background, as the dialog manager erases it: the client area
// filled with the brush its erase request (WM_CTLCOLORDLG) answers (a
// pattern brush tiled from the client origin); without an answer it stays
// as painted.
void PaintDialogBackground(HWND window) {
  const UINT request = EraseRequestOf(window);
  if (!request) return;
  // This DC draws into the window's surface, so the fill must happen between BeginSurfacePaint and
  // EndSurfacePaint to show in the picture.
  HDC dc = GetDC(window);
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      window, request, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
  if (brush) {
    const RECT client = GetClientRect(window);
    gdi::FillRect(dc, &client, brush);
  }
  ReleaseDC(window, dc);
}

// A visible child at `place` of the canvas (its children follow it in the
// stacking order).
void PaintChild(Canvas& canvas, HWND child, const RECT& place, const POINT& client_origin) {
  RECT client = GetClientRect(child);
  OffsetRect(&client, client_origin.x, client_origin.y);
  BeginSurfacePaint(canvas, child, client);
  PaintControl(canvas, child, place);
  PaintDialogBackground(child);
  EndSurfacePaint(canvas, child);
}

// The descendants from the bottom up, each over those before it; the
// window's client area lies at `origin` of the canvas.
void PaintAllChildren(Canvas& canvas, HWND window, const POINT& origin) {
  const std::vector<StackedWindow> order = StackingOrder(window);
  std::vector<POINT> client_origins(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const StackedWindow& stacked = order[i];
    // Needs each parent to come before its children in the order, since its origin is read from an
    // earlier slot. With the root's client area at 3,25, a child at 10,10 is placed at 13,35; if
    // its insets are 1 and 1, its own children count from 14,36.
    const POINT parent_origin =
        stacked.parent == kStackedOnRoot ? origin : client_origins[stacked.parent];
    RECT place = GetWindowRect(stacked.window);
    OffsetRect(&place, parent_origin.x, parent_origin.y);
    const FrameInsets insets = FrameInsetsFor(StyleOf(stacked.window));
    client_origins[i] = {place.left + insets.left, place.top + insets.top};
    PaintChild(canvas, stacked.window, place, client_origins[i]);
  }
}

}  // namespace

int32_t DialogFontPixels(uint16_t points) {
  return gdi::MulDiv(points ? points : kDefaultPoints, kScreenDpi, kPointsPerInch);
}

// A transparent answer leaves what is already on the canvas. The colours are returned so that
// PaintWindowText need not ask the parent a second time.
ControlColors PaintWindowFace(Canvas& canvas, HWND window, const RECT& inner) {
  const ControlColors colors = ResolveControlColors(window);
  if (!colors.transparent) canvas.Fill(inner, colors.background);
  return colors;
}

void PaintWindowText(Canvas& canvas, HWND window, const RECT& inner, std::u16string_view text) {
  const uint32_t style = StyleOf(window);
  const PaintFont font = FontOf(window);
  const bool enabled = IsWindowEnabled(window);
  const ControlColors colors = PaintWindowFace(canvas, window, inner);
  // A disabled window is written in grey whatever text colour the parent answered.
  TextStyle text_style = StyleFor(font, enabled ? colors.text : kGrayText);
  text_style.multiLine = true;
  const uint32_t type = style & SS_TYPEMASK;  // a value, not flags
  // A type of 3 contains the bits of both SS_CENTER and SS_RIGHT but equals neither, so it keeps
  // the default alignment.
  if (type == SS_CENTER) text_style.align = TextAlign::Center;
  if (type == SS_RIGHT) text_style.align = TextAlign::Right;
  text_style.prefixes = !(style & SS_NOPREFIX);
  text_style.hidePrefix = !ShowsAccessKeys(window);
  canvas.Text(inner, text, text_style);
}

bool PaintAsText(Canvas& canvas, HWND window, const RECT&, const RECT& inner) {
  PaintWindowText(canvas, window, inner, GetWindowTextW(window));
  return true;
}

// Starts from the dialog's font and lets a font set on the window override it, provided that font
// can be read and names a face. A height of 0 keeps the dialog's size, and the sign is dropped, so
// -13 gives 13 pixels.
PaintFont FontOf(HWND window) {
  uint16_t points = 0;
  PaintFont font;
  font.face = DialogFontFace(window, &points);
  font.pixels = DialogFontPixels(points);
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
  const UINT request = ColorRequestOf(control);
  ControlColors colors;
  colors.text = kWindowText;
  colors.background = request == WM_CTLCOLOREDIT ? kWindow : kBtnFace;
  HDC dc = gdi::CreateCompatibleDC(nullptr);
  // The DC is loaded with the defaults first, so a handler that returns a brush but sets no text
  // colour leaves the default to be read back.
  SetTextColor(dc, colors.text);
  SetBkColor(dc, colors.background);
  HWND parent = GetParent(control);
  const LRESULT answer = parent ? SendMessageW(parent, request, reinterpret_cast<WPARAM>(dc),
                                               reinterpret_cast<LPARAM>(control))
                                : 0;
  // Without a brush in the answer the defaults stand, even if the handler changed the DC's
  // colours. A control with no parent gets them too.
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
  // The first call for a window creates its entry at 0 and raises it to 1.
  ++g_invalidations[window->serial];
  return true;
}

// Gives 0 both for a dead window and for one that was never invalidated.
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
  if (EraseRequestOf(window)) return;
  const auto brush = reinterpret_cast<HBRUSH>(ClassBackgroundBrush(window));
  // With no brush, or no plain colour to be had from it, the canvas keeps the face colour it was
  // created with.
  const COLORREF color = brush ? BrushColor(brush) : gdi::CLR_INVALID;
  if (color != gdi::CLR_INVALID) canvas.Fill(client, color);
}

// What lies beneath a layered window: its owner's image where the owner is,
// the desktop elsewhere; `rect` is the window's place on the screen.
gdi::Image ImageBeneath(HWND window, const RECT& rect) {
  Canvas beneath(rect.width(), rect.height(), kDesktopColor);
  HWND owner = GetParent(window);
  // Only a visible owner of a window that is not a child is painted beneath; otherwise the desktop
  // colour fills the whole image.
  if (!owner || (StyleOf(window) & WS_CHILD) || !IsWindowVisible(owner)) {
    return std::move(beneath.image());
  }
  // This recurses: an owner that is itself layered is first blended over its own owner.
  const gdi::Image under = PaintWindowImage(owner);
  const RECT place = GetWindowRect(owner);
  gdi::Image& image = beneath.image();
  // The owner's corner in the window's coordinates, negative when the owner starts further left or
  // higher. With the owner at 100 and 300 wide, and the window at 150 and 400 wide, dx is -50:
  // columns 0 to 249 are copied, starting from the owner's column 50, and the rest stays desktop.
  const int32_t dx = place.left - rect.left, dy = place.top - rect.top;
  for (int32_t y = std::max(0, dy); y < std::min<int32_t>(rect.height(), dy + under.height); ++y) {
    const int32_t x0 = std::max(0, dx), x1 = std::min<int32_t>(rect.width(), dx + under.width);
    // The column range is the same in every row, so an empty one ends the whole copy.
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
    // Adding 127 rounds to the nearest value: 100 over 200 with alpha 128 is 38200 / 255, about
    // 149.8, and gives 150 where plain division would give 149.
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
  // As on Windows, WS_CAPTION spans more than one bit, one shared with WS_BORDER, so all of them
  // must be set; a plain bordered window gets no caption bar.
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
  RECT client = GetClientRect(window);
  OffsetRect(&client, insets.left, insets.top);
  BeginSurfacePaint(canvas, window, client);
  // Lets a control be pictured on its own, drawn as it would be inside its parent.
  if (GetParent(window) && !(style & WS_CAPTION)) PaintControl(canvas, window, whole);
  PaintClassBackground(canvas, window, client);
  PaintDialogBackground(window);
  EndSurfacePaint(canvas, window);
  // Comes after the window's own surface is finished, so the children lie over whatever the window
  // drew.
  PaintAllChildren(canvas, window, {insets.left, insets.top});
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
  // WritePng reports into a local string, so the caller may pass a null `error`.
  std::string write_error;
  if (!gdi::WritePng(png, PaintWindowImage(window), &write_error)) {
    if (error) *error = write_error;
    return false;
  }
  return true;
}

}  // namespace qvk::ui
