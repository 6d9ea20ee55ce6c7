/*
 * Tests the page counting without a format engine: the tests call the accounting functions in the
 * order a print job would and pass made-up byte counts. The fixture puts a plain OemPdev on a test
 * device, and the tests read counters and record lists straight from it. A flush stands for the
 * end of a side and comes before the next page start, as BeginPage ignores a start while a side is
 * open.
 */
#include "driver/render/page_accounting.h"

#include <gtest/gtest.h>

#include "driver/render/plugin_fixture.h"

namespace qvk::driver {
namespace {

using test::TestDevice;

// The state is a member and not made by enabling, so nothing has to be disabled; its starting
// count is set by hand.
class PageAccountingTest : public testing::Test {
 protected:
  PageAccountingTest() {
    pdev_.state.pageCounter = 1;  // as EnablePDEV leaves it
    device_.devobj.pdevOEM = &pdev_;
  }
  com::DEVOBJ* Dev() { return &device_.devobj; }
  // The flush of the side being rendered: the engine reports `bytes` for it.
  uint32_t Flush(uint32_t bytes) {
    // Adds the bytes before EndPage, the order OutputPage keeps, so that they land in the segment
    // of this side.
    const uint32_t page = pdev_.state.pageCounter;
    AddEngineBytes(Dev(), bytes);
    EndPage(Dev());
    return page;
  }
  const std::vector<SpoolSegmentRecord>& Segments() const {
    return pdev_.state.pages.segmentRecords;
  }
  TestDevice device_{spool::DMORIENT_PORTRAIT};
  OemPdev pdev_;
};

TEST_F(PageAccountingTest, AThreeSideJobFlushesPagesOneTwoThree) {
  BeginDocumentPages(Dev());
  EXPECT_EQ(pdev_.state.pageCounter, 0u);
  std::vector<uint32_t> flushed;
  BeginPage(Dev());
  for (int side = 0; side < 2; ++side) {
    flushed.push_back(Flush(100));  // at the next page start
    // Each start follows the flush of the side before it, so the flush still sees the old number:
    // 1, then 2, and 3 at the end.
    BeginPage(Dev());
  }
  flushed.push_back(Flush(100));  // at the document end
  EXPECT_EQ(flushed, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(pdev_.state.pages.layoutRecords.size(), 4u);  // the document start and three sides
}

TEST_F(PageAccountingTest, TwoPageStartsWithoutAnEndCountOneSide) {
  BeginDocumentPages(Dev());
  BeginPage(Dev());
  // The side is still open, so this start changes neither the counters nor the records.
  BeginPage(Dev());
  EXPECT_EQ(pdev_.state.pageCounter, 1u);
  EXPECT_EQ(pdev_.state.pages.sheets, 1u);
  EXPECT_EQ(pdev_.state.pages.layoutRecords.size(), 2u);
  // Closing the side, even with no bytes, is what lets the next start count as side 2.
  Flush(0);
  BeginPage(Dev());
  EXPECT_EQ(pdev_.state.pageCounter, 2u);
}

TEST_F(PageAccountingTest, EachSegmentHoldsTheEngineBytesOfItsStretch) {
  BeginDocumentPages(Dev());
  BeginPage(Dev());
  // The first flush: ZStartDoc's bytes make the first segment.
  AddEngineBytes(Dev(), 40);
  // Empties the list but not the byte count, so the 40 bytes become the first segment at offset 0.
  ResetSegments(Dev());
  AppendSegment(Dev());
  Flush(1000);
  EXPECT_EQ(pdev_.state.pages.engineBytes, 0u);
  BeginPage(Dev());
  Flush(700);
  ASSERT_EQ(Segments().size(), 3u);
  EXPECT_EQ(Segments()[0].offset, 0u);
  EXPECT_EQ(Segments()[0].length, 40u);
  EXPECT_EQ(Segments()[1].offset, 40u);
  EXPECT_EQ(Segments()[1].length, 1000u);
  EXPECT_EQ(Segments()[2].offset, 1040u);
  EXPECT_EQ(Segments()[2].length, 700u);
  // The default card is the user size 54.0 x 85.6 mm.
  EXPECT_EQ(Segments()[2].card.width, 1276);
  // 856 / 254 × 600 is 2022.05; with 0.55 added it is cut to 2022.
  EXPECT_EQ(Segments()[2].card.height, 2022);
}

TEST_F(PageAccountingTest, FinishingRecordsThePendingSideAndTheReplayStep) {
  BeginDocumentPages(Dev());
  BeginPage(Dev());
  AddEngineBytes(Dev(), 40);
  AppendSegment(Dev());
  // Without this bit FinishSegments would not treat the open side as pending and would add one
  // record instead of two.
  pdev_.state.flags |= kEngineDocumentOpen;
  AddEngineBytes(Dev(), 9);
  FinishSegments(Dev());  // the side is still open
  ASSERT_EQ(Segments().size(), 3u);
  EXPECT_EQ(Segments()[1].length, 9u);
  // The pending side has taken the 9 bytes, so nothing is left for the closing record.
  EXPECT_EQ(Segments()[2].length, 0u);
  Flush(0);
  FinishSegments(Dev());  // nothing pending: only the replay step's record
  // Three records from before, one from the flush and one from the second finish. The flush closed
  // the side, so no pending record is added.
  EXPECT_EQ(Segments().size(), 5u);
  FreePageLists(Dev());
  EXPECT_TRUE(Segments().empty());
  EXPECT_EQ(LastPageLayout(&pdev_), nullptr);
}

TEST_F(PageAccountingTest, TheSidesRecordKeepsItsRotationAndAngle) {
  device_.publicDm.dmDuplex = 2;
  // Only the back block is turned, so the rotation shows which block a side was read from.
  device_.privateDm->Graphic[settings::kBackSide].rotate180 = 1;
  BeginDocumentPages(Dev());
  BeginPage(Dev());
  // The first side has sheet count 1, which is odd, so the front block applies.
  EXPECT_EQ(LastPageLayout(&pdev_)->rotate180, 0u);
  EXPECT_EQ(LastPageLayout(&pdev_)->angle, 0u);
  Flush(0);
  BeginPage(Dev());  // sheet count 2: the back block
  EXPECT_EQ(LastPageLayout(&pdev_)->rotate180, 1u);
  EXPECT_EQ(LastPageLayout(&pdev_)->angle, 180u);
  EXPECT_EQ(LastPageLayout(&pdev_)->orientation, spool::DMORIENT_PORTRAIT);
}

TEST_F(PageAccountingTest, UserSizedPaperGivesTheCustomSizeInDots) {
  device_.publicDm.dmPaperSize = spool::DMPAPER_USER;
  device_.privateDm->CustomWidth = 600;   // 60.0 mm
  device_.privateDm->CustomLength = 900;  // 90.0 mm
  BeginDocumentPages(Dev());
  // The first page start is what stores firstCard; the document start puts the size only in its
  // own record.
  BeginPage(Dev());
  EXPECT_EQ(pdev_.state.pages.firstCard.width, 1417);   // 1417.32 + 0.55
  EXPECT_EQ(pdev_.state.pages.firstCard.height, 2126);  // 2125.98 + 0.55
}

TEST_F(PageAccountingTest, TheListsGrowInStepsOfFive) {
  BeginDocumentPages(Dev());
  // One record is in the list, but the room is for five. The check relies on reserve giving
  // exactly what was asked for, where the standard promises at least that.
  EXPECT_EQ(pdev_.state.pages.layoutRecords.capacity(), kRecordListStep);
  for (int i = 0; i < 6; ++i) AppendSegment(Dev());
  // The sixth segment finds five of five places taken and raises the capacity to 10.
  EXPECT_EQ(pdev_.state.pages.segmentRecords.capacity(), 2 * kRecordListStep);
}

}  // namespace
}  // namespace qvk::driver
