/*
 * Composes the preview and results panes off screen and passes mouse messages from the preview to
 * the editing state, which answers through the PaneEvents overrides here. Opening subclasses each
 * control, lays it out and then loads its picture, because the surfaces take the size that the
 * layout settles. A preview frame starts from the scaled background, gets its shading on the work
 * surface and is then copied out, either by WM_PAINT or directly during a drag. Both routes share
 * that one work surface and its device context, which stay null when no surface could be made.
 */
#include "utilitytool/area/dialog/card_panes.h"

#include <algorithm>

#include "driver/shared/drawing/black_area.h"
#include "platform/gdi/ddi.h"
#include "platform/process/module.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "utilitytool/area/resources/area_resources.h"

namespace qvk::area {
namespace {

constexpr int32_t kPictureBits = 24;
constexpr uintptr_t kPaneSubclassId = 1;

// Each word is read as signed, since a position left of or above the pane is negative: a low word
// of 0xFFFB gives -5, not 65531.
POINT PointOf(ui::LPARAM lparam) {
  const auto value = static_cast<uintptr_t>(lparam);
  return {static_cast<int16_t>(ui::LOWORD(value)), static_cast<int16_t>(ui::HIWORD(value))};
}

CardPanes& PanesOf(uintptr_t self) { return *reinterpret_cast<CardPanes*>(self); }

// The picture stretched (halftone) whole onto a new 24-bit surface of the size.
void StretchInto(const gdi::CImage& picture, int32_t width, int32_t height, gdi::CImage& into) {
  // The old surface goes first, so a refused size or a failed Create leaves `into` null, which the
  // painting code tests for.
  into.Destroy();
  if (width <= 0 || height <= 0 || !into.Create(width, height, kPictureBits)) return;
  gdi::HDC dc = into.GetDC();
  gdi::SetStretchBltMode(dc, gdi::HALFTONE);
  if (!picture.IsNull()) {
    picture.StretchBlt(dc, 0, 0, width, height, 0, 0, picture.GetWidth(), picture.GetHeight());
  }
  into.ReleaseDC();
}

}  // namespace

// Opposite corners lie on the same diagonal and share a cursor; kGripNone falls out of the switch
// to the plain arrow.
uintptr_t GripCursorId(GripKind kind) {
  switch (kind) {
    case kGripTopLeft:
    case kGripBottomRight:
      return ui::IDC_SIZENWSE;
    case kGripTop:
    case kGripBottom:
      return ui::IDC_SIZENS;
    case kGripTopRight:
    case kGripBottomLeft:
      return ui::IDC_SIZENESW;
    case kGripLeft:
    case kGripRight:
      return ui::IDC_SIZEWE;
    case kGripInside:
      return ui::IDC_SIZEALL;
    case kGripNone:
      break;
  }
  return ui::IDC_ARROW;
}

void WhitenAllButNearBlack(gdi::CImage& picture) {
  // The loop steps three bytes per pixel, so another depth would be misread and is left untouched.
  if (picture.IsNull() || picture.GetBPP() != kPictureBits) return;
  for (int32_t y = 0; y < picture.GetHeight(); ++y) {
    // The address is asked for on each row because rows may be padded or stored bottom up.
    auto* row = static_cast<uint8_t*>(picture.GetPixelAddress(0, y));
    for (int32_t x = 0; x < picture.GetWidth(); ++x, row += 3) {
      // One bright channel is enough: (15, 15, 15) stays as it is, while (16, 0, 0) turns white.
      if (row[0] > kNearBlackLimit || row[1] > kNearBlackLimit || row[2] > kNearBlackLimit)
        row[0] = row[1] = row[2] = 255;
    }
  }
}

// state_ receives this object while the members declared after it are not yet constructed, so its
// constructor must not use them through the callbacks.
CardPanes::CardPanes(ui::HWND dialog)
    : dialog_(dialog),
      preview_(ui::GetDlgItem(dialog, kPreviewPane)),
      results_(ui::GetDlgItem(dialog, kResultsPane)),
      state_(*this) {}

// The subclasses come off first, so no later message reaches a procedure holding a pointer to a
// destroyed object. The procedure and id must match those given to SetWindowSubclass.
CardPanes::~CardPanes() {
  if (preview_) ui::RemoveWindowSubclass(preview_, PreviewSubclassProc, kPaneSubclassId);
  if (results_) ui::RemoveWindowSubclass(results_, ResultsSubclassProc, kPaneSubclassId);
  ReleaseWork();
}

void CardPanes::Open(std::vector<RECT> areas, int32_t mode, int32_t orientation,
                     std::u16string_view picture_path) {
  state_.Open(std::move(areas), mode, orientation, ui::GetClientRect(preview_));
  // Read before LayoutExtraction, which turns this rectangle for portrait.
  extraction_rect_ = ui::GetClientRect(results_);
  extraction_portrait_ = orientation == kPortrait;
  ui::SetWindowSubclass(preview_, PreviewSubclassProc, kPaneSubclassId,
                        reinterpret_cast<uintptr_t>(this));
  LayoutPreview();
  LoadPreviewPicture(picture_path);
  ui::SetWindowSubclass(results_, ResultsSubclassProc, kPaneSubclassId,
                        reinterpret_cast<uintptr_t>(this));
  LayoutExtraction();
  LoadExtractionPicture(picture_path);
}

void CardPanes::LayoutPreview() {
  state_.LayoutPreview();
  const RECT at = ui::GetWindowRect(preview_);
  ui::MoveWindow(preview_, at.left, at.top, state_.preview().right, state_.preview().bottom);
}

void CardPanes::LayoutExtraction() {
  // The sides are swapped in place, so a second call on the same rectangle would turn it back: 300
  // x 190 becomes 190 x 300, then 300 x 190 again.
  if (extraction_portrait_)
    extraction_rect_ = {0, 0, extraction_rect_.bottom, extraction_rect_.right};
  const RECT at = ui::GetWindowRect(results_);
  ui::MoveWindow(results_, at.left, at.top, extraction_rect_.right, extraction_rect_.bottom);
}

void CardPanes::LoadPicture(std::u16string_view path, bool portrait, gdi::CImage& picture) const {
  // A file the readers refuse (its header, its size) counts as unreadable.
  if (!path.empty() && picture.Load(path)) return;
  // Zero width and height keep the resource's own size, and LR_CREATEDIBSECTION keeps its pixels
  // directly addressable, which the whitening step needs.
  const auto bitmap = gdi::LoadImageHandle(
      process::OwnModuleHandle(),
      process::ResourceName::Id(portrait ? kPortraitCardBitmap : kLandscapeCardBitmap),
      gdi::IMAGE_BITMAP, 0, 0, gdi::LR_CREATEDIBSECTION);
  picture.Attach(static_cast<gdi::HBITMAP>(bitmap));
}

void CardPanes::LoadPreviewPicture(std::u16string_view path) {
  gdi::CImage picture;
  LoadPicture(path, state_.portrait(), picture);
  // The old work surface must be released before RebuildWork overwrites its device context and
  // pen, and the new background must exist before RebuildWork copies it.
  ReleaseWork();
  StretchInto(picture, state_.preview().right, state_.preview().bottom, background_);
  RebuildWork();
  RepaintPreview();
}

void CardPanes::LoadExtractionPicture(std::u16string_view path) {
  gdi::CImage picture;
  LoadPicture(path, extraction_portrait_, picture);
  gdi::CImage flat;
  // Other depths are copied to 24 bits first, because the whitening skips them. If that surface
  // can't be made, the picture goes on in its own depth, unwhitened.
  if (!picture.IsNull() && picture.GetBPP() != kPictureBits &&
      flat.Create(picture.GetWidth(), picture.GetHeight(), kPictureBits)) {
    picture.BitBlt(flat.GetDC(), 0, 0);
    flat.ReleaseDC();
  }
  gdi::CImage& source = flat.IsNull() ? picture : flat;
  // Whitening comes before scaling, so the limit judges the picture's own pixels and not the
  // averages that halftone stretching produces.
  WhitenAllButNearBlack(source);
  StretchInto(source, extraction_rect_.right, extraction_rect_.bottom, extraction_);
  RepaintExtraction();
}

void CardPanes::RebuildWork() {
  const RECT& p = state_.preview();
  // An empty pane still asks for a 1 x 1 surface. On failure work_dc_ stays null from ReleaseWork,
  // and painting and dragging then do nothing.
  if (!work_.Create(std::max(p.right, 1), std::max(p.bottom, 1), kPictureBits)) return;
  work_dc_ = work_.GetDC();
  if (!background_.IsNull()) background_.BitBlt(work_dc_, 0, 0);
  dotted_pen_ = gdi::CreatePen(gdi::PS_DOT, 1, gdi::RGB(255, 255, 255));
  // The former pen is kept because ours has to be deselected before it can be deleted.
  work_pen_before_ = gdi::SelectObject(work_dc_, dotted_pen_);
  // The gaps of the dotted pen let the shading show through instead of being filled with the
  // background colour.
  gdi::SetBkMode(work_dc_, gdi::TRANSPARENT);
}

// The pen is deselected, then the device context released, then the pen deleted and the surface
// destroyed. The null tests make a call without a work surface harmless, as on the first load.
void CardPanes::ReleaseWork() {
  if (work_dc_) {
    gdi::SelectObject(work_dc_, work_pen_before_);
    work_.ReleaseDC();
    work_dc_ = nullptr;
  }
  if (dotted_pen_) gdi::DeleteObject(dotted_pen_);
  dotted_pen_ = nullptr;
  work_.Destroy();
}

void CardPanes::CopyBack(const RECT& r) {
  // An empty rectangle copies nothing (a negative extent would mirror).
  if (background_.IsNull() || !work_dc_ || r.width() <= 0 || r.height() <= 0) return;
  gdi::HDC source = background_.GetDC();
  // Source and target coordinates are the same because both surfaces have the preview's size.
  gdi::BitBlt(work_dc_, r.left, r.top, r.width(), r.height(), source, r.left, r.top, gdi::SRCCOPY);
  background_.ReleaseDC();
}

void CardPanes::Shade(const RECT& r, bool outline) {
  if (work_dc_) pages::FillBlackArea(work_dc_, r, state_.preview(), outline);
}

// The selected area in Undefined mode: a dotted frame, the picture inside it.
void CardPanes::FrameAndReveal(const RECT& r) {
  if (!work_dc_) return;
  // Rectangle fills with the current brush, so the null brush leaves just the outline, drawn with
  // the dotted pen that RebuildWork selected.
  const gdi::HGDIOBJ brush = gdi::SelectObject(work_dc_, gdi::GetStockObject(gdi::NULL_BRUSH));
  gdi::Rectangle(work_dc_, r.left, r.top, r.right, r.bottom);
  gdi::SelectObject(work_dc_, brush);
  // The inset by one pixel spares the frame. An area {10, 10, 11, 40} gives {11, 11, 10, 39},
  // whose width of -1 makes CopyBack return without copying.
  CopyBack({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
}

void CardPanes::PaintPreview(gdi::HDC target) {
  if (!work_dc_) return;
  // Restoring the whole background first wipes what the previous frame or drag left on the work
  // surface.
  CopyBack(state_.preview());
  const auto& areas = state_.areas();
  const int selected = state_.selectedIndex();
  switch (state_.previewMode()) {
    case kWholeCard:
      Shade(state_.preview(), false);
      break;
    case kDefined:
      for (size_t i = 0; i < areas.size(); ++i)
        Shade(areas[i], static_cast<int>(i) == selected && state_.tool() == kSelectTool);
      break;
    case kUndefined:
      // Here the areas are holes: everything is shaded, then the picture is put back inside each
      // one.
      Shade(state_.preview(), false);
      for (size_t i = 0; i < areas.size(); ++i) {
        if (static_cast<int>(i) != selected) CopyBack(areas[i]);
      }
      // The selected area comes last, so an overlapping neighbour can't wipe out its dotted frame.
      if (selected >= 0) FrameAndReveal(areas[static_cast<size_t>(selected)]);
      break;
    default:
      break;
  }
  const RECT& p = state_.preview();
  gdi::BitBlt(target, 0, 0, p.right, p.bottom, work_dc_, 0, 0, gdi::SRCCOPY);
}

// Composes a frame as PaintPreview does, but with the dragged rectangle drawn last and the result
// sent straight to the screen. The editing state's stored areas are only read.
void CardPanes::ShowDragFrame(const DragFrame& frame) {
  if (!work_dc_) return;
  CopyBack(state_.preview());
  const auto& areas = state_.areas();
  // A grip drag leaves the selected area out: `moving` stands for it.
  const int skipped = frame.rubberBand ? -1 : state_.selectedIndex();
  if (state_.previewMode() == kDefined) {
    for (size_t i = 0; i < areas.size(); ++i) {
      if (static_cast<int>(i) != skipped) Shade(areas[i], false);
    }
    Shade(frame.moving, !frame.rubberBand);
  } else if (state_.previewMode() == kUndefined) {
    Shade(state_.preview(), false);
    for (size_t i = 0; i < areas.size(); ++i) {
      if (static_cast<int>(i) != skipped) CopyBack(areas[i]);
    }
    // A rubber band is revealed without a frame; a moved or resized selection keeps its dotted
    // one.
    if (frame.rubberBand)
      CopyBack(frame.moving);
    else
      FrameAndReveal(frame.moving);
  }
  ShowWork();
}

// Straight onto the pane, without invalidation, so the drag follows the pointer.
void CardPanes::ShowWork() {
  gdi::HDC screen = ui::GetDC(preview_);
  if (!screen) return;
  const RECT& p = state_.preview();
  gdi::BitBlt(screen, 0, 0, p.right, p.bottom, work_dc_, 0, 0, gdi::SRCCOPY);
  ui::ReleaseDC(preview_, screen);
}

void CardPanes::PaintExtraction(gdi::HDC target) {
  if (extraction_.IsNull()) return;
  const RECT& e = extraction_rect_;
  gdi::HDC source = extraction_.GetDC();
  gdi::HBRUSH white = gdi::CreateSolidBrush(gdi::RGB(255, 255, 255));
  switch (state_.extractionMode()) {
    // The two modes are complements: this one starts white and copies the picture inside the
    // areas, while kUndefined copies all of it and whites the areas out.
    case kDefined:
      gdi::FillRect(target, &e, white);
      for (const RECT& r : state_.extractionAreas())
        gdi::BitBlt(target, r.left, r.top, r.width(), r.height(), source, r.left, r.top,
                    gdi::SRCCOPY);
      break;
    case kUndefined:
      gdi::BitBlt(target, 0, 0, e.right, e.bottom, source, 0, 0, gdi::SRCCOPY);
      for (const RECT& r : state_.extractionAreas()) gdi::FillRect(target, &r, white);
      break;
    default:
      gdi::BitBlt(target, 0, 0, e.right, e.bottom, source, 0, 0, gdi::SRCCOPY);
      break;
  }
  // The brush is made anew on each paint, so it must be deleted here or every repaint would leak
  // one.
  gdi::DeleteObject(white);
  extraction_.ReleaseDC();
}

ui::LRESULT CardPanes::PreviewSubclassProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam,
                                           ui::LPARAM lparam, uintptr_t, uintptr_t self) {
  CardPanes& panes = PanesOf(self);
  switch (message) {
    case ui::WM_PAINT: {
      ui::PAINTSTRUCT paint;
      // BeginPaint also validates the update region; without it Windows would keep sending
      // WM_PAINT.
      if (gdi::HDC dc = ui::BeginPaint(window, &paint)) {
        panes.PaintPreview(dc);
        ui::EndPaint(window, &paint);
      }
      // The message isn't passed on, so the button's own painting can't cover the composed pane.
      return 1;
    }
    case ui::WM_MOUSEMOVE:
      // A move that the editing state handles stops here; others, like presses and releases, still
      // reach the button's default handling.
      if (panes.state_.MoveOnPreview(PointOf(lparam), (wparam & ui::MK_LBUTTON) != 0)) return 0;
      break;
    case ui::WM_LBUTTONDOWN:
      panes.state_.PressOnPreview(PointOf(lparam));
      break;
    case ui::WM_LBUTTONUP:
      panes.state_.ReleaseOnPreview(PointOf(lparam));
      break;
    default:
      break;
  }
  return ui::DefSubclassProc(window, message, wparam, lparam);
}

ui::LRESULT CardPanes::ResultsSubclassProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam,
                                           ui::LPARAM lparam, uintptr_t, uintptr_t self) {
  if (message != ui::WM_PAINT) return ui::DefSubclassProc(window, message, wparam, lparam);
  ui::PAINTSTRUCT paint;
  if (gdi::HDC dc = ui::BeginPaint(window, &paint)) {
    PanesOf(self).PaintExtraction(dc);
    ui::EndPaint(window, &paint);
  }
  return 1;
}

void CardPanes::ShowSelection(const RECT& r) {
  // SendMessageW returns only after the dialog has handled the message, so a pointer to this local
  // stays valid for that long. A posted message would outlive it.
  RECT copy = r;
  ui::SendMessageW(dialog_, kSelectionMessage, 0, reinterpret_cast<ui::LPARAM>(&copy));
  RepaintExtraction();
}

void CardPanes::SelectToolChecked() { ui::SendMessageW(dialog_, kCheckToolMessage, 0, 0); }
// No erase is requested, since painting covers the whole pane and erasing first would flicker.
void CardPanes::RepaintPreview() { ui::InvalidateRect(preview_, false); }
void CardPanes::RepaintExtraction() { ui::InvalidateRect(results_, false); }

void CardPanes::ShowGripCursor(GripKind kind) {
  // A null module selects the system's predefined cursors.
  ui::SetCursor(ui::LoadCursorW(nullptr, GripCursorId(kind)));
}

}  // namespace qvk::area
