#pragma once
// The realised font behind a FONTOBJ: glyph handles (the face's glyph
// indices) for characters, their two-level bitmaps, and the glyph set that
// maps characters to handles, as a driver's text hook reads them.
// The glyph set holds the printable ASCII characters and every character
// the font object has been asked for, in runs of consecutive characters.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/ddi.h"

namespace qvk::gdi {

class Font;
struct Glyph;

class FontObject {
 public:
  // Null when the face cannot be opened at that size.
  static std::unique_ptr<FontObject> Open(std::u16string_view face, int32_t pixel_height);
  FontObject(const FontObject&) = delete;
  FontObject& operator=(const FontObject&) = delete;

  FONTOBJ* fo() { return &fo_; }
  const Font& font() const { return *font_; }
  // The glyph handle of a character; the glyph is kept for GlyphBits.
  HGLYPH HandleFor(char32_t code_point);
  // The glyph of a handle met before, or null.
  const Glyph* GlyphOf(HGLYPH handle) const;
  const FD_GLYPHSET* GlyphSet();
  // Writes the handles of the glyph set (when `handles` is not null); their count.
  uint32_t AllHandles(HGLYPH* handles);

 private:
  explicit FontObject(std::shared_ptr<const Font> font);
  std::shared_ptr<const Font> font_;
  FONTOBJ fo_;
  std::map<HGLYPH, const Glyph*> glyphs_;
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
