/*
 * Keeps the editable areas and turns mouse input into selecting, drawing, moving and resizing
 * them. A press stores its point, moves only announce a provisional rectangle through the events,
 * and the release commits it to areas_. Changes to areas_ are copied to extraction_areas_ before
 * the extraction pane is asked to repaint. Open must come first and LayoutPreview once after it,
 * because portrait turns the areas in place. In whole-card mode the mouse, delete and clear do
 * nothing.
 */
#include "utilitytool/area/editing/area_panes.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qvk::area {
namespace {

// NormalizeToPreview on edges computed in 64 bits: an area read from the
// caller may lie anywhere, and a drag adds to it.
RECT NormalizeWide(int64_t left, int64_t top, int64_t right, int64_t bottom, const RECT& preview) {
  const int64_t w = preview.right, h = preview.bottom;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  // Clamped values fit 32 bits again, so the casts below lose nothing. Only the preview's right
  // and bottom count; its origin is taken as 0, 0.
  const int64_t x1 = std::clamp<int64_t>(left, 0, std::max<int64_t>(w, 0));
  const int64_t x2 = std::clamp<int64_t>(right, 0, std::max<int64_t>(w, 0));
  const int64_t y1 = std::clamp<int64_t>(top, 0, std::max<int64_t>(h, 0));
  const int64_t y2 = std::clamp<int64_t>(bottom, 0, std::max<int64_t>(h, 0));
  return {static_cast<int32_t>(std::min(x1, x2)), static_cast<int32_t>(std::min(y1, y2)),
          static_cast<int32_t>(std::max(x1, x2)), static_cast<int32_t>(std::max(y1, y2))};
}

// Sent through ShowSelection to say that no area is selected.
constexpr RECT kNothingSelected{};

}  // namespace

RECT NormalizeToPreview(const RECT& r, const RECT& preview) {
  return NormalizeWide(r.left, r.top, r.right, r.bottom, preview);
}

std::array<RECT, 9> BuildGripRects(const RECT& a) {
  // For {10, 10, 50, 30} the first grip is {10, 10, 14, 14} and the inside {14, 14, 46, 26}. Below
  // 8 pixels the outer grips overlap and the middle ones turn inside out, so they hold no point.
  // The sums are 64-bit because edges may lie near the 32-bit limits.
  const int64_t l = a.left, t = a.top, r = a.right, b = a.bottom, g = kGripBorder;
  const auto rect = [](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    return RECT{Saturated(x1), Saturated(y1), Saturated(x2), Saturated(y2)};
  };
  return {
      rect(l, t, l + g, t + g),     rect(l + g, t, r - g, t + g),     rect(r - g, t, r, t + g),
      rect(l, t + g, l + g, b - g), rect(l + g, t + g, r - g, b - g), rect(r - g, t + g, r, b - g),
      rect(l, b - g, l + g, b),     rect(l + g, b - g, r - g, b),     rect(r - g, b - g, r, b)};
}

bool HoldsPoint(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

RECT TurnIntoPortrait(const RECT& a, int32_t h) {
  // The old bottom becomes the left edge, which keeps the edges ordered: {20, 129, 120, 179} with
  // h = 189 becomes {10, 20, 60, 120}.
  return {Saturated(int64_t{h} - a.bottom), a.left, Saturated(int64_t{h} - a.top), a.right};
}

void AreaPanes::Open(std::vector<RECT> areas, int32_t mode, int32_t orientation,
                     const RECT& preview) {
  areas_ = std::move(areas);
  RefreshExtraction();
  preview_mode_ = extraction_mode_ = mode;
  orientation_ = orientation;
  preview_ = preview;
}

void AreaPanes::LayoutPreview() {
  if (!portrait()) return;
  // Uses the unturned height, so this must run before preview_ is swapped below. A second call in
  // portrait would turn the areas again.
  for (RECT& a : areas_) a = TurnIntoPortrait(a, preview_.bottom);
  RefreshExtraction();
  events_.RepaintExtraction();
  preview_ = {0, 0, preview_.bottom, preview_.right};
}

const RECT* AreaPanes::Selected() const {
  // Covers -1 as well as an index past the end. The pointer returned leads into areas_ and is
  // invalid once an area is added or erased.
  if (selected_ < 0 || static_cast<size_t>(selected_) >= areas_.size()) return nullptr;
  return &areas_[static_cast<size_t>(selected_)];
}

GripKind AreaPanes::HitTestGrip(POINT point) const {
  const RECT* selected = Selected();
  if (!selected) return kGripNone;
  const auto grips = BuildGripRects(*selected);
  // The index is the GripKind, so where grips overlap the lower kind wins.
  for (size_t kind = 0; kind < grips.size(); ++kind) {
    if (HoldsPoint(grips[kind], point)) return static_cast<GripKind>(kind);
  }
  return kGripNone;
}

RECT AreaPanes::ApplyGrip(POINT point) const {
  const RECT* selected = Selected();
  if (!selected) return {};
  // The distance is measured from the press and applied to the stored area, which stays unchanged
  // until release, so repeated moves do not add up.
  int64_t dx = int64_t{point.x} - press_.x, dy = int64_t{point.y} - press_.y;
  int64_t l = selected->left, t = selected->top, r = selected->right, b = selected->bottom;
  switch (grip_) {
    case kGripTopLeft:
      l += dx, t += dy;
      break;
    case kGripTop:
      t += dy;
      break;
    case kGripTopRight:
      t += dy, r += dx;
      break;
    case kGripLeft:
      l += dx;
      break;
    case kGripInside:
      // A move stops at the pane's edges and keeps the area's size.
      dy = std::clamp<int64_t>(dy, -t, std::max<int64_t>(-t, preview_.bottom - b));
      // Moving {10, 10, 50, 30} by 400 stops at 300 - 50 = 250, giving 260 to 300. For an area
      // wider than the pane the max keeps the bounds ordered and pins its left edge to 0.
      dx = std::clamp<int64_t>(dx, -l, std::max<int64_t>(-l, preview_.right - r));
      l += dx, r += dx, t += dy, b += dy;
      break;
    case kGripRight:
      r += dx;
      break;
    case kGripBottomLeft:
      l += dx, b += dy;
      break;
    case kGripBottom:
      b += dy;
      break;
    case kGripBottomRight:
      r += dx, b += dy;
      break;
    case kGripNone:
      break;
  }
  // An edge dragged past its opposite is put back in order here: left 70 with right 50 becomes 50
  // to 70.
  return NormalizeWide(l, t, r, b, preview_);
}

void AreaPanes::SelectAreaAt(POINT point) {
  // The earliest area wins where several overlap. An empty area holds no point, so a press cannot
  // select it.
  for (size_t i = 0; i < areas_.size(); ++i) {
    if (HoldsPoint(areas_[i], point)) {
      selected_ = static_cast<int>(i);
      events_.ShowSelection(areas_[i]);
      return;
    }
  }
  selected_ = -1;
  grip_ = kGripNone;
  events_.ShowSelection(kNothingSelected);
}

void AreaPanes::PressOnPreview(POINT point) {
  if (preview_mode_ == kWholeCard || !HoldsPoint(preview_, point)) return;
  press_ = point;
  if (tool_ == kSelectTool) SelectAreaAt(point);
}

bool AreaPanes::MoveOnPreview(POINT point, bool left_held) {
  if (tool_ == kDrawTool) {
    // Testing the stored press also rejects kNoPress, whose -1 lies outside the pane.
    if (!left_held || preview_mode_ == kWholeCard || !HoldsPoint(preview_, press_)) return false;
    const RECT band = NormalizeToPreview({press_.x, press_.y, point.x, point.y}, preview_);
    events_.ShowDragFrame({band, true});
    events_.ShowSelection(band);
    return false;  // the button's own handling follows
  }
  if (!Selected() || preview_mode_ == kWholeCard) return false;
  // During a drag the grip is taken from the press point, so it does not change as the pointer
  // travels over other grips.
  grip_ = HitTestGrip(left_held ? press_ : point);
  events_.ShowGripCursor(grip_);
  if (left_held) {
    const RECT moved = ApplyGrip(point);
    events_.ShowDragFrame({moved, false});
    events_.ShowSelection(moved);
  }
  return true;
}

void AreaPanes::ReleaseOnPreview(POINT point) {
  if (preview_mode_ == kWholeCard) return;
  if (tool_ == kDrawTool && press_ != kNoPress) {
    // The area is added even when press and release coincide, and it becomes the selection.
    areas_.push_back(NormalizeToPreview({press_.x, press_.y, point.x, point.y}, preview_));
    RefreshExtraction();
    events_.RepaintExtraction();
    selected_ = static_cast<int>(areas_.size() - 1);
  } else if (tool_ == kSelectTool && Selected() && grip_ != kGripNone) {
    areas_[static_cast<size_t>(selected_)] = ApplyGrip(point);
    grip_ = kGripNone;
    RefreshExtraction();
    events_.RepaintExtraction();
  }
  tool_ = kSelectTool;
  events_.SelectToolChecked();
  events_.RepaintPreview();
  // Cleared last, since both branches above measure from the press.
  press_ = kNoPress;
}

void AreaPanes::SetAreaMode(int32_t mode) {
  preview_mode_ = mode;
  events_.RepaintPreview();
  if (mode == kWholeCard) {
    DropSelection();
    events_.RepaintPreview();
    events_.RepaintExtraction();
  }
  // Set only now, so during the whole-card repaint above extractionMode() still returns the old
  // mode; the repaint below sees the new one.
  extraction_mode_ = mode;
  events_.RepaintExtraction();
}

void AreaPanes::SetTool(int32_t tool) {
  tool_ = tool;
  if (tool != kDrawTool) return;
  DropSelection();
  events_.RepaintPreview();
  events_.RepaintExtraction();
}

void AreaPanes::DeleteSelectedArea() {
  if (!Selected() || tool_ != kSelectTool || preview_mode_ == kWholeCard) return;
  // Erase before dropping the selection, which resets the index used here.
  areas_.erase(areas_.begin() + selected_);
  DropSelection();
  RefreshExtraction();
  events_.RepaintPreview();
  events_.RepaintExtraction();
}

void AreaPanes::ClearAreas() {
  if (preview_mode_ == kWholeCard) return;
  areas_.clear();
  DropSelection();
  RefreshExtraction();
  events_.RepaintPreview();
  events_.RepaintExtraction();
}

// Must follow each change to areas_, before RepaintExtraction, or a listener would read the old
// copy.
void AreaPanes::RefreshExtraction() { extraction_areas_ = areas_; }

void AreaPanes::DropSelection() {
  selected_ = -1;
  events_.ShowSelection(kNothingSelected);
}

}  // namespace qvk::area
