/*
 * Tests the life of the driver state that hangs on a DEVOBJ: enabling it, storing bands in it,
 * refilling its mask, moving it to a reset device and disabling it. The tests enable a state,
 * drive it through the public calls and then read its fields directly. The state holds the handle
 * of the device palette but does not own it: a test disables the state first, and the palette is
 * deleted after that. The fixture has room for one DEVINFO, so a test with two live states keeps
 * the second one itself.
 */
#include "driver/render/oem_pdev.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "driver/render/plugin_fixture.h"
#include "platform/gdi/driver_entry_points.h"
#include "platform/gdi/surface.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::driver {
namespace {

using test::TestDevice;

// Holds the DEVINFO that enabling fills in, so that its palette can outlive the state and still be
// deleted once.
class OemPdevTest : public qvk::test::HostRootTest {
 protected:
  // Enables a state for `device` with a printable area of cx × cy.
  OemPdev* Enable(TestDevice& device, int32_t cx, int32_t cy, uint32_t bits = 24,
                  const gdi::DRVENABLEDATA* unidrv = nullptr) {
    // Enabling reads the pixel depth and the printable area from the GDIINFO, so both are set
    // before the call.
    gdi::GDIINFO gdi_info;
    gdi_info.cBitsPixel = bits;
    gdi_info.szlPhysSize = {cx, cy};
    gdi::EngDeletePalette(dev_info_.hpalDefault);  // as the engine does with its device's palette
    // Starts from an empty DEVINFO, so no flag or handle of an earlier Enable can satisfy a check.
    // The palette of an earlier Enable is gone by now, so a state from that call must already be
    // disabled.
    dev_info_ = gdi::DEVINFO{};
    OemPdev* pdev = OemEnablePdev(&device.devobj, u"Card Printer", &gdi_info, &dev_info_, unidrv);
    // The other calls find the state through the DEVOBJ, so the pointer is stored here as the core
    // driver would do.
    device.devobj.pdevOEM = pdev;
    return pdev;
  }
  void TearDown() override {
    // Runs after the test body has disabled its state, so no state is left holding the deleted
    // handle.
    gdi::EngDeletePalette(dev_info_.hpalDefault);
    HostRootTest::TearDown();
  }
  gdi::DEVINFO dev_info_;
};

// A band of `lines` rows of 24-bit pixels whose bytes count up from `seed`.
struct Band {
  // The size is always worked out for 24 bits: 1324 pixels take 3972 bytes a row, already a
  // multiple of 4, so 100 lines are 397200 bytes. Tests that lower biBitCount afterwards leave
  // biSizeImage and the buffer at this larger size.
  Band(int32_t width, int32_t lines, uint8_t seed) {
    header.biWidth = width;
    header.biHeight = lines;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<uint32_t>(gdi::DibStride(width, 24) * lines);
    bytes.resize(header.biSizeImage);
    // The values wrap at 256. Two bands with different seeds differ at every byte position, so
    // swapped or repeated bands show up in a comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  }
  gdi::BitmapInfoHeader header;
  std::vector<uint8_t> bytes;
};

TEST_F(OemPdevTest, EnableSetsTheStartingStateAndTheDevicesCapabilities) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  OemPdev* pdev = Enable(device, 1324, 2112);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(pdev->state.pageCounter, 1u);
  EXPECT_EQ(pdev->state.scale[0], 1.0);
  EXPECT_EQ(pdev->state.scale[2], 1.0);
  EXPECT_EQ(pdev->state.startOrientation, spool::DMORIENT_PORTRAIT);
  EXPECT_EQ(dev_info_.flGraphicsCaps & gdi::GCAPS_ICM, gdi::GCAPS_ICM);
  ASSERT_NE(dev_info_.hpalDefault, nullptr);
  EXPECT_EQ(gdi::PaletteMode(dev_info_.hpalDefault), gdi::PAL_BGR);
  // The state and the DEVINFO share one handle, which is why the palette is deleted only once, by
  // the fixture.
  EXPECT_EQ(pdev->state.devicePalette, dev_info_.hpalDefault);
  EXPECT_TRUE(pdev->pageData.empty());
  EXPECT_TRUE(pdev->kMask.empty());
  OemDisablePdev(&device.devobj);
  // Disabling also clears the DEVOBJ's pointer, so later calls on the device find no state.
  EXPECT_EQ(device.devobj.pdevOEM, nullptr);
}

TEST_F(OemPdevTest, MarginsCentreThePrintableAreaOnTheCardRaster) {
  struct Case {
    int32_t cx, cy, left, top;
  };
  // A margin is half of what the area leaves free, rounded down: (2112 - 2000) / 2 = 56 and (1324
  // - 1300) / 2 = 12. An odd rest loses its half: 2112 - 2107 = 5 gives 2. An area of the full
  // card gives 0.
  for (const Case& c : {Case{2000, 1300, 56, 12}, Case{2107, 1319, 2, 2}, Case{2112, 1324, 0, 0}}) {
    TestDevice device(spool::DMORIENT_LANDSCAPE);  // 2112 × 1324
    OemPdev* pdev = Enable(device, c.cx, c.cy);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->state.marginLeft, c.left) << c.cx;
    EXPECT_EQ(pdev->state.marginTop, c.top) << c.cy;
    OemDisablePdev(&device.devobj);
  }
}

gdi::BOOL FakeStartPage(gdi::SURFOBJ*) { return 1; }
gdi::BOOL FakeSendPage(gdi::SURFOBJ*) { return 1; }

TEST_F(OemPdevTest, KeepsTheCoreDriversEntryPointsOfTheHookedIndicesOnly) {
  // One row has a hooked index and one has not. The second row carries a page function under index
  // 1, so the lookup of DrvSendPage must still come back null.
  const gdi::DRVFN rows[] = {gdi::Row(gdi::INDEX_DrvStartPage, &FakeStartPage),
                             gdi::Row(1 /* DrvEnablePDEV */, &FakeSendPage)};
  const gdi::DRVENABLEDATA unidrv{0x10000, 2, rows};
  TestDevice device;
  OemPdev* pdev = Enable(device, 2112, 1324, 24, &unidrv);
  EXPECT_EQ(pdev->Unidrv<gdi::DrvStartPageFn>(gdi::INDEX_DrvStartPage), &FakeStartPage);
  EXPECT_EQ(pdev->Unidrv<gdi::DrvSendPageFn>(gdi::INDEX_DrvSendPage), nullptr);
  // A kept row for index 1 would leave one null slot fewer.
  EXPECT_EQ(std::count(pdev->unidrv.begin(), pdev->unidrv.end(), nullptr), 23);
  OemDisablePdev(&device.devobj);
}

TEST_F(OemPdevTest, BandsGoToThePageBufferAndComeBackWhite) {
  TestDevice device(spool::DMORIENT_PORTRAIT);  // W = 1324
  OemPdev* pdev = Enable(device, 1324, 2088);   // top margin 12
  ASSERT_EQ(pdev->state.marginTop, 12);
  Band first(1324, 100, 1), second(1324, 100, 2);
  // StoreBand overwrites the caller's band with white, so the expected page has to be copied
  // before the calls.
  const std::vector<uint8_t> first_bytes = first.bytes, second_bytes = second.bytes;
  uint8_t* result = nullptr;

  ASSERT_EQ(StoreBand(&device.devobj, first.bytes.data(), &first.header, kBand24Bit, &result),
            S_OK);
  EXPECT_EQ(result, com::kBandTaken);
  // The mask offset counts card pixels and includes the top margin of (2112 - 2088) / 2 = 12 rows:
  // 112 rows of 1324 make 148288.
  EXPECT_EQ(pdev->state.bandMaskOffset, (12u + 100u) * 1324u);
  EXPECT_TRUE(
      std::all_of(first.bytes.begin(), first.bytes.end(), [](uint8_t b) { return b == 0xFF; }));

  ASSERT_EQ(StoreBand(&device.devobj, second.bytes.data(), &second.header, kBand24Bit, &result),
            S_OK);
  EXPECT_EQ(pdev->state.bandMaskOffset, (12u + 200u) * 1324u);
  // The page buffer holds the bands back to back without the margin: 2 × 397200 = 794400 bytes.
  std::vector<uint8_t> expected = first_bytes;
  expected.insert(expected.end(), second_bytes.begin(), second_bytes.end());
  EXPECT_EQ(pdev->pageData, expected);
  EXPECT_EQ(pdev->state.band.pageWidth, 1324u);
  EXPECT_EQ(pdev->state.band.pageLines, 200u);
  EXPECT_EQ(pdev->state.band.pageBits, 24);
  EXPECT_EQ(pdev->state.band.pageBytesSoFar, expected.size());
  EXPECT_EQ(pdev->state.bandFormat, kBand24Bit);
  EXPECT_EQ(pdev->state.paletteMode, 0u);
  OemDisablePdev(&device.devobj);
}

TEST_F(OemPdevTest, ARefilledMaskIsFreeFromTheCardsTop) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  OemPdev* pdev = Enable(device, 1324, 2088);
  // Sixteen bytes are enough here, as the refill keeps whatever size the mask has.
  pdev->kMask.assign(16, kMaskFree);
  pdev->kMask[3] = 0xB4;
  Band band(1324, 100, 1);
  uint8_t* result = nullptr;
  ASSERT_EQ(StoreBand(&device.devobj, band.bytes.data(), &band.header, kBand24Bit, &result), S_OK);
  // Makes sure the band moved the offset, or the check for 0 after the refill would prove nothing.
  ASSERT_NE(pdev->state.bandMaskOffset, 0u);

  RefillMask(pdev);
  EXPECT_EQ(pdev->kMask, std::vector<uint8_t>(16, kMaskFree));
  // The offset returns to 0, not to the 12 × 1324 = 15888 of the top margin.
  EXPECT_EQ(pdev->state.bandMaskOffset, 0u);
  OemDisablePdev(&device.devobj);
}

TEST_F(OemPdevTest, PaletteCopyFollowsTheFirstBandsFormat) {
  TestDevice device;
  OemPdev* pdev = Enable(device, 2112, 1324);
  Band band(8, 1, 0);
  // Only the header's depth matters for the choice of palette; the pixel bytes stay as the 24-bit
  // band made them.
  band.header.biBitCount = 1;
  uint8_t* result = nullptr;
  ASSERT_EQ(StoreBand(&device.devobj, band.bytes.data(), &band.header, kBand1Bit, &result), S_OK);
  EXPECT_EQ(pdev->state.paletteMode, 1u);
  EXPECT_EQ(pdev->state.paletteCount, 2u);
  // A 1-bit band gets a fixed palette of two four-byte entries, black and then white, whatever the
  // device palette holds.
  EXPECT_EQ(pdev->state.paletteCopy, (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}));
  OemDisablePdev(&device.devobj);

  // An 8-bit band over a device palette without entries cannot be kept.
  TestDevice eight;
  // This deletes the first device's palette, which is harmless because that state was disabled
  // just above.
  OemPdev* pdev8 = Enable(eight, 2112, 1324);
  Band band8(8, 1, 0);
  band8.header.biBitCount = 8;
  EXPECT_EQ(StoreBand(&eight.devobj, band8.bytes.data(), &band8.header, kBand8Bit, &result),
            E_FAIL);
  EXPECT_EQ(result, nullptr);
  // A refused band must leave the page buffer as it was, here empty.
  EXPECT_TRUE(pdev8->pageData.empty());
  OemDisablePdev(&eight.devobj);
}

TEST_F(OemPdevTest, IndexedBandsCopyTheDevicePaletteWithTheLastEntryWhite) {
  TestDevice device;
  OemPdev* pdev = Enable(device, 2112, 1324);
  // All 256 colours are the same, so a white last entry can only come from the copying step.
  std::vector<uint32_t> colors(256, 0x102030);
  gdi::HPALETTE palette = gdi::EngCreatePalette(gdi::PAL_INDEXED, 256, colors.data(), 0, 0, 0);
  // Replaces the handle from Enable. The fixture still deletes that one through dev_info_, while
  // this test has to delete its own.
  pdev->state.devicePalette = palette;
  Band band(4, 1, 0);
  band.header.biBitCount = 8;
  uint8_t* result = nullptr;
  ASSERT_EQ(StoreBand(&device.devobj, band.bytes.data(), &band.header, kBand8Bit, &result), S_OK);
  ASSERT_EQ(pdev->state.paletteCopy.size(), 256u * 4);
  // 0x102030 is red 0x10, green 0x20, blue 0x30; the copy stores it as 0x30, 0x20, 0x10 and a
  // fourth byte.
  EXPECT_EQ(pdev->state.paletteCopy[0], 0x30);  // blue first
  EXPECT_EQ(pdev->state.paletteCopy[2], 0x10);
  EXPECT_EQ(pdev->state.paletteCopy[255 * 4], 0xFF);
  OemDisablePdev(&device.devobj);
  // Comes after the disable, since the state refers to this palette until then.
  gdi::EngDeletePalette(palette);
}

TEST_F(OemPdevTest, ResetCarriesTheRunningStateOverWithoutReleasingItTwice) {
  TestDevice old_device, new_device;
  OemPdev* old_pdev = Enable(old_device, 2112, 1324);
  // Enable cannot be used for the second device: it would delete the palette that the old state
  // still holds.
  gdi::DEVINFO new_info;
  gdi::GDIINFO gdi_info;
  gdi_info.cBitsPixel = 24;
  gdi_info.szlPhysSize = {2112, 1324};
  OemPdev* new_pdev =
      OemEnablePdev(&new_device.devobj, u"Card Printer", &gdi_info, &new_info, nullptr);
  new_device.devobj.pdevOEM = new_pdev;

  Band band(2112, 10, 5);
  uint8_t* result = nullptr;
  ASSERT_EQ(StoreBand(&old_device.devobj, band.bytes.data(), &band.header, kBand24Bit, &result),
            S_OK);
  // The running state is given values that a fresh state does not have, so each check below can
  // pass only if the field was carried over.
  old_pdev->kMask.assign(2112 * 1324, kMaskFree);
  old_pdev->kMask[7] = 0xB4;
  old_pdev->state.pageCounter = 2;
  old_pdev->state.flags = kDocumentStarted;
  old_pdev->state.paletteCopy = {1, 2, 3, 0};
  old_pdev->state.capture.currentTrack = 1;
  old_pdev->state.capture.buffers[1] = u"~;12";
  old_pdev->state.capture.pending.push_back(SavedArea{std::vector<uint8_t>(12, 9), 0, 0, 1, 1});
  old_device.publicDm.dmColor = spool::DMCOLOR_MONOCHROME;
  new_device.publicDm.dmColor = spool::DMCOLOR_COLOR;
  // The old state does not survive the disable, so the page is copied for the comparison.
  const std::vector<uint8_t> page = old_pdev->pageData;

  OemResetPdev(&old_device.devobj, &new_device.devobj);
  // All checks follow this call, so they also show that the new state does not depend on memory of
  // the old one.
  OemDisablePdev(&old_device.devobj);  // the core driver disables the old state afterwards

  EXPECT_EQ(new_pdev->pageData, page);
  ASSERT_EQ(new_pdev->kMask.size(), 2112u * 1324u);
  EXPECT_EQ(new_pdev->kMask[7], 0xB4);
  EXPECT_EQ(new_pdev->state.pageCounter, 2u);
  EXPECT_EQ(new_pdev->state.flags, kDocumentStarted);
  EXPECT_EQ(new_pdev->state.band.pageLines, 10u);
  EXPECT_EQ(new_pdev->state.paletteCopy, (std::vector<uint8_t>{1, 2, 3, 0}));
  EXPECT_EQ(new_pdev->state.capture.currentTrack, 1);
  EXPECT_EQ(new_pdev->state.capture.buffers[1], u"~;12");
  ASSERT_EQ(new_pdev->state.capture.pending.size(), 1u);
  EXPECT_EQ(new_pdev->state.capture.pending[0].pixels, std::vector<uint8_t>(12, 9));
  // The palette handle is the exception to the carrying over: it belongs to a device, and the old
  // one is deleted separately.
  EXPECT_EQ(new_pdev->state.devicePalette, new_info.hpalDefault);  // its own device's palette
  EXPECT_EQ(new_pdev->state.scale[1], 1.0);
  // The public colour setting goes the same way as the state, from the old device to the new, and
  // replaces DMCOLOR_COLOR.
  EXPECT_EQ(new_device.publicDm.dmColor, spool::DMCOLOR_MONOCHROME);

  OemDisablePdev(&new_device.devobj);
  gdi::EngDeletePalette(new_info.hpalDefault);
}

TEST_F(OemPdevTest, ResetWithoutAStateOnEitherSideChangesNothing) {
  TestDevice old_device, new_device;
  OemPdev* new_pdev = Enable(new_device, 2112, 1324);
  new_pdev->state.pageCounter = 5;
  // The old device was never enabled, so there is nothing to carry over and the new state must
  // keep its 5.
  OemResetPdev(&old_device.devobj, &new_device.devobj);
  EXPECT_EQ(new_pdev->state.pageCounter, 5u);
  OemDisablePdev(&new_device.devobj);
}

}  // namespace
}  // namespace qvk::driver
