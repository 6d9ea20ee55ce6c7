/*
 * Checks the rectangle functions of gdi_types.h with small worked examples: results written over
 * an input, rectangles that touch, lie apart or are empty, edges that count as inside or outside,
 * and null pointers, which must give an answer and not crash.
 */
#include "platform/gdi/gdi_types.h"

#include <gtest/gtest.h>

namespace qvk::gdi {
namespace {

TEST(RectFunctions, IntersectRectGivesTheSharedPartOrAllZeroWithFalse) {
  struct Case {
    RECT a, b, shared;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 2, 20, 8}, {5, 2, 10, 8}, true},
      {{5, 2, 20, 8}, {0, 0, 10, 10}, {5, 2, 10, 8}, true},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {}, false},   // touching edges share nothing
      {{3, 4, 10, 10}, {20, 30, 40, 50}, {}, false},  // apart: all zero, not clamped
      {{0, 0, 10, 10}, {2, 2, 2, 8}, {}, false},      // an empty one
      {{-5, -5, 5, 5}, {-10, 0, 0, 10}, {-5, 0, 0, 5}, true},
  };
  for (const Case& c : cases) {
    // Starts with values that no row expects, so an all-zero result must have been written by the
    // call.
    RECT out{1, 2, 3, 4};
    EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.overlap);
    EXPECT_EQ(out, c.shared);
    RECT in_place = c.a;  // the result may be one of the two
    IntersectRect(&in_place, &in_place, &c.b);
    EXPECT_EQ(in_place, c.shared);
  }
  RECT out;
  EXPECT_FALSE(IntersectRect(&out, nullptr, &out));
}

TEST(RectFunctions, PtInRectTakesTheLeftAndTopEdgesOnly) {
  const RECT rect{2, 3, 6, 8};
  struct Case {
    POINT point;
    bool in;
  };
  // The first two points are the outermost corners still inside; the next two sit on the excluded
  // edges, x = 6 and y = 8.
  const Case cases[] = {{{2, 3}, true},  {{5, 7}, true},  {{6, 5}, false},
                        {{4, 8}, false}, {{1, 5}, false}, {{4, 2}, false}};
  for (const Case& c : cases) EXPECT_EQ(PtInRect(&rect, c.point), c.in) << c.point.x << c.point.y;
  EXPECT_FALSE(PtInRect(nullptr, {0, 0}));
}

TEST(RectFunctions, OffsetAndInflateMoveAndWidenEachEdge) {
  RECT rect{2, 3, 6, 8};
  EXPECT_TRUE(OffsetRect(&rect, 10, -3));
  EXPECT_EQ(rect, (RECT{12, 0, 16, 5}));
  EXPECT_TRUE(InflateRect(&rect, 1, 2));
  EXPECT_EQ(rect, (RECT{11, -2, 17, 7}));
  // Left goes from 11 to 14 and right from 17 to 14, so the width is 0 and the rectangle is empty
  // although its height is still 1.
  EXPECT_TRUE(InflateRect(&rect, -3, -4));  // narrowed past its middle: empty
  EXPECT_EQ(rect, (RECT{14, 2, 14, 3}));
  EXPECT_TRUE(IsRectEmpty(&rect));
  EXPECT_FALSE(OffsetRect(nullptr, 1, 1));
  EXPECT_FALSE(InflateRect(nullptr, 1, 1));
  EXPECT_TRUE(IsRectEmpty(nullptr));
}

}  // namespace
}  // namespace qvk::gdi
