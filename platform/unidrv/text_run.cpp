#include "platform/unidrv/text_run.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/font.h"
#include "platform/system/utf8_encode.h"

namespace qvk::unidrv {

namespace {

using namespace gdi;

constexpr int32_t kDpi = 600;

// The code points of UTF-16 text; an unpaired surrogate becomes U+FFFD, as
// the font measures it.
std::vector<char32_t> CodePoints(std::u16string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) out.push_back(qvk::text::NextCodePoint(text, i));
  return out;
}

}  // namespace

std::shared_ptr<FontObject> FontObjects::Open(const std::u16string& face, int32_t pixel_height) {
  auto& font = fonts_[{face, pixel_height}];
  if (!font) font = FontObject::Open(face, pixel_height);
  return font;
}

std::shared_ptr<TextRun> TextRun::Layout(const DrawText& item, FontObjects* fonts) {
  if (item.text.empty() || !(item.points > 0) || item.points > 10000) return nullptr;
  const auto pixel_height =
      std::max(static_cast<int32_t>(std::lround(item.points * kDpi / kPointsPerInch)), 1);
  std::shared_ptr<FontObject> font =
      fonts ? fonts->Open(item.face, pixel_height) : FontObject::Open(item.face, pixel_height);
  if (!font) return nullptr;
  auto run = std::shared_ptr<TextRun>(new TextRun);
  run->text_ = item.text;
  const FontMetrics metrics = font->font().Metrics();
  const int32_t baseline = item.y + metrics.ascent;
  int32_t pen = item.x;
  RECTL bounds{item.x, item.y, item.x, item.y + metrics.ascent + metrics.descent};
  const std::vector<char32_t> code_points = CodePoints(item.text);
  run->bits_.reserve(code_points.size());
  run->defs_.reserve(code_points.size());
  for (char32_t c : code_points) {
    const HGLYPH handle = font->HandleFor(c);
    const Glyph& glyph = *font->BoxOf(handle);
    // The bitmap itself is fetched when the run is drawn: the font may drop it meanwhile.
    run->bits_.push_back({{glyph.left, -glyph.top}, {glyph.width, glyph.height}, nullptr});
    run->defs_.push_back({&run->bits_.back()});
    run->positions_.push_back({handle, &run->defs_.back(), {pen, baseline}});
    run->advances_.push_back(glyph.advance);
    bounds.left = std::min(bounds.left, pen + glyph.left);
    bounds.right =
        std::max(bounds.right, std::max(pen + glyph.advance, pen + glyph.left + glyph.width));
    bounds.top = std::min(bounds.top, baseline - glyph.top);
    bounds.bottom = std::max(bounds.bottom, baseline - glyph.top + glyph.height);
    pen += glyph.advance;
    font->TrimGlyphs();
  }
  run->bounds_ = bounds;
  run->font_ = std::move(font);
  return run;
}

BOOL TextRun::Draw(const std::function<DrvTextOutFn>& text_out, SURFOBJ* band, int32_t top,
                   uint32_t color) {
  RECTL bounds{bounds_.left, bounds_.top - top, bounds_.right, bounds_.bottom - top};
  const RECTL visible{std::max(bounds.left, 0), std::max(bounds.top, 0),
                      std::min(bounds.right, band->sizlBitmap.cx),
                      std::min(bounds.bottom, band->sizlBitmap.cy)};
  if (visible.right <= visible.left || visible.bottom <= visible.top) return kTrue;
  // The glyphs that touch the band are fetched (and stay with the font until
  // the call returns); the others go without bits, which draw nothing, so
  // that a string far larger than the band renders only what falls on it.
  // A glyph too large to be kept whole comes as the part of it on the band,
  // rendered for this call alone.
  std::vector<std::unique_ptr<Glyph>> parts;
  std::vector<std::pair<size_t, GLYPHBITS>> whole_boxes;  // of the glyphs given as parts
  const auto forget_bits = [&] {
    for (GLYPHBITS& bits : bits_) bits.aj = nullptr;
    for (const auto& [i, box] : whole_boxes) bits_[i] = box;
    font_->TrimGlyphs();
  };
  bool fetched = true;
  for (size_t i = 0; i < bits_.size() && fetched; ++i) {
    const GLYPHBITS& box = bits_[i];
    const int64_t left = int64_t{positions_[i].ptl.x} + box.ptlOrigin.x;
    const int64_t glyph_top = int64_t{positions_[i].ptl.y} - top + box.ptlOrigin.y;
    if (left >= visible.right || left + box.sizlBitmap.cx <= visible.left ||
        glyph_top >= visible.bottom || glyph_top + box.sizlBitmap.cy <= visible.top) {
      continue;
    }
    if (font_->IsLarge(positions_[i].hg)) {
      // The band's part of the glyph, in the rows and columns of its bitmap.
      const GlyphPart part{static_cast<int32_t>(std::max<int64_t>(visible.left - left, 0)),
                           static_cast<int32_t>(std::max<int64_t>(visible.top - glyph_top, 0)),
                           static_cast<int32_t>(std::min<int64_t>(visible.right - left,
                                                                  box.sizlBitmap.cx)),
                           static_cast<int32_t>(std::min<int64_t>(visible.bottom - glyph_top,
                                                                  box.sizlBitmap.cy))};
      auto glyph = font_->GlyphPartOf(positions_[i].hg, part);
      fetched = glyph != nullptr;
      if (!fetched) break;
      whole_boxes.emplace_back(i, box);
      bits_[i] = {{glyph->left, -glyph->top},
                  {glyph->width, glyph->height},
                  glyph->bits.empty() ? nullptr : glyph->bits.data()};
      parts.push_back(std::move(glyph));
      continue;
    }
    const Glyph* glyph = font_->GlyphOf(positions_[i].hg);
    fetched = glyph != nullptr;
    if (fetched) bits_[i].aj = glyph->bits.data();
  }
  if (!fetched) {
    forget_bits();
    return kFalse;
  }
  std::vector<GLYPHPOS> positions = positions_;
  for (GLYPHPOS& p : positions) p.ptl.y -= top;
  STROBJ text;
  text.cGlyphs = static_cast<uint32_t>(positions.size());
  text.flAccel = SO_FLAG_DEFAULT_PLACEMENT;
  text.rclBkGround = bounds;
  text.pgp = positions.data();
  text.pwszOrg = text_.c_str();
  text.advances = advances_.data();
  CLIPOBJ clip;
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = visible;
  BRUSHOBJ fore;
  fore.iSolidColor = color & 0xFFFFFF;
  POINTL origin = positions.empty() ? POINTL{} : positions.front().ptl;
  const BOOL drawn = text_out(band, &text, font_->fo(), &clip, nullptr, nullptr, &fore, nullptr,
                              &origin, R2_COPYPEN | R2_COPYPEN << 8);
  forget_bits();
  return drawn;
}

}  // namespace qvk::unidrv
