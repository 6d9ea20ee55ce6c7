#include "platform/gdi/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qvk::gdi {
namespace {

TEST(Dib, RowsArePaddedToFourBytes) {
  struct Case {
    uint32_t width, bits;
    uint64_t stride;
  };
  for (const Case& c :
       {Case{1, 8, 4}, Case{4, 8, 4}, Case{5, 8, 8}, Case{1, 24, 4}, Case{3, 24, 12},
        Case{5, 24, 16}, Case{3, 32, 12}, Case{9, 1, 4}, Case{33, 1, 8}}) {
    EXPECT_EQ(DibStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
  }
}

TEST(Dib, PaletteEntriesFollowBitCountUnlessGiven) {
  BitmapInfoHeader h;
  h.biBitCount = 8;
  EXPECT_EQ(DibPaletteEntries(h), 256u);
  h.biBitCount = 1;
  EXPECT_EQ(DibPaletteEntries(h), 2u);
  h.biBitCount = 24;
  EXPECT_EQ(DibPaletteEntries(h), 0u);
  h.biBitCount = 8;
  h.biClrUsed = 16;
  EXPECT_EQ(DibPaletteEntries(h), 16u);
}

std::vector<uint8_t> PackedDib(int32_t width, int32_t height, uint16_t bits, size_t drop = 0) {
  BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  const uint64_t rows = DibStride(width, bits) * (height < 0 ? -height : height);
  std::vector<uint8_t> bytes(40 + DibPaletteEntries(h) * 4 + rows - drop, 0x5A);
  std::memcpy(bytes.data(), &h, sizeof h);
  return bytes;
}

TEST(Dib, ReadsHeaderPaletteAndRowsOfAPackedDib) {
  std::vector<uint8_t> bytes = PackedDib(3, 2, 8);
  ASSERT_EQ(bytes.size(), 40u + 1024u + 8u);
  auto view = ReadPackedDib(bytes);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->header.biWidth, 3);
  EXPECT_EQ(view->palette.size(), 256u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(view->palette.data()), bytes.data() + 40);
  EXPECT_EQ(view->pixels.data(), bytes.data() + 40 + 1024);
  EXPECT_EQ(view->pixels.size(), 8u);
  EXPECT_EQ(view->stride, 4u);

  auto top_down = ReadPackedDib(PackedDib(2, -3, 24));
  ASSERT_TRUE(top_down);
  EXPECT_EQ(top_down->pixels.size(), 24u);
  EXPECT_TRUE(top_down->palette.empty());
}

TEST(Dib, RefusesTruncatedOrForeignBuffers) {
  EXPECT_FALSE(ReadPackedDib(PackedDib(3, 2, 8, 1)));
  EXPECT_FALSE(ReadPackedDib(PackedDib(3, 2, 24, 1)));
  EXPECT_FALSE(ReadPackedDib(std::span<const uint8_t>()));
  std::vector<uint8_t> odd_header = PackedDib(3, 2, 24);
  odd_header[0] = 12;
  EXPECT_FALSE(ReadPackedDib(odd_header));
  std::vector<uint8_t> compressed = PackedDib(3, 2, 24);
  compressed[16] = 1;
  EXPECT_FALSE(ReadPackedDib(compressed));
}

}  // namespace
}  // namespace qvk::gdi
