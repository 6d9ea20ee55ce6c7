/*
 * Checks which canvas bytes are set for each kind of protected area, and what becomes of the
 * caller's buffer when there is nothing to draw. Protected builds the settings of a side,
 * DrawCardMask draws them, and ExtentOf reduces the mask to a count and positions that can be
 * compared with worked numbers. The bitmap tests write BMP files under Windows paths and follow
 * the picture through a quarter or half turn. The last test binds a job to the thread and checks
 * which side is chosen.
 */
#include "driver/cardfm/masks/card_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/cardfm/testing/masks_fixture.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

// Where a mask is set, in canvas rows and columns.
struct Extent {
  size_t count = 0;
  int32_t firstRow = -1, firstColumn = -1, lastRow = -1, lastColumn = -1;
  // The minimums start one past the last column and row and the maximums at -1, so the first set
  // byte replaces all four. An empty mask keeps these values.
  int32_t minColumn = kCanvasColumns, maxColumn = -1, minRow = kCanvasRows, maxRow = -1;
};

// Scans row by row, so first and last are the outermost set bytes in memory order, while min and
// max bound the shape. It reads the whole canvas without looking at mask.size: the buffer must
// hold kCardMaskBytes.
Extent ExtentOf(const MaskBuffer& mask) {
  Extent e;
  for (int32_t row = 0; row < kCanvasRows; ++row) {
    for (int32_t column = 0; column < kCanvasColumns; ++column) {
      if (mask.bytes[size_t(row) * kCanvasColumns + column] == 0) continue;
      if (e.count++ == 0) e.firstRow = row, e.firstColumn = column;
      e.lastRow = row, e.lastColumn = column;
      e.minColumn = std::min(e.minColumn, column), e.maxColumn = std::max(e.maxColumn, column);
      e.minRow = std::min(e.minRow, row), e.maxRow = std::max(e.maxRow, row);
    }
  }
  return e;
}

// Settings not named here stay zero. Without a path, kind 3 counts as having no protected area.
GraphicSettings Protected(int32_t kind, std::u16string_view bitmap = u"") {
  GraphicSettings side{};
  side.protectedAreaOn = 1;
  side.protectedAreaKind = static_cast<uint16_t>(kind);
  text::CopyBounded(side.protectedAreaBitmap, bitmap);
  return side;
}

TEST(CardMaskTest, DotsFromMillimetres) {
  // These are the measures card_mask.cpp converts, so a change in the conversion shows here by
  // itself and not only as shifted shapes below.
  const std::pair<double, int32_t> cases[] = {{4.0, 94},   {8.5, 201},  {12.0, 283},  {12.6, 298},
                                              {13.0, 307}, {23.5, 555}, {54.0, 1276}, {85.6, 2022}};
  for (const auto& [mm, dots] : cases) EXPECT_EQ(DotsFromMm(mm), dots) << mm;
}

TEST(CardMaskTest, ShapesOfTheFixedKinds) {
  struct Case {
    ProtectedAreaKind kind;
    size_t count;
    int32_t firstRow, firstColumn, lastRow, lastColumn;
  };
  // Last positions are inclusive. With the card at column 24 and row 45, the stripe ends at 118 +
  // 298 - 1 = 415; the chip starts at row 45 + 201 = 246 and ends at 246 + 307 - 1 = 552.
  const Case cases[] = {
      {ProtectedAreaKind::MagneticStripe, 298u * 2112, 0, 118, 2111, 415},
      {ProtectedAreaKind::IcCard, 283u * 307, 246, 579, 552, 861},
      {ProtectedAreaKind::IcCardTurned, 283u * 307, 1559, 461, 1865, 743},
  };
  for (const auto& c : cases) {
    MaskBuffer mask;
    DrawCardMask(Protected(static_cast<int32_t>(c.kind)), false, mask);
    // ExtentOf would read through a null pointer, so the test has to stop here if no buffer was
    // provided.
    ASSERT_TRUE(mask.bytes);
    ASSERT_EQ(mask.size, kCardMaskBytes);
    const Extent e = ExtentOf(mask);
    EXPECT_EQ(e.count, c.count);
    EXPECT_EQ(e.firstRow, c.firstRow);
    EXPECT_EQ(e.firstColumn, c.firstColumn);
    EXPECT_EQ(e.lastRow, c.lastRow);
    EXPECT_EQ(e.lastColumn, c.lastColumn);
    // A filled rectangle: its corners bound it and its area is its count.
    EXPECT_EQ(size_t(e.maxColumn - e.minColumn + 1) * size_t(e.maxRow - e.minRow + 1), e.count);
    // ExtentOf counts every non-zero byte and this only 0xFF, so equal counts mean that no other
    // value was written.
    EXPECT_EQ(std::count(mask.bytes.get(), mask.bytes.get() + mask.size, 0xFF), ptrdiff_t(c.count));
  }
}

TEST(CardMaskTest, MagneticStripeEdgesOnEveryRow) {
  MaskBuffer mask;
  DrawCardMask(Protected(0), false, mask);
  // Looks at both sides of each edge in all 2112 rows, since the stripe has no margin at top or
  // bottom. ASSERT ends the test at the first bad row.
  for (int32_t row = 0; row < kCanvasRows; ++row) {
    const uint8_t* line = mask.bytes.get() + size_t(row) * kCanvasColumns;
    ASSERT_EQ(line[117], 0) << row;
    ASSERT_EQ(line[118], 0xFF) << row;
    ASSERT_EQ(line[415], 0xFF) << row;
    ASSERT_EQ(line[416], 0) << row;
  }
}

TEST(CardMaskTest, NoProtectedAreaSetsTheCountToZeroAndKeepsTheBytes) {
  MaskBuffer mask;
  // 16 bytes are far fewer than a canvas, so providing a buffer would replace them; the unchanged
  // pointer shows that this step was not reached.
  mask.bytes.reset(new uint8_t[16]());
  mask.size = 16;
  const uint8_t* before = mask.bytes.get();
  GraphicSettings off = Protected(0);
  off.protectedAreaOn = 0;
  DrawCardMask(off, false, mask);
  EXPECT_EQ(mask.size, 0u);
  EXPECT_EQ(mask.bytes.get(), before);

  // The first call set the size to 0; it is put back so that the second has something to clear.
  mask.size = 16;
  DrawCardMask(Protected(3, u""), false, mask);  // custom bitmap without a file
  EXPECT_EQ(mask.size, 0u);
  EXPECT_EQ(mask.bytes.get(), before);
}

// 7 lies beyond CustomBitmap (3). The size must not drop to 0 either, as that is the result for a
// side without a protected area.
TEST(CardMaskTest, UnknownKindChangesNothing) {
  MaskBuffer none;
  DrawCardMask(Protected(7), false, none);
  EXPECT_FALSE(none.bytes);
  EXPECT_EQ(none.size, 0u);

  MaskBuffer given;
  given.bytes.reset(new uint8_t[4]{1, 2, 3, 4});
  given.size = 4;
  DrawCardMask(Protected(7), false, given);
  EXPECT_EQ(given.size, 4u);
  EXPECT_EQ(given.bytes[2], 3);
}

TEST(CardMaskTest, AGivenBufferIsKeptWhenLargeEnoughAndReplacedWhenSmaller) {
  MaskBuffer large;
  large.bytes.reset(new uint8_t[kCardMaskBytes + 8]);
  large.size = kCardMaskBytes + 8;
  // 0x11 marks old content. The 8 bytes past the canvas show that drawing stops at its end and
  // that the size of a kept buffer is not cut down.
  std::memset(large.bytes.get(), 0x11, large.size);
  const uint8_t* kept = large.bytes.get();
  DrawCardMask(Protected(0), false, large);
  EXPECT_EQ(large.bytes.get(), kept);
  EXPECT_EQ(large.size, kCardMaskBytes + 8);
  EXPECT_EQ(large.bytes[117], 0x11);  // outside the stripe: as it was
  EXPECT_EQ(large.bytes[118], 0xFF);
  EXPECT_EQ(large.bytes[kCardMaskBytes + 7], 0x11);

  MaskBuffer small;
  small.bytes.reset(new uint8_t[100]);
  small.size = 100;
  std::memset(small.bytes.get(), 0x11, 100);
  DrawCardMask(Protected(0), false, small);
  EXPECT_EQ(small.size, kCardMaskBytes);
  EXPECT_EQ(small.bytes[117], 0);  // a new, cleared buffer
  EXPECT_EQ(small.bytes[118], 0xFF);
}

TEST(CardMaskTest, HalfTurnOfTheCustomBitmap) {
  struct Case {
    uint8_t orientation;
    uint32_t rotateFlag;
    bool halfTurn;
  };
  // Orientation 1 turns when the flag is 0, orientation 2 when it is not; the 7 shows that the
  // flag is compared with 0 and not with 1.
  const Case cases[] = {{1, 0, true}, {1, 1, false}, {2, 0, false}, {2, 1, true}, {2, 7, true}};
  for (const auto& c : cases) {
    PageRecord page{};
    page.Orientation = c.orientation;
    page.RotateFlag = c.rotateFlag;
    EXPECT_EQ(CardMaskBitmapHalfTurn(page), c.halfTurn) << int(c.orientation) << c.rotateFlag;
  }
}

class CardMaskBitmapTest : public qvk::test::HostRootTest {};

// The settings' layer bitmap: 1 bit, 2112 x 1324 landscape, here black on
// columns 100..299 and rows 10..59 of the image.
std::vector<uint8_t> LandscapeFixture() {
  return test::EncodeBmp(2112, 1324, 1, test::BlackWhitePalette(), [](int32_t x, int32_t y) {
    return x >= 100 && x < 300 && y >= 10 && y < 60 ? 0u : 1u;
  });
}

TEST_F(CardMaskBitmapTest, CustomBitmapTurnsAQuarterOntoTheCanvas) {
  test::WriteWindowsFile(u"C:\\Masks\\area.bmp", LandscapeFixture());
  for (const bool half_turn : {false, true}) {  // no effect on a quarter turn
    MaskBuffer mask;
    DrawCardMask(Protected(3, u"C:\\Masks\\area.bmp"), half_turn, mask);
    ASSERT_EQ(mask.size, kCardMaskBytes);
    const Extent e = ExtentOf(mask);
    // Image column c lies on canvas row 2111 - c, image row r on column r.
    EXPECT_EQ(e.count, 200u * 50);
    // The ends change places: image column 299 lies on row 1812, the top of the block, and column
    // 100 on row 2011.
    EXPECT_EQ(e.minRow, 2111 - 299);
    EXPECT_EQ(e.maxRow, 2111 - 100);
    EXPECT_EQ(e.minColumn, 10);
    EXPECT_EQ(e.maxColumn, 59);
    EXPECT_EQ(mask.bytes[size_t(2111 - 100) * kCanvasColumns + 10], 255);
  }
}

// The bitmap has the canvas layout, so there is no quarter turn and the half turn counts: the
// block moves from the top left corner to rows 2092 to 2111 and columns 1314 to 1323.
TEST_F(CardMaskBitmapTest, PortraitBitmapWithTheHalfTurn) {
  test::WriteWindowsFile(
      u"C:\\Masks\\portrait.bmp",
      test::EncodeBmp(1324, 2112, 1, test::BlackWhitePalette(),
                      [](int32_t x, int32_t y) { return x < 10 && y < 20 ? 0u : 1u; }));
  for (const bool half_turn : {false, true}) {
    MaskBuffer mask;
    DrawCardMask(Protected(3, u"C:\\Masks\\portrait.bmp"), half_turn, mask);
    const Extent e = ExtentOf(mask);
    EXPECT_EQ(e.count, 200u);
    if (half_turn) {
      EXPECT_EQ(e.firstRow, 2112 - 20);
      EXPECT_EQ(e.firstColumn, 1324 - 10);
      EXPECT_EQ(e.lastRow, 2111);
      EXPECT_EQ(e.lastColumn, 1323);
    } else {
      EXPECT_EQ(e.firstRow, 0);
      EXPECT_EQ(e.firstColumn, 0);
      EXPECT_EQ(e.lastRow, 19);
      EXPECT_EQ(e.lastColumn, 9);
    }
  }
}

TEST_F(CardMaskBitmapTest, UnreadableBitmapLeavesAClearedMask) {
  auto truncated = LandscapeFixture();
  // One missing byte is enough for a refusal. The mask then has its full size and is all 0, unlike
  // the custom kind without a path, which gives size 0.
  truncated.resize(truncated.size() - 1);
  test::WriteWindowsFile(u"C:\\Masks\\cut.bmp", truncated);
  for (const std::u16string_view path : {u"C:\\Masks\\cut.bmp", u"C:\\Masks\\missing.bmp"}) {
    MaskBuffer mask;
    DrawCardMask(Protected(3, path), false, mask);
    ASSERT_EQ(mask.size, kCardMaskBytes);
    EXPECT_EQ(ExtentOf(mask).count, 0u);
  }
}

TEST(CardMaskJobTest, BuildCardMaskUsesTheSideOfTheCallingThreadsJob) {
  MaskBuffer mask;
  // Has to come before the job is bound below, or it would find one.
  BuildCardMask(&mask);  // no job: nothing
  EXPECT_FALSE(mask.bytes);

  test::ScopedThreadJob bound;
  JobContext& job = bound.job();
  job.documentRecord.Duplex = 2;
  // The stripe and the chip cover areas of different size, so the count alone tells which side's
  // settings were used.
  job.frontSettings = Protected(0);
  job.backSettings = Protected(1);
  BuildCardMask(nullptr);  // no buffer pointer: nothing to do
  job.pageCounter = 2;     // a back side
  BuildCardMask(&mask);
  EXPECT_EQ(ExtentOf(mask).count, 283u * 307);
  job.pageCounter = 3;
  // A new buffer for each side: a kept one would still hold the chip's rectangle, and the count
  // would include both shapes.
  MaskBuffer front;
  BuildCardMask(&front);
  EXPECT_EQ(ExtentOf(front).count, 298u * 2112);
  job.documentRecord.Duplex = 1;
  job.pageCounter = 2;  // one-sided: always the front
  MaskBuffer one_sided;
  BuildCardMask(&one_sided);
  EXPECT_EQ(ExtentOf(one_sided).count, 298u * 2112);
}

}  // namespace
}  // namespace qvk::cardfm
