// The raster path on the engine's job frame: off unless its switch is on,
// then a "GRAY" header at the start of the side's first panel files, and
// the headers finished when the side is aborted.
#include "driver/cardfm/module/raster_print_path.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/cardfm/frame/panel_files.h"
#include "driver/cardfm/raster/raster_path_testing.h"
#include "driver/cardfm/testing/engine_fixture.h"

namespace qvk::cardfm {
namespace {

using test::MakeDocument;
using test::MakePage;
using Bytes = std::vector<uint8_t>;

class RasterSeamTest : public test::EngineJobTest {
 protected:
  // The writers the raster path keeps with the job; none when it keeps none.
  static std::vector<const GrayFileWriter*> Writers() {
    std::vector<const GrayFileWriter*> writers;
    if (RasterFileWriters* raster = RasterWritersOf(Job())) {
      for (const auto& writer : raster->writers) writers.push_back(writer.get());
    }
    return writers;
  }
  RasterPrintPath raster_{path_};
  void TearDown() override {
    SetRasterPathSwitchForTesting(0);
    EngineJobTest::TearDown();
  }
  void StartModeSide(uint8_t print_mode, uint16_t width = 5) {
    settings::PageRecord page = MakePage(width, 4);
    page.PrintMode = print_mode;
    StartSide(MakeDocument(), page);
  }
  static Bytes Panel(int index, size_t bytes) {
    Bytes data(bytes);
    Job().panelFiles.ReadBack(index, 0, data.data(), data.size());
    return data;
  }
  static std::optional<uint64_t> PanelSize(int index) {
    return Job().panelFiles.File(index).Size();
  }

 private:
  ScopedPrintPath installed_raster_{raster_};
};

Bytes Header(uint32_t width, uint32_t height, uint32_t bits, uint32_t length = 0) {
  Bytes out;
  for (uint32_t field : {36u, length, 1u, width, height, 0u, 1u, bits, 4u}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>(field >> shift));
  }
  out[20] = 'G', out[21] = 'R', out[22] = 'A', out[23] = 'Y';
  return out;
}

TEST_F(RasterSeamTest, SwitchedOffTheSideStartsWithEmptyPanelFiles) {
  StartModeSide(1);
  for (int i = 0; i < kPanelFileCount; ++i) EXPECT_EQ(PanelSize(i), 0u) << i;
  EXPECT_TRUE(Writers().empty());
  EXPECT_EQ(path_.Recorded().sidesStarted, 1);  // handed on either way
}

TEST_F(RasterSeamTest, SwitchedOnEachPrintModeGetsItsWriters) {
  struct Case {
    uint8_t mode;
    int files;
    uint32_t width, bits;
  };
  for (const Case& c :
       {Case{1, 4, 40, 1}, Case{3, 4, 40, 1}, Case{2, 1, 10, 4}, Case{0, 1, 40, 1}}) {
    SCOPED_TRACE(int{c.mode});
    SetRasterPathSwitchForTesting(kRasterPathOn);
    StartModeSide(c.mode);
    for (int i = 0; i < kPanelFileCount; ++i) {
      if (i < c.files) {
        EXPECT_EQ(Panel(i, 36), Header(c.width, 0, c.bits)) << i;
      } else {
        EXPECT_EQ(PanelSize(i), 0u) << i;
      }
    }
    EndJob();
  }
}

TEST_F(RasterSeamTest, AbortFinishesTheWritersBeforeThePanelFilesGo) {
  SetRasterPathSwitchForTesting(kRasterPathOn);
  StartModeSide(1);
  uint8_t* strip = ClearStripBuffer(Job());
  std::fill_n(strip, Job().StripBufferSize(), uint8_t{0x33});
  ASSERT_EQ(WritePlaneRows(Job(), 0, Job().rowLength, 0), 1u);

  // The finish the abort runs, watched before the files are deleted: the
  // header keeps its place ahead of the row and counts no data bytes.
  raster_.Aborting(Job());
  EXPECT_EQ(Panel(0, 41), [] {
    Bytes expected = Header(40, 0, 1, 36);
    expected.insert(expected.end(), 5, 0x33);
    return expected;
  }());
  EXPECT_EQ(Writers(), std::vector<const GrayFileWriter*>(kRasterWriterSlots, nullptr));

  // Through the export: nothing is left to finish and the files are gone.
  ASSERT_EQ(AbortJob(), 1);
  EXPECT_FALSE(Job().panelFiles.IsOpen(0));
  EXPECT_EQ(path_.Recorded().aborts, 2);
}

TEST_F(RasterSeamTest, TheNextSideReplacesWritersLeftByTheLast) {
  SetRasterPathSwitchForTesting(kRasterPathOn);
  StartModeSide(1);
  ASSERT_EQ(PanelSize(0), 36u);
  ASSERT_EQ(EndPage(1), 0);  // the recording path sends nothing
  EXPECT_EQ(path_.Recorded().sentSides, std::vector<int>{1});
  EXPECT_EQ(Job().state, JobState::SideEnded);
  for (int i = 0; i < kPanelFileCount; ++i) EXPECT_FALSE(Job().panelFiles.IsOpen(i)) << i;
  EXPECT_TRUE(test::TempFolderFiles().empty());
  settings::PageRecord page = MakePage(5, 4);
  page.PrintMode = 2;
  ASSERT_EQ(StartPage(&page), 1);
  const auto writers = Writers();
  ASSERT_EQ(writers.size(), kRasterWriterSlots);
  EXPECT_NE(writers[0], nullptr);
  for (size_t i = 1; i < kRasterWriterSlots; ++i) EXPECT_EQ(writers[i], nullptr);
  EXPECT_EQ(Panel(0, 36), Header(10, 0, 4));
}

}  // namespace
}  // namespace qvk::cardfm
