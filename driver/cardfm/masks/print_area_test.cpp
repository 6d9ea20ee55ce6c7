#include "driver/cardfm/masks/print_area.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace qvk::cardfm {

std::ostream& operator<<(std::ostream& out, const CanvasRect& r) {
  return out << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

namespace {

AreaRect Preview(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  AreaRect r{};
  r.left = left, r.top = top, r.right = right, r.bottom = bottom;
  return r;
}

BlackAreaRecord Record(int32_t mode, int32_t count) {
  BlackAreaRecord record{};
  record.mode = mode;
  record.count = count;
  return record;
}

TEST(PrintAreaTest, MapsPreviewPixelsOntoTheCanvas) {
  const auto card = Preview(0, 0, 999, 599);
  EXPECT_EQ(MapAreaToCanvas(Preview(100, 50, 199, 99), card, 600),
            (CanvasRect{255, 134, 210, 109}));
  // The card onto itself: the offsets 44 and 24 push it past the canvas.
  EXPECT_EQ(MapAreaToCanvas(card, card, 600), (CanvasRect{44, 24, 2110, 1322}));
}

TEST(PrintAreaTest, ADegenerateCardReferenceGivesAnEmptyRectangle) {
  const auto area = Preview(100, 50, 199, 99);
  for (const auto& card :
       {Preview(0, 0, -1, 599), Preview(0, 0, 999, -1), Preview(10, 10, 5, 599)}) {
    EXPECT_EQ(MapAreaToCanvas(area, card, 600), (CanvasRect{0, 0, 0, 0}));
  }
}

TEST(PrintAreaTest, ExtremeValuesAreClamped) {
  const int32_t max = std::numeric_limits<int32_t>::max();
  const CanvasRect r = MapAreaToCanvas(Preview(0, 0, max, max), Preview(0, 0, 0, 0), 600);
  EXPECT_EQ(r.x, 44);
  EXPECT_EQ(r.y, 24);
  EXPECT_EQ(r.w, max - 44 + 1);
  EXPECT_EQ(r.h, max - 24 + 1);
}

TEST(PrintAreaTest, InsideAndOutsideOneArea) {
  const std::vector<CanvasRect> rects = {{10, 20, 5, 3}};
  struct Case {
    int32_t x, y;
    bool inside;
  };
  const Case cases[] = {{10, 20, true},  {14, 22, true}, {15, 20, false},
                        {10, 23, false}, {9, 20, false}, {10, 19, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsInPrintArea(c.x, c.y, rects, Record(1, 2)), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(IsInPrintArea(c.x, c.y, rects, Record(2, 2)), !c.inside) << c.x << "," << c.y;
    EXPECT_TRUE(IsInPrintArea(c.x, c.y, rects, Record(0, 2)));
    EXPECT_FALSE(IsInPrintArea(c.x, c.y, rects, Record(3, 2)));
    EXPECT_FALSE(IsInPrintArea(c.x, c.y, rects, Record(-1, 2)));
  }
}

TEST(PrintAreaTest, WithoutAreas) {
  const std::vector<CanvasRect> rects = {{0, 0, 100, 100}};  // present but not counted
  for (const int32_t count : {0, 1}) {
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{50, 50}, std::pair{2000, 1000}}) {
      EXPECT_TRUE(IsInPrintArea(x, y, rects, Record(0, count)));
      EXPECT_FALSE(IsInPrintArea(x, y, rects, Record(1, count)));
      EXPECT_TRUE(IsInPrintArea(x, y, rects, Record(2, count)));
      EXPECT_FALSE(IsInPrintArea(x, y, rects, Record(3, count)));
    }
  }
}

TEST(PrintAreaTest, ReadsAtMostThirtyOneAreasAndNoMoreThanGiven) {
  std::vector<CanvasRect> rects(32, CanvasRect{0, 0, 0, 0});
  rects[30] = {5, 5, 1, 1};
  rects[31] = {7, 7, 1, 1};  // index 31 is beyond the 31 areas
  EXPECT_TRUE(IsInPrintArea(5, 5, rects, Record(1, 100)));
  EXPECT_FALSE(IsInPrintArea(7, 7, rects, Record(1, 100)));
  // A count larger than the rectangles handed in reads only those.
  const std::vector<CanvasRect> two = {{0, 0, 1, 1}, {3, 3, 1, 1}};
  EXPECT_TRUE(IsInPrintArea(3, 3, two, Record(1, 32)));
  EXPECT_FALSE(IsInPrintArea(4, 4, two, Record(1, 32)));
}

TEST(PrintAreaTest, TheFirstContainingAreaDecidesAndEmptyAreasHoldNothing) {
  const std::vector<CanvasRect> rects = {{0, 0, 0, 0}, {0, 0, -5, 3}, {0, 0, 2, 2}};
  EXPECT_TRUE(IsInPrintArea(0, 0, rects, Record(1, 4)));
  EXPECT_FALSE(IsInPrintArea(0, 0, rects, Record(1, 3)));
  const int32_t max = std::numeric_limits<int32_t>::max();
  const std::vector<CanvasRect> huge = {{max - 1, max - 1, max, max}};
  EXPECT_TRUE(IsInPrintArea(max - 1, max - 1, huge, Record(1, 2)));
}

}  // namespace
}  // namespace qvk::cardfm
