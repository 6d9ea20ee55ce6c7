/*
 * Checks the arithmetic between a selection in preview pixels, its size in card dots, its label
 * texts and the stored black-area record. Measuring feeds the label test, and the record tests run
 * in both directions: AreasOfRecord reads a record on opening, BuildHandBackRecord writes one on
 * leaving. Both directions keep one rule: the card rectangle follows the areas and is included in
 * the count.
 */
#include "utilitytool/area/editing/area_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace qvk::area {
namespace {

constexpr LabelFormats kMm{u"X Offset: %.2f mm", u"Y Offset: %.2f mm", u"Width: %.2f mm",
                           u"Height: %.2f mm"};
constexpr LabelFormats kInch{u"X Offset: %.2f inch", u"Y Offset: %.2f inch", u"Width: %.2f inch",
                             u"Height: %.2f inch"};

TEST(AreaGeometry, TheCardIs1011By637DotsAt300Dpi) {
  EXPECT_EQ(kCardLongDots, 1011);
  EXPECT_EQ(kCardShortDots, 637);
}

TEST(AreaGeometry, ASelectionIsMeasuredInTruncatedDots) {
  // Pixels scale by card dots over pane pixels and the fraction is dropped: 10 * 1011 / 300 = 33.7
  // gives 33, and a height of 50 * 637 / 189 = 168.5 gives 168.
  const DotMeasure dots = MeasureInDots({10, 20, 110, 70}, {0, 0, 300, 189}, kLandscape);
  EXPECT_EQ(dots, (DotMeasure{33, 67, 337, 168}));
  // Portrait: 637 dots across, 1011 down.
  EXPECT_EQ(MeasureInDots({0, 0, 189, 300}, {0, 0, 189, 300}, kPortrait),
            (DotMeasure{0, 0, 637, 1011}));
  // An empty preview would mean dividing by zero, so the expected measure is all zeros.
  EXPECT_EQ(MeasureInDots({1, 1, 2, 2}, {0, 0, 0, 0}, kLandscape), DotMeasure{});
}

TEST(AreaGeometry, LabelsShowTheSelectionInTheChosenUnit) {
  // The labels start from the truncated dots, not the pixels: 33 dots at 300 per inch are 0.11
  // inch or 2.79 mm, although 10 pixels would be nearer 33.7 dots.
  const DotMeasure dots = MeasureInDots({10, 20, 110, 70}, {0, 0, 300, 189}, kLandscape);
  const struct {
    int32_t unit;
    LabelFormats formats;
    SelectionLabels labels;
  } cases[] = {
      {kUnitMm,
       kMm,
       {u"X Offset: 2.79 mm", u"Y Offset: 5.67 mm", u"Width: 28.53 mm", u"Height: 14.22 mm"}},
      {kUnitInch,
       kInch,
       {u"X Offset: 0.11 inch", u"Y Offset: 0.22 inch", u"Width: 1.12 inch", u"Height: 0.56 inch"}},
      {kNoUnit, kMm, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSelectionLabels(dots, c.unit, c.formats), c.labels) << c.unit;
  }
}

std::array<int32_t, 4> Sides(const settings::AreaRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The count is passed separately so that tests can make it disagree with the rectangles. The index
// is not checked, so pass no more rectangles than the record has slots.
settings::BlackAreaRecord RecordWith(std::initializer_list<settings::AreaRect> rects,
                                     int32_t count) {
  settings::BlackAreaRecord record{};
  size_t i = 0;
  for (const auto& r : rects) record.rects[i++] = r;
  record.count = count;
  return record;
}

TEST(AreaGeometry, ARecordOpensWithItsCountedAreasButTheCardRectangle) {
  // A count of 3 means two areas and the card, so the last rectangle is left out. By the same rule
  // 1, 0 and negative counts give no areas.
  const auto two = RecordWith({{1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 300, 189}}, 3);
  EXPECT_EQ(AreasOfRecord(two), (std::vector<RECT>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_TRUE(AreasOfRecord(RecordWith({{1, 2, 3, 4}}, 0)).empty());
  EXPECT_TRUE(AreasOfRecord(RecordWith({{1, 2, 3, 4}}, 1)).empty());
  EXPECT_TRUE(AreasOfRecord(RecordWith({{1, 2, 3, 4}}, -5)).empty());
  EXPECT_EQ(AreasOfRecord(RecordWith({}, 32)).size(), 31u);
  EXPECT_EQ(AreasOfRecord(RecordWith({}, 1000)).size(), 31u);  // never past the 31 areas
}

TEST(AreaGeometry, PortraitAreasAreTurnedBackIntoTheStoredFrame) {
  settings::BlackAreaRecord record{};
  BuildHandBackRecord({kPortrait, kDefined, kUnitMm, {0, 0, 189, 300}, {{10, 20, 60, 120}}},
                      record);
  EXPECT_EQ(record.count, 2);
  // Turning back maps (x, y) to (y, 189 - x): left 20 and right 120 come from the old top and
  // bottom, top is 189 - 60 = 129 and bottom is 189 - 10 = 179.
  EXPECT_EQ(Sides(record.rects[0]), (std::array{20, 129, 120, 179}));
  EXPECT_EQ(Sides(record.rects[1]), (std::array{0, 0, 300, 189}));  // the card, unturned
  EXPECT_EQ(record.orientation, kPortrait);
  EXPECT_EQ(record.mode, kDefined);
}

TEST(AreaGeometry, AtMost31AreasAreHandedBackBeforeTheCardRectangle) {
  HandBackState state{kLandscape, kUndefined, kUnitInch, {0, 0, 300, 189}, {}};
  // Each area's left edge equals its index, so a slot's content tells which area landed there:
  // slot 30 holds area 30, and areas 31 to 34 give way to the card in slot 31.
  for (int32_t i = 0; i < 35; ++i) state.areas.push_back({i, i, i + 1, i + 1});
  settings::BlackAreaRecord record{};
  BuildHandBackRecord(state, record);
  EXPECT_EQ(record.count, 32);
  EXPECT_EQ(record.rects[30].left, 30);
  EXPECT_EQ(record.rects[31].right, 300);
  EXPECT_EQ(record.rects[31].bottom, 189);
  EXPECT_EQ(record.unit, kUnitInch);
}

TEST(AreaGeometry, NoAreaLeavesTheCardRectangleInSlotZero) {
  settings::BlackAreaRecord record{};
  // The fill pattern makes any write behind the card rectangle visible.
  std::memset(record.rects, 0x5A, sizeof record.rects);
  BuildHandBackRecord({kLandscape, kDefined, kUnitMm, {0, 0, 300, 189}, {}}, record);
  EXPECT_EQ(record.count, 1);
  EXPECT_EQ(record.rects[0].right, 300);
  EXPECT_EQ(record.rects[0].bottom, 189);
  EXPECT_EQ(record.rects[1].left, 0x5A5A5A5A);  // the slots behind keep their bytes
  EXPECT_EQ(record.rects[31].bottom, 0x5A5A5A5A);
}

TEST(AreaGeometry, AnotherOrientationKeepsTheRectanglesAsReadAndSetsTheCount) {
  settings::BlackAreaRecord record = RecordWith({{1, 2, 3, 4}, {9, 9, 9, 9}}, 2);
  // Orientation 0 is neither landscape nor portrait: the two new areas are not written, yet the
  // count becomes 2 + 1 = 3.
  BuildHandBackRecord({0, kDefined, kUnitMm, {0, 0, 300, 189}, {{5, 5, 6, 6}, {7, 7, 8, 8}}},
                      record);
  EXPECT_EQ(record.count, 3);
  EXPECT_EQ(record.rects[0].left, 1);
  EXPECT_EQ(record.rects[1].left, 9);
  EXPECT_EQ(record.orientation, 0);
}

}  // namespace
}  // namespace qvk::area
