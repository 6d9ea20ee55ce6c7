/*
 * Hands out glyph handles for characters, renders or measures their glyphs on demand, and answers
 * the FONTOBJ queries from them. HandleFor comes first: the lookups by handle refuse one it has
 * not entered in glyphs_. GlyphOf and BoxOf then fill the entry, and TrimGlyphs may drop its
 * bitmap again while the handle stays known. A new 16-bit character marks the glyph set stale, and
 * GlyphSet rebuilds it on the next request.
 */
#include "platform/gdi/font_object.h"

#include <algorithm>

#include "platform/gdi/font.h"

namespace qvk::gdi {

namespace {
constexpr char32_t kFirstPrintable = 0x20, kLastPrintable = 0x7E;
}

std::unique_ptr<FontObject> FontObject::Open(std::u16string_view face, int32_t pixel_height) {
  auto font = Font::Open(face, pixel_height);
  if (!font) return nullptr;
  return std::unique_ptr<FontObject>(new FontObject(std::move(font)));
}

FontObject::FontObject(std::shared_ptr<const Font> font) : font_(std::move(font)) {
  fo_.font = this;
  fo_.flFontType = 0;
  for (char32_t c = kFirstPrintable; c <= kLastPrintable; ++c) HandleFor(c);
}

FontObject::~FontObject() = default;

HGLYPH FontObject::HandleFor(char32_t code_point) {
  const HGLYPH handle = font_->GlyphIndex(code_point);
  // Characters can share a handle, as those the face lacks share 0; try_emplace then leaves the
  // entry and its rendered glyph alone. Code points above 0xFFFF get a handle but stay out of the
  // glyph set, whose keys are 16 bits wide.
  glyphs_.try_emplace(handle);
  if (code_point <= 0xFFFF &&
      characters_.emplace(static_cast<char16_t>(code_point), handle).second) {
    set_current_ = false;
  }
  return handle;
}

const Glyph* FontObject::GlyphOf(HGLYPH handle) {
  const auto found = glyphs_.find(handle);
  if (found == glyphs_.end()) return nullptr;
  Kept& kept = found->second;
  if (!kept.glyph) {
    kept.glyph = font_->RenderGlyph(handle);
    kept_bytes_ += kept.glyph->bits.size();
  }
  kept.lastUse = ++uses_;
  return kept.glyph.get();
}

const Glyph* FontObject::Measured(Kept& kept, HGLYPH handle) {
  if (!kept.box) kept.box = std::make_unique<Glyph>(font_->MeasureGlyph(handle));
  return kept.box.get();
}

bool FontObject::IsLarge(HGLYPH handle) {
  const auto found = glyphs_.find(handle);
  if (found == glyphs_.end()) return false;
  return IsTiledGlyph(*Measured(found->second, handle));
}

const Glyph* FontObject::BoxOf(HGLYPH handle) {
  const auto found = glyphs_.find(handle);
  if (found == glyphs_.end()) return nullptr;
  // A glyph drawn whole is measured by its rendering, as it is drawn.
  return IsLarge(handle) ? found->second.box.get() : GlyphOf(handle);
}

std::unique_ptr<Glyph> FontObject::GlyphPartOf(HGLYPH handle, const GlyphPart& part) {
  if (!glyphs_.contains(handle)) return nullptr;
  return font_->RenderGlyphPart(handle, part);
}

void FontObject::TrimGlyphs() {
  while (kept_bytes_ > kGlyphCacheBytes) {
    Kept* oldest = nullptr;
    for (auto& [handle, kept] : glyphs_) {
      // lastUse equals uses_ only for the last glyph handed out, so the pointer GlyphOf just
      // returned for it survives a trim.
      if (kept.glyph && kept.lastUse != uses_ && (!oldest || kept.lastUse < oldest->lastUse))
        oldest = &kept;
    }
    if (!oldest) return;  // only the last one used is left
    kept_bytes_ -= oldest->glyph->bits.size();
    oldest->glyph.reset();
  }
}

const FD_GLYPHSET* FontObject::GlyphSet() {
  if (set_current_) return &set_;
  runs_.clear();
  run_handles_.clear();
  run_handles_.reserve(characters_.size());
  for (const auto& [character, handle] : characters_) {
    // The map is in ascending order, so one pass finds the runs: space to '~' is 0x20 plus 95
    // glyphs, so 0x7F would extend it, but U+00E9 opens a second run, whose handles start at
    // offset 95.
    if (runs_.empty() || runs_.back().wcLow + runs_.back().cGlyphs != character) {
      runs_.push_back({character, 0, nullptr});
    }
    ++runs_.back().cGlyphs;
    run_handles_.push_back(handle);
  }
  size_t offset = 0;
  for (WCRUN& run : runs_) {
    run.phg = run_handles_.data() + offset;
    offset += run.cGlyphs;
  }
  set_.cGlyphsSupported = static_cast<uint32_t>(run_handles_.size());
  set_.cRuns = static_cast<uint32_t>(runs_.size());
  set_.awcrun = runs_.data();
  set_current_ = true;
  return &set_;
}

uint32_t FontObject::AllHandles(HGLYPH* handles) {
  GlyphSet();
  if (handles) std::copy(run_handles_.begin(), run_handles_.end(), handles);
  return static_cast<uint32_t>(run_handles_.size());
}

uint32_t FONTOBJ_cGetAllGlyphHandles(FONTOBJ* font, HGLYPH* handles) {
  return font && font->font ? font->font->AllHandles(handles) : 0;
}

const FD_GLYPHSET* FONTOBJ_pfdg(FONTOBJ* font) {
  return font && font->font ? font->font->GlyphSet() : nullptr;
}

uint32_t FONTOBJ_cGetGlyphs(FONTOBJ* font, uint32_t mode, uint32_t count, HGLYPH* handles,
                            void** glyph) {
  if (glyph) *glyph = nullptr;
  if (!font || !font->font || mode != FO_GLYPHBITS || count == 0 || !handles || !glyph) return 0;
  const Glyph* found = font->font->GlyphOf(handles[0]);
  if (!found) return 0;
  static thread_local GLYPHBITS
      bits;  // valid until the next call on this thread, as the engine's cache
  // The origin counts downwards while top counts upwards, hence the minus: a top of 23 gives y =
  // -23. The bits are not copied, so TrimGlyphs can end them too.
  bits = {{found->left, -found->top}, {found->width, found->height}, found->bits.data()};
  *glyph = &bits;
  return 1;
}

}  // namespace qvk::gdi
