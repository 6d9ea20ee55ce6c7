#pragma once
// Fonts for the drawing surfaces and the headless windows: a Windows face name
// mapped to a host font file, and that font's glyphs as two-level bitmaps.
//
// As on Windows, a font is chosen by face name, height, weight and slant, and
// text is measured and drawn from the face's glyphs. Here: the face name goes
// through one table to one of three families installed from Debian (see
// `HostFamilyFor`), found with fontconfig and rendered with FreeType, hinted
// for two levels and without anti-aliasing, as a printer's surface takes them.
// A weight or slant the host file lacks (WenQuanYi Micro Hei has no bold) is
// made by emboldening or slanting the outline.
//
// Results: `ResolveFontFile` gives an empty path and `Font::Open` null when no
// font file can be found or opened; a character the face lacks gives the
// face's .notdef glyph (index 0), never an error.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qvk::gdi {

// A glyph as a printer's surface receives it: two levels, no anti-aliasing.
struct Glyph {
  uint32_t index = 0;             // the face's glyph index (the "glyph handle" callers keep)
  int32_t width = 0, height = 0;  // bitmap size in pixels
  int32_t left = 0;               // pen position to the bitmap's left column
  int32_t top = 0;                // baseline to the bitmap's top row, upwards positive
  int32_t advance = 0;            // horizontal pen advance in whole pixels
  std::vector<uint8_t> bits;  // width * height bytes, row by row from the top, 1 = ink, 0 = none
};

// A rectangle of a glyph's bitmap: columns [firstColumn, endColumn) and rows
// [firstRow, endRow), counted from the bitmap's left column and top row.
struct GlyphPart {
  int32_t firstColumn = 0, firstRow = 0, endColumn = 0, endRow = 0;
};

// A glyph whose bitmap holds more than kTiledGlyphPixels pixels (some 1000
// pixels square, 120 points at 600 dpi) is rasterised in tiles of
// kGlyphTileRows x kGlyphTileColumns counted from its top-left pixel, whole
// or in part alike, so that a part is bit for bit the whole glyph there and
// costs the tiles it touches. (The rasteriser decides a pixel whose centre
// lies on an edge by where the bitmap's bottom row lies: only the same
// tiles give the same pixels.) A smaller glyph is rendered whole.
inline constexpr int64_t kTiledGlyphPixels = int64_t{1} << 20;
inline constexpr int32_t kGlyphTileRows = 128;
inline constexpr int32_t kGlyphTileColumns = 1024;  // a multiple of 8: whole bytes of a row
bool IsTiledGlyph(const Glyph& glyph);  // by its box

// Pixels; descent positive. As Windows' text metrics: ascent and descent from
// the face's Windows ascent and descent, height = ascent + descent.
struct FontMetrics {
  int32_t ascent = 0, descent = 0, height = 0;
};

// The host family a Windows face name maps to (case-insensitive for Latin
// names): CJK UI faces ("宋体", "SimSun", "Microsoft YaHei", "新細明體", ...) ->
// "WenQuanYi Micro Hei"; Latin UI faces ("Arial", "MS Shell Dlg", "Tahoma",
// "Segoe UI", "Microsoft Sans Serif", ...) -> "Liberation Sans"; a host
// family named itself -> that family; anything else -> "DejaVu Sans".
std::u16string_view HostFamilyFor(std::u16string_view face);
// True for a face the host does not have: neither a face of the table, a
// host family nor a face registered from memory, so that its text is drawn
// with "DejaVu Sans" in its place.
bool IsSubstitutedFace(std::u16string_view face);

// Fonts registered from memory for this process, as AddFontMemResourceEx
// registers a font resource: every face of the file (a collection holds
// several) under each family, full and typographic family name its name
// table carries, in any language, and under the names the same design is
// published by elsewhere (see `kPublishedNames` in font.cpp). A registered
// face is found by any of them before the host table is asked; the bytes
// are copied. Null when FreeType cannot read the bytes as a font; *faces
// (when given) receives how many faces were registered.
void* RegisterMemoryFont(std::span<const uint8_t> bytes, uint32_t* faces);
// False for a handle not registered (or removed already). Fonts opened from
// it keep their bytes until they are released.
bool UnregisterMemoryFont(void* handle);
// True when a face registered from memory answers to this name.
bool IsMemoryFace(std::u16string_view face);
// How many fonts are registered from memory now.
size_t RegisteredMemoryFonts();

// The host font file a Windows face name maps to, through `HostFamilyFor`,
// resolved with fontconfig; empty when nothing usable is installed, and for a
// face registered from memory.
std::filesystem::path ResolveFontFile(std::u16string_view face, bool bold = false,
                                      bool italic = false);

// A size in points is pt * dpi / kPointsPerInch pixels.
inline constexpr int32_t kPointsPerInch = 72;

class Font {  // thread-safe; glyphs cached
 public:
  // pixel_height: the em height in pixels (a size in points at dpi: pt * dpi / 72). Null when no
  // font file could be opened, or the height is not positive.
  static std::shared_ptr<const Font> Open(std::u16string_view face, int32_t pixel_height,
                                          bool bold = false, bool italic = false);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  FontMetrics Metrics() const;
  // The reference stays valid as long as the font.
  const Glyph& GlyphFor(char32_t code_point) const;  // missing characters give the face's .notdef
  // The face's glyph index of a character (0, .notdef, when it lacks it), rendering nothing.
  uint32_t GlyphIndex(char32_t code_point) const;
  // A glyph rendered by its index, kept by the caller alone (the font's cache
  // does not hold it): for callers that bound their own glyph memory.
  std::unique_ptr<Glyph> RenderGlyph(uint32_t glyph_index) const;
  // The box (width, height, left, top) and advance RenderGlyph gives the
  // glyph, without its bits: for a glyph of any size, nothing is rendered.
  Glyph MeasureGlyph(uint32_t glyph_index) const;
  // A part of the bitmap RenderGlyph gives, bit for bit as there: of a tiled
  // glyph the tiles it touches are rendered, of another glyph the whole. The
  // part is clipped to the glyph's bitmap; the result's box is the clipped
  // part's (left and top moved in to it), empty when nothing of it is left.
  std::unique_ptr<Glyph> RenderGlyphPart(uint32_t glyph_index, const GlyphPart& part) const;
  int32_t Advance(char32_t code_point) const;
  // Text width in pixels of UTF-16 text (surrogate pairs joined, an unpaired
  // surrogate counted as U+FFFD), summing advances.
  int32_t TextWidth(std::u16string_view text) const;

  // The host file the glyphs come from; empty for a face registered from memory.
  const std::filesystem::path& File() const;
  int32_t PixelHeight() const;

  struct State;  // FreeType face and glyph cache

 private:
  explicit Font(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qvk::gdi
