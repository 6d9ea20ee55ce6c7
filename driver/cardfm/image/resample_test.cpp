/*
 * Checks the shrinking and resampling functions on 8-bit images of a few pixels, small enough to
 * work out each expected level by hand. Grey turns a list of levels into an image and Samples
 * flattens a result back into such a list, so the two bracket the call under test. The ResampleImg
 * tests start from raw pixels and read the returned block back as a packed DIB.
 */
#include "driver/cardfm/image/resample.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/dib.h"

namespace qvk::cardfm {
namespace {

using Bytes = std::vector<uint8_t>;

DibImage Grey(uint32_t width, uint32_t height, const Bytes& samples) {
  return *DibImage::FromRaw({width, height, 8, width, samples});
}

Bytes Samples(const DibImage& image) {
  Bytes out;
  for (uint32_t y = 0; y < image.height(); ++y) {
    auto row = image.Row(y);
    // Cutting at the width keeps any row padding out of the comparison; this counts one byte per
    // pixel.
    out.insert(out.end(), row.begin(), row.begin() + image.width());
  }
  return out;
}

TEST(Resample, ShrinkAveragesTheCoveredArea) {
  auto blocks = ShrinkByAreaAverage(Grey(4, 2, {10, 20, 30, 40, 50, 60, 70, 80}), 2, 1);
  ASSERT_TRUE(blocks);
  EXPECT_EQ(Samples(*blocks), (Bytes{35, 55}));
  // 3 → 2: each new pixel covers one and a half old ones.
  auto thirds = ShrinkByAreaAverage(Grey(3, 1, {0, 90, 180}), 2, 1);
  ASSERT_TRUE(thirds);
  // The middle pixel is shared half and half: (0 + 45) / 1.5 = 30 and (45 + 180) / 1.5 = 150.
  EXPECT_EQ(Samples(*thirds), (Bytes{30, 150}));
  EXPECT_FALSE(ShrinkByAreaAverage(Grey(3, 1, {0, 90, 180}), 2, 2)) << "never enlarges";
  EXPECT_FALSE(ShrinkByAreaAverage(Grey(3, 1, {0, 90, 180}), 0, 1));
}

TEST(Resample, EnlargesByNearestOrBilinear) {
  const DibImage two = Grey(2, 1, {10, 20});
  auto nearest = Resample(two, 4, 1, static_cast<uint32_t>(ResampleMethod::Nearest));
  ASSERT_TRUE(nearest);
  EXPECT_EQ(Samples(*nearest), (Bytes{10, 10, 20, 20}));
  auto bilinear = Resample(two, 4, 2, static_cast<uint32_t>(ResampleMethod::Bilinear));
  ASSERT_TRUE(bilinear);
  // With pixel centres lined up, the new ones fall at −0.25, 0.25, 0.75 and 1.25 of the old: the
  // outer two take the edge levels, the inner two give 12.5 and 17.5, rounded up.
  EXPECT_EQ(Samples(*bilinear), (Bytes{10, 13, 18, 20, 10, 13, 18, 20}));
  EXPECT_FALSE(Resample(two, 4, 1, 7)) << "unknown method";
}

TEST(ResampleImg, DeliversTheResizedImageAsAPackedDib) {
  const Bytes pixels = {10, 20, 30, 40, 50, 60, 70, 80};
  sys::HGLOBAL dib = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ResampleImg({4, 2, 8, 4, pixels}, 2, 1, 8, &dib, &size, 0), 1);
  sys::UniqueGlobal owned(dib);
  auto view = gdi::ReadPackedDib({static_cast<const uint8_t*>(dib), size});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->header.biWidth, 2);
  EXPECT_EQ(view->header.biHeight, 1);
  EXPECT_EQ(size, 40u + 1024u + 4u);
  EXPECT_EQ(view->pixels[0], 35);
  EXPECT_EQ(view->pixels[1], 55);
}

TEST(ResampleImg, RefusesAnotherBitCountOrAShrinkThatGrows) {
  const Bytes pixels(8, 1);
  sys::HGLOBAL dib = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(ResampleImg({4, 2, 8, 4, pixels}, 8, 4, 24, &dib, &size, 0), 0);
  // The width shrinks while the height grows, so the area-averaging path is taken and fails.
  EXPECT_EQ(ResampleImg({4, 2, 8, 4, pixels}, 2, 4, 8, &dib, &size, 0), 0);
  EXPECT_EQ(dib, nullptr);
  EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace qvk::cardfm
