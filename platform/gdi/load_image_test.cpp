/*
 * Builds bitmaps, icon images and icon groups as raw bytes, packs them into one resource image
 * registered for the test program's own module, and loads them back through LoadImageW. Blank and
 * Row lay out a bottom-up DIB, the bitmap and icon builders paint it and pack it, and TestImage
 * gives each result the type and id by which the tests ask for it. The registration has to be in
 * place before a test runs, so both the image and the registration are namespace constants, built
 * in that order. The last test skips the resources and hands cut icon bytes straight to
 * ReadIconImage.
 */
#include "platform/gdi/load_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/process/module.h"
#include "platform/process/resource_bytes.h"
#include "platform/process/resource_image.h"
#include "platform/system/system.h"

namespace qvk::gdi {
namespace {

using process::ResourceName;

// The positive height makes the section bottom-up, which Row relies on. All pixels start as 0, so
// a builder only writes what differs and row padding stays 0.
DibSection Blank(int32_t width, int32_t height, uint16_t bits, std::vector<RgbQuad> palette = {}) {
  DibSection dib;
  dib.header.biWidth = width;
  dib.header.biHeight = height;
  dib.header.biBitCount = bits;
  dib.palette = std::move(palette);
  // Has to follow the header fields, which the stride depends on: 3 pixels of 24 bits are 9 bytes,
  // padded to 12, so two rows take 24 bytes.
  dib.bits.assign(dib.stride() * static_cast<uint64_t>(height), 0);
  return dib;
}

// Turns a row counted from the top into its place in bottom-up storage: with height 2, row 0
// starts at byte 12 and row 1 at byte 0. The pointer goes into `dib.bits` and lasts only until
// that vector is resized.
uint8_t* Row(DibSection& dib, int32_t y_from_top) {
  return dib.bits.data() + static_cast<uint64_t>(dib.height() - 1 - y_from_top) * dib.stride();
}

// The fields run blue, green, red, reserved, so the 255 of red stands third.
constexpr RgbQuad kRed{0, 0, 255, 0}, kGreen{0, 255, 0, 0}, kBlue{255, 0, 0, 0};

// A 3 x 2 picture: red, green, blue over blue, green, red.
std::vector<uint8_t> Bitmap24() {
  DibSection dib = Blank(3, 2, 24);
  const RgbQuad rows[2][3] = {{kRed, kGreen, kBlue}, {kBlue, kGreen, kRed}};
  for (int y = 0; y < 2; ++y) {
    // Copies three of the four bytes of the RgbQuad: a 24-bit pixel is blue, green, red, and the
    // reserved byte would spill into the next pixel.
    for (int x = 0; x < 3; ++x) std::memcpy(Row(dib, y) + x * 3, &rows[y][x], 3);
  }
  return PackedDibBytes(dib);
}

// 9 x 3, 1 bit: the left column set.
std::vector<uint8_t> Bitmap1() {
  DibSection dib = Blank(9, 3, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}});
  // The highest bit of a byte is its leftmost pixel. Nine pixels take two bytes, padded to a row
  // of four.
  for (int y = 0; y < 3; ++y) Row(dib, y)[0] = 0x80;
  return PackedDibBytes(dib);
}

// An icon image of `size` pixels at `bits` in one colour, its top-left pixel
// masked off (and transparent by alpha at 32 bits).
std::vector<uint8_t> IconImage(int32_t size, uint16_t bits, RgbQuad colour) {
  std::vector<RgbQuad> palette;
  // Pixels of the palette depths store index 1, so entry 1 carries the colour and entry 0 stays
  // black. Deeper images get no palette.
  if (bits <= 8) palette = {RgbQuad{}, colour};
  DibSection dib = Blank(size, size, bits, palette);
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      if (bits == 32) {
        RgbQuad c = colour;
        c.rgbReserved = (x == 0 && y == 0) ? 0 : 255;
        std::memcpy(Row(dib, y) + x * 4, &c, 4);
      } else if (bits == 8) {
        Row(dib, y)[x] = 1;
      } else {  // 4 bits
        // Both halves of the byte hold index 1, so x and x + 1 can write the same byte without
        // disturbing each other.
        Row(dib, y)[x / 2] = 0x11;
      }
    }
  }
  // Mask rows are padded to four bytes like any DIB row: 16 pixels are 2 bytes stored as 4, 48
  // pixels are 6 stored as 8.
  const uint64_t mask_stride = DibStride(static_cast<uint32_t>(size), 1);
  std::vector<uint8_t> mask(mask_stride * size, 0);
  mask[(size - 1) * mask_stride] = 0x80;  // the top row is stored last
  return IconImageBytes(dib, mask);
}

// One entry of an icon group: `size` serves as both width and height, and `id` is the RT_ICON
// resource that holds the pixels.
struct IconSpec {
  int32_t size;
  uint16_t bits;
  uint16_t id;
};

// Writes a header of three 16-bit words, the last being the count, then 14 bytes for each icon;
// four icons give 6 + 4 x 14 = 62 bytes. Nothing checks that an id exists, which lets a test name
// a missing image.
std::vector<uint8_t> Group(std::initializer_list<IconSpec> icons) {
  process::ByteWriter out;
  out.U16(0);
  out.U16(1);
  out.U16(static_cast<uint16_t>(icons.size()));
  for (const auto& i : icons) {
    out.U8(static_cast<uint8_t>(i.size));
    out.U8(static_cast<uint8_t>(i.size));
    out.U8(0);
    out.U8(0);
    out.U16(1);
    out.U16(i.bits);
    out.U32(0);
    out.U16(i.id);
  }
  return std::move(out.bytes());
}

// Ids are counted separately for each type, so bitmap 1 and icon 1 live side by side. The tests
// refer to these ids by number, so a change here has to be carried over to them.
std::vector<uint8_t> TestImage() {
  const auto bitmap = ResourceName::Id(process::RT_BITMAP);
  const auto icon = ResourceName::Id(process::RT_ICON);
  const auto group = ResourceName::Id(process::RT_GROUP_ICON);
  auto truncated = Bitmap24();
  // One byte less leaves the header whole and only the pixel data short.
  truncated.resize(truncated.size() - 1);
  std::vector<process::ResourceItem> items = {
      {bitmap, ResourceName::Id(1), 0, Bitmap24()},
      {bitmap, ResourceName::Id(2), 0, Bitmap1()},
      {bitmap, ResourceName::Id(3), 0, truncated},
      {icon, ResourceName::Id(1), 0, IconImage(16, 8, kRed)},
      {icon, ResourceName::Id(2), 0, IconImage(16, 32, kGreen)},
      {icon, ResourceName::Id(3), 0, IconImage(48, 32, kBlue)},
      {icon, ResourceName::Id(4), 0, IconImage(32, 4, kRed)},
      {group, ResourceName::Id(10), 0, Group({{16, 8, 1}, {16, 32, 2}, {48, 32, 3}, {32, 4, 4}})},
      {group, ResourceName::Id(11), 0, Group({{16, 32, 99}})},
      {group, ResourceName::Id(12), 0, {0, 0, 1}},
  };
  return process::WriteResourceImage(items);
}

// The test program's own resources, registered as a module's are.
const std::vector<uint8_t> kImage = TestImage();
// Stays below kImage: constants of one source file are built in order of declaration and destroyed
// in reverse, so the bytes outlive the registration that points at them.
const process::ModuleResources kRegistration(&kImage, kImage.data(), kImage.size());

const void* Self() { return process::OwnModuleHandle(); }

// A requested size of 0 x 0 without LR_DEFAULTSIZE keeps the bitmap's own size, and its depth is
// kept with or without LR_CREATEDIBSECTION.
TEST(LoadImageTest, BitmapIsADibSectionOfItsSizeAndDepth) {
  auto image = LoadImageW(Self(), ResourceName::Id(1), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->type, IMAGE_BITMAP);
  EXPECT_EQ(image->dib.width(), 3);
  EXPECT_EQ(image->dib.height(), 2);
  EXPECT_EQ(image->dib.header.biBitCount, 24);
  ASSERT_EQ(image->dib.bits.size(), 24u);           // 2 rows of 9 bytes padded to 12
  EXPECT_EQ(image->dib.bits[12 + 2], kRed.rgbRed);  // the top row is stored second
  EXPECT_EQ(image->dib.bits[0], kBlue.rgbBlue);
  const auto mono = LoadImageW(Self(), ResourceName::Id(2), IMAGE_BITMAP, 0, 0, 0);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->dib.header.biBitCount, 1);
  EXPECT_EQ(mono->dib.palette.size(), 2u);
  EXPECT_EQ(mono->dib.bits.size(), 12u);  // 3 rows of 4 bytes
}

TEST(LoadImageTest, BitmapStretchesToTheAskedSize) {
  auto image = LoadImageW(Self(), ResourceName::Id(1), IMAGE_BITMAP, 6, 4, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->dib.width(), 6);
  EXPECT_EQ(image->dib.height(), 4);
  // Top-left 2 x 2 pixels are the source's red; the bottom right its red too.
  auto at = [&](int x, int y) {
    // The result is 4 rows high and bottom-up, so row y from the top is stored as row 3 - y.
    const uint8_t* p = image->dib.bits.data() + (3 - y) * image->dib.stride() + x * 3;
    return RgbQuad{p[0], p[1], p[2], 0};
  };
  EXPECT_EQ(at(0, 0), kRed);
  EXPECT_EQ(at(1, 1), kRed);
  EXPECT_EQ(at(2, 0), kGreen);
  EXPECT_EQ(at(0, 3), kBlue);
  EXPECT_EQ(at(5, 3), kRed);
  // Checks that stretching also works on pixels smaller than a byte: the single set bit 0x80
  // becomes two, 0xC0.
  auto mono = LoadImageW(Self(), ResourceName::Id(2), IMAGE_BITMAP, 18, 3, 0);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->dib.bits[0], 0xC0);  // the left column, twice as wide
}

// The colour tells which image was picked: among the 16-pixel icons the 8-bit one is red and the
// 32-bit one green, so green at 16 x 16 shows that the deeper one won. For 20 x 20, size 16 is 4
// away and size 32 is 12 away.
TEST(LoadImageTest, IconOfTheAskedSizeIsTheDeepestAndKeepsItsTransparency) {
  struct Case {
    int32_t cx, cy;
    uint32_t flags;
    int32_t size;
    RgbQuad colour;
  };
  const Case cases[] = {
      {16, 16, 0, 16, kGreen},  // 32 bits over 8 bits
      {48, 48, 0, 48, kBlue},   // as the navigation bar asks
      {32, 32, 0, 32, kRed},    // the 4-bit image through its palette
      {0, 0, 0, 32, kRed},      // the default size picks; the image keeps its size
      {20, 20, 0, 20, kGreen},  // nearest is 16, stretched to 20
      {0, 0, LR_DEFAULTSIZE, 32, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cx);
    auto image = LoadImageW(Self(), ResourceName::Id(10), IMAGE_ICON, c.cx, c.cy, c.flags);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type, IMAGE_ICON);
    EXPECT_EQ(image->dib.header.biBitCount, 32);
    EXPECT_EQ(image->dib.width(), c.size);
    EXPECT_EQ(image->dib.height(), c.size);
    // Alpha 255 is expected of the palette images too, although their palette entries have 0 in
    // the reserved byte.
    const RgbQuad opaque{c.colour.rgbBlue, c.colour.rgbGreen, c.colour.rgbRed, 255};
    EXPECT_EQ(image->dib.Pixel32(c.size - 1, c.size - 1), opaque);
    EXPECT_EQ(image->dib.Pixel32(0, 0).rgbReserved, 0);  // masked off
  }
}

TEST(LoadImageTest, AbsentOrDamagedImagesAreNull) {
  struct Case {
    uint16_t id;
    uint32_t type;
    uint32_t error;
  };
  const Case cases[] = {
      {1162, IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},  // an icon the module does not hold
      {11, IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},    // its group names a missing image
      {12, IMAGE_ICON, ERROR_INVALID_DATA},               // a group cut short
      {3, IMAGE_BITMAP, ERROR_INVALID_DATA},              // a bitmap cut short
      {4, IMAGE_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {1, 7, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Clears the code left by the case before, which could otherwise pass for this one's.
    sys::SetLastError(0);
    EXPECT_FALSE(LoadImageW(Self(), ResourceName::Id(c.id), c.type, 48, 48, 0)) << c.id;
    EXPECT_EQ(sys::GetLastError(), c.error) << c.id;
  }
}

// The whole image is accepted first, so each refusal comes from the cut alone, from no bytes at
// all up to one byte missing.
TEST(LoadImageTest, IconImageCutAnywhereIsRefused) {
  const auto bytes = IconImage(16, 8, kRed);
  EXPECT_TRUE(ReadIconImage(bytes));
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(ReadIconImage(std::span(bytes).first(n))) << n;
  }
}

}  // namespace
}  // namespace qvk::gdi
