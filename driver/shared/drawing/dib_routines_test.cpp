/*
 * Exercises the DIB routines from two sides. The fixture tests build small BMP files in memory,
 * write them to the temp directory and read them back through one DibWorkspace, while the plain
 * tests fill descriptors by hand and call the conversion, palette and drawing routines directly.
 * Rows are stored bottom first, so the expected pixels are looked up through a helper that counts
 * y from the top. Colours and indices are small values chosen so that a misplaced row, nibble or
 * channel shows up as a different number.
 */
#include "driver/shared/drawing/dib_routines.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/files/files.h"
#include "platform/system/byte_order.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::pages {
namespace {

// A BMP file made for a test: the headers, the colour table, the rows.
struct BmpSpec {
  // The defaults describe an uncompressed image of 4 x 2 pixels with 8 bits each, so a test sets
  // just the fields it is about.
  int32_t width = 4, height = 2;
  uint16_t depth = 8;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  std::vector<uint8_t> palette;  // 4 bytes per entry
  std::vector<uint8_t> rows;     // as stored, bottom row first
  int64_t offBits = -1;         // -1: right after the table
};

// Writes the 14-byte file header and the 40-byte info header field by field, which is where the 54
// comes from. With 16 palette entries the rows start at 54 + 64 = 118. Nothing is checked against
// the rows supplied, so a spec can describe a file whose headers contradict its contents.
std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
  std::vector<uint8_t> out = {'B', 'M'};
  const uint32_t off = s.offBits >= 0 ? static_cast<uint32_t>(s.offBits)
                                       : static_cast<uint32_t>(54 + s.palette.size());
  sys::AppendLE32(out, static_cast<uint32_t>(54 + s.palette.size() + s.rows.size()));
  sys::AppendLE32(out, 0);
  sys::AppendLE32(out, off);
  sys::AppendLE32(out, 40);
  sys::AppendLE32(out, static_cast<uint32_t>(s.width));
  // A negative height goes out as its two's complement bit pattern, the way a BMP marks a top-down
  // image.
  sys::AppendLE32(out, static_cast<uint32_t>(s.height));
  sys::AppendLE16(out, 1);
  sys::AppendLE16(out, s.depth);
  sys::AppendLE32(out, s.compression);
  sys::AppendLE32(out, 0);
  sys::AppendLE32(out, 0);
  sys::AppendLE32(out, 0);
  sys::AppendLE32(out, s.clrUsed);
  sys::AppendLE32(out, 0);
  out.insert(out.end(), s.palette.begin(), s.palette.end());
  out.insert(out.end(), s.rows.begin(), s.rows.end());
  return out;
}

// Entry i is the grey of value i, stored as blue, green, red and a reserved zero. The cast to 8
// bits limits this to 256 distinct entries.
std::vector<uint8_t> GreyPalette(int entries) {
  std::vector<uint8_t> p;
  for (int i = 0; i < entries; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return p;
}

class DibRoutinesTest : public test::HostRootTest {
 protected:
  // Each call overwrites the same temp file and reads into the same two descriptors, so a later
  // case also runs over whatever an earlier one left there.
  int32_t Read(const BmpSpec& spec) {
    EXPECT_TRUE(files::WriteFileBytes(files::GetTempPathW() + u"orbcolor.bmp", MakeBmp(spec)));
    return workspace_.ReadDibFile(Path(), dib_, target_);
  }
  static std::string Path() { return files::GetTempPathA() + "orbcolor.bmp"; }
  // Pixel (x, y) of the 8-bit DIB, y from the top.
  uint8_t At(int32_t x, int32_t y) const {
    // Row 0 in memory is the bottom row: with a height of 2, y = 0 looks at stored row 1. The
    // coordinates are not checked, so a test has to stay inside the image.
    return dib_.bits[static_cast<size_t>(dib_.header->biHeight - 1 - y) * dib_.stride + x];
  }
  DibWorkspace workspace_;
  DibDescriptor dib_, target_;
};

// Every high nibble here is 8 or more, so its byte has the top bit set; sign extension while
// shifting would give wrong indices. The high nibble is the left pixel: 0x89 becomes 8, then 9.
TEST_F(DibRoutinesTest, PlainFourBitHighNibblesReadAsTheirValues) {
  BmpSpec spec;
  spec.depth = 4;
  spec.width = 8;
  spec.height = 1;
  spec.palette = GreyPalette(16);
  spec.rows = {0x89, 0xAB, 0xCD, 0xEF};
  ASSERT_EQ(Read(spec), 0);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(At(x, 0), 8 + x) << x;
  EXPECT_EQ(dib_.colorCount, 16);
  // The table came from the file, so the mark of the placeholder ramp must be gone.
  EXPECT_EQ(dib_.flags & kDibGrayPlaceholder, 0u);
}

TEST_F(DibRoutinesTest, FilesTheRoutinesCannotHoldAreRefused) {
  struct Case {
    const char* what;
    BmpSpec spec;
    int32_t expected;
  };
  BmpSpec one_bit;
  // One bit per pixel is a valid BMP depth, but the reader refuses it with the depth code rather
  // than as a damaged file.
  one_bit.depth = 1, one_bit.width = 8, one_bit.height = 1, one_bit.palette = GreyPalette(2);
  one_bit.rows = {0xF0, 0, 0, 0};
  BmpSpec rle_four;
  // Compression 1 is RLE8, which goes with 8 bits per pixel; combined with 4 bits it counts as bad
  // run-length data.
  rle_four.depth = 4, rle_four.compression = 1, rle_four.palette = GreyPalette(16);
  rle_four.rows = {2, 1, 0, 0, 0, 1};
  BmpSpec top_down, flat, wide, colours, offset;
  top_down.height = -160, top_down.palette = GreyPalette(256), top_down.rows.assign(16, 1);
  flat.height = 0, flat.palette = GreyPalette(256);
  wide.width = 0x7FFFFFFF, wide.palette = GreyPalette(256), wide.rows.assign(16, 1);
  colours.clrUsed = 70000, colours.palette = GreyPalette(256), colours.rows.assign(8, 1);
  // The file is 54 + 1024 + 8 = 1086 bytes long, while the offset points to byte 1048576.
  offset.palette = GreyPalette(256), offset.rows.assign(8, 1), offset.offBits = 1 << 20;
  const Case cases[] = {
      {"1 bit", one_bit, kDibDepthMismatch},          {"RLE8 with 4 bits", rle_four, kDibBadRle},
      {"height -160", top_down, kDibNotBmp},          {"height 0", flat, kDibNotBmp},
      {"width 0x7FFFFFFF", wide, kDibNotBmp},         {"biClrUsed 70000", colours, kDibNotBmp},
      {"bfOffBits past the end", offset, kDibNotBmp},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.spec), c.expected) << c.what;
  EXPECT_EQ(workspace_.ReadDibFile(files::GetTempPathA() + "missing.bmp", dib_, target_),
            kDibBadSize);
}

// Calls ReadDibBits on a DIB made beforehand, since ReadDibFile would not leave room for a height
// that differs from the file's. Each row is filled with its own number, so rows 3 and 2 surviving
// shows that the bottom rows were the ones dropped.
TEST_F(DibRoutinesTest, AFileTallerThanTheDibKeepsItsTopRows) {
  BmpSpec spec;
  spec.width = 4, spec.height = 4, spec.palette = GreyPalette(256);
  for (uint8_t row = 0; row < 4; ++row) spec.rows.insert(spec.rows.end(), 4, row);  // bottom 0
  ASSERT_TRUE(files::WriteFileBytes(files::GetTempPathW() + u"orbcolor.bmp", MakeBmp(spec)));
  ASSERT_EQ(CreateDib(dib_, 4, 2, 8), 0);
  ASSERT_EQ(workspace_.ReadDibBits(Path(), dib_), 0);
  EXPECT_EQ(At(0, 0), 3);  // the file's top row
  EXPECT_EQ(At(0, 1), 2);
}

TEST_F(DibRoutinesTest, AnRle8RowEndedByEndOfBitmapIsStoredAndTheRowsAboveStayZero) {
  BmpSpec spec;
  spec.width = 4, spec.height = 3, spec.compression = 1, spec.palette = GreyPalette(256);
  spec.rows = {4, 7, 0, 0,   // bottom row: four 7s, end of line
               2, 9, 0, 1};  // second row: two 9s, end of bitmap
  ASSERT_EQ(Read(spec), 0);
  EXPECT_EQ((std::array{At(0, 2), At(3, 2)}), (std::array<uint8_t, 2>{7, 7}));
  EXPECT_EQ((std::array{At(0, 1), At(1, 1), At(2, 1)}), (std::array<uint8_t, 3>{9, 9, 0}));
  // No encoded data reaches the top row, so it keeps the zeros the block was allocated with.
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(x, 0), 0) << x;
}

TEST_F(DibRoutinesTest, RunLengthDecodersFollowTheirFormats) {
  uint8_t row[8] = {};
  const uint8_t absolute[] = {0, 3, 1, 2, 3, 0, 0, 0};  // three absolute bytes padded to four
  // The result is the count of encoded bytes used: two for the escape, three values, one pad byte
  // and two for the end of line, 8 in all.
  EXPECT_EQ(DecodeRle8(row, absolute, sizeof absolute, 8), 8);
  EXPECT_EQ((std::array{row[0], row[1], row[2]}), (std::array<uint8_t, 3>{1, 2, 3}));
  // A run of five pixels alternates the two nibbles, giving 1 2 1 2 1, and takes four encoded
  // bytes with its end of line.
  const uint8_t nibbles[] = {5, 0x12, 0, 0};
  EXPECT_EQ(DecodeRle4(row, nibbles, sizeof nibbles, 8), 4);
  EXPECT_EQ((std::array{row[0], row[1], row[2], row[3], row[4]}),
            (std::array<uint8_t, 5>{1, 2, 1, 2, 1}));
  // Escape 2 is the delta code, which moves the output position; the decoder rejects it.
  const uint8_t delta[] = {0, 2, 1, 1};
  EXPECT_EQ(DecodeRle8(row, delta, sizeof delta, 8), kDibBadRle);
  // A run of nine does not fit the budget of 8, which is also the size of the row buffer.
  const uint8_t too_long[] = {9, 1, 0, 0};
  EXPECT_EQ(DecodeRle8(row, too_long, sizeof too_long, 8), kDibBadRle);
  const uint8_t unended[] = {2, 1};
  EXPECT_EQ(DecodeRle8(row, unended, sizeof unended, 8), kDibBadRle);
}

TEST(DibConversion, OneColourBecomesATableOfThatColourCutToMultiplesOf8) {
  DibDescriptor source, target;
  ASSERT_EQ(CreateDib(source, 5, 3, 24), 0);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      // Rows are reached through the stride because they can be padded beyond 3 * 5 bytes.
      uint8_t* p = source.bits + static_cast<size_t>(y) * source.stride + 3 * x;
      p[0] = 13, p[1] = 200, p[2] = 77;
    }
  ASSERT_EQ(CreateDib(target, 5, 3, 8), 0);
  ASSERT_EQ(ConvertDibTo8Bit(source, target), 0);
  // Just one colour occurs, yet the table reports 256 entries and the unused ones repeat that
  // colour. Each channel drops its low three bits: 13 becomes 8, 200 stays and 77 becomes 72.
  EXPECT_EQ(target.colorCount, 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(target.colorTable[i], (RgbQuad{8, 200, 72, 0})) << i;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const uint8_t index = target.bits[static_cast<size_t>(y) * target.stride + x];
      EXPECT_EQ(target.colorTable[index], (RgbQuad{8, 200, 72, 0}));
    }
}

TEST(DibConversion, ThreeHundredEquallyFrequentColoursGive256MultiplesOf8) {
  DibDescriptor source, target;
  ASSERT_EQ(CreateDib(source, 300, 1, 24), 0);
  for (int32_t x = 0; x < 300; ++x) {
    uint8_t* p = source.bits + 3 * x;  // 300 distinct 15-bit colours
    // Blue runs through 32 steps before green moves on. Pixel 299 gets blue 11 * 8 = 88 and green
    // 9 * 8 = 72, so no two pixels share a colour.
    p[0] = static_cast<uint8_t>((x % 32) * 8);
    p[1] = static_cast<uint8_t>((x / 32) * 8);
    p[2] = 64;
  }
  ASSERT_EQ(CreateDib(target, 300, 1, 8), 0);
  ASSERT_EQ(ConvertDibTo8Bit(source, target), 0);
  std::set<uint32_t> distinct;
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& e = target.colorTable[i];
    // The remainders cannot be negative, so their sum is zero exactly when each channel is a
    // multiple of 8.
    EXPECT_EQ(e.rgbBlue % 8 + e.rgbGreen % 8 + e.rgbRed % 8, 0) << i;
    distinct.insert(uint32_t{e.rgbBlue} | uint32_t{e.rgbGreen} << 8 | uint32_t{e.rgbRed} << 16);
  }
  // With 300 colours competing, a full set of 256 different entries shows that no colour was
  // chosen twice.
  EXPECT_EQ(distinct.size(), 256u);
}

TEST(DibDescriptors, GrayPalettesFollowTheirStep) {
  struct Case {
    int32_t depth;
    std::vector<uint8_t> first;
  };
  DibDescriptor dib;
  ASSERT_EQ(CreateDib(dib, 2, 2, 1), 0);
  EXPECT_EQ(dib.colorTable[0].rgbRed, 0);
  EXPECT_EQ(dib.colorTable[1].rgbRed, 255);
  EXPECT_EQ(dib.flags & kDibGrayPlaceholder, 0u);
  // Sixteen colours: a 4-bit header over an 8-bit DIB's block (room for 256).
  ASSERT_EQ(CreateDib(dib, 2, 2, 8), 0);
  // Cleared first, so that the later check proves FillGrayPalette itself sets the flag.
  dib.flags = 0;
  dib.header->biBitCount = 4;
  dib.header->biClrUsed = 16;
  FillGrayPalette(dib);
  // The step is 16, so the last of the sixteen entries is 240 and not 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dib.colorTable[i].rgbGreen, 16 * i) << i;
  EXPECT_NE(dib.flags & kDibGrayPlaceholder, 0u);
  EXPECT_EQ(CreateDib(dib, 0, 2, 8), kDibBadSize);
  // CreateDib refuses 4 bits per pixel, which is why the ramp above was tested on a patched 8-bit
  // header.
  EXPECT_EQ(CreateDib(dib, 2, 2, 4), kDibBadSize);
  ClearDibDescriptor(dib);
  EXPECT_EQ(dib.bits, nullptr);
}

TEST(DibDrawing, ATwentyFourBitDibDrawsNothing) {
  DibDescriptor dib;
  ASSERT_EQ(CreateDib(dib, 2, 2, 24), 0);
  DibWorkspace workspace;
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  // Counted before drawing: a 24-bit DIB has no colour table, so DrawDib must return 0 without
  // leaving a new palette behind.
  const size_t palettes = gdi::LiveGdiObjects(gdi::GdiKind::Palette);
  EXPECT_EQ(workspace.DrawDib(dc, 0, 0, dib), 0);
  EXPECT_EQ(gdi::LiveGdiObjects(gdi::GdiKind::Palette), palettes);
  gdi::DeleteDC(dc);
}

}  // namespace
}  // namespace qvk::pages
