/*
 * Checks how a bitmap file becomes one level byte per plane pixel: conversion at 1, 4, 8 and 24
 * bits, turning, centring, and refusal of unusable input. Most tests build a file in memory with
 * EncodeBmp, decode it through Plane and compare the bytes with expected levels. Plane starts out
 * full of a known filler, which separates a pixel written as 0 from one not written and shows that
 * a refusal left the plane unchanged. The last test goes through Read instead, with files under
 * Windows paths.
 */
#include "driver/cardfm/masks/bitmap_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "driver/cardfm/testing/masks_fixture.h"
#include "platform/files/paths.h"
#include "platform/system/byte_order.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::cardfm {
namespace {

using test::BlackWhitePalette;
using test::EncodeBmp;
using test::PaletteEntry;

// Has to differ from the levels a test expects inside the picture: the padded bitmap of the
// centring test has levels 1 to 32, so 0x5A (90) cannot pass for one of its pixels.
constexpr uint8_t kUntouched = 0x5A;

// A destination that keeps its sizes with its bytes. Rows lie top first without padding, so pixel
// (x, y) is byte y * width + x; the size_t casts keep that product out of 32-bit arithmetic.
struct Plane {
  Plane(uint32_t w, uint32_t h) : width(w), height(h), bytes(size_t{w} * h, kUntouched) {}
  uint8_t at(uint32_t x, uint32_t y) const { return bytes[size_t{y} * width + x]; }
  bool Decode(const std::vector<uint8_t>& file, bool half_turn = false) {
    return BitmapReader::Decode(file, bytes, width, height, half_turn);
  }
  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> bytes;
};

// Distinct levels for the turn tests: 24-bit grey g gives 255 - g.
uint32_t Grey(uint8_t level) { return uint32_t(255 - level) * 0x010101u; }

// The palette is read crosswise: index 0 is a clear bit and takes entry 1, so black pixels come
// out as 255 and white ones as 0.
TEST(BitmapReaderTest, OneBitTakesPaletteEntryZeroForSetBits) {
  // 10 pixels a row: 2 bytes of pixels and 2 of padding; the unused bits of
  // the second byte and the padding hold 0xA5.
  const auto file = EncodeBmp(10, 3, 1, BlackWhitePalette(),
                              [](int32_t x, int32_t y) { return (x + y) % 3 == 0 ? 0u : 1u; });
  // 62 is 14 + 40 bytes of headers and two palette entries of 4 bytes; BMP rows are padded to a
  // multiple of 4.
  ASSERT_EQ(file.size(), 62u + 3 * 4);
  Plane plane(10, 3);
  ASSERT_TRUE(plane.Decode(file));
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 10; ++x) {
      EXPECT_EQ(plane.at(x, y), (x + y) % 3 == 0 ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(BitmapReaderTest, OneBitWithAnInvertedPaletteSwapsTheLevels) {
  // With the two entries exchanged the same bit gives the opposite level, so the level has to come
  // from the palette and not from the bit alone.
  const std::vector<PaletteEntry> palette = {{255, 255, 255}, {0, 0, 0}};
  const auto file =
      EncodeBmp(9, 1, 1, palette, [](int32_t x, int32_t) { return x == 4 ? 1u : 0u; });
  Plane plane(9, 1);
  ASSERT_TRUE(plane.Decode(file));
  // A set bit takes entry 0 (white: 255), a clear bit entry 1 (black: 0).
  for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(plane.at(x, 0), x == 4 ? 255 : 0) << x;
}

TEST(BitmapReaderTest, EightBitGivesThePaletteLuminance) {
  std::vector<PaletteEntry> palette(256);
  // An entry is given as blue, green, red. The weights 117, 601 and 306 add up to 1024, so a grey
  // entry i gives exactly i; entries 7 and 9 are the ones that tell the weights apart.
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  palette[7] = {10, 20, 30};  // (117*10 + 601*20 + 306*30) >> 10 = 21
  palette[9] = {0, 0, 255};   // red: 306*255 >> 10 = 76
  const std::vector<uint32_t> indices = {0, 7, 9, 128, 255, 3, 200, 7, 1, 254};
  const auto file =
      EncodeBmp(5, 2, 8, palette, [&](int32_t x, int32_t y) { return indices[size_t(y) * 5 + x]; });
  Plane plane(5, 2);
  ASSERT_TRUE(plane.Decode(file));
  const std::vector<uint8_t> expected = {0, 21, 76, 128, 255, 3, 200, 21, 1, 254};
  EXPECT_EQ(plane.bytes, expected);
}

// Without a palette the luminance is turned over, unlike the 8-bit case, where 255 stays 255:
// white gives 0 and black 255.
TEST(BitmapReaderTest, TwentyFourBitGivesTheInvertedLuminance) {
  const std::vector<uint32_t> colours = {0xFFFFFF, 0x000000, 0xFF0000,
                                         0x00FF00, 0x0000FF, 0x1E140A};
  const auto file =
      EncodeBmp(3, 2, 24, {}, [&](int32_t x, int32_t y) { return colours[size_t(y) * 3 + x]; });
  ASSERT_EQ(file.size(), 54u + 2 * 12);  // 9 bytes of pixels and 3 of padding a row
  Plane plane(3, 2);
  ASSERT_TRUE(plane.Decode(file));
  // 255 - luminance: white 0, black 255, red 255-76, green 255-149, blue 255-29,
  // (red 30, green 20, blue 10) 255-21.
  const std::vector<uint8_t> expected = {0, 255, 179, 106, 226, 234};
  EXPECT_EQ(plane.bytes, expected);
}

// The zeros have to be written: the plane starts at 0x5A, so accepting the file without storing
// anything would fail here.
TEST(BitmapReaderTest, FourBitGivesLevelZeroEverywhere) {
  std::vector<PaletteEntry> palette(16, PaletteEntry{0, 0, 0});
  const auto file = EncodeBmp(5, 3, 4, palette, [](int32_t x, int32_t) { return uint32_t(x); });
  // 16 palette entries take 64 bytes; five 4-bit pixels take 3 bytes, padded to 4.
  ASSERT_EQ(file.size(), 54u + 64 + 3 * 4);
  Plane plane(5, 3);
  ASSERT_TRUE(plane.Decode(file));
  EXPECT_EQ(plane.bytes, std::vector<uint8_t>(15, 0));
}

TEST(BitmapReaderTest, HalfTurnTurnsASameLayoutBitmapBy180Degrees) {
  // Each pixel gets its own level, 1 2 3 over 11 12 13, so a misplaced one shows. After the half
  // turn the first byte is the last pixel, 10 * 1 + 2 + 1 = 13.
  const auto pixel = [](int32_t x, int32_t y) { return Grey(uint8_t(10 * y + x + 1)); };
  const auto file = EncodeBmp(3, 2, 24, {}, pixel);
  Plane straight(3, 2), turned(3, 2);
  ASSERT_TRUE(straight.Decode(file, false));
  ASSERT_TRUE(turned.Decode(file, true));
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(straight.at(x, y), 10 * y + x + 1);
      EXPECT_EQ(turned.at(x, y), 10 * (1 - y) + (2 - x) + 1);
    }
  }
}

TEST(BitmapReaderTest, CrossedLayoutsTurnAQuarterAndIgnoreTheHalfTurn) {
  // Landscape 3 x 2 onto a portrait 2 x 3 plane: the bitmap's right edge lies
  // along the plane's top edge, its top row down the plane's left column.
  const auto pixel = [](int32_t x, int32_t y) { return Grey(uint8_t(10 * y + x + 1)); };
  const auto file = EncodeBmp(3, 2, 24, {}, pixel);
  for (const bool half_turn : {false, true}) {
    Plane plane(2, 3);
    ASSERT_TRUE(plane.Decode(file, half_turn));
    // Plane pixel (x, y) takes bitmap column 2 - y of row x: the top row reads column 2 of both
    // bitmap rows, 3 and 13, the bottom row column 0, 1 and 11.
    const std::vector<uint8_t> expected = {3, 13, 2, 12, 1, 11};
    EXPECT_EQ(plane.bytes, expected) << half_turn;
  }
}

TEST(BitmapReaderTest, CentresByCroppingAndPaddingEvenly) {
  const auto pixel = [](int32_t x, int32_t y) { return Grey(uint8_t(10 * y + x + 1)); };
  // 8 x 3 onto 4 x 2: two columns cropped on each side; of the three rows the
  // stored (bottom-up) order keeps the two lower ones.
  Plane cropped(4, 2);
  ASSERT_TRUE(cropped.Decode(EncodeBmp(8, 3, 24, {}, pixel)));
  // Columns 2 to 5 of rows 1 and 2 remain, starting with 10 * 1 + 2 + 1 = 13; the single surplus
  // row is taken from the top.
  EXPECT_EQ(cropped.bytes, (std::vector<uint8_t>{13, 14, 15, 16, 23, 24, 25, 26}));
  // 2 x 4 onto 6 x 8: two blank columns each side, two blank rows above and
  // below; what is outside the window keeps its bytes.
  Plane padded(6, 8);
  ASSERT_TRUE(padded.Decode(EncodeBmp(2, 4, 24, {}, pixel)));
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 6; ++x) {
      // (6 - 2) / 2 = 2 columns and (8 - 4) / 2 = 2 rows stay free before the picture, so bitmap
      // pixel (0, 0) lands on (2, 2).
      const bool inside = x >= 2 && x < 4 && y >= 2 && y < 6;
      EXPECT_EQ(padded.at(x, y), inside ? 10 * (y - 2) + (x - 2) + 1 : kUntouched) << x << "," << y;
    }
  }
}

TEST(BitmapReaderTest, NarrowPortraitBitmapOnTheSidePlaneIsPaddedLeftAndRight) {
  const auto file =
      EncodeBmp(1000, 2112, 1, BlackWhitePalette(), [](int32_t, int32_t) { return 0u; });
  std::vector<uint8_t> plane(1324 * 2112, 0);
  ASSERT_TRUE(BitmapReader::Decode(file, plane, 1324, 2112, false));
  // (1324 - 1000) / 2 = 162, so the picture covers columns 162 to 1161. The probes on both sides
  // of each edge catch a shift by one column, the count below a stray pixel in any other row.
  for (const uint32_t row : {0u, 1000u, 2111u}) {
    const uint8_t* line = plane.data() + size_t{row} * 1324;
    EXPECT_EQ(line[161], 0);
    EXPECT_EQ(line[162], 255);
    EXPECT_EQ(line[1161], 255);
    EXPECT_EQ(line[1162], 0);
  }
  EXPECT_EQ(std::count(plane.begin(), plane.end(), 255), 1000 * 2112);
}

// Headers that do not fit the file, each refused with the plane untouched.
struct Hostile {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;
};

TEST(BitmapReaderTest, RefusesTruncatedAndHostileHeaders) {
  const auto good =
      EncodeBmp(16, 4, 8, std::vector<PaletteEntry>(256), [](int32_t, int32_t) { return 1u; });
  // The returned function holds both values by copy, because the parameters are gone when a case
  // runs. The offsets used below are BMP header fields: 10 pixel offset, 14 header size, 18 width,
  // 22 height.
  const auto put32 = [](size_t at, uint32_t value) {
    return [=](std::vector<uint8_t>& file) { sys::StoreLE32(file.data() + at, value); };
  };
  // The good file has 54 + 1024 + 4 * 16 = 1142 bytes. Height 5 needs 80 pixel bytes where 64
  // exist, width 17 pads each row to 20 bytes and needs 80 too, and a pixel offset one byte later
  // leaves 63.
  const std::vector<Hostile> cases = {
      {"empty", [](std::vector<uint8_t>& f) { f.clear(); }},
      {"cut inside the headers", [](std::vector<uint8_t>& f) { f.resize(53); }},
      {"cut inside the palette", [](std::vector<uint8_t>& f) { f.resize(54 + 1023); }},
      {"last row one byte short", [](std::vector<uint8_t>& f) { f.pop_back(); }},
      {"zero width", put32(18, 0)},
      {"negative width", put32(18, 0xFFFFFFF0u)},
      {"top-down height", put32(22, uint32_t(-4))},
      {"height beyond the rows", put32(22, 5)},
      {"width beyond the rows", put32(18, 17)},
      {"huge width and height",
       [&](std::vector<uint8_t>& f) {
         // (2^31 - 1) squared leaves 1 in 32 bits, so a size check in 32-bit arithmetic could let
         // this pair through.
         put32(18, 0x7FFFFFFF)(f);
         put32(22, 0x7FFFFFFF)(f);
       }},
      {"pixel offset past the end", put32(10, 0xFFFFFFF0u)},
      {"pixel offset leaving no room for the rows", put32(10, 54 + 1024 + 1)},
      {"header size past the end", put32(14, 0xFFFFFFFFu)},
  };
  for (const auto& c : cases) {
    auto file = good;
    c.spoil(file);
    Plane plane(16, 4);
    EXPECT_FALSE(plane.Decode(file)) << c.name;
    EXPECT_EQ(plane.bytes, std::vector<uint8_t>(64, kUntouched)) << c.name;
  }
  // The unspoilt file decodes, so the refusals above come from the changes and not from the base
  // file.
  Plane plane(16, 4);
  EXPECT_TRUE(plane.Decode(good));
}

TEST(BitmapReaderTest, RefusesADestinationSmallerThanItsSizes) {
  const auto file = EncodeBmp(4, 4, 24, {}, [](int32_t, int32_t) { return 0u; });
  // 4 x 4 needs 16 bytes. The file itself fits the sizes, so the one missing byte decides, and it
  // has to be noticed before the first write.
  std::vector<uint8_t> plane(15, kUntouched);
  EXPECT_FALSE(BitmapReader::Decode(file, plane, 4, 4, false));
  EXPECT_EQ(plane, std::vector<uint8_t>(15, kUntouched));
}

class BitmapReaderFileTest : public qvk::test::HostRootTest {};

TEST_F(BitmapReaderFileTest, ReadsAFileOnAWindowsPath) {
  test::WriteWindowsFile(u"C:\\Layers\\dot.bmp",
                         EncodeBmp(2, 2, 1, BlackWhitePalette(),
                                   [](int32_t x, int32_t y) { return x == y ? 0u : 1u; }));
  // Names that could never end or never answer: a pipe and a device.
  const auto folder = *files::HostPath(u"C:\\Layers");
  ASSERT_EQ(::mkfifo((folder / "pipe.bmp").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero.bmp");
  std::vector<uint8_t> plane(4, kUntouched);
  ASSERT_TRUE(BitmapReader().Read(u"C:\\Layers\\dot.bmp", plane, 2, 2, false));
  EXPECT_EQ(plane, (std::vector<uint8_t>{255, 0, 0, 255}));
  // Opening a pipe for reading waits for a writer, and the device has no end, so a reader that
  // does not turn these two down would hang the test instead of failing it.
  for (const std::u16string_view bad :
       {u"C:\\Layers\\missing.bmp", u"Layers\\dot.bmp", u"C:\\Layers\\..\\Layers\\dot.bmp",
        u"C:\\Layers", u"C:\\Layers\\pipe.bmp", u"C:\\Layers\\zero.bmp", u""}) {
    std::vector<uint8_t> untouched(4, kUntouched);
    EXPECT_FALSE(BitmapReader().Read(bad, untouched, 2, 2, false));
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, kUntouched));
  }
}

}  // namespace
}  // namespace qvk::cardfm
