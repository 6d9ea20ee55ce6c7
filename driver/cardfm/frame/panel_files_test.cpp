#include "driver/cardfm/frame/panel_files.h"
#include "driver/cardfm/frame/panel_files_testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "driver/cardfm/testing/engine_fixture.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

using test::MakeDocument;
using test::MakePage;

// The file's bytes on disk, once its write buffer is flushed.
std::vector<uint8_t> ReadPanel(int index) {
  JobRegistry::Instance().FindCurrent()->panelFiles.File(index);
  const auto name = PanelFileName(JobRegistry::Instance().FindCurrent()->tempPrefix, index,
                                  sys::GetCurrentThreadId());
  std::ifstream in(*files::HostPath(text::ToUtf16(name)), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file's bytes on disk as they are, nothing flushed.
std::vector<uint8_t> OnDisk(int index) {
  const auto name = PanelFileName(JobRegistry::Instance().FindCurrent()->tempPrefix, index,
                                  sys::GetCurrentThreadId());
  std::ifstream in(*files::HostPath(text::ToUtf16(name)), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PanelFilesTest : public test::EngineJobTest {
 protected:
  // Fills plane p of the strip buffer with p + 1 + row.
  void FillStrip(uint8_t row) {
    uint8_t* buffer = ClearStripBuffer(Job());
    ASSERT_NE(buffer, nullptr);
    for (int p = 0; p < kPlaneCount; ++p) {
      std::fill_n(buffer + p * Job().rowLength, Job().rowLength, static_cast<uint8_t>(p + 1 + row));
    }
  }
};

TEST(PanelFileNameTest, JoinsPrefixPanelAndThreadId) {
  EXPECT_EQ(PanelFileName("C:\\Windows\\Temp\\0040a000", 0, 0x1f),
            "C:\\Windows\\Temp\\0040a000C10000001f.tmp");
  EXPECT_EQ(PanelFileName("P", 4, 0xabcdef12), "PK12abcdef12.tmp");
  EXPECT_EQ(PanelFileName("P", 13, 7), "PI200000007.tmp");
  const std::vector<std::string> names(kPanelFileNames.begin(), kPanelFileNames.end());
  EXPECT_EQ(names, (std::vector<std::string>{"C1", "M1", "Y1", "K1", "K12", "H1", "I1", "C2", "M2",
                                             "Y2", "K2", "K22", "H2", "I2"}));
}

TEST_F(PanelFilesTest, ColourRowsGoToAllSevenFilesMonochromeRowsToThreeOfThem) {
  StartSide(MakeDocument(), MakePage(5, 4));
  FillStrip(0);
  EXPECT_EQ(WritePlaneRows(Job(), 0, Job().rowLength, 0), 1u);  // colour path
  FillStrip(0x10);
  EXPECT_EQ(WritePlaneRows(Job(), 0, 0, 0), 2u);  // monochrome path
  for (int p = 0; p < kPlaneCount; ++p) {
    SCOPED_TRACE(p);
    std::vector<uint8_t> expected(5, static_cast<uint8_t>(p + 1));
    if (p == 3 || p == 5 || p == 6)
      expected.insert(expected.end(), 5, static_cast<uint8_t>(p + 0x11));
    EXPECT_EQ(ReadPanel(p), expected);
  }
  for (int i = kPlaneCount; i < kPanelFileCount; ++i) EXPECT_TRUE(ReadPanel(i).empty());
  EXPECT_EQ(Job().rowsWritten, 2u);
}

TEST_F(PanelFilesTest, ARowNarrowerThanTheRowLengthIsPaddedWithZeros) {
  StartSide(MakeDocument(), MakePage(6, 4));
  Job().writtenWidth = 4;
  FillStrip(0);
  WritePlaneRows(Job(), 0, 6, 0);
  EXPECT_EQ(ReadPanel(2), (std::vector<uint8_t>{3, 3, 3, 3, 0, 0}));
}

TEST_F(PanelFilesTest, RowsReadBackFromAnOffsetWithZerosPastTheEnd) {
  StartSide(MakeDocument(), MakePage(4, 4));
  FillStrip(0);
  WritePlaneRows(Job(), 0, 4, 0);
  FillStrip(1);
  WritePlaneRows(Job(), 0, 4, 0);
  std::vector<uint8_t> back(7, 0xEE);
  Job().panelFiles.ReadBack(1, 2, back.data(), back.size());
  EXPECT_EQ(back, (std::vector<uint8_t>{2, 2, 3, 3, 3, 3, 0}));
  Job().panelFiles.ReadBack(9, 0, back.data(), back.size());  // a file of the second set
  EXPECT_EQ(back, std::vector<uint8_t>(7, 0));
}

TEST_F(PanelFilesTest, BlankRowsGoToTheFirstFourFiles) {
  StartSide(MakeDocument(), MakePage(3, 4));
  EXPECT_EQ(WriteBlankRows(Job(), 2), 2u);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(ReadPanel(p), std::vector<uint8_t>(6, 0));
  EXPECT_TRUE(ReadPanel(4).empty());
}

// The separation's hand-off: a plane written in place is committed where the
// files offered it, a blank plane read back as zeros, the others copied.
TEST_F(PanelFilesTest, TheRowsSinkCommitsPlacesAndBlanksAndCopiesTheRest) {
  StartSide(MakeDocument(), MakePage(4, 4));
  FillStrip(0);
  PanelFileRows rows(Job());
  uint8_t* place = rows.TargetsFor(1).planes[1];
  ASSERT_NE(place, nullptr);
  std::fill_n(place, 4, uint8_t{0x77});
  rows.WriteRow({Job().stripBuffer.get(), PlaneSet::All, PlaneBit(2) | PlaneBit(4), PlaneBit(1)});
  EXPECT_EQ(Job().rowsWritten, 1u);
  std::vector<uint8_t> back(4, 0xEE);
  for (const auto& [plane, value] : {std::pair{0, 1}, {1, 0x77}, {2, 0}, {3, 4}, {4, 0}, {6, 7}}) {
    Job().panelFiles.ReadBack(plane, 0, back.data(), back.size());
    EXPECT_EQ(back, std::vector<uint8_t>(4, static_cast<uint8_t>(value))) << plane;
  }
  // The monochrome set writes planes 3, 5 and 6 only.
  rows.WriteRow({Job().stripBuffer.get(), PlaneSet::KAndSpecial});
  std::vector<uint8_t> second(4, 0xEE);
  for (const auto& [plane, value] : {std::pair{0, 0}, {3, 4}, {5, 6}, {6, 7}}) {
    Job().panelFiles.ReadBack(plane, 4, second.data(), second.size());
    EXPECT_EQ(second, std::vector<uint8_t>(4, static_cast<uint8_t>(value))) << plane;
  }
  // A row narrower than the row length has no place to be written in.
  Job().writtenWidth = 2;
  EXPECT_EQ(rows.TargetsFor(1).planes, StripTargets{}.planes);
}

// One strip's places: row after row, behind what the files already hold.
TEST_F(PanelFilesTest, AStripsTargetsHoldItsRowsOneAfterTheOther) {
  StartSide(MakeDocument(), MakePage(4, 8));
  FillStrip(0);
  PanelFileRows rows(Job());
  rows.WriteRow({Job().stripBuffer.get(), PlaneSet::All});
  const StripTargets targets = rows.TargetsFor(3);
  const uint32_t all_in_place = PlaneBit(0) | PlaneBit(1) | PlaneBit(2);
  for (uint8_t row = 0; row < 3; ++row) {
    for (int p = 0; p < kInPlacePlanes; ++p) {
      ASSERT_NE(targets.planes[static_cast<size_t>(p)], nullptr) << p;
      std::fill_n(targets.planes[static_cast<size_t>(p)] + row * 4, 4,
                  static_cast<uint8_t>(0x10 * (row + 1) + p));
    }
    rows.WriteRow({Job().stripBuffer.get(), PlaneSet::All, 0, all_in_place});
  }
  EXPECT_EQ(Job().rowsWritten, 4u);
  for (int p = 0; p < kPlaneCount; ++p) {
    std::vector<uint8_t> expected(4, static_cast<uint8_t>(p + 1));
    for (uint8_t row = 0; row < 3; ++row) {
      const uint8_t value = p < kInPlacePlanes ? static_cast<uint8_t>(0x10 * (row + 1) + p)
                                               : static_cast<uint8_t>(p + 1);
      expected.insert(expected.end(), 4, value);
    }
    std::vector<uint8_t> back(16, 0xEE);
    Job().panelFiles.ReadBack(p, 0, back.data(), back.size());
    EXPECT_EQ(back, expected) << p;
  }
}

TEST_F(PanelFilesTest, WithoutAStripBufferNothingIsWritten) {
  StartSide(MakeDocument(), MakePage(3, 4));
  Job().stripBuffer.reset();
  EXPECT_EQ(ClearStripBuffer(Job()), nullptr);
  EXPECT_EQ(WritePlaneRows(Job(), 0, 3, 0), 0u);
  EXPECT_TRUE(ReadPanel(0).empty());
}

TEST_F(PanelFilesTest, BytesStayInMemoryWithinTheJobsLimitAndGoToTheFileBeyondIt) {
  StartSide(MakeDocument(), MakePage(4, 4));
  PanelTempFiles& files = Job().panelFiles;
  const size_t half = kHeldBytesLimit / 2 + 1;
  files.Append(0, std::vector<uint8_t>(half, 0x11));
  files.Append(1, std::vector<uint8_t>(half, 0x22));  // the two together pass the limit
  EXPECT_TRUE(OnDisk(0).empty());
  EXPECT_EQ(OnDisk(1), std::vector<uint8_t>(half, 0x22));
  for (const auto& [index, value] : {std::pair{0, 0x11}, std::pair{1, 0x22}}) {
    std::vector<uint8_t> back(4, 0xEE);
    files.ReadBack(index, half - 2, back.data(), back.size());
    EXPECT_EQ(back, (std::vector<uint8_t>{uint8_t(value), uint8_t(value), 0, 0})) << index;
  }
  // Held bytes can be read in place, trailing zeros included; the file's not.
  const uint8_t* view = files.View(0, half - 2, 4);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(view, view + 4), (std::vector<uint8_t>{0x11, 0x11, 0, 0}));
  EXPECT_EQ(files.View(1, 0, 4), nullptr);
  // Handing out the handle puts the held bytes into the file first.
  files.Append(0, std::vector<uint8_t>{0x33});
  files.File(0);
  const auto disk = OnDisk(0);
  ASSERT_EQ(disk.size(), half + 3);
  EXPECT_EQ(disk[0], 0x11);
  EXPECT_EQ(disk[half - 1], 0x11);
  EXPECT_EQ(disk[half + 2], 0x33);
}

TEST_F(PanelFilesTest, RowsWrittenInPlaceFollowTheFilesBytes) {
  StartSide(MakeDocument(), MakePage(4, 4));
  PanelTempFiles& files = Job().panelFiles;
  files.Append(0, std::vector<uint8_t>{1, 2});
  files.AppendZeros(0, 2);  // deferred zeros come before the place
  uint8_t* place = files.NextBytesInPlace(0, 4);
  ASSERT_NE(place, nullptr);
  std::fill_n(place, 4, uint8_t{7});
  files.CommitInPlace(0, 4);
  files.Append(0, std::vector<uint8_t>{9});
  std::vector<uint8_t> back(10, 0xEE);
  files.ReadBack(0, 0, back.data(), back.size());
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 0, 0, 7, 7, 7, 7, 9, 0}));
  files.File(0);  // the bytes now go to the file: no place in memory
  EXPECT_EQ(files.NextBytesInPlace(0, 4), nullptr);
  EXPECT_EQ(OnDisk(0), (std::vector<uint8_t>{1, 2, 0, 0, 7, 7, 7, 7, 9}));
}

TEST_F(PanelFilesTest, BytesReadInPlacePastTheWrittenOnesAreZeroOnEverySide) {
  // Each side's file 3 in the buffer the side before left (the sides' files
  // expect 64 bytes): what a side does not write reads as zero, whatever an
  // earlier side wrote there.
  struct Side {
    size_t appended;  // bytes of `value` appended
    bool offered;     // then the rest of the 64 offered in place and filled,
    size_t placed;    // of which these are committed
    uint8_t value;
  };
  const Side sides[] = {{64, false, 0, 0x55}, {16, false, 0, 0x66}, {8, false, 0, 0x77},
                        {40, false, 0, 0x88}, {0, true, 20, 0x99},  {2, true, 3, 0xAA},
                        {1, false, 0, 0xBB},  {64, false, 0, 0xCC}, {0, false, 0, 0}};
  StartSide(MakeDocument(), MakePage(4, 4));
  PanelTempFiles& files = Job().panelFiles;
  for (const Side& side : sides) {
    files.Delete();
    files.ExpectFileSize(64);
    ASSERT_TRUE(files.Create(Job().tempPrefix, sys::GetCurrentThreadId()));
    files.Append(3, std::vector<uint8_t>(side.appended, side.value));
    if (side.offered) {
      uint8_t* place = files.NextBytesInPlace(3, 64 - side.appended);
      ASSERT_NE(place, nullptr);
      std::fill_n(place, 64 - side.appended, side.value);  // beyond `placed`: not committed
      files.CommitInPlace(3, side.placed);
    }
    std::vector<uint8_t> expected(64, 0);
    std::fill_n(expected.begin(), side.appended + side.placed, side.value);
    const uint8_t* view = files.View(3, 0, 64);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(view, view + 64), expected) << int{side.value};
  }
}

TEST_F(PanelFilesTest, AHeldBufferGrownIntoASpareKeepsNoEarlierSidesBytesPastTheWrittenOnes) {
  // Files expected at 8 bytes and read 64 at a time: every side's buffer
  // grows past its first size, into spares of the sides before, whose marks
  // of known zeros lie below the bytes the side copies over.
  constexpr size_t kExpected = 8;
  constexpr size_t kViewed = 64;
  StartSide(MakeDocument(), MakePage(4, 4));
  PanelTempFiles& files = Job().panelFiles;
  files.Delete();
  DropSpareBuffers();
  uint8_t value = 0x10;
  for (const size_t appended : {8, 4, 2, 0, 2, 4, 8, 1, 8, 4, 2}) {
    ++value;
    files.Delete();
    files.ExpectFileSize(kExpected);
    ASSERT_TRUE(files.Create(Job().tempPrefix, sys::GetCurrentThreadId()));
    files.Append(2, std::vector<uint8_t>(appended, value));
    std::vector<uint8_t> expected(kViewed, 0);
    std::fill_n(expected.begin(), appended, value);
    const uint8_t* view = files.View(2, 0, kViewed);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(view, view + kViewed), expected) << appended;
  }
}

TEST_F(PanelFilesTest, ReplacedFilesAreLeftAlone) {
  StartSide(MakeDocument(), MakePage(3, 4));
  const auto name = PanelFileName(Job().tempPrefix, 5, sys::GetCurrentThreadId());
  const auto host = *files::HostPath(text::ToUtf16(name));
  std::filesystem::remove(host);
  std::ofstream(host) << "someone else's";
  Job().panelFiles.Delete();
  EXPECT_EQ(test::TempFolderFiles(), std::vector<std::filesystem::path>{host});
}

}  // namespace
}  // namespace qvk::cardfm
