/*
 * Exercises the image file readers and writers on files made in a per-test host root. The sound
 * cases write an image or lay out bytes by hand, read the file back through ReadImageFile and
 * compare pixels, which are top-down BGR whatever the stored form. The refused cases patch, cut or
 * forge files and expect no image, in most of them with a look at the error text as well. Write
 * and Bytes give raw access to the files, so that a test can alter what the writers produced or
 * check its exact length.
 */
#include "platform/gdi/image_io.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "platform/files/files.h"
#include "platform/gdi/dib.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::gdi {
namespace {

class ImageIoTest : public test::HostRootTest {
 protected:
  Image Sample() {
    // 3 x 2 BGR is 18 bytes, and the largest value, 17 * 13 = 221, still fits a byte, so every
    // byte differs and a swapped row, column or channel shows up in the comparison.
    Image image{3, 2, 3, {}};
    for (uint8_t i = 0; i < 18; ++i) image.pixels.push_back(static_cast<uint8_t>(i * 13));
    return image;
  }
  // A file that cannot be read comes back as an empty vector, so a size check fails on it instead
  // of the helper.
  std::vector<uint8_t> Bytes(const std::filesystem::path& p) {
    return files::ReadHostFile(p).value_or(std::vector<uint8_t>{});
  }
  void Write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
};

TEST_F(ImageIoTest, PngAndBmpRoundTripBgr) {
  const Image image = Sample();
  std::string error;
  ASSERT_TRUE(WritePng(root() / "a.png", image, &error)) << error;
  ASSERT_TRUE(WriteBmp(root() / "a.bmp", image, &error)) << error;
  for (const char* name : {"a.png", "a.bmp"}) {
    const auto back = ReadImageFile(root() / name, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 3u);
    EXPECT_EQ(back->height, 2u);
    EXPECT_EQ(back->pixels, image.pixels) << name;
  }
  // 3 pixels of 24 bits pad each row to 12 bytes.
  EXPECT_EQ(Bytes(root() / "a.bmp").size(), 54u + 24u);
}

TEST_F(ImageIoTest, OneBitBmpUsesItsPalette) {
  // A 14-byte file header and a 40-byte info header: width 2, height 1, one plane, 1 bit per
  // pixel, 4 bytes of pixels. The pixel offset is 62 because the two 4-byte palette entries follow
  // the 54 header bytes.
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0,
                              2,   0,   0, 0, 1, 0, 0, 0, 1, 0, 1,  0, 0, 0, 0,  0, 4, 0,
                              0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
  const uint8_t palette[] = {0, 0, 0, 0, 255, 255, 255, 0};
  bmp.insert(bmp.end(), palette, palette + 8);
  const uint8_t row[] = {0x40, 0, 0, 0};  // pixel 0 clear (entry 0), pixel 1 set (entry 1)
  bmp.insert(bmp.end(), row, row + 4);
  Write(root() / "m.bmp", bmp);
  std::string error;
  const auto image = ReadImageFile(root() / "m.bmp", &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->pixels, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
}

// A test image whose pixels differ by row and column.
Image Gradient(uint32_t width, uint32_t height) {
  Image image{width, height, 3, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      image.pixels.push_back(static_cast<uint8_t>(x));
      image.pixels.push_back(static_cast<uint8_t>(y));
      image.pixels.push_back(static_cast<uint8_t>(x * 7 + y * 3));
    }
  }
  return image;
}

// Rows are read in blocks: sizes of one block, several, and a last part block,
// with and without row padding, bottom-up and top-down.
TEST_F(ImageIoTest, LargeBmpsOfAnyRowPaddingAndOrderReadBack) {
  // Rows are padded to 4 bytes: width 1324 gives 3972 bytes and no padding, 1001 gives 3003 and
  // one byte, 2 gives 6 and two, 65535 gives 196605 and three.
  const struct {
    uint32_t width, height;
  } sizes[] = {{1324, 64}, {1001, 200}, {1324, 2112}, {2, 70000 / 6}, {65535, 3}};
  std::string error;
  for (const auto& size : sizes) {
    const Image image = Gradient(size.width, size.height);
    ASSERT_TRUE(WriteBmp(root() / "big.bmp", image, &error)) << error;
    const auto back = ReadImageFile(root() / "big.bmp", &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->pixels, image.pixels) << size.width << " x " << size.height;

    // The same rows stored top-down, as a negative height says.
    auto bytes = Bytes(root() / "big.bmp");
    const auto stride = static_cast<size_t>(DibStride(size.width, 24));
    // WriteBmp's 24-bit files have no palette, so the rows start right after the 54 header bytes.
    std::vector<uint8_t> top_down(bytes.begin(), bytes.begin() + 54);
    // The writer stores the bottom row first, so walking from the last stored row to the first
    // yields top-down order. The test sits before the decrement, which lets the unsigned y reach 0
    // without wrapping.
    for (uint32_t y = size.height; y-- > 0;) {
      top_down.insert(top_down.end(), bytes.begin() + 54 + static_cast<long>(stride * y),
                      bytes.begin() + 54 + static_cast<long>(stride * (y + 1)));
    }
    const int32_t negative = -static_cast<int32_t>(size.height);
    // The height field is at offset 22: 14 bytes of file header, then the info header's size and
    // width at 4 bytes each.
    std::memcpy(&top_down[22], &negative, 4);
    Write(root() / "top.bmp", top_down);
    const auto top = ReadImageFile(root() / "top.bmp", &error);
    ASSERT_TRUE(top) << error;
    EXPECT_EQ(top->pixels, image.pixels) << size.width << " x " << size.height << " top-down";
  }
}

TEST_F(ImageIoTest, LargeGreyBmpsExpandThroughTheirPalette) {
  Image grey{1001, 700, 1, {}};
  // 253 does not divide the width: row 1 starts at 1001 % 253 = 242 rather than 0, so neighbouring
  // rows differ and a misplaced row is noticed.
  for (uint32_t i = 0; i < grey.width * grey.height; ++i)
    grey.pixels.push_back(static_cast<uint8_t>(i % 253));
  std::string error;
  ASSERT_TRUE(WriteBmp(root() / "grey.bmp", grey, &error)) << error;
  const auto back = ReadImageFile(root() / "grey.bmp", &error);
  ASSERT_TRUE(back) << error;
  // The 8-bit file reads back as BGR, three bytes for each grey one.
  ASSERT_EQ(back->pixels.size(), grey.pixels.size() * 3);
  for (size_t i = 0; i < grey.pixels.size(); ++i) {
    ASSERT_EQ(back->pixels[3 * i], grey.pixels[i]) << i;
    ASSERT_EQ(back->pixels[3 * i + 2], grey.pixels[i]) << i;
  }
}

TEST_F(ImageIoTest, TruncatedAndHostileFilesAreRefused) {
  const Image image = Sample();
  std::string error;
  ASSERT_TRUE(WriteBmp(root() / "ok.bmp", image, &error));
  auto bytes = Bytes(root() / "ok.bmp");
  // Each case starts from the same good file, overwrites bytes at `offset` with `patch`, then cuts
  // the file to `truncateTo` bytes; 0 there leaves the length alone. The offsets are BMP header
  // fields: 10 the pixel offset, 18 the width, 30 the compression.
  struct Case {
    const char* name;
    size_t offset;
    std::vector<uint8_t> patch;
    size_t truncateTo;
  };
  const Case cases[] = {
      {"truncated pixels", 0, {}, bytes.size() - 1},
      {"headers only", 0, {}, 30},
      {"huge width", 18, {0xFF, 0xFF, 0xFF, 0x7F}, 0},
      {"negative width", 18, {0xFE, 0xFF, 0xFF, 0xFF}, 0},
      {"offset past end", 10, {0xFF, 0xFF, 0xFF, 0x0F}, 0},
      {"rle compressed", 30, {1, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    auto bad = bytes;
    std::copy(c.patch.begin(), c.patch.end(), bad.begin() + static_cast<long>(c.offset));
    if (c.truncateTo) bad.resize(c.truncateTo);
    Write(root() / "bad.bmp", bad);
    // Cleared for each case, or a message left by the one before would satisfy the check below.
    error.clear();
    EXPECT_FALSE(ReadImageFile(root() / "bad.bmp", &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // A full PNG signature with only two bytes after it, so the file ends inside the first chunk's
  // length field.
  Write(root() / "bad.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
  EXPECT_FALSE(ReadImageFile(root() / "bad.png", &error));
  EXPECT_FALSE(ReadImageFile(root() / "missing.png", &error));
}

// A PNG of a header claiming width x height (8-bit RGB) and empty data.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  // The signature is followed by the header chunk's length, 13, which counts the chunk's data but
  // not its type or checksum.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  std::vector<uint8_t> ihdr = {'I', 'H', 'D', 'R'};
  for (const uint32_t v : {width, height}) {
    // PNG numbers are big-endian. The shift has to be signed, since the loop ends when it drops to
    // -8.
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(v >> shift));
  }
  // 8 bits per channel, colour type 2 (RGB), then the compression, filter and interlace methods,
  // all 0.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  // A chunk's checksum covers its type and data but not its length, which is why the type is kept
  // together with the data in `ihdr`. The checksums must be right, so that the claimed size is
  // what gets the file refused.
  const uLong crc = crc32(0, ihdr.data(), static_cast<uInt>(ihdr.size()));
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
  for (const char* type : {"IDAT", "IEND"}) {  // empty chunks: the header is all that is read
    const uint8_t chunk[] = {
        0, 0, 0, 0, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
    png.insert(png.end(), chunk, chunk + 8);
    const uLong sum = crc32(0, chunk + 4, 4);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(sum >> shift));
  }
  return png;
}

TEST_F(ImageIoTest, APngClaimingMoreThanItsDataCanHoldIsRefused) {
  // 100000 x 100000 is beyond any ceiling; 9400 x 9400 (253 MiB) within the
  // ceiling but not within what 57 bytes can hold.
  for (const uint32_t side : {100000u, 9400u}) {
    const auto png = PngHeaderOnly(side, side);
    // 8 signature bytes, 25 for the header chunk (4 + 4 + 13 + 4) and 12 for each of the two empty
    // chunks.
    ASSERT_EQ(png.size(), 57u);
    Write(root() / "huge.png", png);
    std::string error;
    EXPECT_FALSE(ReadImageFile(root() / "huge.png", &error));
    // The wording shows that the size check refused the file, not a later failure in decoding.
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
  }
  // A small image whose data is missing gets as far as decoding.
  Write(root() / "small.png", PngHeaderOnly(16, 16));
  std::string error;
  EXPECT_FALSE(ReadImageFile(root() / "small.png", &error));
  EXPECT_NE(error.find("cannot be decoded"), std::string::npos) << error;
}

TEST_F(ImageIoTest, AFolderIsNoImage) {
  std::filesystem::create_directory(root() / "folder.png");
  std::string error;
  EXPECT_FALSE(ReadImageFile(root() / "folder.png", &error));
  // The exact text matters here: the name ends in .png, and the refusal must come from the path
  // being a folder, not from its content.
  EXPECT_EQ(error, "not a file: " + (root() / "folder.png").string());
}

}  // namespace
}  // namespace qvk::gdi
