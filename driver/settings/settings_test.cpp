/*
 * Checks validation, page size, conversion and public defaults of the settings records against
 * literal numbers. A test starts from test::DefaultRecord() or from a byte pattern, changes what
 * its case is about, calls the function and compares single fields or the whole record byte by
 * byte. The whole-record comparisons also catch a stray write to a neighbouring field. Offsets and
 * limits are written out as numbers, so a moved field or a changed limit can make a row fail. At
 * the default record's resolution the bounds are cx = 2112 for x and width, and cy = 1324 for y
 * and height.
 */
#include "driver/settings/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "driver/settings/settings_fixture.h"
#include "platform/text/text.h"

namespace qvk::settings {
namespace {

using test::Peek;
using test::Poke;
using test::SameBytes;

// One field repair: the field's offset (inside a GraphicSettings block when
// `in_block`), its width and signedness, the value written, the value after
// validation.
struct RepairCase {
  const char* what;
  bool inBlock;
  size_t offset;
  size_t width;
  // Tells Peek how to widen the field it reads back: a kept -100 must come back as -100, while an
  // unsigned field is compared as a positive number.
  bool isSigned;
  // Wide enough to hold both 0xFFFF of an unsigned field and -32768 of a signed one in the same
  // column.
  int64_t written;
  int64_t repaired;
};

// Where a field has a limit, rows sit on both sides of it: "kept" rows hold the last legal value,
// so written equals repaired. Positions must stay below the bound (x 2111 kept, 2112 reset to 0),
// while sizes may reach it (2113 becomes 2112). Width 0 is legal in the regions and blackArea but
// is replaced by 2112 in the areas from 636 on. The repaired value is the field's own default and
// not always 0: ColorMode goes to 2, the value at 40 to 10. "Not validated" rows pin that
// validation leaves those fields alone.
constexpr RepairCase kRepairs[] = {
    // Record fields.
    {"PaperSize above 3", false, 12, 2, false, 4, 0},
    {"PaperSize 3 kept", false, 12, 2, false, 3, 3},
    {"Duplex above 3", false, 14, 2, false, 4, 0},
    {"Duplex 3 kept", false, 14, 2, false, 3, 3},
    {"UseBack above 3", false, 17344, 2, false, 0xFFFF, 0},
    {"UseBack 3 kept", false, 17344, 2, false, 3, 3},
    {"ColorMode 0", false, 16, 2, false, 0, 2},
    {"ColorMode 3", false, 16, 2, false, 3, 2},
    {"ColorMode 1 kept", false, 16, 2, false, 1, 1},
    {"Unit above 2", false, 18, 2, false, 3, 0},
    {"Unit 2 kept", false, 18, 2, false, 2, 2},
    {"Password's last element", false, 17346 + 19 * 2, 2, false, 'x', 0},
    {"Password's 19th character kept", false, 17346 + 18 * 2, 2, false, 'x', 'x'},
    {"Changed above 1", false, 17386, 2, false, 2, 0},
    {"Changed 1 kept", false, 17386, 2, false, 1, 1},
    {"Ribbon not validated", false, 17316, 2, false, 99, 99},
    {"LaminatorSides not validated", false, 26304, 2, false, 9, 9},
    {"ParallelMode not validated", false, 26310, 2, false, 5, 5},
    {"RenderingIntent not validated", false, 27396, 2, true, 7, 7},
    {"Coercivity not validated", false, 34208, 4, false, 5, 5},
    {"LockedOrientation not validated", false, 17440, 2, false, 9, 9},
    // GraphicSettings fields.
    {"brightness above 100", true, 6, 2, true, 101, 0},
    {"brightness below -100", true, 6, 2, true, -101, 0},
    {"brightness -100 kept", true, 6, 2, true, -100, -100},
    {"contrast above 100", true, 8, 2, true, 200, 0},
    {"contrast 100 kept", true, 8, 2, true, 100, 100},
    {"saturation far below", true, 10, 2, true, -32768, 0},
    {"saturation 50 kept", true, 10, 2, true, 50, 50},
    {"flag at 38 above 1", true, 38, 2, false, 2, 0},
    {"flag at 38 1 kept", true, 38, 2, false, 1, 1},
    {"value at 40 above 22", true, 40, 2, false, 23, 10},
    {"value at 40 22 kept", true, 40, 2, false, 22, 22},
    {"string at 44 last element", true, 44 + 259 * 2, 2, false, 'A', 0},
    {"blackPanelAvailable above 1", true, 564, 2, false, 2, 1},
    {"blackPanelAvailable 0 kept", true, 564, 2, false, 0, 0},
    {"blackByK above 1", true, 566, 2, false, 2, 0},
    {"blackByYmcK above 1", true, 568, 2, false, 5, 1},
    {"blackByYmcK 0 kept", true, 568, 2, false, 0, 0},
    {"blackByYmc above 1", true, 570, 2, false, 2, 0},
    {"region flag 0 above 1", true, 572, 2, false, 2, 0},
    {"region flag 2 above 1", true, 576, 2, false, 9, 0},
    {"region 0 x at cx", true, 578, 2, true, 2112, 0},
    {"region 0 x cx-1 kept", true, 578, 2, true, 2111, 2111},
    {"region 0 x negative", true, 578, 2, true, -1, 0},
    {"region 0 y at cy", true, 580, 2, true, 1324, 0},
    {"region 0 y cy-1 kept", true, 580, 2, true, 1323, 1323},
    {"region 0 width negative", true, 582, 2, true, -1, 2112},
    {"region 0 width above cx", true, 582, 2, true, 2113, 2112},
    {"region 0 width 0 kept", true, 582, 2, true, 0, 0},
    {"region 0 height negative", true, 584, 2, true, -1, 1324},
    {"region 0 height above cy", true, 584, 2, true, 1325, 1324},
    {"region 1 width negative", true, 590, 2, true, -5, 2112},
    {"region 2 height above cy", true, 600, 2, true, 2000, 1324},
    {"blackArea x above", true, 602, 2, true, 5000, 0},
    {"blackArea y negative", true, 604, 2, true, -3, 0},
    {"blackArea width negative", true, 606, 2, true, -1, 2112},
    {"blackArea width 0 kept", true, 606, 2, true, 0, 0},
    {"blackArea height above cy", true, 608, 2, true, 1325, 1324},
    {"flag at 624 above 1", true, 624, 2, false, 3, 0},
    {"area 0 x at cx", true, 636, 2, true, 2112, 0},
    {"area 0 y at cy", true, 638, 2, true, 1324, 0},
    {"area 0 width 0", true, 640, 2, true, 0, 2112},
    {"area 0 width 1 kept", true, 640, 2, true, 1, 1},
    {"area 0 height 0", true, 642, 2, true, 0, 1324},
    {"area 5 width negative", true, 680, 2, true, -1, 2112},
    {"area 5 height above cy", true, 682, 2, true, 1325, 1324},
    {"flag at 684 above 1", true, 684, 2, false, 2, 0},
    {"flag at 686 above 1", true, 686, 2, false, 2, 0},
    {"flag at 1216 above 1", true, 1216, 2, false, 2, 0},
    {"string at 688 last element", true, 688 + 259 * 2, 2, false, 'B', 0},
    {"string at 1218 last element", true, 1218 + 259 * 2, 2, false, 'C', 0},
    {"value at 1208 at cy", true, 1208, 4, true, 1324, 0},
    {"value at 1208 cy-1 kept", true, 1208, 4, true, 1323, 1323},
    {"value at 1208 negative", true, 1208, 4, true, -1, 0},
    {"value at 1212 at cx", true, 1212, 4, true, 2112, 0},
    {"value at 1212 cx-1 kept", true, 1212, 4, true, 2111, 2111},
    {"value at 1740 at cy", true, 1740, 4, true, 1324, 0},
    {"value at 1744 negative", true, 1744, 4, true, -7, 0},
    {"value at 1744 at cx", true, 1744, 4, true, 2112, 0},
    {"sharpness not validated", true, 12, 2, true, 50, 50},
    {"printMode not validated", true, 0, 2, false, 7, 7},
    {"halftoneMethod not validated", true, 2, 2, false, 9, 9},
    {"blackLimitB not validated", true, 618, 2, false, 99, 99},
    {"gammaR not validated", true, 7590, 2, true, 500, 500},
};

// googletest finds this overload by argument lookup and prints the row's name for a failing
// parameter instead of its raw bytes.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.what; }

class ValidateRepairTest : public testing::TestWithParam<RepairCase> {};

TEST_P(ValidateRepairTest, RepairsOnlyTheFieldAsTheTableSays) {
  const RepairCase& c = GetParam();
  // Start offsets of the two GraphicSettings blocks, 8648 bytes apart, so a block row is tried on
  // both sides: brightness at offset 6 is byte 26 and then byte 8674. The second block ends at
  // 17316, where Ribbon lies.
  for (size_t base : {size_t{20}, size_t{8668}}) {
    // A record field has one absolute offset, so its row runs once, with the base ignored.
    if (!c.inBlock && base != 20) continue;
    SCOPED_TRACE(base);
    const size_t at = (c.inBlock ? base : 0) + c.offset;
    PrivateDevmode record = test::DefaultRecord();
    Poke(record, at, c.written, c.width);
    // Taken after the bad value is in place and then changed only at the tested field, so the byte
    // comparison below demands that validation touches nothing else, the other block included.
    PrivateDevmode expected = record;
    Poke(expected, at, c.repaired, c.width);

    ASSERT_EQ(ValidatePrivateDevmode(&record, nullptr), S_OK);
    EXPECT_EQ(Peek(record, at, c.width, c.isSigned), c.repaired);
    EXPECT_TRUE(SameBytes(record, expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, ValidateRepairTest, testing::ValuesIn(kRepairs));

// The repair rows depend on this: they expect the default record with one field changed, which
// holds only if validation leaves an untouched default record as it is.
TEST(ValidateTest, DefaultsAreValid) {
  PrivateDevmode record = test::DefaultRecord();
  const PrivateDevmode before = record;
  ASSERT_EQ(ValidatePrivateDevmode(&record, nullptr), S_OK);
  EXPECT_TRUE(SameBytes(record, before));
}

// Breaks three adjacent flags at once on both sides. The middle one falls back to 1 and the others
// to 0, so a shared repair value for the group would fail here.
TEST(ValidateTest, BlackByYmcKOutOfRangeIsRepairedToOneAndItsNeighboursToZero) {
  PrivateDevmode record = test::DefaultRecord();
  for (auto& side : record.Graphic) {
    side.blackByK = 7;
    side.blackByYmcK = 7;
    side.blackByYmc = 7;
  }
  ValidatePrivateDevmode(&record, nullptr);
  for (const auto& side : record.Graphic) {
    EXPECT_EQ(side.blackByK, 0);
    EXPECT_EQ(side.blackByYmcK, 1);
    EXPECT_EQ(side.blackByYmc, 0);
  }
}

// Expected values stand beside the written ones because an accepted pair comes back unchanged and
// a rejected one comes back as 540 x 856.
struct CustomSizeCase {
  uint32_t width;
  uint32_t length;
  uint32_t expectedWidth;
  uint32_t expectedLength;
};

// Both ends of each range are legal: width 500..600, length 800..950. One bad value discards the
// good one too: 555 x 799 becomes 540 x 856, not 555 x 856.
TEST(ValidateTest, CustomSizeIsResetAsAPairWhenEitherIsOutOfRange) {
  const CustomSizeCase cases[] = {
      {500, 800, 500, 800}, {600, 950, 600, 950}, {499, 856, 540, 856},
      {555, 799, 540, 856}, {601, 900, 540, 856}, {560, 951, 540, 856},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.length);
    PrivateDevmode record = test::DefaultRecord();
    record.CustomWidth = c.width;
    record.CustomLength = c.length;
    ValidatePrivateDevmode(&record, nullptr);
    EXPECT_EQ(record.CustomWidth, c.expectedWidth);
    EXPECT_EQ(record.CustomLength, c.expectedLength);
  }
}

struct ResolutionBoundCase {
  uint16_t resolution;
  int16_t widthWritten;
  int16_t widthAfter;
  int16_t xWritten;
  int16_t xAfter;
};

// The width bound is 2112 times the whole multiples of 600 dpi, and at least 2112: 1200 gives
// 4224, 1199 still gives 2112, and 300 and 0 give 2112 as well. A negative width becomes the bound
// itself, and an x equal to the bound becomes 0. The height bound does not scale, so 1325 ends as
// 1324 in each row.
TEST(ValidateTest, RectangleBoundsFollowThePrintResolution) {
  const ResolutionBoundCase cases[] = {
      {1200, 4224, 4224, 4223, 4223},
      {1200, 4225, 4224, 4224, 0},
      {1200, -1, 4224, -1, 0},
      {1199, 2113, 2112, 2112, 0},
      {300, 2113, 2112, 2111, 2111},
      {300, -1, 2112, 2112, 0},
      {0, -1, 2112, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    PrivateDevmode record = test::DefaultRecord();
    record.PrintResolution = c.resolution;
    // Only the back side is written, so the resolution-dependent bound is shown to reach the
    // second block too.
    record.Graphic[kBackSide].blackArea.width = c.widthWritten;
    record.Graphic[kBackSide].blackArea.x = c.xWritten;
    record.Graphic[kBackSide].blackArea.height = 1325;
    ValidatePrivateDevmode(&record, nullptr);
    EXPECT_EQ(record.Graphic[kBackSide].blackArea.width, c.widthAfter);
    EXPECT_EQ(record.Graphic[kBackSide].blackArea.x, c.xAfter);
    EXPECT_EQ(record.Graphic[kBackSide].blackArea.height, 1324);
  }
}

// A null record is answered with E_PENDING, not S_OK, so a caller can tell it from a validated
// record.
TEST(ValidateTest, NoRecordGivesPending) {
  EXPECT_EQ(ValidatePrivateDevmode(nullptr, nullptr), E_PENDING);
}

struct CardSizeCase {
  uint16_t resolution;
  int orientation;
  uint32_t width;
  uint32_t height;
};

// Orientation 2 puts the long side in width, orientation 1 in height. Only the long side scales:
// 1800 dpi is three steps, 3 * 2112 = 6336, while the short side stays 1324.
TEST(CardPageSizeTest, LongSideScalesWithWholeMultiplesOf600Dpi) {
  const CardSizeCase cases[] = {
      {600, 2, 2112, 1324},  {600, 1, 1324, 2112},  {1199, 2, 2112, 1324}, {1200, 2, 4224, 1324},
      {1200, 1, 1324, 4224}, {1800, 2, 6336, 1324}, {300, 2, 2112, 1324},  {0, 1, 1324, 2112},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resolution << " dpi, orientation " << c.orientation);
    PrivateDevmode record = test::DefaultRecord();
    record.PrintResolution = c.resolution;
    CardPageSize size;
    // Filled with 0xFF so that the zero margins checked below must have been written by the call.
    std::memset(&size, 0xFF, sizeof(size));
    EXPECT_EQ(GetCardPageSize(&record, 3, c.orientation, &size), 0);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    for (uint16_t m : size.margin) EXPECT_EQ(m, 0);
  }
}

// The return value is 0 whether or not a size was written, so a caller cannot detect an ignored
// orientation or a null record from it. The sentinels 7, 8 and 9 show that the output was left
// untouched.
TEST(CardPageSizeTest, OtherOrientationsAndMissingArgumentsLeaveTheOutputAlone) {
  PrivateDevmode record = test::DefaultRecord();
  CardPageSize size{7, 8, {9, 9, 9, 9}};
  EXPECT_EQ(GetCardPageSize(&record, 0, 3, &size), 0);
  EXPECT_EQ(GetCardPageSize(&record, 0, 0, &size), 0);
  EXPECT_EQ(GetCardPageSize(nullptr, 0, 2, &size), 0);
  EXPECT_EQ(size.width, 7u);
  EXPECT_EQ(size.height, 8u);
  EXPECT_EQ(size.margin[3], 9);
  EXPECT_EQ(GetCardPageSize(&record, 0, 2, nullptr), 0);
}

// The version is the one header field that differs between the records: 1 goes in and
// kPrivateVersion must come out, while the bytes after the header equal the input's.
TEST(ConvertTest, SameSignatureCopiesTheWholeRecordAndRewritesTheHeader) {
  PrivateDevmode in = test::DefaultRecord();
  in.Ribbon = 5;
  in.Graphic[kBackSide].gammaR = -40;
  in.UiLanguage = 2052;
  in.header.dwVersion = 1;
  PrivateDevmode out = test::DefaultRecord();
  ASSERT_TRUE(ConvertPrivateDevmode(nullptr, &in, &out));
  PrivateDevmode expected = in;
  expected.header.dwVersion = kPrivateVersion;
  EXPECT_TRUE(SameBytes(out, expected));
}

// The copy length is the smaller of the two dwSize values, here 20000 for each out_size, even when
// out claims 50000. The sizes come from the headers, not from the structure.
TEST(ConvertTest, DifferentRecordedSizesCopyOnlyTheSmallerAndDefaultTheRest) {
  const PrivateDevmode defaults = test::DefaultRecord();
  PrivateDevmode in;
  std::memset(&in, 0x11, sizeof(in));
  in.header = {20000, kPrivateSignature, 7};
  for (uint32_t out_size : {uint32_t{34216}, uint32_t{20000}, uint32_t{50000}}) {
    SCOPED_TRACE(out_size);
    PrivateDevmode out;
    std::memset(&out, 0x22, sizeof(out));
    // The size in out is an input: the call reads it as a limit and then replaces it with
    // kPrivateDevmodeSize.
    out.header = {out_size, kPrivateSignature, kPrivateVersion};
    ASSERT_TRUE(ConvertPrivateDevmode(nullptr, &in, &out));
    const auto* bytes = test::BytesOf(out);
    EXPECT_EQ(out.header.dwSize, kPrivateDevmodeSize);
    EXPECT_EQ(out.header.dwSignature, kPrivateSignature);
    EXPECT_EQ(out.header.dwVersion, kPrivateVersion);
    // Starts at 12 because the first 12 bytes are the header, which is rewritten and not copied.
    for (size_t i = 12; i < 20000; ++i) ASSERT_EQ(bytes[i], 0x11) << i;
    // Past the copied part neither the 0x11 of in nor the 0x22 of out may remain; -1 means no
    // difference.
    EXPECT_EQ(test::FirstDifference(bytes + 20000, test::BytesOf(defaults) + 20000,
                                    kPrivateDevmodeSize - 20000),
              -1);
  }
}

// The opposite limit: out claims 100 bytes, so bytes 12..99 come from in and everything from 100
// on is the default, although in holds a full record.
TEST(ConvertTest, OutSmallerThanInLimitsTheCopy) {
  PrivateDevmode in;
  std::memset(&in, 0x33, sizeof(in));
  in.header = {kPrivateDevmodeSize, kPrivateSignature, kPrivateVersion};
  PrivateDevmode out = test::DefaultRecord();
  out.header.dwSize = 100;
  ASSERT_TRUE(ConvertPrivateDevmode(nullptr, &in, &out));
  const PrivateDevmode defaults = test::DefaultRecord();
  for (size_t i = 12; i < 100; ++i) ASSERT_EQ(test::BytesOf(out)[i], 0x33) << i;
  EXPECT_EQ(test::FirstDifference(test::BytesOf(out) + 100, test::BytesOf(defaults) + 100,
                                  kPrivateDevmodeSize - 100),
            -1);
}

// A foreign signature is not a failure: the call returns true, and nothing of in or of the earlier
// 0x44 bytes in out survives.
TEST(ConvertTest, DifferentSignatureGivesTheDefaults) {
  PrivateDevmode in = test::DefaultRecord();
  in.header.dwSignature = 0x41424344;
  in.Ribbon = 7;
  PrivateDevmode out;
  std::memset(&out, 0x44, sizeof(out));
  ASSERT_TRUE(ConvertPrivateDevmode(nullptr, &in, &out));
  EXPECT_TRUE(SameBytes(out, test::DefaultRecord()));
}

// The record that is present must stay unchanged, whichever of the two is missing.
TEST(ConvertTest, MissingRecordsGiveFalse) {
  PrivateDevmode record = test::DefaultRecord();
  EXPECT_FALSE(ConvertPrivateDevmode(nullptr, nullptr, &record));
  EXPECT_FALSE(ConvertPrivateDevmode(nullptr, &record, nullptr));
  EXPECT_TRUE(SameBytes(record, test::DefaultRecord()));
}

// Input and output are the same memory, so filling out with defaults before in has been read would
// destroy the source.
TEST(ConvertTest, InPlaceConversionKeepsTheRecord) {
  PrivateDevmode record = test::DefaultRecord();
  record.CardType = 1;
  const PrivateDevmode before = record;
  ASSERT_TRUE(ConvertPrivateDevmode(nullptr, &record, &record));
  EXPECT_TRUE(SameBytes(record, before));
}

TEST(PublicDefaultsTest, WithoutAPrinterTheFormHasNoSize) {
  spool::DevMode dm;
  // A 0x7F pattern makes each expected value below one that the call has to write itself.
  std::memset(&dm, 0x7F, sizeof(dm));
  dm.dmSize = 220;
  EXPECT_EQ(SetPublicDefaults(nullptr, &dm), 0);
  EXPECT_EQ(dm.dmOrientation, 2);
  EXPECT_EQ(dm.dmColor, 2);
  EXPECT_EQ(dm.dmPrintQuality, 600);
  EXPECT_EQ(dm.dmYResolution, 600);
  EXPECT_EQ(dm.dmScale, 100);
  EXPECT_EQ(dm.dmCopies, 1);
  EXPECT_EQ(dm.dmDuplex, 1);
  EXPECT_EQ(dm.dmCollate, 0);
  EXPECT_EQ(dm.dmICMMethod, 3u);
  EXPECT_EQ(dm.dmMediaType, 0u);
  EXPECT_EQ(dm.dmDitherType, 1u);
  EXPECT_EQ(dm.dmFields, 0x281BD03u);
  EXPECT_EQ(text::View(dm.dmFormName), u"CR80-Extra(56.0 x 89.4 mm)");
  // The name is 26 characters long, so the rest of the 32-element field must be cleared, not only
  // terminated.
  for (size_t i = 26; i < 32; ++i) EXPECT_EQ(dm.dmFormName[i], 0);
  EXPECT_EQ(dm.dmPaperSize, 256);
  EXPECT_EQ(dm.dmPaperWidth, 0);
  EXPECT_EQ(dm.dmPaperLength, 0);
  EXPECT_EQ(dm.dmSize, 220);  // not a default
  EXPECT_EQ(SetPublicDefaults(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace qvk::settings
