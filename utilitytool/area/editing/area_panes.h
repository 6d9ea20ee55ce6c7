#pragma once
// What the print-area editor's two panes share: the areas being edited, the
// selection, the grip a press would drag, the tool and the modes, with the
// editing rules of the mouse and the buttons. Pure state: what a change
// means for the screen goes out through `PaneEvents`, which the dialog's
// panes implement and tests record.
//
// All coordinates are client pixels of the preview pane as it is shown.
#include <array>
#include <cstdint>
#include <vector>

#include "utilitytool/area/editing/area_geometry.h"

namespace qvk::area {

// What a press on the selected area would drag.
enum GripKind : int32_t {
  kGripTopLeft = 0,
  kGripTop = 1,
  kGripTopRight = 2,
  kGripLeft = 3,
  kGripInside = 4,  // the whole area moves
  kGripRight = 5,
  kGripBottomLeft = 6,
  kGripBottom = 7,
  kGripBottomRight = 8,
  kGripNone = 9,
};
inline constexpr int32_t kGripBorder = 4;  // pixels of the 3 x 3 grid's borders
inline constexpr POINT kNoPress{-1, -1};

// One frame composed while the mouse drags: `moving` is the area being drawn
// (a rubber band) or the selected area as the grip would leave it.
struct DragFrame {
  RECT moving;
  bool rubberBand = false;  // drawing; else a grip drag of the selected area
};

class PaneEvents {
 public:
  virtual ~PaneEvents() = default;
  virtual void ShowSelection(const RECT&) {}  // the dialog's labels and selection rectangle
  virtual void SelectToolChecked() {}         // the dialog's radio buttons show Select
  virtual void RepaintPreview() {}
  virtual void RepaintExtraction() {}
  virtual void ShowGripCursor(GripKind) {}
  virtual void ShowDragFrame(const DragFrame&) {}  // drawn at once, without invalidation
};

// Left and right edges clamped to 0..W, top and bottom to 0..H, then ordered.
RECT NormalizeToPreview(const RECT& r, const RECT& preview);
// The nine grips of an area in GripKind order.
std::array<RECT, 9> BuildGripRects(const RECT& area);
// Left and top inclusive, right and bottom exclusive.
bool HoldsPoint(const RECT& r, POINT p);
// Turns an area shown unturned into the portrait frame: (x, y) -> (H - y, x),
// H the unturned height.
RECT TurnIntoPortrait(const RECT& area, int32_t unturned_height);

class AreaPanes {
 public:
  explicit AreaPanes(PaneEvents& events) : events_(events) {}

  // Opening: the record's areas (as stored), mode and orientation, and the
  // pane's client rectangle before its layout.
  void Open(std::vector<RECT> areas, int32_t mode, int32_t orientation, const RECT& preview);
  // The preview's layout for the orientation: portrait turns the areas and
  // swaps the rectangle's width and height.
  void LayoutPreview();

  // The preview pane's mouse.
  void PressOnPreview(POINT point);
  // True when the move was handled (Select with a selection, or a band).
  bool MoveOnPreview(POINT point, bool left_held);
  void ReleaseOnPreview(POINT point);

  // The dialog's controls.
  void SetAreaMode(int32_t mode);
  void SetTool(int32_t tool);
  void DeleteSelectedArea();
  void ClearAreas();

  // The parts of the editing rules, named as the dialog's handlers are.
  GripKind HitTestGrip(POINT point) const;
  RECT ApplyGrip(POINT point) const;
  void SelectAreaAt(POINT point);

  const std::vector<RECT>& areas() const { return areas_; }
  const std::vector<RECT>& extractionAreas() const { return extraction_areas_; }
  int selectedIndex() const { return selected_; }
  GripKind grip() const { return grip_; }
  POINT pressPoint() const { return press_; }
  int32_t tool() const { return tool_; }
  int32_t previewMode() const { return preview_mode_; }
  int32_t extractionMode() const { return extraction_mode_; }
  int32_t orientation() const { return orientation_; }
  bool portrait() const { return orientation_ == kPortrait; }
  const RECT& preview() const { return preview_; }

 private:
  void RefreshExtraction();
  void DropSelection();
  const RECT* Selected() const;

  PaneEvents& events_;
  std::vector<RECT> areas_;
  std::vector<RECT> extraction_areas_;
  int selected_ = -1;
  GripKind grip_ = kGripNone;
  POINT press_ = kNoPress;
  int32_t tool_ = kSelectTool;
  int32_t preview_mode_ = kWholeCard;
  int32_t extraction_mode_ = kWholeCard;
  int32_t orientation_ = kLandscape;
  RECT preview_;
};

}  // namespace qvk::area
