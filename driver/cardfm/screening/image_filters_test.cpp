/*
 * Runs the image routines on small inputs whose results can be worked out by hand. The turning
 * cases list output pixels by source number, so one table serves both bit counts, and a turn is
 * also undone by its opposite. The resampling and convolution cases fix positions, truncation and
 * limits. The blur cases build on each other: kernel, weight table, one line, then a whole image.
 * Outputs often start at a filler such as 7 or 9, so a byte left unwritten, or written in spite of
 * a refusal, shows up.
 */
#include "driver/cardfm/screening/image_filters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

namespace qvk::cardfm::screening {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- turning ------------------------------------------------------------------

struct TurnCase {
  std::uint32_t width, height;
  std::int32_t kind;
  std::uint32_t outWidth, outHeight;
  std::vector<int> pixels;  // source pixel numbers, output row by row
};

// Example for kind 1 on the 3 x 2 image: P0 at (0, 0) goes to (0, 2), the start of the last output
// row, while P2 at (2, 0) goes to (0, 0). Kinds 0 and 7 stand for the kinds outside 1..3, which
// keep the image as it is.
const std::vector<TurnCase> kTurnCases = {
    // A 2 x 1 image P0 P1.
    {2, 1, 1, 1, 2, {1, 0}},
    {2, 1, 2, 2, 1, {1, 0}},
    {2, 1, 3, 1, 2, {0, 1}},
    {2, 1, 0, 2, 1, {0, 1}},
    // A 3 x 2 image, rows P0 P1 P2 / P3 P4 P5.
    {3, 2, 1, 2, 3, {2, 5, 1, 4, 0, 3}},
    {3, 2, 2, 3, 2, {5, 4, 3, 2, 1, 0}},
    {3, 2, 3, 2, 3, {3, 0, 4, 1, 5, 2}},
    {3, 2, 7, 3, 2, {0, 1, 2, 3, 4, 5}},
};

TEST(TurnImageTest, KindsTurnEightAndTwentyFourBitImages) {
  for (const std::int32_t bits : {8, 24}) {
    const std::uint32_t b = static_cast<std::uint32_t>(bits) / 8;
    for (const TurnCase& c : kTurnCases) {
      SCOPED_TRACE(testing::Message()
                   << bits << " bits, " << c.width << "x" << c.height << " kind " << c.kind);
      Bytes source(c.width * c.height * b);
      // Each byte gets a different value (at most 18 bytes, so 10..27), which makes a swapped
      // pixel or a swapped byte within a pixel visible.
      for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(10 + i);
      std::uint8_t* destination = nullptr;
      std::uint32_t outWidth = 0, outHeight = 0;
      // With a null destination the capacity of 0 is not read, and the call allocates the buffer
      // itself.
      ASSERT_EQ(TurnImage(Ditherer(), source.data(), c.width, c.height, &destination, 0, &outWidth,
                          &outHeight, bits, c.kind),
                1);
      // The buffer comes from malloc, so it must go back through free and not delete.
      std::unique_ptr<std::uint8_t, decltype(&std::free)> owned(destination, &std::free);
      EXPECT_EQ(outWidth, c.outWidth);
      EXPECT_EQ(outHeight, c.outHeight);
      Bytes expected;
      for (const int p : c.pixels) {
        // Pixel p starts at byte p * b, and its bytes keep their order through a turn.
        for (std::uint32_t k = 0; k < b; ++k) expected.push_back(source[p * b + k]);
      }
      EXPECT_EQ(Bytes(destination, destination + expected.size()), expected);
    }
  }
}

TEST(TurnImageTest, AQuarterTurnEachWayGivesTheOriginalBack) {
  Bytes source(5 * 3 * 3);
  std::iota(source.begin(), source.end(), 0);
  const Image once = *TurnedImage(source.data(), 5, 3, 24, kQuarterTurnCounterClockwise);
  // The second turn takes the turned sizes, 3 x 5. Pixel (x, y) went to (y, 4 - x), and the
  // clockwise turn sends that to (4 - (4 - x), y), which is (x, y) again.
  const Image back =
      *TurnedImage(once.bytes.data(), once.width, once.height, 24, kQuarterTurnClockwise);
  EXPECT_EQ(back.width, 5u);
  EXPECT_EQ(back.height, 3u);
  EXPECT_EQ(back.bytes, source);
}

TEST(TurnImageTest, RefusesNullAddressesOtherBitCountsAndAShortDestination) {
  const Bytes source(18, 1);
  std::uint8_t held[6] = {9, 9, 9, 9, 9, 9};
  // A destination that is not null makes the capacity count: 3 x 2 pixels need 6 bytes at 8 bits
  // and 18 at 24 bits.
  std::uint8_t* destination = held;
  std::uint32_t w = 0, h = 0;
  const Ditherer d;
  EXPECT_EQ(TurnImage(d, source.data(), 3, 2, nullptr, 6, &w, &h, 8, 1), 0);
  EXPECT_EQ(TurnImage(d, source.data(), 3, 2, &destination, 6, nullptr, &h, 8, 1), 0);
  EXPECT_EQ(TurnImage(d, source.data(), 3, 2, &destination, 6, &w, nullptr, 8, 1), 0);
  EXPECT_EQ(TurnImage(d, source.data(), 3, 2, &destination, 6, &w, &h, 16, 1), 0);
  EXPECT_EQ(TurnImage(d, source.data(), 3, 2, &destination, 5, &w, &h, 8, 1), 0);
  EXPECT_EQ(TurnImage(d, source.data(), 3, 2, &destination, 6, &w, &h, 24, 1), 0)
      << "needs 18 bytes";
  // A refusal must leave both the caller's buffer and the output sizes as they were.
  EXPECT_EQ(Bytes(held, held + 6), Bytes(6, 9));
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(TurnImage(d, source.data(), 3, 2, &destination, 6, &w, &h, 8, 1), 1);
  EXPECT_EQ(destination, held);
  EXPECT_EQ(Bytes(held, held + 6), Bytes(6, 1));
  // 2^31 x 2^31 x 3 bytes is 3 * 2^62, more than a vector can hold. The source has only 18 bytes,
  // so the refusal has to come before any pixel is read.
  EXPECT_EQ(TurnedImage(source.data(), 0x80000000u, 0x80000000u, 24, 0), std::nullopt)
      << "too large to size";
}

// --- resampling and convolution ----------------------------------------------

TEST(ResamplePlaneBilinearTest, SameSizeCopiesAndDoublingInterpolates) {
  Bytes source(7 * 5);
  std::iota(source.begin(), source.end(), 100);
  Bytes out(source.size());
  // Height comes before width in this signature, the reverse of TurnImage and ConvolvePlanes3.
  EXPECT_EQ(ResamplePlaneBilinear(Ditherer(), source.data(), 5, 7, out.data(), 5, 7), 1);
  EXPECT_EQ(out, source);
  const Bytes row = {0, 100};
  Bytes wide(4, 7);
  ResamplePlaneBilinear(Ditherer(), row.data(), 1, 2, wide.data(), 1, 4);
  // The values fit a source position of x * 2 / 4, that is 0, 0.5, 1 and 1.5. The last lies beyond
  // the final pixel and repeats it.
  EXPECT_EQ(wide, (Bytes{0, 50, 100, 100}));
}

TEST(ConvolvePlanes3Test, NineOnesOverNineAverageTheInkOfInnerPixelsAndKeepTheBorder) {
  const std::int32_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  Bytes a = {255, 245, 235, 225, 215, 205, 195, 185, 174};  // ink 0, 10, .. 81
  Bytes b(9, 255), c(9, 0);
  Bytes a_before = a, b_before = b, c_before = c;
  EXPECT_EQ(ConvolvePlanes3(Ditherer(), a.data(), b.data(), c.data(), 3, 3, ones, 3, 9, 0), 1);
  // Only the centre of a 3 x 3 plane has its whole window inside. The inks sum to 361, and 361 / 9
  // truncates to 40, giving 255 - 40 = 215. Planes b and c are uniform, so averaging leaves them
  // unchanged.
  a_before[4] = 255 - (0 + 10 + 20 + 30 + 40 + 50 + 60 + 70 + 81) / 9;
  EXPECT_EQ(a, a_before);
  EXPECT_EQ(b, b_before);
  EXPECT_EQ(c, c_before);
}

TEST(ConvolvePlanes3Test, OffsetAndLimitsApplyToTheNewInk) {
  const std::int32_t centre[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  Bytes a(9, 100), b(9, 100), c(9, 100);
  ConvolvePlanes3(Ditherer(), a.data(), b.data(), c.data(), 3, 3, centre, 3, 1, 200);
  EXPECT_EQ(a[4], 0) << "ink 155 + 200 limited to 255";
  Bytes d(9, 100), e(9, 100), f(9, 100);
  ConvolvePlanes3(Ditherer(), d.data(), e.data(), f.data(), 3, 3, centre, 3, 0, -20);
  // A divisor of 0 skips the division: -20 + 155 = 135 is the new ink, so the stored value is 120.
  EXPECT_EQ(d[4], 255 - 135) << "divisor 0: offset + ink";
}

// --- Gaussian blur -------------------------------------------------------------

TEST(GaussKernelTest, RadiusTwoGivesFiveWeights) {
  const std::vector<float> kernel = GaussKernel(2.0f);
  ASSERT_EQ(kernel.size(), 5u);
  const float expected[5] = {0.0961f, 0.2403f, 0.3272f, 0.2403f, 0.0961f};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(kernel[i], expected[i], 0.00005f) << i;
  EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0f), 1.0f, 1e-6f);
  // The sign of the radius does not matter, and radius 0 gives a single weight of 1, a kernel that
  // changes nothing.
  EXPECT_EQ(GaussKernel(-2.0f), kernel);
  EXPECT_EQ(GaussKernel(0.0f), std::vector<float>{1.0f});
  float* built = nullptr;
  EXPECT_EQ(BuildGaussKernel(Ditherer(), 2.0f, &built), 5);
  std::unique_ptr<float[]> owned(built);
  EXPECT_EQ(std::vector<float>(built, built + 5), kernel);
}

TEST(WeightTableTest, EntryIsTheWeightTimesTheValue) {
  const float kernel[2] = {0.25f, 0.5f};
  std::unique_ptr<float[]> table(BuildWeightTable(Ditherer(), kernel, 2));
  // The table is flat, with entry [i][v] at i * 256 + v. These weights and products are exact in
  // binary, so plain equality holds.
  EXPECT_EQ(table[0 * 256 + 4], 1.0f);
  EXPECT_EQ(table[1 * 256 + 255], 127.5f);
}

TEST(BlurLinesTest, RenormalisesAtTheEndsAndOnShortLines) {
  const std::vector<float> kernel = GaussKernel(2.0f);
  const std::vector<float> table = WeightTable(kernel.data(), 5);
  // Lengths 1, 3 and 4 are shorter than the five taps. Without renormalising, the single position
  // of m = 1 would keep only the centre weight, about 90 * 0.3272 = 29 instead of 90.
  for (const std::int32_t m : {1, 3, 4, 5, 9}) {
    SCOPED_TRACE(m);
    const Bytes flat(static_cast<std::size_t>(m) * 3, 90);
    Bytes out(flat.size(), 7);
    BlurLines(Ditherer(), table.data(), kernel.data(), 5, flat.data(), out.data(), m, 3);
    EXPECT_EQ(out, flat);
  }
  // A line of two, kernel k: position 0 meets taps 2 and 3.
  const Bytes two = {0, 200};
  Bytes out(2, 7);
  BlurLines(Ditherer(), table.data(), kernel.data(), 5, two.data(), out.data(), 2, 1);
  const float w2 = kernel[2], w3 = kernel[3];
  // With weights 0.3272 and 0.2403 this is 200 * 0.2403 / 0.5675 = 84.7, rounded to 85.
  EXPECT_EQ(out[0], static_cast<std::uint8_t>(200 * w3 / (w2 + w3) + 0.5f));
  // Position 1 meets taps 1 and 2. Tap 1 equals tap 3 by symmetry, so the divisor is the same and
  // the result is 115.
  EXPECT_EQ(out[1], static_cast<std::uint8_t>(200 * w2 / (w2 + w3) + 0.5f));
}

TEST(GaussianBlurImageTest, BlursAlongRowsOnly) {
  gdi::BitmapInfoHeader header;
  header.biWidth = 9;
  header.biHeight = 3;
  header.biBitCount = 8;
  Bytes source(27, 0);
  source[9 + 4] = 200;  // one bright pixel in the middle of row 1
  Bytes destination(27, 7);
  std::uint8_t* bits = destination.data();
  EXPECT_EQ(GaussianBlurImage(&header, source.data(), 0, &bits, 0, 9), 1);
  const std::vector<float> kernel = GaussKernel(2.0f);
  EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 9), Bytes(9, 0));
  EXPECT_EQ(Bytes(destination.begin() + 18, destination.end()), Bytes(9, 0));
  for (int x = 2; x <= 6; ++x) {
    // Tap i of position x reads x + i - 2, so the bright pixel at 4 meets tap 6 - x. The row
    // becomes 19, 48, 65, 48, 19 for x = 2..6, where all five taps lie inside and no renormalising
    // applies.
    EXPECT_EQ(destination[9 + x],
              static_cast<std::uint8_t>(kernel[static_cast<std::size_t>(6 - x)] * 200 + 0.5f))
        << x;
  }
  EXPECT_EQ(destination[9 + 1], 0);
}

TEST(GatherColumnTest, CopiesOnePixelOfEveryRow) {
  gdi::BitmapInfoHeader header;
  header.biWidth = 2;
  header.biHeight = 3;
  header.biBitCount = 24;
  Bytes bits(18);
  std::iota(bits.begin(), bits.end(), 0);
  Bytes column(9, 7);
  EXPECT_EQ(GatherColumn(&header, bits.data(), column.data(), 1), 1);
  // Rows are packed at 2 * 3 = 6 bytes, without padding to four, so pixel 1 starts at bytes 3, 9
  // and 15.
  EXPECT_EQ(column, (Bytes{3, 4, 5, 9, 10, 11, 15, 16, 17}));
}

// --- ordered-dither matrix ---------------------------------------------------

TEST(BayerMatrixTest, OrderTwoGivesTheFourByFourRows) {
  std::int32_t matrix[64][kBayerRowLength] = {};
  EXPECT_EQ(BuildBayerMatrix(Ditherer(), matrix, 2), matrix);
  // Side 2 is {0, 2}, {3, 1}. The top row of side 4 is then 4 * {0, 2} = 0, 8 followed by the same
  // plus 2 = 2, 10.
  const std::int32_t expected[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(matrix[y][x], expected[y][x]) << x << "," << y;
  }
}

TEST(BayerMatrixTest, OrderSixHoldsEveryValueOnceAndOthersChangeNothing) {
  std::int32_t matrix[64][kBayerRowLength] = {};
  BuildBayerMatrix(Ditherer(), matrix, 6);
  std::set<std::int32_t> values;
  for (const auto& row : matrix) values.insert(std::begin(row), std::end(row));
  // 64 x 64 entries with 4096 distinct values, none negative and the largest 4095, must be 0..4095
  // once each.
  EXPECT_EQ(values.size(), 4096u);
  EXPECT_EQ(*values.rbegin(), 4095);
  std::int32_t untouched[64][kBayerRowLength] = {};
  // Order 7 would need a side of 128, twice the length of a row.
  BuildBayerMatrix(Ditherer(), untouched, 7);
  BuildBayerMatrix(Ditherer(), untouched, 0);
  for (const auto& row : untouched) {
    for (const std::int32_t v : row) EXPECT_EQ(v, 0);
  }
}

TEST(PowerOfTwoShiftTest, ShiftsCountLessOnePlaces) {
  const Ditherer d;
  EXPECT_EQ(PowerOfTwoShift(d, 3, 0), 3);
  EXPECT_EQ(PowerOfTwoShift(d, 3, 1), 3);
  EXPECT_EQ(PowerOfTwoShift(d, 3, 4), 24);
  EXPECT_EQ(PowerOfTwoShift(d, 1, 32), std::int32_t(0x80000000u));
  // It is count - 1 that wraps: 32 shifts by 31 into the sign bit, while 33 shifts by 32, which
  // wraps to 0.
  EXPECT_EQ(PowerOfTwoShift(d, 1, 33), 1) << "the count is taken modulo 32";
}

}  // namespace
}  // namespace qvk::cardfm::screening
