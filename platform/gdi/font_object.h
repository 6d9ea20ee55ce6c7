#pragma once
// The realised font behind a FONTOBJ: glyph handles (the face's glyph
// indices) for characters, their two-level bitmaps, and the glyph set that
// maps characters to handles, as a driver's text hook reads them.
// The glyph set holds the printable ASCII characters and every character
// the font object has been asked for, in runs of consecutive characters.
// A glyph's bitmap is rendered when a string needs it, and the object keeps
// rendered glyphs within kGlyphCacheBytes: `TrimGlyphs` drops the least
// recently used ones (never the last one used, so that one large glyph drawn
// again and again is rendered once) and they are rendered again when asked.
// A tiled glyph (font.h: `IsTiledGlyph`) is measured but not rendered whole
// for a string: whoever draws it renders only the part it draws
// (`GlyphPartOf`), so that a glyph far larger than the band costs the band.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/ddi.h"

namespace qvk::gdi {

class Font;
struct Glyph;
struct GlyphPart;

class FontObject {
 public:
  // Null when the face cannot be opened at that size.
  static std::unique_ptr<FontObject> Open(std::u16string_view face, int32_t pixel_height);
  ~FontObject();
  FontObject(const FontObject&) = delete;
  FontObject& operator=(const FontObject&) = delete;

  // The bytes of glyph bitmaps the object keeps between strings.
  static constexpr size_t kGlyphCacheBytes = 16 << 20;

  FONTOBJ* fo() { return &fo_; }
  const Font& font() const { return *font_; }
  // The glyph handle of a character, which joins the glyph set; renders nothing.
  HGLYPH HandleFor(char32_t code_point);
  // The glyph of a handle met before (rendered now if it is not kept), or
  // null. Valid until the next TrimGlyphs.
  const Glyph* GlyphOf(HGLYPH handle);
  // The box (size, origin) and advance of a handle met before, or null: a
  // glyph rendered whole is rendered for it (GlyphOf), a tiled one only
  // measured. Valid until the next TrimGlyphs.
  const Glyph* BoxOf(HGLYPH handle);
  // True for a handle whose glyph is tiled: drawn by parts.
  bool IsLarge(HGLYPH handle);
  // The part of a handle's glyph bitmap (see Font::RenderGlyphPart),
  // rendered now and kept by the caller alone; null for an unknown handle.
  std::unique_ptr<Glyph> GlyphPartOf(HGLYPH handle, const GlyphPart& part);
  // Drops kept glyphs, least recently used first, down to kGlyphCacheBytes.
  void TrimGlyphs();
  // The bytes of the bitmaps kept now.
  size_t KeptGlyphBytes() const { return kept_bytes_; }
  const FD_GLYPHSET* GlyphSet();
  // Writes the handles of the glyph set (when `handles` is not null); their count.
  uint32_t AllHandles(HGLYPH* handles);

 private:
  explicit FontObject(std::shared_ptr<const Font> font);
  std::shared_ptr<const Font> font_;
  FONTOBJ fo_;
  struct Kept {
    std::unique_ptr<Glyph> glyph;  // null until a string needs it
    std::unique_ptr<Glyph> box;    // measured, without bits; null until asked
    uint64_t lastUse = 0;
  };
  const Glyph* Measured(Kept& kept, HGLYPH handle);
  std::map<HGLYPH, Kept> glyphs_;  // every handle given out
  uint64_t uses_ = 0;
  size_t kept_bytes_ = 0;
  std::map<char16_t, HGLYPH> characters_;
  bool set_current_ = false;
  std::vector<WCRUN> runs_;
  std::vector<HGLYPH> run_handles_;
  FD_GLYPHSET set_;
};

// All glyph handles of the font (written when `handles` is not null); their count.
uint32_t FONTOBJ_cGetAllGlyphHandles(FONTOBJ* font, HGLYPH* handles);
// The font's glyph set; null without a realised font.
const FD_GLYPHSET* FONTOBJ_pfdg(FONTOBJ* font);
// FO_GLYPHBITS of the first handle into *glyph (a GLYPHBITS*); 1, or 0 for
// another mode or an unknown handle.
uint32_t FONTOBJ_cGetGlyphs(FONTOBJ* font, uint32_t mode, uint32_t count, HGLYPH* handles,
                            void** glyph);

}  // namespace qvk::gdi
