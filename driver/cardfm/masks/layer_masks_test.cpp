/*
 * Checks the special-layer masks byte by byte, first from settings alone, then from bitmap files
 * on the test drive, and last through a job with a real queue behind it. Most tests use a plane of
 * 6 x 4 pixels and an image that is black on its left half, so the expected mask is either one
 * repeated level or two halves. The helpers build settings, image and expected bytes from the same
 * sizes, and the layer values differ between tests so that a wrong record would show.
 */
#include "driver/cardfm/masks/layer_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver/cardfm/base/card_canvas.h"
#include "driver/cardfm/testing/masks_fixture.h"
#include "platform/registry/registry.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printer_data.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

// 24 pixels in all. The width is even so that Halves can split each row into 3 and 3.
constexpr uint32_t kWidth = 6;
constexpr uint32_t kHeight = 4;

LayerPlane SmallPlane() {
  LayerPlane plane;
  plane.planeWidth = kWidth;
  plane.planeHeight = kHeight;
  return plane;
}

// Fills the record of one layer and leaves the rest zero, which is coverage source 0. A mask taken
// from a neighbouring record would therefore not appear.
GraphicSettings WithLayer(int32_t layer, uint16_t source, uint8_t value, uint16_t colour = 1,
                          std::u16string_view bitmap = u"") {
  GraphicSettings settings{};
  LayerRecord& record = settings.layers[layer];
  record.coverageSource = source;
  record.value = value;
  record.coverageColor = colour;
  record.ditherMethod = 2;  // on above level 100
  text::CopyBounded(record.bitmapPath, bitmap);
  return settings;
}

// Copies mask.size bytes, so a comparison checks the reported count as well as the content.
std::vector<uint8_t> Bytes(const MaskBuffer& mask) {
  return {mask.bytes.get(), mask.bytes.get() + mask.size};
}

std::vector<uint8_t> Filled(uint8_t value, size_t count = kWidth * kHeight) {
  return std::vector<uint8_t>(count, value);
}

// Black on the left half of each row, white on the right.
std::vector<uint8_t> LeftHalfBlack() {
  // The callback returns a palette index, 0 for black and 1 for white: columns 0 to 2 are black, 3
  // to 5 white.
  return test::EncodeBmp(kWidth, kHeight, 1, test::BlackWhitePalette(),
                         [](int32_t x, int32_t) { return x < int32_t(kWidth / 2) ? 0u : 1u; });
}

// Row after row, in the layout of the mask: pixel x of row y is byte y * 6 + x.
std::vector<uint8_t> Halves(uint8_t left, uint8_t right) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) out.push_back(x < kWidth / 2 ? left : right);
  }
  return out;
}

// The same settings serve as the layer's record and as the side whose protected area is followed.
int32_t Make(int32_t layer, const GraphicSettings& settings, MaskBuffer& mask,
             const std::optional<std::u16string>& side_data = std::nullopt,
             const LayerPlane& plane = SmallPlane()) {
  return MakeSpecialLayerMask(layer, settings, settings, plane, side_data, &mask);
}

TEST(SpecialLayersTest, NamesAndTheLayersOfEachRibbon) {
  const std::u16string_view names[] = {u"H_1", u"I_1", u"S_1", u"F_1", u"W_1"};
  for (int32_t k = 0; k < kSpecialLayerCount; ++k) EXPECT_EQ(SpecialLayerName(k), names[k]);
  EXPECT_TRUE(SpecialLayerName(5).empty());
  EXPECT_TRUE(SpecialLayerName(-1).empty());
  struct Case {
    uint32_t ribbon;
    int32_t first, second;
  };
  // The ribbon types are written as numbers, so a changed constant in the ribbon codes fails here.
  // Type 28 alone has a second layer; 0 and 27 stand for types without one.
  const Case cases[] = {{5, 0, -1}, {7, 1, -1},  {24, 2, -1}, {25, 2, -1}, {26, 2, -1},
                        {6, 3, -1}, {32, 4, -1}, {28, 2, 1},  {0, -1, -1}, {27, -1, -1}};
  for (const auto& c : cases) {
    const RibbonLayers layers = LayersOfRibbon(c.ribbon);
    EXPECT_EQ(layers.first, c.first) << c.ribbon;
    EXPECT_EQ(layers.second, c.second) << c.ribbon;
  }
}

TEST(SpecialLayersTest, CoverageFromTheSettingsWithoutFiles) {
  struct Case {
    const char* name;
    int32_t layer;
    uint16_t source;
    int32_t result;
    bool hasMask;
    uint8_t level;
  };
  // Result 1 without a mask means that the layer has nothing to print, result 0 that no mask can
  // be made. The third and fourth rows differ just in the layer: with an empty bitmap path H is
  // laid over the side and W is not.
  const Case cases[] = {
      {"nowhere", 0, 0, 1, false, 0},
      {"whole side", 3, 1, 1, true, 77},
      {"H_1 without a bitmap covers the side", 0, 2, 1, true, 77},
      {"W_1 without a bitmap has no mask", 4, 2, 1, false, 0},
      {"layer file needs side data", 1, 4, 0, false, 0},
      {"unknown source", 2, 9, 0, false, 0},
  };
  for (const auto& c : cases) {
    MaskBuffer mask;
    EXPECT_EQ(Make(c.layer, WithLayer(c.layer, c.source, 77), mask), c.result) << c.name;
    // The buffer starts out null in each case, so a pointer here means that a mask was written.
    EXPECT_EQ(mask.bytes != nullptr, c.hasMask) << c.name;
    if (c.hasMask) {
      EXPECT_EQ(mask.size, kWidth * kHeight) << c.name;
      EXPECT_EQ(Bytes(mask), Filled(c.level)) << c.name;
    }
  }
}

TEST(SpecialLayersTest, RefusesWhatCannotBeMade) {
  // Source 1 succeeds for a valid layer, so the zeros below come from the null pointer and the
  // layer index.
  const auto settings = WithLayer(0, 1, 255);
  EXPECT_EQ(MakeSpecialLayerMask(0, settings, settings, SmallPlane(), std::nullopt, nullptr), 0);
  MaskBuffer mask;
  EXPECT_EQ(Make(5, settings, mask), 0);
  EXPECT_EQ(Make(-1, settings, mask), 0);
  EXPECT_FALSE(mask.bytes);
}

TEST(SpecialLayersTest, TheCallersBufferIsKeptWhenLargeEnough) {
  MaskBuffer mask;
  // The parentheses zero the 100 bytes, which gives the check of byte 24 below its meaning.
  mask.bytes.reset(new uint8_t[100]());
  mask.size = 100;
  const uint8_t* kept = mask.bytes.get();
  ASSERT_EQ(Make(1, WithLayer(1, 1, 9), mask), 1);
  EXPECT_EQ(mask.bytes.get(), kept);
  EXPECT_EQ(mask.size, kWidth * kHeight);
  // The mask takes bytes 0 to 23. Byte 24 is the first one past it and must keep its old content.
  EXPECT_EQ(mask.bytes[23], 9);
  EXPECT_EQ(mask.bytes[24], 0);

  // Four bytes cannot hold 24 pixels, so this buffer is replaced and the size grows to 24.
  MaskBuffer small;
  small.bytes.reset(new uint8_t[4]());
  small.size = 4;
  ASSERT_EQ(Make(1, WithLayer(1, 1, 9), small), 1);
  EXPECT_EQ(small.size, kWidth * kHeight);
  EXPECT_EQ(Bytes(small), Filled(9));
}

TEST(SpecialLayersTest, ProtectedAreaCoverageTakesTheMasksOwnBytes) {
  LayerPlane plane;
  plane.planeWidth = kCanvasColumns;
  plane.planeHeight = kCanvasRows;
  // The value 40 must not turn up in the mask: this source keeps the bytes of the card mask, 0 or
  // 0xFF.
  GraphicSettings settings = WithLayer(2, 3, 40);
  settings.protectedAreaOn = 1;
  settings.protectedAreaKind = 0;  // the magnetic stripe, columns 118..415
  MaskBuffer mask;
  ASSERT_EQ(Make(2, settings, mask, std::nullopt, plane), 1);
  ASSERT_EQ(mask.size, kCardMaskBytes);
  EXPECT_EQ(mask.bytes[117], 0);
  EXPECT_EQ(mask.bytes[118], 0xFF);
  // The last column of the stripe in the last row. Together with byte 118 of row 0 and the total
  // below, this fixes the rectangle: 415 - 118 + 1 = 298 columns in 2112 rows.
  EXPECT_EQ(mask.bytes[size_t{2111} * kCanvasColumns + 415], 0xFF);
  EXPECT_EQ(std::count(mask.bytes.get(), mask.bytes.get() + mask.size, 0xFF), 298 * 2112);

  // Still result 1 and a full-sized buffer, unlike source 0, which leaves the caller's buffer
  // alone.
  settings.protectedAreaOn = 0;  // no protected area: a mask without pixels
  MaskBuffer empty;
  ASSERT_EQ(Make(2, settings, empty, std::nullopt, plane), 1);
  ASSERT_EQ(empty.size, kCardMaskBytes);
  EXPECT_EQ(std::count(empty.bytes.get(), empty.bytes.get() + empty.size, 0), kCardMaskBytes);

  // A plane shorter than the canvas takes the canvas's first rows.
  plane.planeHeight = 1056;
  settings.protectedAreaOn = 1;
  MaskBuffer half;
  ASSERT_EQ(Make(2, settings, half, std::nullopt, plane), 1);
  ASSERT_EQ(half.size, uint32_t{kCanvasColumns} * 1056);
  EXPECT_EQ(std::count(half.bytes.get(), half.bytes.get() + half.size, 0xFF), 298 * 1056);
}

// Bitmaps are given as Windows paths, so these tests need the host folder that stands for the
// drive.
class SpecialLayersFileTest : public qvk::test::HostRootTest {};

TEST_F(SpecialLayersFileTest, BitmapCoverageThroughTheTwoLevelTable) {
  test::WriteWindowsFile(u"C:\\Layers\\half.bmp", LeftHalfBlack());
  // Each pixel holds its column number as a 4-bit index, so a reader that took the indices as
  // levels would give a pattern instead of one even level.
  test::WriteWindowsFile(u"C:\\Layers\\four.bmp",
                         test::EncodeBmp(kWidth, kHeight, 4, std::vector<test::PaletteEntry>(16),
                                         [](int32_t x, int32_t) { return uint32_t(x); }));
  struct Case {
    const char16_t* path;
    uint16_t colour;
    std::vector<uint8_t> expected;
  };
  // The same file is tried with both colours because they are complements: colour 1 marks what is
  // black, colour 0 what is white or read as level 0.
  const Case cases[] = {
      {u"C:\\Layers\\half.bmp", 1, Halves(180, 0)},  // under the black pixels
      {u"C:\\Layers\\half.bmp", 0, Halves(0, 180)},  // under the white pixels
      {u"C:\\Layers\\four.bmp", 0, Filled(180)},     // 4 bits: level 0 everywhere
      {u"C:\\Layers\\four.bmp", 1, Filled(0)},
      {u"C:\\Layers\\missing.bmp", 0, Filled(180)},  // unreadable: level 0 everywhere
  };
  for (const auto& c : cases) {
    MaskBuffer mask;
    ASSERT_EQ(Make(3, WithLayer(3, 2, 180, c.colour, c.path), mask), 1);
    EXPECT_EQ(Bytes(mask), c.expected) << text::ToUtf8(c.path) << " " << c.colour;
  }
}

TEST_F(SpecialLayersFileTest, SideDataImageIsHalftonedWithTheLayersMethod) {
  // 24-bit grey: level 100 stays off, 101 goes on with the threshold method.
  test::WriteWindowsFile(u"C:\\Job\\grey.bmp",
                         test::EncodeBmp(kWidth, kHeight, 24, {}, [](int32_t x, int32_t) {
                           // Darkness is 255 minus the grey: 255 - 101 = 154 on the left and 155
                           // on the right. The factor 0x010101 repeats the byte in the three
                           // channels, so 154 becomes 0x9A9A9A.
                           return uint32_t(255 - (x < 3 ? 101 : 100)) * 0x010101u;
                         }));
  // By themselves these sources would give no mask, a full side and a failure. With the image each
  // of them must give the same halves.
  for (const uint16_t source : {0, 1, 4}) {  // the side data wins over every source
    MaskBuffer mask;
    ASSERT_EQ(Make(4, WithLayer(4, source, 200), mask, u"C:\\Job\\grey.bmp"), 1) << source;
    EXPECT_EQ(Bytes(mask), Halves(200, 0)) << source;
  }
  MaskBuffer unreadable;
  ASSERT_EQ(Make(4, WithLayer(4, 1, 200, 0), unreadable, u"C:\\Job\\missing.bmp"), 1);
  EXPECT_EQ(Bytes(unreadable), Filled(200));  // level 0 everywhere, coverage colour 0
}

TEST_F(SpecialLayersFileTest, SideDataImageWithTheHalfTurn) {
  test::WriteWindowsFile(u"C:\\Job\\half.bmp", LeftHalfBlack());
  LayerPlane plane = SmallPlane();
  plane.bitmapHalfTurn = true;
  MaskBuffer mask;
  // Source 0 would leave the layer without a mask, so the bytes can come from the image alone. Its
  // rows are alike, so the half turn shows as the two halves swapped.
  ASSERT_EQ(Make(0, WithLayer(0, 0, 50), mask, u"C:\\Job\\half.bmp", plane), 1);
  EXPECT_EQ(Bytes(mask), Halves(0, 50));
}

// A queue with the job's side data, and a job on the calling thread.
class SpecialLayersJobTest : public test::PrintQueueTest {
 protected:
  // Two images with different results: left.bmp covers half of the side, black.bmp the whole of
  // it.
  void SetUp() override {
    PrintQueueTest::SetUp();
    test::WriteWindowsFile(u"C:\\Job\\left.bmp", LeftHalfBlack());
    test::WriteWindowsFile(u"C:\\Job\\black.bmp",
                           test::EncodeBmp(kWidth, kHeight, 1, test::BlackWhitePalette(),
                                           [](int32_t, int32_t) { return 0u; }));
  }
  // Side 2 of a two-sided document "Doc1" with ribbon type 5.
  void Configure(JobContext& job) {
    job.printer = printer_;
    // The page counter is the first part of the value name, so layer H is looked up as "2_H_1".
    job.pageCounter = 2;
    job.planeWidth = kWidth;
    job.planeHeight = kHeight;
    job.stripWidth = kWidth;
    job.documentRecord.Duplex = 2;
    job.documentRecord.Ribbon = 5;
    text::CopyBounded(job.documentRecord.DocName, u"Doc1");
  }
  // The key ends in the name that Configure puts into DocName; the two have to agree or the lookup
  // finds nothing.
  void SetPrinterData(std::u16string_view name, std::u16string_view path) {
    ASSERT_EQ(spool::SetPrinterDataEx(printer_, u"KR_Data\\Doc1", name, reg::REG_SZ,
                                      reg::DataFromString(path)),
              ERROR_SUCCESS);
  }
};

TEST_F(SpecialLayersJobTest, AsksForThePageCounterAndLayerOfTheJob) {
  // A decoy for page 1: taken by mistake, it would fill the whole mask with 150.
  SetPrinterData(u"1_H_1", u"C:\\Job\\black.bmp");
  SetPrinterData(u"2_H_1", u"C:\\Job\\left.bmp");
  const auto settings = WithLayer(0, 1, 150);
  MaskBuffer mask;
  EXPECT_EQ(BuildSpecialLayerMask(0, &mask, settings), 0);  // no job yet
  // Binds a job to this thread until the end of the test. The call above ran without one and gave
  // 0.
  test::ScopedThreadJob bound;
  Configure(bound.job());
  ASSERT_EQ(BuildSpecialLayerMask(0, &mask, settings), 1);
  EXPECT_EQ(Bytes(mask), Halves(150, 0));  // 2_H_1, not 1_H_1 nor the whole side
  EXPECT_EQ(BuildSpecialLayerMask(0, nullptr, settings), 0);
  // Side data that cannot be read on the second read: the settings decide.
  spool::FailNextCall("GetPrinterDataEx", ERROR_INVALID_HANDLE, 1, 1);
  MaskBuffer from_settings;
  ASSERT_EQ(BuildSpecialLayerMask(0, &from_settings, settings), 1);
  EXPECT_EQ(Bytes(from_settings), Filled(150));
  spool::ClearInjectedFailures();
  EXPECT_EQ(BuildSpecialLayerMask(7, &mask, settings), 0);
}

TEST_F(SpecialLayersJobTest, FallsBackToTheRegistryCopyThenToTheSettings) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(reg::Hive::CurrentUser, u"KR\\Card Printer\\KR_Data\\Doc1", &key),
            ERROR_SUCCESS);
  // Stored in the registry alone, under the queue's name, for layer S of page 2.
  ASSERT_EQ(reg::SetString(key, u"2_S_1", u"C:\\Job\\left.bmp"), ERROR_SUCCESS);
  test::ScopedThreadJob bound;
  Configure(bound.job());
  MaskBuffer from_registry;
  // Source 4 makes a mask just when side data exists, so result 1 proves that the registry copy
  // was found.
  ASSERT_EQ(BuildSpecialLayerMask(2, &from_registry, WithLayer(2, 4, 60)), 1);
  EXPECT_EQ(Bytes(from_registry), Halves(60, 0));

  MaskBuffer from_settings;
  ASSERT_EQ(BuildSpecialLayerMask(1, &from_settings, WithLayer(1, 1, 61)), 1);  // no 2_I_1
  EXPECT_EQ(Bytes(from_settings), Filled(61));
  MaskBuffer refused;
  // The same source for layer I, which has no side data in either store: the result is 0 and the
  // caller's buffer stays null.
  EXPECT_EQ(BuildSpecialLayerMask(1, &refused, WithLayer(1, 4, 61)), 0);
  EXPECT_FALSE(refused.bytes);
}

}  // namespace
}  // namespace qvk::cardfm
