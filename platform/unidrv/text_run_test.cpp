#include "platform/unidrv/text_run.h"

#include <gtest/gtest.h>

#include "platform/gdi/engine.h"
#include "platform/gdi/font.h"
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

}  // namespace
}  // namespace qvk::unidrv
