/*
 * Runs whole documents through the start, page and end hooks against a recording engine library,
 * and checks which calls reach that engine, in which order, and what state is left on the device.
 * The fixture loads the recorder, enables a device over four core driver entry points that log
 * their names, and hands bands to StoreBand. Tests then compare two logs: one string of engine
 * calls and one vector of core driver calls. Several tests call TearDown and SetUp themselves
 * inside a loop, so that each case gets a new pdev and empty logs. The last two tests check the
 * document name rule and the program name check by plain calls, without the fixture.
 */
#include "driver/render/document_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/render/plugin_fixture.h"
#include "driver/render/render_plugin.h"
#include "platform/gdi/driver_entry_points.h"
#include "platform/gdi/surface.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::driver {
namespace {

using test::TestDevice;

// The core driver's own framing calls, recorded.
std::vector<std::string>& UnidrvCalls() {
  // The entry points in the driver table are plain functions with no fixture to write to, so their
  // log is one static vector that outlives each test; SetUp empties it.
  static std::vector<std::string> calls;
  return calls;
}
gdi::BOOL UnidrvStartDoc(gdi::SURFOBJ*, const char16_t*, uint32_t) {
  UnidrvCalls().push_back("StartDoc");
  return 1;
}
gdi::BOOL UnidrvStartPage(gdi::SURFOBJ*) {
  UnidrvCalls().push_back("StartPage");
  return 1;
}
gdi::BOOL UnidrvSendPage(gdi::SURFOBJ*) {
  UnidrvCalls().push_back("SendPage");
  return 1;
}
gdi::BOOL UnidrvEndDoc(gdi::SURFOBJ*, uint32_t) {
  UnidrvCalls().push_back("EndDoc");
  return 1;
}

// The two marks differ so that the number recorded with ZStartPage tells which block a side was
// sent with.
constexpr uint16_t kFrontMark = 11, kBackMark = 22;  // optionLevel of each side block
// Height of the surface and of each band alike; a side in these tests is at most one such band.
constexpr int32_t kFlowBandLines = 16;
// Folders under the test binaries' folder. UsePluginFolder loads kFormatEngineFile from either
// one, so both must hold a recorder under that name.
constexpr char kWithColorLibrary[] = "recording_engine_with_color_library";
constexpr char kEngineAlone[] = "recording_engine_alone";

// A device state over the recording engine, whose folder stands for the
// plug-in's own folder.
class DocumentFlowTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    UnidrvCalls().clear();
    UsePluginFolder(kWithColorLibrary);
    device_.privateDm->Graphic[settings::kFrontSide].optionLevel = kFrontMark;
    device_.privateDm->Graphic[settings::kBackSide].optionLevel = kBackMark;
    card_ = CardRasterOf(&device_.devobj);
    gdi::GDIINFO gdi_info;
    gdi_info.cBitsPixel = 24;
    gdi_info.szlPhysSize = {card_.width, card_.height};
    // Static, because the DRVENABLEDATA below holds only a pointer to the rows. Its count of 4
    // must change together with them.
    static const gdi::DRVFN rows[] = {gdi::Row(gdi::INDEX_DrvStartDoc, &UnidrvStartDoc),
                                      gdi::Row(gdi::INDEX_DrvStartPage, &UnidrvStartPage),
                                      gdi::Row(gdi::INDEX_DrvSendPage, &UnidrvSendPage),
                                      gdi::Row(gdi::INDEX_DrvEndDoc, &UnidrvEndDoc)};
    const gdi::DRVENABLEDATA unidrv{0x10000, 4, rows};
    pdev_ = OemEnablePdev(&device_.devobj, u"Card Printer", &gdi_info, &dev_info_, &unidrv);
    ASSERT_NE(pdev_, nullptr);
    // A hook receives only a surface. It goes from the surface's dhpdev to the DEVOBJ and from
    // there to pdevOEM, so both links must be set before the first hook is called.
    device_.devobj.pdevOEM = pdev_;
    surface_ = gdi::Surface::Create(card_.width, kFlowBandLines, gdi::BMF_24BPP);
    surface_.so()->dhpdev = &device_.devobj;
  }
  void TearDown() override {
    OemDisablePdev(&device_.devobj);
    // The palette came out of OemEnablePdev through dev_info_, and the test deletes it itself.
    gdi::EngDeletePalette(dev_info_.hpalDefault);
    PluginModule().module = nullptr;
    HostRootTest::TearDown();
  }
  void UsePluginFolder(const char* folder) {
    // Can be called again within a test to move the plug-in to another folder; the recorder is
    // then replaced and the new one's log starts empty.
    recorder_ = process::LoadLibraryFrom(kFormatEngineFile, qvk::test::BinDir() / folder);
    ASSERT_TRUE(recorder_) << folder;
    recorder_.Proc<void()>("ClearRecordedEngineCalls")();
    PluginModule().module = recorder_.Proc<const void*()>("RecordingEngineHandle")();
  }
  // recorder_ is the test's own hold on the library, which is why the log can still be read after
  // the driver has unloaded the engine.
  std::string EngineCalls() const { return recorder_.Proc<const char*()>("RecordedEngineCalls")(); }

  gdi::SURFOBJ* so() { return surface_.so(); }
  // One band of the side being rendered, as the core driver hands it over.
  void Band(bool striped = false) {
    gdi::BitmapInfoHeader header;
    header.biWidth = card_.width;
    header.biHeight = kFlowBandLines;
    header.biBitCount = 24;
    // DIB rows are padded, so the size follows from the stride and not from width times three.
    header.biSizeImage = static_cast<uint32_t>(gdi::DibStride(card_.width, 24) * kFlowBandLines);
    // A flat band gives sharpening nothing to work on. With stripes, one byte in every 24 of the
    // buffer drops from 0x80 to 0x10.
    std::vector<uint8_t> band(header.biSizeImage, 0x80);
    // Stripes give the sharpening edges to push apart.
    for (size_t i = 0; striped && i < band.size(); i += 24) band[i] = 0x10;
    uint8_t* result = nullptr;
    ASSERT_EQ(StoreBand(&device_.devobj, band.data(), &header, kBand24Bit, &result), S_OK);
  }
  // A document of `sides` sides; `bands[i]` false leaves side i without a band.
  void PrintDocument(int sides, std::vector<bool> bands = {}) {
    // The folder in this path must not reach the engine: kDocumentStart expects Badge.card alone.
    // A failed ASSERT here leaves only this helper, and the calling test goes on to its own
    // checks.
    ASSERT_TRUE(DrvStartDoc(so(), u"C:\\cards\\Badge.card", 7));
    for (int i = 0; i < sides; ++i) {
      ASSERT_TRUE(DrvStartPage(so()));
      if (bands.empty() || bands[i]) Band();
      ASSERT_TRUE(DrvSendPage(so()));
    }
    ASSERT_TRUE(DrvEndDoc(so(), 0));
  }

  TestDevice device_;
  gdi::DEVINFO dev_info_;
  OemPdev* pdev_ = nullptr;
  CardSize card_;
  gdi::Surface surface_;
  process::Module recorder_;
};

// The recorder writes each call with a closing semicolon and nothing between calls, so an expected
// log is built by joining these pieces.
const std::string kDocumentStart = "ZStartJob;ZStartDoc(Badge.card,no printer);";
// `last` is 1 for the side that closes the document and 0 for one that has a side after it.
// Side(11, 1) gives "ZStartPage(11);ZOutputStrip;ZEndPage(1);".
std::string Side(uint16_t mark, int last) {
  return "ZStartPage(" + std::to_string(mark) + ");ZOutputStrip;ZEndPage(" + std::to_string(last) +
         ");";
}
const std::string kDocumentEnd = "ZEndDoc;ZEndJob;";

TEST_F(DocumentFlowTest, OneSideGoesOutAtTheDocumentEndAndBothLibrariesAreUnloaded) {
  // With a single side no later page start comes to flush it, so ending the document has to load
  // both libraries, send the side, close the engine's document and unload again.
  PrintDocument(1);
  EXPECT_EQ(EngineCalls(), kDocumentStart + Side(kFrontMark, 1) + kDocumentEnd);
  EXPECT_FALSE(pdev_->state.engine.module);
  EXPECT_EQ(pdev_->state.engine.ZStartPage, nullptr);
  EXPECT_FALSE(pdev_->state.colorLibrary.module);
  EXPECT_EQ(pdev_->state.colorLibrary.EndRGBProfile, nullptr);
  EXPECT_EQ(pdev_->state.flags & kEngineDocumentOpen, 0u);
  EXPECT_TRUE(pdev_->kMask.empty());
  EXPECT_TRUE(pdev_->pageData.empty());
  // The core driver gets its own framing calls too, one for each hook call and in the same order.
  EXPECT_EQ(UnidrvCalls(),
            (std::vector<std::string>{"StartDoc", "StartPage", "SendPage", "EndDoc"}));
}

TEST_F(DocumentFlowTest, EachSideGoesOutWithItsOwnSettingsBlock) {
  struct Case {
    int16_t duplex;
    int sides;
    std::string expected;
  };
  // With duplex 1 both sides use the front block. With duplex 2 the blocks alternate, so a third
  // side is a front again.
  const Case cases[] = {
      {1, 2, kDocumentStart + Side(kFrontMark, 0) + Side(kFrontMark, 1) + kDocumentEnd},
      {2, 2, kDocumentStart + Side(kFrontMark, 0) + Side(kBackMark, 1) + kDocumentEnd},
      {2, 3,
       kDocumentStart + Side(kFrontMark, 0) + Side(kBackMark, 0) + Side(kFrontMark, 1) +
           kDocumentEnd},
  };
  for (const Case& c : cases) {
    // The first TearDown undoes the SetUp that the framework ran. device_ is a member and survives
    // the pair, so dmDuplex keeps the previous case's value until it is set again below.
    TearDown();
    SetUp();
    device_.publicDm.dmDuplex = c.duplex;
    PrintDocument(c.sides);
    EXPECT_EQ(EngineCalls(), c.expected) << c.duplex << " " << c.sides;
  }
}

TEST_F(DocumentFlowTest, ASideIsFlushedOnlyWhenTheNextOneStarts) {
  device_.publicDm.dmDuplex = 2;
  ASSERT_TRUE(DrvStartDoc(so(), u"Badge.card", 7));
  ASSERT_TRUE(DrvStartPage(so()));
  Band();
  // The band is only held so far: no call has been made and the engine is not even loaded.
  EXPECT_EQ(EngineCalls(), "");
  EXPECT_FALSE(pdev_->state.engine.module);
  // This start proves that the held side is not the last one, so it goes out with 0, and the
  // engine's document stays open for the next side.
  ASSERT_TRUE(DrvStartPage(so()));
  EXPECT_EQ(EngineCalls(), kDocumentStart + Side(kFrontMark, 0));
  EXPECT_TRUE(pdev_->state.engine.module);
  EXPECT_TRUE(pdev_->state.colorLibrary.module);
  EXPECT_NE(pdev_->state.colorLibrary.GrayAdjustmentN, nullptr);
  EXPECT_EQ(pdev_->state.flags & kEngineDocumentOpen, kEngineDocumentOpen);
  // The next side starts from a free mask and an empty page.
  EXPECT_EQ(std::count(pdev_->kMask.begin(), pdev_->kMask.end(), kMaskFree),
            static_cast<long>(card_.width) * card_.height);
  EXPECT_TRUE(pdev_->pageData.empty());
  EXPECT_EQ(pdev_->state.band.pageLines, 0u);
  // The document start sets the counter to 0, and two page starts have followed.
  EXPECT_EQ(pdev_->state.pageCounter, 2u);
  Band();
  ASSERT_TRUE(DrvEndDoc(so(), 0));
  EXPECT_EQ(EngineCalls(),
            kDocumentStart + Side(kFrontMark, 0) + Side(kBackMark, 1) + kDocumentEnd);
}

TEST_F(DocumentFlowTest, EachSideIsSharpenedWithItsOwnBlocksSharpness) {
  device_.publicDm.dmDuplex = 2;
  // Eight sides of one striped band, front, back, front, ...; a side is
  // sharpened when it is flushed, as the next one starts, with the blocks'
  // sharpness of that moment (front, back).
  const std::pair<int16_t, int16_t> at_flush[] = {{5, 10},  {5, 10}, {5, 5}, {10, 10},
                                                  {10, 10}, {10, 5}, {0, 0}, {0, 0}};
  auto set_blocks = [&](std::pair<int16_t, int16_t> blocks) {
    device_.privateDm->Graphic[settings::kFrontSide].sharpness = blocks.first;
    device_.privateDm->Graphic[settings::kBackSide].sharpness = blocks.second;
  };
  // Three bytes for each pixel of the 24-bit bands; put back to 0 once the last side is out.
  recorder_.Proc<void(uint32_t)>("SetStripBytesPerPixel")(3);
  ASSERT_TRUE(DrvStartDoc(so(), u"Badge.card", 7));
  for (size_t side = 0; side < std::size(at_flush); ++side) {
    // Sets the blocks for the side that the next page start flushes. Before side 3 starts they
    // become {5, 5}, so side 2, a front, is sharpened with 5.
    if (side > 0) set_blocks(at_flush[side - 1]);
    ASSERT_TRUE(DrvStartPage(so()));
    Band(true);
  }
  // No page start follows the last side, so its entry has to be in place before the document ends.
  set_blocks(at_flush[std::size(at_flush) - 1]);
  ASSERT_TRUE(DrvEndDoc(so(), 0));
  recorder_.Proc<void(uint32_t)>("SetStripBytesPerPixel")(0);
  const std::string all = recorder_.Proc<const char*()>("RecordedStripSums")();
  std::vector<std::string> strips;
  // Each sum ends with a semicolon; text after the last one would be dropped.
  for (size_t at = 0, end; (end = all.find(';', at)) != std::string::npos; at = end + 1)
    strips.push_back(all.substr(at, end - at));
  // One strip for each side. The bands are identical, and fronts are compared only with fronts and
  // backs with backs, so a difference between sums comes from the sharpness.
  ASSERT_EQ(strips.size(), std::size(at_flush)) << all;
  // Fronts (0, 2, 4, 6) take the front block's sharpness, whatever the back's.
  EXPECT_EQ(strips[0], strips[2]);  // 5
  EXPECT_NE(strips[0], strips[4]);  // 5, 10
  EXPECT_NE(strips[0], strips[6]);  // 5, unsharpened
  EXPECT_NE(strips[4], strips[6]);
  // Backs (1, 3, 5, 7) take the back block's.
  EXPECT_EQ(strips[1], strips[3]);  // 10
  EXPECT_NE(strips[1], strips[5]);  // 10, 5
  EXPECT_NE(strips[1], strips[7]);  // 10, unsharpened
  EXPECT_NE(strips[5], strips[7]);
}

TEST_F(DocumentFlowTest, WithoutTheColourLibraryTheSecondPageStartFailsAndNothingReachesTheEngine) {
  // Replaces the folder that SetUp chose, before anything has made the driver load a library.
  UsePluginFolder(kEngineAlone);
  ASSERT_TRUE(DrvStartDoc(so(), u"Badge.card", 7));
  ASSERT_TRUE(DrvStartPage(so()));
  Band();
  const size_t held = pdev_->pageData.size();
  EXPECT_FALSE(DrvStartPage(so()));
  EXPECT_EQ(EngineCalls(), "");
  EXPECT_EQ(pdev_->pageData.size(), held);  // the side stays held
  // The second StartPage is missing here: when the held side cannot be flushed, the core driver is
  // not told of the new page.
  EXPECT_EQ(UnidrvCalls(), (std::vector<std::string>{"StartDoc", "StartPage"}));
  EXPECT_FALSE(DrvEndDoc(so(), 0));  // a one-side end tries the loads again
  EXPECT_EQ(EngineCalls(), "");
}

TEST_F(DocumentFlowTest, AnOpenEngineDocumentIsEndedWhenTheLastSideBroughtNoBand) {
  // The second page start flushes side one with 0, as another side seems to follow. That side
  // stays empty, so no ZEndPage(1) is ever sent, and the end must still close the document.
  PrintDocument(2, {true, false});
  EXPECT_EQ(EngineCalls(), kDocumentStart + Side(kFrontMark, 0) + kDocumentEnd);
  EXPECT_FALSE(pdev_->state.engine.module);
  EXPECT_FALSE(pdev_->state.colorLibrary.module);
  EXPECT_EQ(pdev_->state.flags & kEngineDocumentOpen, 0u);
}

TEST_F(DocumentFlowTest, ADocumentWithoutBandsNeverLoadsTheEngine) {
  // Loading waits for a side that holds a band; with none, neither the page start nor the document
  // end has anything to send.
  PrintDocument(2, {false, false});
  EXPECT_EQ(EngineCalls(), "");
  EXPECT_FALSE(pdev_->state.engine.module);
}

TEST_F(DocumentFlowTest, ASideThePageOutputCannotSendIsNotEndedAsABlankCardAndFailsTheDocument) {
  struct Case {
    const char* name;
    void (*spoil)(OemPdev&);
  };
  // Each case changes the state after the band was stored, so the side is held as usual but
  // refused when it is to be sent.
  const Case cases[] = {
      {"band format", [](OemPdev& p) { p.state.bandFormat = 9; }},
      {"page depth", [](OemPdev& p) { p.state.band.pageBits = 16; }},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    ASSERT_TRUE(DrvStartDoc(so(), u"Badge.card", 7));
    ASSERT_TRUE(DrvStartPage(so()));
    Band();
    c.spoil(*pdev_);
    // Cleared first, so that the code found afterwards was set by DrvEndDoc.
    sys::SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(DrvEndDoc(so(), 0)) << c.name;  // the job must not print without the side
    EXPECT_EQ(sys::GetLastError(), kSideNotSentRefused) << c.name;
    EXPECT_EQ(UnidrvCalls().back(), "EndDoc") << c.name;  // the core driver's document ends
    const std::string calls = EngineCalls();
    EXPECT_EQ(calls.find("ZEndPage("), std::string::npos) << c.name << ": " << calls;
    // Only the two ends of the log are compared, which leaves open what the engine was told
    // between them, apart from the strip and the page end.
    EXPECT_EQ(calls.substr(0, kDocumentStart.size()), kDocumentStart) << c.name;
    EXPECT_EQ(calls.substr(calls.size() - kDocumentEnd.size()), kDocumentEnd) << c.name;
    EXPECT_EQ(calls.find("ZOutputStrip"), std::string::npos) << c.name;
    EXPECT_FALSE(pdev_->state.engine.module) << c.name;
  }
}

// A side the engine could not write whole (a failed printer write on its
// closing mark, say), first or last, or the job's copies not sent at its
// end: the document fails at its end, so that the job is aborted; the flow
// goes on as it would otherwise.
TEST_F(DocumentFlowTest, ASideTheEngineCouldNotWriteWholeFailsTheDocumentAtItsEnd) {
  struct Case {
    const char* name;
    int failingSide;  // 0: none
    bool failEndJob;
  };
  // failingSide counts from 1, so 2 is the last side of these two-side documents.
  const Case cases[] = {{"last side", 2, false}, {"first side", 1, false}, {"job end", 0, true}};
  const std::string all = kDocumentStart + Side(kFrontMark, 0) + Side(kBackMark, 1) + kDocumentEnd;
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    device_.publicDm.dmDuplex = 2;
    // Armed after SetUp, because SetUp loads the recorder anew.
    if (c.failingSide) recorder_.Proc<void(int)>("FailEndPage")(c.failingSide);
    if (c.failEndJob) recorder_.Proc<void()>("FailEndJob")();
    ASSERT_TRUE(DrvStartDoc(so(), u"Badge.card", 7));
    for (int side = 0; side < 2; ++side) {
      EXPECT_TRUE(DrvStartPage(so())) << c.name;  // a failed flush ends the document instead
      Band();
      ASSERT_TRUE(DrvSendPage(so()));
    }
    sys::SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(DrvEndDoc(so(), 0)) << c.name;
    EXPECT_EQ(sys::GetLastError(), kSideNotSentRefused) << c.name;
    // The log equals that of a document without failures: the failure is remembered while the flow
    // runs on, and shows only in the result of DrvEndDoc.
    EXPECT_EQ(EngineCalls(), all) << c.name;
    EXPECT_EQ(pdev_->state.flags & kSideNotSent, 0u) << c.name;  // the next document starts clean
  }
  TearDown();
  SetUp();
  device_.publicDm.dmDuplex = 2;
  PrintDocument(2);  // nothing failed: the document ends
}

TEST_F(DocumentFlowTest, ASecondDocumentStartChangesNothing) {
  ASSERT_TRUE(DrvStartDoc(so(), u"First", 7));
  // A real start would put the counter back to 0, so finding the 5 again shows that the second
  // start left the state alone.
  pdev_->state.pageCounter = 5;
  EXPECT_TRUE(DrvStartDoc(so(), u"Second", 8));
  EXPECT_EQ(pdev_->state.jobId, 7u);
  EXPECT_EQ(std::u16string(pdev_->state.documentName), u"First");
  EXPECT_EQ(pdev_->state.pageCounter, 5u);
  EXPECT_EQ(UnidrvCalls(), std::vector<std::string>{"StartDoc"});
}

TEST_F(DocumentFlowTest, TheDocumentStartKeepsAFreeMaskOfTheCardRaster) {
  ASSERT_TRUE(DrvStartDoc(so(), u"Badge.card", 7));
  // One entry for each pixel of the card, present from the document start on, before any page has
  // begun.
  EXPECT_EQ(pdev_->kMask.size(), size_t(card_.width) * size_t(card_.height));
  EXPECT_EQ(std::count(pdev_->kMask.begin(), pdev_->kMask.end(), kMaskFree),
            static_cast<long>(pdev_->kMask.size()));
  EXPECT_EQ(pdev_->state.pageCounter, 0u);
  EXPECT_EQ(pdev_->state.flags & kDocumentStarted, kDocumentStarted);
}

TEST(DocumentNameTest, TheFileNameAloneAndAtMost64Characters) {
  const std::u16string sixty_four(64, u'x');
  struct Case {
    std::u16string name, kept;
  };
  const Case cases[] = {
      {u"C:\\Users\\card\\Documents\\Badge.card", u"Badge.card"},
      {u"folder/Badge.card", u"Badge.card"},
      {u"C:Badge", u"Badge"},
      {u"\\Badge", u"\\Badge"},  // the first character is never a separator
      {std::u16string(80, u'a'), std::u16string(64, u'a')},
      {sixty_four, sixty_four},
      {u"", u""},
  };
  for (const Case& c : cases) {
    char16_t kept[kDocumentNameChars + 1];
    // Filled with question marks, so that the comparison holds only if KeepDocumentName writes the
    // terminator itself, also for an empty name. The buffer has one place more than the longest
    // name for it.
    std::fill(std::begin(kept), std::end(kept), u'?');
    KeepDocumentName(c.name.c_str(), kept);
    EXPECT_EQ(std::u16string(kept), c.kept);
  }
}

// The whole file name has to match, extension included, and a null name counts as no match.
TEST(DriverTestToolTest, ComparesTheProgramsFileNameIgnoringCase) {
  EXPECT_TRUE(IsDriverTestToolActive(u"QVK_ZP380_TEST.EXE"));
  EXPECT_TRUE(IsDriverTestToolActive(u"qvk_zp380_test.exe"));
  EXPECT_FALSE(IsDriverTestToolActive(u"printdrvstress.exe"));
  EXPECT_FALSE(IsDriverTestToolActive(u"qvk_zp380_test"));
  EXPECT_FALSE(IsDriverTestToolActive(nullptr));
}

}  // namespace
}  // namespace qvk::driver
