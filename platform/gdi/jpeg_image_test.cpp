/*
 * Checks the JPEG reader against files encoded on the spot with libjpeg. SolidJpeg makes a
 * one-colour picture in memory; the tests pass it to DecodeJpeg directly, or through a file to
 * ReadImageFile and from memory to CImage. As JPEG is lossy, colours are compared with a small
 * tolerance. Refused input is made by cutting or patching such a picture, or by encoding it as
 * CMYK.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/gdi/cimage.h"
#include "platform/gdi/image_io.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::gdi {
namespace {

// A JPEG of one colour (components: 1 grey, 3 RGB, 4 CMYK) at quality 100.
std::vector<uint8_t> SolidJpeg(uint32_t width, uint32_t height, std::vector<uint8_t> colour,
                               J_COLOR_SPACE space) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // libjpeg's standard handler ends the process on an error, so a mistake in the encoder's
  // settings stops the whole test program.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as needed.
  // `out` and `out_size` are final only after jpeg_finish_compress, and the buffer is the caller's
  // to free.
  jpeg_mem_dest(&info, &out, &out_size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = static_cast<int>(colour.size());
  info.in_color_space = space;
  // The defaults depend on in_color_space, so that has to be set first; the quality comes after,
  // or the defaults would replace it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row;
  for (uint32_t x = 0; x < width; ++x) row.insert(row.end(), colour.begin(), colour.end());
  while (info.next_scanline < height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(out, out + out_size);
  std::free(out);
  return bytes;
}

// Bytes are promoted to int before the subtraction, and the larger comes first, so the difference
// cannot wrap.
bool Near(uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) <= 3; }

TEST(JpegImage, AColourJpegReadsAsBlueGreenRed) {
  std::string error;
  const auto image = DecodeJpeg(SolidJpeg(20, 10, {200, 100, 30}, JCS_RGB), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 20u);
  EXPECT_EQ(image->height, 10u);
  ASSERT_EQ(image->pixels.size(), 20u * 10 * 3);
  // The last pixel is reached only if all rows were decoded. The encoder was given red 200, green
  // 100, blue 30, so the bytes must come back as 30, 100, 200.
  const uint8_t* last = &image->pixels[image->pixels.size() - 3];
  EXPECT_TRUE(Near(last[0], 30) && Near(last[1], 100) && Near(last[2], 200))
      << int(last[0]) << " " << int(last[1]) << " " << int(last[2]);
}

TEST(JpegImage, AGreyJpegReadsWithEqualChannels) {
  std::string error;
  const auto image = DecodeJpeg(SolidJpeg(3, 5, {77}, JCS_GRAYSCALE), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->channels, 3u);
  EXPECT_TRUE(Near(image->pixels[0], 77) && image->pixels[0] == image->pixels[1] &&
              image->pixels[1] == image->pixels[2]);
}

TEST(JpegImage, HostileAndUnsupportedFilesAreRefused) {
  std::vector<uint8_t> huge = SolidJpeg(8, 8, {1, 2, 3}, JCS_RGB);
  // The frame header (FF C0): height and width, big-endian, after length and precision.
  for (size_t i = 0; i + 9 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // From the marker at i, the length is at i + 2, the precision at i + 4, the height at i + 5
      // and the width at i + 7. Both become 0xFFF0, which is 65520.
      huge[i + 5] = huge[i + 7] = 0xFF;
      huge[i + 6] = huge[i + 8] = 0xF0;
      break;
    }
  }
  const std::vector<uint8_t> whole = SolidJpeg(8, 8, {1, 2, 3}, JCS_RGB);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"a signature only", {0xFF, 0xD8, 0xFF}},
      {"no JPEG", {'B', 'M', 0, 0}},
      {"cut in its header", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
      {"65520 x 65520", huge},
      {"CMYK", SolidJpeg(4, 4, {0, 0, 0, 0}, JCS_CMYK)},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeJpeg(c.bytes, &error)) << c.what;
    EXPECT_NE(error, "") << c.what;
  }
}

// Only the test that writes a file needs the host root; the others decode from memory.
class JpegFileTest : public test::HostRootTest {};

TEST_F(JpegFileTest, FilesAndImagesReadJpegs) {
  const std::vector<uint8_t> bytes = SolidJpeg(6, 4, {10, 240, 10}, JCS_RGB);
  std::ofstream(root() / "card.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::string error;
  const auto read = ReadImageFile(root() / "card.jpg", &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->width, 6u);
  CImage image;
  ASSERT_TRUE(image.LoadFromBytes(bytes));
  EXPECT_EQ(image.GetWidth(), 6);
  EXPECT_EQ(image.GetHeight(), 4);
  EXPECT_EQ(image.GetBPP(), 24);
  // Column 5 of row 3 is the bottom right corner of the 6 x 4 picture. A COLORREF holds red in its
  // low byte and green in the next, hence 10 and then 240.
  const COLORREF pixel = image.GetPixel(5, 3);
  EXPECT_TRUE(Near(pixel & 0xFF, 10) && Near((pixel >> 8) & 0xFF, 240)) << std::hex << pixel;
}

}  // namespace
}  // namespace qvk::gdi
