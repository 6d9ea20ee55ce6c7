/*
 * Turns a selection in pane pixels into printer dots and then into label texts, and moves areas
 * between the editor and the record. Portrait areas are edited in a turned frame, so handing back
 * turns them into the landscape frame. Coordinates may be arbitrary, so conversions are clamped
 * and sums are widened.
 */
#include "utilitytool/area/editing/area_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/format.h"

namespace qvk::area {
namespace {

// Truncated toward zero, held inside the 32-bit range (a record from the
// caller may hold any rectangle).
int32_t TruncatedDots(double value) {
  // NaN is the one value unequal to itself. It passes through clamp unchanged, and converting it
  // to an integer is undefined.
  if (!(value == value)) return 0;  // NaN
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::trunc(value), kLow, kHigh));
}

std::u16string Label(std::u16string_view format, double value) {
  return text::FormatW(std::u16string(format).c_str(), value);
}

settings::AreaRect ToRecord(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

int32_t Saturated(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

DotMeasure MeasureInDots(const RECT& selection, const RECT& preview, int32_t orientation) {
  const bool portrait = orientation == kPortrait;
  const int32_t across = portrait ? kCardShortDots : kCardLongDots;
  const int32_t down = portrait ? kCardLongDots : kCardShortDots;
  if (preview.right <= 0 || preview.bottom <= 0) return {};
  const double sx = static_cast<double>(across) / preview.right;
  const double sy = static_cast<double>(down) / preview.bottom;
  // A landscape preview 337 pixels wide gives 1011 / 337 = 3 dots per pixel, so a left edge of 10
  // becomes 30. Widths are subtracted as doubles, because the 32-bit difference of extreme edges
  // could overflow.
  return {TruncatedDots(selection.left * sx), TruncatedDots(selection.top * sy),
          TruncatedDots((static_cast<double>(selection.right) - selection.left) * sx),
          TruncatedDots((static_cast<double>(selection.bottom) - selection.top) * sy)};
}

double DotsInUnit(int32_t dots, int32_t unit) {
  // 300 dots are 1 inch, or 25.4 mm. Any unit other than kUnitMm yields inches here, so
  // FormatSelectionLabels rejects unknown units first.
  const double inches = dots / kPrinterDpi;
  return unit == kUnitMm ? inches * kMmPerInch : inches;
}

SelectionLabels FormatSelectionLabels(const DotMeasure& dots, int32_t unit,
                                      const LabelFormats& formats) {
  if (unit != kUnitMm && unit != kUnitInch) return {};
  return {Label(formats.x, DotsInUnit(dots.x, unit)), Label(formats.y, DotsInUnit(dots.y, unit)),
          Label(formats.width, DotsInUnit(dots.width, unit)),
          Label(formats.height, DotsInUnit(dots.height, unit))};
}

std::vector<RECT> AreasOfRecord(const settings::BlackAreaRecord& record) {
  std::vector<RECT> areas;
  if (record.count < 2) return areas;
  // The count includes the card rectangle, hence the minus one: 3 gives two areas. The cap keeps a
  // count such as 100 from reading past the array.
  const size_t n = std::min(static_cast<size_t>(record.count) - 1, kMaxRecordAreas);
  for (size_t i = 0; i < n; ++i) {
    const settings::AreaRect& r = record.rects[i];
    areas.push_back({r.left, r.top, r.right, r.bottom});
  }
  return areas;
}

void BuildHandBackRecord(const HandBackState& state, settings::BlackAreaRecord& record) {
  record.orientation = state.orientation;
  record.mode = state.mode;
  record.unit = state.unit;
  const size_t n = std::min(state.areas.size(), kMaxRecordAreas);
  // The extra one counts the card rectangle stored behind the areas at index n.
  record.count = static_cast<int32_t>(n + 1);
  const RECT& p = state.preview;
  if (state.orientation == kLandscape) {
    for (size_t i = 0; i < n; ++i) record.rects[i] = ToRecord(state.areas[i]);
    record.rects[n] = ToRecord(p);
  } else if (state.orientation == kPortrait) {
    const int64_t w = p.right - int64_t{p.left};  // the shown, turned width
    for (size_t i = 0; i < n; ++i) {
      const RECT& a = state.areas[i];
      // A quarter turn: the shown top becomes left, and the distance from the right edge becomes
      // top. With w = 190, {20, 30, 50, 80} becomes {30, 140, 80, 170}.
      record.rects[i] = {a.top, Saturated(w - a.right), a.bottom, Saturated(w - a.left)};
    }
    // The card rectangle keeps its corner and swaps its sides: {0, 0, 190, 300} is stored as {0,
    // 0, 300, 190}.
    record.rects[n] = {p.left, p.top, Saturated(int64_t{p.left} + p.bottom - p.top),
                       Saturated(int64_t{p.top} + p.right - p.left)};
  }
}

}  // namespace qvk::area
