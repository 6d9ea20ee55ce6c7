#include "platform/gdi/font_object.h"

#include <gtest/gtest.h>

#include "platform/gdi/font.h"

namespace qvk::gdi {
namespace {

TEST(FontObject, GlyphSetMapsCharactersToTheirGlyphHandles) {
  auto font = FontObject::Open(u"Arial", 40);
  ASSERT_NE(font, nullptr);
  const HGLYPH a = font->HandleFor(U'A');
  EXPECT_EQ(a, font->font().GlyphFor(U'A').index);
  EXPECT_NE(a, 0u);
  font->HandleFor(U'\u00E9');  // é joins the set in a run of its own

  const FD_GLYPHSET* set = FONTOBJ_pfdg(font->fo());
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->cRuns, 2u);
  EXPECT_EQ(set->awcrun[0].wcLow, u' ');
  EXPECT_EQ(set->awcrun[0].cGlyphs, 0x7E - 0x20 + 1);
  EXPECT_EQ(set->awcrun[0].phg['A' - ' '], a);
  EXPECT_EQ(set->awcrun[1].wcLow, u'\u00E9');
  EXPECT_EQ(set->cGlyphsSupported, 96u);

  std::vector<HGLYPH> handles(FONTOBJ_cGetAllGlyphHandles(font->fo(), nullptr));
  ASSERT_EQ(handles.size(), 96u);
  FONTOBJ_cGetAllGlyphHandles(font->fo(), handles.data());
  EXPECT_EQ(handles['A' - ' '], a);

  void* bits = nullptr;
  HGLYPH wanted = a;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font->fo(), FO_GLYPHBITS, 1, &wanted, &bits), 1u);
  const auto* glyph = static_cast<GLYPHBITS*>(bits);
  const Glyph& expected = font->font().GlyphFor(U'A');
  EXPECT_EQ(glyph->sizlBitmap.cx, expected.width);
  EXPECT_EQ(glyph->ptlOrigin.y, -expected.top);
  HGLYPH unknown = 0xFFFFFF;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font->fo(), FO_GLYPHBITS, 1, &unknown, &bits), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font->fo(), FO_PATHOBJ, 1, &wanted, &bits), 0u);
  EXPECT_EQ(FONTOBJ_pfdg(nullptr), nullptr);
}

TEST(FontObject, GlyphsAreRenderedWhenAStringNeedsThemAndKeptWithinTheBound) {
  // At 1000 pt on 600 dpi one glyph is some 8000 pixels square.
  auto font = FontObject::Open(u"Arial", 8333);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->KeptGlyphBytes(), 0u);  // the glyph set names glyphs, renders none
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(font->fo(), nullptr), 95u);

  const HGLYPH w = font->HandleFor(U'W');
  EXPECT_EQ(font->KeptGlyphBytes(), 0u);
  const Glyph* glyph = font->GlyphOf(w);
  ASSERT_NE(glyph, nullptr);
  EXPECT_GT(glyph->width, 4000);
  const std::vector<uint8_t> bits = glyph->bits;
  EXPECT_GT(font->KeptGlyphBytes(), FontObject::kGlyphCacheBytes);
  font->TrimGlyphs();  // the last glyph used stays, however large
  EXPECT_EQ(font->GlyphOf(w)->bits.size(), bits.size());

  // Another glyph used after it: the large one goes and comes back the same.
  const HGLYPH i = font->HandleFor(U'i');
  ASSERT_NE(font->GlyphOf(i), nullptr);
  font->TrimGlyphs();
  EXPECT_LE(font->KeptGlyphBytes(), FontObject::kGlyphCacheBytes);
  EXPECT_EQ(font->GlyphOf(w)->bits, bits);
}

// Two glyphs, each larger than the bound, kept before a third is used: the
// trim drops both, not one, however many it takes to come under the bound.
TEST(FontObject, TheTrimDropsAsManyGlyphsAsTheBoundNeeds) {
  auto font = FontObject::Open(u"Arial", 8333);
  ASSERT_NE(font, nullptr);
  for (const char32_t c : {U'W', U'M'}) {
    const Glyph* glyph = font->GlyphOf(font->HandleFor(c));
    ASSERT_NE(glyph, nullptr);
    ASSERT_GT(glyph->bits.size(), FontObject::kGlyphCacheBytes);
  }
  const Glyph* small = font->GlyphOf(font->HandleFor(U'.'));
  ASSERT_NE(small, nullptr);
  font->TrimGlyphs();
  EXPECT_EQ(font->KeptGlyphBytes(), small->bits.size());  // the last one used alone stays
}

TEST(FontObject, SmallGlyphsStayRenderedUnderTheBound) {
  auto font = FontObject::Open(u"Arial", 40);
  ASSERT_NE(font, nullptr);
  std::vector<const Glyph*> glyphs;
  for (char32_t c = U'a'; c <= U'z'; ++c) glyphs.push_back(font->GlyphOf(font->HandleFor(c)));
  const size_t kept = font->KeptGlyphBytes();
  EXPECT_GT(kept, 0u);
  font->TrimGlyphs();
  EXPECT_EQ(font->KeptGlyphBytes(), kept);
  for (char32_t c = U'a'; c <= U'z'; ++c)
    EXPECT_EQ(font->GlyphOf(font->HandleFor(c)), glyphs[c - U'a']);  // not rendered again
}

// A tiled glyph is measured for a string, not rendered: nothing is kept, and
// its parts come from the font one by one. A glyph rendered whole is
// rendered and kept, its box its rendering's.
TEST(FontObject, OnlyAGlyphRenderedWholeIsRenderedForItsBox) {
  auto huge = FontObject::Open(u"Arial", 8333);
  ASSERT_NE(huge, nullptr);
  const HGLYPH w = huge->HandleFor(U'W');
  ASSERT_TRUE(huge->IsLarge(w));
  const Glyph* box = huge->BoxOf(w);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->bits.empty());
  EXPECT_EQ(huge->KeptGlyphBytes(), 0u);
  const Glyph measured = huge->font().MeasureGlyph(w);
  EXPECT_EQ(box->width, measured.width);
  EXPECT_EQ(box->height, measured.height);
  EXPECT_GT(int64_t{box->width} * box->height, kTiledGlyphPixels);
  const auto part = huge->GlyphPartOf(w, {0, 0, box->width, 16});
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->height, 16);
  EXPECT_EQ(part->top, box->top);
  EXPECT_EQ(huge->KeptGlyphBytes(), 0u);  // the part is the caller's

  auto small = FontObject::Open(u"Arial", 100);
  ASSERT_NE(small, nullptr);
  const HGLYPH a = small->HandleFor(U'A');
  EXPECT_FALSE(small->IsLarge(a));
  const Glyph* kept = small->BoxOf(a);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept, small->GlyphOf(a));
  EXPECT_FALSE(kept->bits.empty());
  EXPECT_EQ(small->KeptGlyphBytes(), kept->bits.size());

  constexpr HGLYPH kUnknown = 0xFFFFFF;
  EXPECT_EQ(huge->BoxOf(kUnknown), nullptr);
  EXPECT_FALSE(huge->IsLarge(kUnknown));
  EXPECT_EQ(huge->GlyphPartOf(kUnknown, {0, 0, 1, 1}), nullptr);
}

}  // namespace
}  // namespace qvk::gdi
