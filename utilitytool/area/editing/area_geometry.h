#pragma once
// The print-area editor's arithmetic between the preview pane's pixels, the
// printer's dots and the units shown, and the record it hands back.
//
// The record always holds the areas in the card's unturned (landscape)
// frame, in pixels of the pane as it was shown; its last counted rectangle is
// the pane's card rectangle, which gives its readers the scale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/settings/private_devmode.h"
#include "platform/gdi/gdi_types.h"

namespace qvk::area {

using gdi::POINT;
using gdi::RECT;

// The printer's resolution and the card's sides in its dots (the integer
// parts of 300 x 3.37007874015748 and 300 x 2.1251968503937007).
inline constexpr double kPrinterDpi = 300.0;
inline constexpr int32_t kCardLongDots = static_cast<int32_t>(kPrinterDpi * 3.37007874015748);
inline constexpr int32_t kCardShortDots = static_cast<int32_t>(kPrinterDpi * 2.1251968503937007);
static_assert(kCardLongDots == 1011 && kCardShortDots == 637);
inline constexpr double kMmPerInch = 25.4;

// The record's orientations: portrait is shown turned a quarter.
inline constexpr int32_t kPortrait = 1;
inline constexpr int32_t kLandscape = 2;

enum AreaMode : int32_t { kWholeCard = 0, kDefined = 1, kUndefined = 2 };
enum EditTool : int32_t { kSelectTool = 0, kDrawTool = 1 };
// The unit combo's selections; kNoUnit when nothing is selected.
inline constexpr int32_t kUnitMm = 0;
inline constexpr int32_t kUnitInch = 1;
inline constexpr int32_t kNoUnit = -1;

// The record's 32 rectangles: at most 31 areas and the card rectangle.
inline constexpr size_t kRecordRects = std::size(settings::BlackAreaRecord{}.rects);
inline constexpr size_t kMaxRecordAreas = kRecordRects - 1;

// A 64-bit sum held inside the 32-bit range: the caller's record may hold
// any rectangle, and the editing adds to it.
int32_t Saturated(int64_t value);

// A selection measured in printer dots (each truncated toward zero).
struct DotMeasure {
  int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const DotMeasure&, const DotMeasure&) = default;
};
// `selection` in pixels of `preview` ({0, 0, W, H} as shown) scaled to the
// card's dots for the orientation; all zero for an empty preview.
DotMeasure MeasureInDots(const RECT& selection, const RECT& preview, int32_t orientation);

// The four label texts of a selection; the formats ("X Offset: %.2f mm", ...)
// each take one double. All empty for kNoUnit (or any unit but the two).
struct LabelFormats {
  std::u16string_view x, y, width, height;
};
struct SelectionLabels {
  std::u16string x, y, width, height;
  friend bool operator==(const SelectionLabels&, const SelectionLabels&) = default;
};
// Dots to the unit's value: mm for kUnitMm, inches for kUnitInch.
double DotsInUnit(int32_t dots, int32_t unit);
SelectionLabels FormatSelectionLabels(const DotMeasure& dots, int32_t unit,
                                      const LabelFormats& formats);

// The areas a record opens with: its first count - 1 rectangles, at most
// kMaxRecordAreas; none for a count below 2.
std::vector<RECT> AreasOfRecord(const settings::BlackAreaRecord& record);

// What OK writes into the record (the path and the slots behind the card
// rectangle keep what they hold).
struct HandBackState {
  int32_t orientation = kLandscape;
  int32_t mode = kWholeCard;
  int32_t unit = kUnitMm;
  RECT preview;             // the pane as shown: {0, 0, W, H}
  std::vector<RECT> areas;  // as shown
};
// Portrait areas are turned back into the landscape frame and the card
// rectangle unturned; landscape ones go as they are. A record of any other
// orientation keeps its rectangles as read; only its count is set.
void BuildHandBackRecord(const HandBackState& state, settings::BlackAreaRecord& record);

}  // namespace qvk::area
