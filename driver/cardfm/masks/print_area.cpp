#include "driver/cardfm/masks/print_area.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "driver/cardfm/base/card_canvas.h"

namespace qvk::cardfm {
namespace {

constexpr double kCardLengthMm = 85.6;
constexpr double kCardWidthMm = 53.98;

// Truncation toward zero, clamped to the 32-bit range (NaN gives 0).
int64_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  const double low = std::numeric_limits<int32_t>::min();
  const double high = std::numeric_limits<int32_t>::max();
  return static_cast<int64_t>(std::clamp(value, low, high));
}

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

CanvasRect MapAreaToCanvas(const AreaRect& area, const AreaRect& card, int32_t resolution) {
  const int64_t cardWidth = int64_t{card.right} - card.left + 1;
  const int64_t cardHeight = int64_t{card.bottom} - card.top + 1;
  if (cardWidth <= 0 || cardHeight <= 0) return {0, 0, 0, 0};
  const double cw = resolution * kCardLengthMm / 25.4;
  const double ch = resolution * kCardWidthMm / 25.4;
  const double off_x = static_cast<double>(Truncate((kCanvasRows - cw) / 2));
  const double off_y = static_cast<double>(Truncate((kCanvasColumns - ch) / 2));
  const double sx = kCanvasRows / static_cast<double>(cardWidth);
  const double sy = kCanvasColumns / static_cast<double>(cardHeight);
  const int64_t left = Truncate(sx * area.left + off_x);
  const int64_t top = Truncate(sy * area.top + off_y);
  const int64_t right = Truncate(sx * area.right + off_x);
  const int64_t bottom = Truncate(sy * area.bottom + off_y);
  return {Clamp32(left), Clamp32(top), Clamp32(right - left + 1), Clamp32(bottom - top + 1)};
}

bool IsInPrintArea(int32_t x, int32_t y, std::span<const CanvasRect> rects,
                   const BlackAreaRecord& record) {
  if (record.mode == 0) return true;
  const int64_t areas = std::min<int64_t>(std::min<int64_t>(record.count, 32) - 1,
                                          static_cast<int64_t>(rects.size()));
  for (int64_t i = 0; i < areas; ++i) {
    const CanvasRect& r = rects[static_cast<size_t>(i)];
    if (r.x <= x && x < int64_t{r.x} + r.w && r.y <= y && y < int64_t{r.y} + r.h) {
      return record.mode == 1;
    }
  }
  return record.mode == 2;
}

}  // namespace qvk::cardfm
