/*
 * Tests the unsharp-mask export from the caller's side: raw bytes go in, and the returned packed
 * DIB is parsed and compared sample by sample. Sharpen makes the call and hands the result to an
 * Exported, which owns the block and offers it as a view; Spike and TestPalette supply inputs with
 * known content. Later tests call the export directly, because they need control over the output
 * pointers: refused arguments, a buffer supplied by the caller, and the pause after each call.
 */
#include "driver/cardfm/image/unsharp_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/system/global_memory.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"

namespace qvk::cardfm {
namespace {

// The result of one call of the export, with the DIB block owned.
struct Exported {
  int result = 0;
  // Frees the DIB at the end of the test. Views from View() point into this block, so the Exported
  // has to outlive them.
  sys::UniqueGlobal block;
  uint32_t size = 0;

  std::span<const uint8_t> bytes() const {
    return {static_cast<const uint8_t*>(block.get()), size};
  }
  gdi::PackedDibView View() const {
    auto view = gdi::ReadPackedDib(bytes());
    EXPECT_TRUE(view);
    // After a failed parse the test goes on with an empty view, so callers that index into the
    // pixels rely on the parse having succeeded.
    return view.value_or(gdi::PackedDibView{});
  }
};

struct Geometry {
  uint32_t width, height, bits, bytesPerRow;
};

Exported Sharpen(const Geometry& g, const std::vector<uint8_t>& input, float radius, float amount) {
  Exported out;
  // A null handle asks the export to allocate the block itself; a non-null one would be taken as
  // the buffer to fill.
  sys::HGLOBAL dib = nullptr;
  out.result =
      UnsharpMaskImgImpl(g.width, g.height, g.bits, g.bytesPerRow, input.data(),
                         static_cast<uint32_t>(input.size()), &dib, &out.size, radius, amount);
  out.block.reset(dib);
  return out;
}

std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> palette(1024);
  // The bytes wrap modulo 256 and start 3, 10, 17, 24, so the palette cannot be mistaken for the
  // grey ramp used when none is given.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 3);
  return palette;
}

// A field of 100 with one sample of `centre` in the middle of a 9 × 9 image.
std::vector<uint8_t> Spike(uint32_t bytes_per_pixel, uint32_t channel, uint8_t centre) {
  std::vector<uint8_t> pixels(9 * 9 * bytes_per_pixel, 100);
  // Row 4, column 4 is pixel 40; with 3 bytes per pixel and channel 0 that is byte 120.
  pixels[(4 * 9 + 4) * bytes_per_pixel + channel] = centre;
  return pixels;
}

uint8_t SampleAt(const gdi::PackedDibView& view, uint32_t x, uint32_t y, uint32_t channel) {
  const uint32_t step = view.header.biBitCount / 8;
  // Rows are stepped by the padded stride: 9 pixels of 24 bits fill 27 bytes, but the next row
  // starts at 28.
  return view.pixels[y * view.stride + x * step + channel];
}

TEST(UnsharpMaskImg, EightBitImageWithPaletteGivesHeaderPaletteAndRows) {
  std::vector<uint8_t> input = TestPalette();
  const std::vector<uint8_t> rows = {10, 20, 30, 40, 50, 60};  // 3 × 2, 3 bytes per row
  input.insert(input.end(), rows.begin(), rows.end());
  // Radius 0 skips the sharpening, so the test sees only how header, palette and rows are laid
  // out.
  Exported out = Sharpen({3, 2, 8, 3}, input, 0.0f, 1.0f);
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.size, 40u + 1024u + 8u);
  EXPECT_EQ(sys::GlobalSize(out.block.get()), out.size);
  EXPECT_EQ(sys::GlobalLock(out.block.get()), out.block.get()) << "fixed memory";

  const gdi::PackedDibView view = out.View();
  EXPECT_EQ(view.header.biSize, 40u);
  EXPECT_EQ(view.header.biWidth, 3);
  EXPECT_EQ(view.header.biHeight, 2);
  EXPECT_EQ(view.header.biPlanes, 1);
  EXPECT_EQ(view.header.biBitCount, 8);
  EXPECT_EQ(view.header.biCompression, gdi::BI_RGB);
  EXPECT_EQ(view.header.biSizeImage, 8u);
  EXPECT_EQ(view.header.biClrUsed, 256u);
  EXPECT_EQ(std::memcmp(view.palette.data(), input.data(), 1024), 0);
  // Rows in the order given, each padded to 4 bytes.
  EXPECT_EQ(std::vector<uint8_t>(view.pixels.begin(), view.pixels.end()),
            (std::vector<uint8_t>{10, 20, 30, 0, 40, 50, 60, 0}));
}

TEST(UnsharpMaskImg, OnlyExactlyTenTwentyFourExtraBytesAreAPalette) {
  // One byte less and one byte more than a full palette of 256 four-byte entries; either way the
  // surplus is ignored and the image still succeeds.
  for (size_t extra : {1023u, 1025u}) {
    std::vector<uint8_t> input(8 + extra);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i + 1);
    Exported out = Sharpen({4, 2, 8, 4}, input, 0.0f, 1.0f);
    ASSERT_EQ(out.result, 1) << extra;
    const gdi::PackedDibView view = out.View();
    EXPECT_EQ(std::vector<uint8_t>(view.pixels.begin(), view.pixels.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}))
        << "rows from the first byte";
    ASSERT_EQ(view.palette.size(), 256u);
    EXPECT_EQ(view.palette[200], (gdi::RgbQuad{200, 200, 200, 0})) << "grey ramp";
  }
}

TEST(UnsharpMaskImg, SpikeIsPushedAwayFromItsBlurInItsChannelOnly) {
  // σ = 1: the blurred centre is 115.92, its neighbours 109.66 (beside) and
  // 105.86 (diagonal), two pixels away 102.16.
  struct Case {
    float amount;
    uint8_t centre, beside, diagonal, twoAway;
  };
  // With amount 0.5 the sample beside the spike becomes 100 − 0.5 × 9.66 = 95.17, so 95, and the
  // diagonal one 97.07, so 97. With amount 1 the centre would be 284.08 and is held at 255.
  for (const Case& c : {Case{0.5f, 242, 95, 97, 99}, Case{1.0f, 255, 90, 94, 98}}) {
    Exported out = Sharpen({9, 9, 24, 27}, Spike(3, 0, 200), 1.0f, c.amount);
    ASSERT_EQ(out.result, 1);
    const gdi::PackedDibView view = out.View();
    EXPECT_EQ(view.header.biBitCount, 24);
    EXPECT_EQ(view.header.biClrUsed, 0u);
    EXPECT_TRUE(view.palette.empty());
    EXPECT_EQ(out.size, 40u + 9u * 28u);
    EXPECT_EQ(SampleAt(view, 4, 4, 0), c.centre) << c.amount;
    EXPECT_EQ(SampleAt(view, 5, 4, 0), c.beside);
    EXPECT_EQ(SampleAt(view, 4, 3, 0), c.beside);
    EXPECT_EQ(SampleAt(view, 5, 5, 0), c.diagonal);
    EXPECT_EQ(SampleAt(view, 2, 4, 0), c.twoAway);
    // The corner lies 4 pixels from the spike on both axes, beyond the kernel's reach of 3, so it
    // keeps its level exactly.
    EXPECT_EQ(SampleAt(view, 0, 0, 0), 100);
    for (uint32_t y = 0; y < 9; ++y) {
      for (uint32_t x = 0; x < 9; ++x) {
        ASSERT_EQ(SampleAt(view, x, y, 1), 100);
        ASSERT_EQ(SampleAt(view, x, y, 2), 100);
      }
    }
  }
}

TEST(UnsharpMaskImg, ResultsAreLimitedToTheByteRange) {
  Exported out = Sharpen({9, 9, 8, 9}, Spike(1, 0, 0), 1.0f, 1.0f);
  ASSERT_EQ(out.result, 1);
  const gdi::PackedDibView view = out.View();
  EXPECT_EQ(SampleAt(view, 4, 4, 0), 0);    // 0 − 84.08
  EXPECT_EQ(SampleAt(view, 5, 4, 0), 110);  // 100 + 9.66
}

TEST(UnsharpMaskImg, ThirtyTwoBitPixelsKeepTheirFourthByte) {
  std::vector<uint8_t> input = Spike(4, 1, 200);
  // Gives every fourth byte a value unlike the field of 100, so a change to it or a mix-up with a
  // colour channel would show.
  for (size_t i = 3; i < input.size(); i += 4) input[i] = 7;
  Exported out = Sharpen({9, 9, 32, 36}, input, 1.0f, 0.5f);
  ASSERT_EQ(out.result, 1);
  const gdi::PackedDibView view = out.View();
  EXPECT_EQ(SampleAt(view, 4, 4, 1), 242);
  EXPECT_EQ(SampleAt(view, 4, 4, 3), 7);
  EXPECT_EQ(SampleAt(view, 5, 4, 1), 95);
}

TEST(UnsharpMaskImg, FlatImagesStayFlatUpToTheirEdges) {
  const std::vector<uint8_t> flat(5 * 3 * 3, 77);
  // The reach is 3σ = 6 limited to the longer side, 5, which exceeds the height of 3: every
  // vertical blur runs over the edges. A kernel not summing to 1 would shift the level, and amount
  // 3 would triple the error.
  Exported out = Sharpen({5, 3, 24, 15}, flat, 2.0f, 3.0f);
  ASSERT_EQ(out.result, 1);
  const gdi::PackedDibView view = out.View();
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 15; ++x) EXPECT_EQ(view.pixels[y * view.stride + x], 77);
    EXPECT_EQ(view.pixels[y * view.stride + 15], 0) << "row padding";
  }
}

TEST(UnsharpMaskImg, BadArgumentsFailAndLeaveTheOutputsAlone) {
  const std::vector<uint8_t> pixels(64, 50);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Geometry g;
    // Passed as the input length in place of the vector's 64 bytes, so a case can claim fewer
    // bytes than its rows need.
    uint32_t length;
    float radius, amount;
  };
  // Each case breaks one rule and keeps the other arguments plausible. The huge geometry needs
  // 0x10000 × 0x40000 = 2^34 bytes, a product that wraps to 0 in 32 bits and would then seem to
  // fit.
  const Case cases[] = {
      {"zero width", {0, 2, 8, 4}, 8, 1, 1},
      {"zero height", {4, 0, 8, 4}, 8, 1, 1},
      {"one bit per pixel", {4, 2, 1, 4}, 8, 1, 1},
      {"sixteen bits per pixel", {2, 2, 16, 4}, 8, 1, 1},
      {"rows shorter than the pixels", {4, 2, 24, 8}, 16, 1, 1},
      {"input shorter than the rows", {4, 2, 8, 4}, 7, 1, 1},
      {"huge geometry", {0x10000, 0x10000, 32, 0x40000}, 64, 1, 1},
      {"negative radius", {4, 2, 8, 4}, 8, -1, 1},
      {"radius not a number", {4, 2, 8, 4}, 8, nan, 1},
      {"infinite amount", {4, 2, 8, 4}, 8, 1, inf},
  };
  for (const Case& c : cases) {
    auto* sentinel = reinterpret_cast<sys::HGLOBAL>(uintptr_t{0x1234});
    sys::HGLOBAL dib = sentinel;
    uint32_t size = 99;
    // A non-null *dib would be written through: the sentinel proves it never is.
    EXPECT_EQ(UnsharpMaskImgImpl(c.g.width, c.g.height, c.g.bits, c.g.bytesPerRow, pixels.data(),
                                 c.length, &dib, &size, c.radius, c.amount),
              0)
        << c.what;
    EXPECT_EQ(dib, sentinel) << c.what;
    EXPECT_EQ(size, 99u) << c.what;
  }
}

TEST(UnsharpMaskImg, MissingPointersFail) {
  const std::vector<uint8_t> pixels(8, 50);
  sys::HGLOBAL dib = nullptr;
  uint32_t size = 99;
  // Each call lacks exactly one pointer: the input, the handle, then the size. The outputs that
  // are present must stay untouched.
  EXPECT_EQ(UnsharpMaskImgImpl(4, 2, 8, 4, nullptr, 8, &dib, &size, 1, 1), 0);
  EXPECT_EQ(UnsharpMaskImgImpl(4, 2, 8, 4, pixels.data(), 8, nullptr, &size, 1, 1), 0);
  EXPECT_EQ(UnsharpMaskImgImpl(4, 2, 8, 4, pixels.data(), 8, &dib, nullptr, 1, 1), 0);
  EXPECT_EQ(dib, nullptr);
  EXPECT_EQ(size, 99u);
}

TEST(UnsharpMaskImg, CallersBufferIsFilledInPlace) {
  const std::vector<uint8_t> pixels(8, 50);
  std::vector<uint8_t> buffer(2000, 0xEE);
  // A non-null handle selects the caller's memory. The call is not told the buffer's length, so
  // the caller must make it large enough; 2000 bytes leave room behind the 1072 of the DIB to
  // detect overrun.
  sys::HGLOBAL dib = buffer.data();
  uint32_t size = 0;
  ASSERT_EQ(UnsharpMaskImgImpl(4, 2, 8, 4, pixels.data(), 8, &dib, &size, 1, 1), 1);
  EXPECT_EQ(dib, buffer.data());
  EXPECT_EQ(size, 40u + 1024u + 8u);
  EXPECT_EQ(buffer[40 + 1024], 50);
  EXPECT_EQ(buffer[size], 0xEE) << "nothing past the DIB";
}

TEST(UnsharpMaskImg, PausesAfterReleasingItsImageWhateverTheOutcome) {
  // Stands in for the real clock and records the pauses, so it has to exist before the first call.
  sys::TestClock clock;
  const std::vector<uint8_t> pixels(8, 50);
  sys::HGLOBAL dib = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(UnsharpMaskImgImpl(4, 2, 8, 4, pixels.data(), 8, &dib, &size, 1, 1), 1);
  sys::GlobalFree(dib);
  // The freed address must not go into the next call, where a non-null handle means a buffer to
  // write to.
  dib = nullptr;
  ASSERT_EQ(UnsharpMaskImgImpl(0, 2, 8, 4, pixels.data(), 8, &dib, &size, 1, 1), 0);
  // One pause of 10 per call, the refused one included.
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{10, 10}));
}

}  // namespace
}  // namespace qvk::cardfm
