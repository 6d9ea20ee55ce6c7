/*
 * Pins the settings record and its field table to literal numbers. The expected default record is
 * built as a raw byte image: ExpectedDefaults writes the header and record fields, calls
 * AddGraphicDefaults once per card side, and the result is compared byte by byte with what
 * SetPrivateDefaults produces. Offsets are written out instead of taken from offsetof, so a moved
 * field fails here even if code and header still agree. The remaining tests check the field
 * table's slots and lookup, and the constants shared with the area editor.
 */
#include "driver/settings/private_devmode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/settings/area_handback.h"
#include "driver/settings/settings.h"
#include "driver/settings/settings_fixture.h"

namespace qvk::settings {
namespace {

using test::FirstDifference;
using test::PutLe;

// The default record, built from the record's documented layout and default
// values alone: {offset, width, value} entries over a zeroed image.
class GoldenImage {
 public:
  // Starting from zero means only non-zero defaults need an entry, and every reserved or
  // unassigned byte is thereby expected to be zero.
  GoldenImage() : bytes_(kPrivateDevmodeSize, 0) {}
  void U8(size_t at, uint8_t v) { PutLe(&bytes_[at], v, 1); }
  void U16(size_t at, uint16_t v) { PutLe(&bytes_[at], v, 2); }
  // The cast keeps the 16-bit pattern of a negative value, so -1 would be stored as 0xFFFF.
  void I16(size_t at, int16_t v) { PutLe(&bytes_[at], static_cast<uint16_t>(v), 2); }
  void U32(size_t at, uint32_t v) { PutLe(&bytes_[at], v, 4); }
  void U64(size_t at, uint64_t v) { PutLe(&bytes_[at], v, 8); }
  // Writes no terminator; the zeroed image already supplies it, provided no other entry covers the
  // bytes after the text.
  void Text(size_t at, std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) U16(at + 2 * i, s[i]);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// `b` is the byte offset of a side's GraphicSettings within the record, and all offsets below are
// relative to it: 20 for the front, 20 + 8648 = 8668 for the back.
void AddGraphicDefaults(GoldenImage& g, size_t b) {
  g.U16(b + 2, 3);  // halftone: ordered dithering
  g.U16(b + 4, 1);  // colour style 1
  // The zero entries change nothing in the image. With the sharpness of 3 they repeat row 1 of the
  // style table below, the row that colour style 1 selects.
  g.I16(b + 6, 0);
  g.I16(b + 8, 0);
  g.I16(b + 10, 0);
  g.I16(b + 12, 3);
  const int16_t styles[3][4] = {{20, 40, 20, 3}, {0, 0, 0, 3}, {0, 0, 0, 3}};
  for (size_t s = 0; s < 3; ++s) {
    // A style is four 16-bit values, 8 bytes: the sharpness of style 2 lands at 14 + 16 + 6 = 36.
    for (size_t v = 0; v < 4; ++v) g.I16(b + 14 + 8 * s + 2 * v, styles[s][v]);
  }
  g.U16(b + 40, 10);
  g.U16(b + 564, 1);  // black panel available
  g.U16(b + 566, 1);  // black by K
  for (size_t r = 0; r < 3; ++r) {
    // A Rect16 holds its width at +4 and its height at +6, so unused regions default to 1 by 1
    // pixel at the origin, not to an empty rectangle.
    g.I16(b + 578 + 8 * r + 4, 1);
    g.I16(b + 578 + 8 * r + 6, 1);
  }
  g.I16(b + 606, 2112);  // black area: whole card at 600 dpi
  g.I16(b + 608, 1324);
  // Text, figures and mono images are on; offset 614, colour images, is skipped and so expected to
  // be 0.
  g.U16(b + 610, 1);
  g.U16(b + 612, 1);
  g.U16(b + 616, 1);
  g.I16(b + 640, 2112);
  g.I16(b + 642, 1324);
  for (size_t r = 1; r < 6; ++r) {
    g.I16(b + 636 + 8 * r + 4, 1);
    g.I16(b + 636 + 8 * r + 6, 1);
  }
  g.U32(b + 1760, 1);
  g.U32(b + 1764, 12);
  g.U32(b + 1768, 1);
  const uint8_t values[5] = {255, 255, 255, 180, 255};
  const uint16_t coverage[5] = {1, 0, 1, 1, 0};
  for (size_t i = 0; i < 5; ++i) {
    const size_t l = b + 1772 + 1056 * i;
    g.U8(l, values[i]);
    g.U16(l + 2, coverage[i]);
    g.U16(l + 4, 1);
    g.U32(l + 1048, 1);
  }
  g.U32(b + 7052, 257);
  g.U32(b + 7600 + 4, 2);  // print area orientation
}

std::vector<uint8_t> ExpectedDefaults() {
  GoldenImage g;
  g.U32(0, 34216);
  g.U32(4, 0x5452554B);
  g.U32(8, 21150);
  g.U16(16, 2);  // ColorMode
  g.U16(18, 1);  // Unit
  AddGraphicDefaults(g, 20);
  AddGraphicDefaults(g, 8668);
  g.U8(17389, 255);  // RibbonHVal
  g.U32(17392, 1);   // AutoRbCheck
  g.U32(17400, 1);   // IsSmEnable
  g.U32(17408, 1);   // IsMnlEjectCrd
  // Bit n stands for ribbon code n: 0x4E7 gives codes 0, 1, 2, 5, 6, 7 and 10, and the upper
  // digits give 24, 25, 26, 28 and 32.
  g.U64(17416, 0x1170004E7);
  g.U64(17424, 0x1170004E7);
  g.U32(17432, 1);
  g.U16(17440, 2);
  // In units of 0.1 mm: 54.0 mm by 85.6 mm.
  g.U32(17444, 540);
  g.U32(17448, 856);
  // The same mask reduced to codes 5, 6, 7, 24, 25, 26, 28 and 32, which are the codes for which
  // GetRibbonClass reports a special layer.
  g.U64(26296, 0x1170000E0);
  g.U16(26312, 600);
  g.U16(26324, 1);
  g.U32(26852, 258);
  g.U32(26868, 1);
  g.U32(26872, 264);
  g.Text(27424, u"~%");
  g.Text(27944, u"~;");
  g.Text(28464, u"~#");
  // The lengths count characters, not bytes, and leave out the terminator: 2 for "~%", 1 for "?".
  for (size_t t = 0; t < 3; ++t) g.U32(28984 + 4 * t, 2);
  for (size_t t = 0; t < 3; ++t) g.Text(28996 + 520 * t, u"?");
  for (size_t t = 0; t < 3; ++t) g.U32(30556 + 4 * t, 1);
  g.Text(30568, u"~");
  g.Text(31088, u"%");
  g.Text(31608, u";");
  g.Text(32128, u"#");
  for (size_t t = 0; t < 3; ++t) g.Text(32648 + 520 * t, u"?");
  g.U32(34208, 1);
  return g.bytes();
}

TEST(PrivateDefaultsTest, DefaultRecordIsTheGoldenImage) {
  PrivateDevmode record;
  std::memset(&record, 0xA5, sizeof(record));  // every byte must be written
  ASSERT_EQ(SetPrivateDefaults(nullptr, &record), S_OK);
  const auto expected = ExpectedDefaults();
  const auto* actual = reinterpret_cast<const uint8_t*>(&record);
  const long at = FirstDifference(actual, expected.data(), expected.size());
  // A match is reported as -1, so the subscripts in the message fall back to 0.
  EXPECT_EQ(at, -1) << "byte " << at << " is " << int{actual[at < 0 ? 0 : at]} << ", expected "
                    << int{expected[at < 0 ? 0 : at]};
}

// Little-endian storage puts the low byte 0x4B first, so the constant that spells TRUK from its
// top byte reads KURT in memory. Bytes 0 to 3 hold the size.
TEST(PrivateDefaultsTest, SignatureBytesReadKURT) {
  PrivateDevmode record;
  SetPrivateDefaults(nullptr, &record);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_EQ(std::string(bytes + 4, bytes + 8), "KURT");
}

TEST(PrivateDefaultsTest, NoRecordGivesPending) {
  EXPECT_EQ(SetPrivateDefaults(nullptr, nullptr), E_PENDING);
  EXPECT_EQ(E_PENDING, static_cast<HRESULT>(0x8000000Au));
}

struct SlotCase {
  size_t slot;
  const char* name;
  uint32_t size;
  uint32_t offset;
};
// Slot order is not offset order: ColorMode (16) precedes Duplex (14), and CardIn (17334) comes
// last. Graphic is one field covering both sides, 2 * 8648 = 17296 bytes.
constexpr SlotCase kSlots[] = {
    {0, "PaperSize", 2, 12},
    {1, "ColorMode", 2, 16},
    {2, "Duplex", 2, 14},
    {4, "Unit", 2, 18},
    {5, "Graphic", 17296, 20},
    {6, "Ribbon", 2, 17316},
    {7, "ColorPrint", 2, 17318},
    {8, "BlackPrint", 2, 17320},
    {9, "TransferPrint", 2, 17322},
    {10, "UVPrint", 2, 17324},
    {11, "AdjumentmentEdge", 2, 17326},
    {12, "ColorQuality", 2, 17328},
    {13, "BlackQuality", 2, 17330},
    {14, "CardType", 2, 17332},
    {15, "Balance", 8, 17336},
    {16, "UseBack", 2, 17344},
    {17, "Password", 40, 17346},
    {18, "Changed", 2, 17386},
    {19, "RibbonMode", 1, 17388},
    {20, "RibbonHVal", 1, 17389},
    {21, "AutoRbCheck", 4, 17392},
    {22, "IsRbTypeSycn", 4, 17396},
    {23, "IsSmEnable", 4, 17400},
    {24, "SpcPrnSide", 2, 17404},
    {25, "IsMnlEjectCrd", 4, 17408},
    {26, "CardIn", 2, 17334},
};

TEST(PrivateFieldTableTest, SlotsHoldNameSizeAndOffsetInTableOrder) {
  PrivateFieldTable table;
  // The non-zero fill makes the test fail if the builder leaves an empty slot or the tail of a
  // name unwritten.
  std::memset(&table, 0x5A, sizeof(table));
  BuildPrivateFieldTable(&table);
  std::vector<bool> filled(kPrivateFieldSlots, false);
  for (const auto& c : kSlots) {
    SCOPED_TRACE(c.name);
    const auto& slot = table.slots[c.slot];
    char expected_name[32] = {};
    std::strcpy(expected_name, c.name);
    // Compares all 32 bytes, so the bytes after the terminator must be zero as well.
    EXPECT_EQ(std::memcmp(slot.name, expected_name, sizeof(expected_name)), 0);
    EXPECT_EQ(slot.size, c.size);
    EXPECT_EQ(slot.offset, c.offset);
    filled[c.slot] = true;
  }
  const PrivateFieldSlot empty{};
  for (size_t i = 0; i < kPrivateFieldSlots; ++i) {
    if (filled[i]) continue;
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&table.slots[i], &empty, sizeof(empty)), 0);
  }
  // Also guards the case list: 32 slots less 26 distinct cases leaves 6, so a dropped or repeated
  // slot number changes the count.
  EXPECT_EQ(std::count(filled.begin(), filled.end(), false), 6);  // slots 3 and 27-31
}

TEST(PrivateFieldTableTest, LookupIsExactAndCaseSensitive) {
  PrivateFieldTable table;
  BuildPrivateFieldTable(&table);
  const auto* slot = FindPrivateField(table, "IsSmEnable");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->offset, 17400u);
  EXPECT_EQ(FindPrivateField(table, "Rotate"), nullptr);
  // Wrong case, a name one character short and one character long must all miss; the empty name
  // must not match an empty slot, and 40 characters exceed what a slot can hold.
  EXPECT_EQ(FindPrivateField(table, "issmenable"), nullptr);
  EXPECT_EQ(FindPrivateField(table, "IsSmEnabl"), nullptr);
  EXPECT_EQ(FindPrivateField(table, "IsSmEnableX"), nullptr);
  EXPECT_EQ(FindPrivateField(table, ""), nullptr);
  EXPECT_EQ(FindPrivateField(table, std::string(40, 'x')), nullptr);
}

TEST(PrivateFieldTableTest, EmptyTableFindsNothing) {
  PrivateFieldTable table{};
  EXPECT_EQ(FindPrivateField(table, "PaperSize"), nullptr);
}

// The editor and the sheet are separate programs: these values are the
// wire between them, as the editor has always spoken it.
TEST(AreaHandbackTest, MessageTitleAndSwitchesAreTheEditorsOwn) {
  EXPECT_EQ(kAreaResultMessage, 0x4C8u);
  EXPECT_EQ(std::u16string_view(kAreaEditorTitleFormat), u"%s_BlackValidArea");
  const std::u16string_view switches[] = {kAreaEditorPrinterSwitch, kAreaEditorWindowSwitch,
                                          kAreaEditorRecordSwitch, kAreaEditorProcessSwitch,
                                          kAreaEditorLanguageSwitch};
  const std::u16string_view expected[] = {u"-printer", u"-handleid", u"-blackarea", u"-processid",
                                          u"-langid"};
  // This form of std::equal takes its length from the first range, so `expected` needs at least as
  // many entries as `switches`.
  EXPECT_TRUE(std::equal(std::begin(switches), std::end(switches), std::begin(expected)));
}

}  // namespace
}  // namespace qvk::settings
