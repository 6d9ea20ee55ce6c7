#include "platform/unidrv/text_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gdi/engine.h"
#include "platform/gdi/font.h"
#include "platform/gdi/font_testing.h"
#include "platform/gdi/surface.h"

namespace qvk::unidrv {
namespace {

DrawText Stripe() {
  DrawText text;
  text.text = u"~%ABC123?";
  text.x = 30;
  text.y = 40;
  text.face = u"Arial";
  text.points = 12;  // 100 pixels at 600 dpi
  return text;
}

TEST(TextRun, GlyphsSitOnTheBaselineAndAdvanceByTheirWidths) {
  auto run = TextRun::Layout(Stripe());
  ASSERT_NE(run, nullptr);
  auto font = gdi::Font::Open(u"Arial", 100);
  ASSERT_NE(font, nullptr);
  const int32_t baseline = 40 + font->Metrics().ascent;
  ASSERT_EQ(run->positions().size(), 9u);
  int32_t pen = 30;
  const std::u16string text = u"~%ABC123?";
  for (size_t i = 0; i < text.size(); ++i) {
    const gdi::Glyph& glyph = font->GlyphFor(text[i]);
    EXPECT_EQ(run->positions()[i].ptl.x, pen) << i;
    EXPECT_EQ(run->positions()[i].ptl.y, baseline) << i;
    EXPECT_EQ(run->positions()[i].hg, glyph.index) << i;
    EXPECT_EQ(run->advances()[i], glyph.advance) << i;
    pen += glyph.advance;
  }
  EXPECT_EQ(pen - 30, font->TextWidth(text));
  EXPECT_EQ(TextRun::Layout(DrawText{u"", 0, 0, u"Arial", 12, 0}), nullptr);
}

TEST(TextRun, DrawsTheGlyphInkAtItsPositionsInEveryBand) {
  auto run = TextRun::Layout(Stripe());
  ASSERT_NE(run, nullptr);
  auto font = gdi::Font::Open(u"Arial", 100);
  const gdi::RECTL bounds = run->bounds();
  const int32_t height = bounds.bottom + 10, width = bounds.right + 10;
  // The page drawn in bands of 37 lines, gathered into one page.
  std::vector<uint32_t> page;
  for (int32_t top = 0; top < height; top += 37) {
    gdi::Surface band = gdi::Surface::Create(width, std::min(37, height - top), gdi::BMF_24BPP);
    run->Draw(&gdi::EngTextOut, band.so(), top, 0x0000FF);
    for (int32_t y = 0; y < band.height(); ++y)
      for (int32_t x = 0; x < width; ++x) page.push_back(gdi::GetPixel(*band.so(), x, y));
  }
  // What the glyphs' bitmaps say, placed by hand.
  std::vector<uint32_t> expected(static_cast<size_t>(width) * height, 0xFFFFFF);
  int32_t pen = 30;
  const int32_t baseline = 40 + font->Metrics().ascent;
  for (char16_t c : std::u16string(u"~%ABC123?")) {
    const gdi::Glyph& glyph = font->GlyphFor(c);
    for (int32_t row = 0; row < glyph.height; ++row)
      for (int32_t column = 0; column < glyph.width; ++column)
        if (glyph.bits[static_cast<size_t>(row) * glyph.width + column])
          expected[static_cast<size_t>(baseline - glyph.top + row) * width + pen + glyph.left +
                   column] = 0x0000FF;
    pen += glyph.advance;
  }
  EXPECT_EQ(page, expected);
  EXPECT_NE(std::count(page.begin(), page.end(), 0x0000FFu), 0);
}

TEST(TextRun, AdvanceWidthsReachTheDriverIn28Dot36) {
  auto run = TextRun::Layout(Stripe());
  ASSERT_NE(run, nullptr);
  gdi::STROBJ* seen = nullptr;
  std::vector<gdi::POINTQF> widths(9);
  std::vector<gdi::POINTL> positions;
  gdi::Surface band = gdi::Surface::Create(800, 300, gdi::BMF_24BPP);
  run->Draw(
      [&](gdi::SURFOBJ*, gdi::STROBJ* text, gdi::FONTOBJ*, gdi::CLIPOBJ*, gdi::RECTL*, gdi::RECTL*,
          gdi::BRUSHOBJ*, gdi::BRUSHOBJ*, gdi::POINTL*, gdi::MIX) -> gdi::BOOL {
        seen = text;
        EXPECT_TRUE(gdi::STROBJ_bGetAdvanceWidths(text, 0, 9, widths.data()));
        uint32_t count = 0;
        gdi::GLYPHPOS* glyphs = nullptr;
        gdi::STROBJ_vEnumStart(text);
        gdi::STROBJ_bEnumPositionsOnly(text, &count, &glyphs);
        for (uint32_t i = 0; i < count; ++i) positions.push_back(glyphs[i].ptl);
        EXPECT_EQ(std::u16string(text->pwszOrg, text->cGlyphs), u"~%ABC123?");
        return 1;
      },
      band.so(), 20, 0);
  ASSERT_NE(seen, nullptr);
  ASSERT_EQ(positions.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(widths[i].x >> gdi::kQuadFixShift, run->advances()[i]);
    EXPECT_EQ(positions[i].y, run->positions()[i].ptl.y - 20);  // in the band's rows
  }
}

// Glyphs far larger than the band: only those that touch the band come with
// their bits (rendered for it); the others come without, and the band shows
// the ink of the first glyph alone, as the whole glyph placed by hand does.
TEST(TextRun, OnlyTheGlyphsThatTouchTheBandAreRenderedForIt) {
  const DrawText huge{u"MW", 0, 0, u"Arial", 1000, 0};  // each glyph some 7000 pixels wide
  auto run = TextRun::Layout(huge);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->positions().size(), 2u);
  const gdi::GLYPHPOS second = run->positions()[1];
  ASSERT_GT(second.ptl.x + second.pgdf->pgb->ptlOrigin.x, 2112);  // right of the band
  // Rows of the first glyph's ink, well inside it.
  const gdi::GLYPHPOS first = run->positions()[0];
  const int32_t top = first.ptl.y + first.pgdf->pgb->ptlOrigin.y + 1000;
  gdi::Surface band = gdi::Surface::Create(2112, 64, gdi::BMF_24BPP);
  std::vector<bool> with_bits;
  run->Draw(
      [&](gdi::SURFOBJ* surface, gdi::STROBJ* text, gdi::FONTOBJ* font, gdi::CLIPOBJ* clip,
          gdi::RECTL* extra, gdi::RECTL* opaque, gdi::BRUSHOBJ* fore, gdi::BRUSHOBJ* back,
          gdi::POINTL* origin, gdi::MIX mix) -> gdi::BOOL {
        for (uint32_t i = 0; i < text->cGlyphs; ++i)
          with_bits.push_back(text->pgp[i].pgdf->pgb->aj != nullptr);
        return gdi::EngTextOut(surface, text, font, clip, extra, opaque, fore, back, origin, mix);
      },
      band.so(), top, 0);
  EXPECT_EQ(with_bits, (std::vector<bool>{true, false}));
  auto font = gdi::Font::Open(u"Arial", 8333);  // 1000 points at 600 dpi
  ASSERT_NE(font, nullptr);
  const gdi::Glyph& m = font->GlyphFor(U'M');
  const int32_t left = first.ptl.x + m.left;
  size_t inked = 0;
  for (int32_t y = 0; y < band.height(); ++y) {
    for (int32_t x = 0; x < band.width(); ++x) {
      const int32_t column = x - left, row = top + y - (first.ptl.y - m.top);
      const bool ink = column >= 0 && column < m.width &&
                       m.bits[static_cast<size_t>(row) * m.width + column] != 0;
      inked += ink;
      ASSERT_EQ(gdi::GetPixel(*band.so(), x, y), ink ? 0u : 0xFFFFFFu) << x << ", " << y;
    }
  }
  EXPECT_GT(inked, 0u);
}

// The pixels the tiles of a glyph's part hold: the tiles the part touches.
uint64_t TilePixels(int32_t first_row, int32_t end_row, int32_t first_column, int32_t end_column) {
  if (end_row <= first_row || end_column <= first_column) return 0;
  const auto tiles = [](int32_t first, int32_t end, int32_t size) {
    return uint64_t((end - 1) / size - first / size + 1);
  };
  return tiles(first_row, end_row, gdi::kGlyphTileRows) *
         tiles(first_column, end_column, gdi::kGlyphTileColumns) * gdi::kGlyphTileRows *
         gdi::kGlyphTileColumns;
}

// A glyph too large to be rendered whole costs the rasteriser the tiles of
// it that the band covers, not the glyph: laying it out renders none of it,
// a band of 64 rows inside it renders the one or two tile rows under the
// band, a band over its last rows the last tile row, a band below it none.
TEST(TextRun, AHugeGlyphIsRasterisedForTheBandsPartAlone) {
  const DrawText huge{u"MW", 0, 0, u"Arial", 1000, 0};
  const uint64_t before_layout = gdi::GlyphPixelsRasterisedForTesting();
  auto run = TextRun::Layout(huge);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(gdi::GlyphPixelsRasterisedForTesting(), before_layout);
  const gdi::GLYPHPOS first = run->positions()[0];
  const gdi::GLYPHBITS whole = *first.pgdf->pgb;
  const int32_t glyph_top = first.ptl.y + whole.ptlOrigin.y;
  const int32_t glyph_left = first.ptl.x + whole.ptlOrigin.x;
  const int32_t glyph_rows = whole.sizlBitmap.cy;
  ASSERT_GT(glyph_rows, 5000);
  ASSERT_GE(glyph_left, 0);
  constexpr int32_t kBandWidth = 2112, kBandRows = 64;
  const int32_t columns = std::min(kBandWidth - glyph_left, whole.sizlBitmap.cx);
  for (const int32_t row : {1000, 1100, glyph_rows - 10, -30, glyph_rows}) {
    gdi::Surface surface = gdi::Surface::Create(kBandWidth, kBandRows, gdi::BMF_24BPP);
    const uint64_t before = gdi::GlyphPixelsRasterisedForTesting();
    EXPECT_TRUE(run->Draw(&gdi::EngTextOut, surface.so(), glyph_top + row, 0));
    const uint64_t rasterised = gdi::GlyphPixelsRasterisedForTesting() - before;
    EXPECT_EQ(rasterised, TilePixels(std::max(row, 0), std::min(row + kBandRows, glyph_rows), 0,
                                     columns))
        << row;
    EXPECT_LE(rasterised, uint64_t{2} * gdi::kGlyphTileRows * 3 * gdi::kGlyphTileColumns) << row;
  }
  // The run's glyph boxes stay the whole glyphs' after the bands.
  const gdi::GLYPHBITS after = *run->positions()[0].pgdf->pgb;
  EXPECT_EQ(after.sizlBitmap.cx, whole.sizlBitmap.cx);
  EXPECT_EQ(after.sizlBitmap.cy, whole.sizlBitmap.cy);
  EXPECT_EQ(after.ptlOrigin.x, whole.ptlOrigin.x);
  EXPECT_EQ(after.ptlOrigin.y, whole.ptlOrigin.y);
  EXPECT_EQ(after.aj, nullptr);
}

}  // namespace
}  // namespace qvk::unidrv
