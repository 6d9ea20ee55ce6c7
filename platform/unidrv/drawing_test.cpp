#include "platform/unidrv/drawing.h"

#include <gtest/gtest.h>

#include "platform/gdi/surface.h"

namespace qvk::unidrv {
namespace {

using gdi::GetPixel;

constexpr uint32_t kWhite = 0xFFFFFF;

// Draws `page` (page_width × page_height) in bands of `lines` and returns the page's pixels.
std::vector<uint32_t> Render(const Page& page, int32_t page_width, int32_t page_height,
                             int32_t lines) {
  const PageSources sources = PrepareSources(page);
  std::vector<uint32_t> pixels;
  for (int32_t top = 0; top < page_height; top += lines) {
    gdi::Surface band =
        gdi::Surface::Create(page_width, std::min(lines, page_height - top), gdi::BMF_24BPP);
    DrawBand(EngineCalls(), page, sources, band.so(), page_width, page_height, top);
    for (int32_t y = 0; y < band.height(); ++y)
      for (int32_t x = 0; x < page_width; ++x) pixels.push_back(GetPixel(*band.so(), x, y));
  }
  return pixels;
}

TEST(Drawing, ABandNamesTheItemWhoseCallFailedAndDrawsNothingAfterIt) {
  Page page;
  page.items.emplace_back(DrawLine{0, 0, 3, 0, 1, 0x000000});
  page.items.emplace_back(DrawRect{0, 2, 2, 2, 0x000000});
  page.items.emplace_back(DrawLine{0, 4, 3, 4, 1, 0xFF0000});
  const PageSources sources = PrepareSources(page);
  gdi::Surface band = gdi::Surface::Create(4, 5, gdi::BMF_24BPP);
  DrawCalls calls = EngineCalls();
  calls.bitBlt = [](auto...) -> gdi::BOOL { return 0; };
  EXPECT_EQ(DrawBand(calls, page, sources, band.so(), 4, 5, 0), std::optional<size_t>(1));
  EXPECT_EQ(GetPixel(*band.so(), 0, 0), 0u);      // drawn before the failure
  EXPECT_EQ(GetPixel(*band.so(), 0, 4), kWhite);  // not drawn after it
  // Items off the band need no call and cannot fail.
  gdi::Surface lower = gdi::Surface::Create(4, 1, gdi::BMF_24BPP);
  EXPECT_EQ(DrawBand(calls, page, sources, lower.so(), 4, 5, 4), std::nullopt);
  EXPECT_EQ(DrawBand(EngineCalls(), page, sources, band.so(), 4, 5, 0), std::nullopt);
}

TEST(Drawing, ItemsCrossingBandsLookAsOnOnePage) {
  Page page;
  page.items.emplace_back(DrawRect{1, 1, 2, 3, 0x000000});
  page.items.emplace_back(DrawLine{0, 4, 4, 4, 1, 0xFF0000});
  const std::vector<uint32_t> whole = Render(page, 4, 5, 5);
  EXPECT_EQ(whole, Render(page, 4, 5, 2));
  EXPECT_EQ(whole, Render(page, 4, 5, 1));
  constexpr uint32_t K = 0, W = kWhite, R = 0xFF0000;
  EXPECT_EQ(whole, (std::vector<uint32_t>{W, W, W, W,  //
                                          W, K, K, W,  //
                                          W, K, K, W,  //
                                          W, K, K, W,  //
                                          R, R, R, R}));
}

TEST(Drawing, ImagesBecomeSourcesOfTheirFormatAndStretch) {
  const auto shared = [](gdi::Image image) {
    return std::make_shared<const gdi::Image>(std::move(image));
  };
  gdi::Image two_level{2, 1, 3, {0, 0, 0, 0xFF, 0xFF, 0xFF}};
  auto mono = MakeSourceBitmap(shared(two_level));
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->so()->iBitmapFormat, gdi::BMF_1BPP);
  EXPECT_EQ(MakeSourceBitmap(shared({1, 1, 1, {0x80}}))->so()->iBitmapFormat, gdi::BMF_8BPP);
  gdi::Image colour{1, 1, 3, {1, 2, 3}};
  auto bgr = MakeSourceBitmap(shared(colour));
  EXPECT_EQ(bgr->so()->iBitmapFormat, gdi::BMF_24BPP);
  EXPECT_EQ(bgr->translation(), nullptr);
  EXPECT_EQ(MakeSourceBitmap(shared({2, 2, 3, {1, 2, 3}})), nullptr);  // short pixel data
  EXPECT_EQ(MakeSourceBitmap(nullptr), nullptr);

  Page page;
  page.items.emplace_back(DrawImage{std::make_shared<const gdi::Image>(two_level), 0, 0, 4, 2});
  EXPECT_EQ(Render(page, 4, 2, 1),
            (std::vector<uint32_t>{0, 0, kWhite, kWhite, 0, 0, kWhite, kWhite}));
  Page background;
  background.background = std::make_shared<const gdi::Image>(colour);
  EXPECT_EQ(Render(background, 2, 2, 1), std::vector<uint32_t>(4, 0x030201));
}

// A colour or grey image whose rows are whole 4-byte words is read where
// it lies, kept alive by its bitmap; other rows are copied into rows padded
// to 4 bytes.
TEST(Drawing, ImagesWhoseRowsAreSurfaceRowsAreReadWhereTheyLie) {
  struct Case {
    gdi::Image image;
    bool readInPlace;
    uint32_t lastPixel;
  };
  const Case cases[] = {
      {{4, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6}},
       true, 0x060504},
      {{4, 1, 1, {0x10, 0x20, 0x30, 0x40}}, true, 0x40},
      {{3, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1}}, false, 0x010203},
      {{3, 1, 1, {0x10, 0x20, 0x30}}, false, 0x30},
  };
  for (const Case& c : cases) {
    auto image = std::make_shared<const gdi::Image>(c.image);
    const uint8_t* pixels = image->pixels.data();
    auto source = MakeSourceBitmap(image);
    image.reset();  // the bitmap keeps what it reads
    ASSERT_NE(source, nullptr);
    gdi::SURFOBJ* rows = source->so();
    EXPECT_EQ(rows->pvScan0 == pixels, c.readInPlace) << c.image.width;
    EXPECT_EQ(rows->lDelta, gdi::SurfaceStride(int32_t(c.image.width), rows->iBitmapFormat));
    EXPECT_EQ(gdi::GetPixel(*rows, int32_t(c.image.width) - 1, int32_t(c.image.height) - 1),
              c.lastPixel);
  }
}

TEST(Drawing, APageTakesOverTheBitmapsOfTheImagesThePageBeforeShowed) {
  const auto photo = std::make_shared<const gdi::Image>(gdi::Image{1, 1, 3, {1, 2, 3}});
  const auto other = std::make_shared<const gdi::Image>(gdi::Image{1, 1, 3, {4, 5, 6}});
  Page first, second, third;
  first.background = photo;
  first.items.emplace_back(DrawImage{other, 0, 0, 1, 1});
  second.background = other;  // shown before as an item
  second.items.emplace_back(DrawImage{photo, 0, 0, 1, 1});
  second.items.emplace_back(DrawImage{photo, 1, 0, 1, 1});
  third.items.emplace_back(DrawImage{std::make_shared<const gdi::Image>(*photo), 0, 0, 1, 1});
  const PageSources one = PrepareSources(first);
  const PageSources two = PrepareSources(second, &one);
  EXPECT_EQ(two.background, one.images[0]);
  EXPECT_EQ(two.images[0], one.background);
  EXPECT_EQ(two.images[1], one.background);
  // Equal pixels are another image: its own bitmap.
  const PageSources three = PrepareSources(third, &two);
  ASSERT_NE(three.images[0], nullptr);
  EXPECT_NE(three.images[0], one.background);
}

TEST(Drawing, WideLinesAreStrokedAroundTheirCentre) {
  Page page;
  page.items.emplace_back(DrawLine{1, 2, 4, 2, 3, 0x000000});
  const std::vector<uint32_t> pixels = Render(page, 6, 5, 2);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      const bool ink = y >= 1 && y <= 3 && x >= 1 && x <= 3;
      EXPECT_EQ(pixels[y * 6 + x], ink ? 0u : kWhite) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace qvk::unidrv
