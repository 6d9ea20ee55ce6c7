#include "platform/gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_RENDER_H
#include FT_SFNT_NAMES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <tuple>
#include <unordered_map>

#include "platform/gdi/font_testing.h"
#include "platform/system/utf8_encode.h"
#include "platform/text/text.h"

namespace qvk::gdi {
namespace {

constexpr std::u16string_view kCjkFamily = u"WenQuanYi Micro Hei";
constexpr std::u16string_view kLatinFamily = u"Liberation Sans";
constexpr std::u16string_view kFallbackFamily = u"DejaVu Sans";
// How many of the fonts opened last stay open when nobody holds them: more
// than the faces and sizes of the package's busiest window.
constexpr size_t kRecentFontsKept = 16;

// The UI faces of Chinese, Japanese and Korean Windows, by their English and
// native names.
constexpr std::u16string_view kCjkFaces[] = {
    u"宋体",
    u"SimSun",
    u"新宋体",
    u"NSimSun",
    u"黑体",
    u"SimHei",
    u"微软雅黑",
    u"Microsoft YaHei",
    u"Microsoft YaHei UI",
    u"楷体",
    u"KaiTi",
    u"仿宋",
    u"FangSong",
    u"新細明體",
    u"PMingLiU",
    u"細明體",
    u"MingLiU",
    u"微軟正黑體",
    u"Microsoft JhengHei",
    u"Microsoft JhengHei UI",
    u"MS Gothic",
    u"MS PGothic",
    u"MS UI Gothic",
    u"MS Mincho",
    u"Meiryo",
    u"Meiryo UI",
    u"Yu Gothic",
    u"Gulim",
    u"Dotum",
    u"Batang",
    u"Malgun Gothic",
    u"굴림",
    u"돋움",
    u"바탕",
    u"맑은 고딕",
    u"ＭＳ ゴシック",
    u"ＭＳ Ｐゴシック",
    u"メイリオ",
};
// The Latin UI faces of Windows, all sans-serif.
constexpr std::u16string_view kLatinFaces[] = {
    u"Arial",         u"MS Shell Dlg", u"MS Shell Dlg 2",
    u"Tahoma",        u"Segoe UI",     u"Microsoft Sans Serif",
    u"MS Sans Serif", u"Verdana",      u"Helvetica",
    u"System",
};

bool InTable(std::u16string_view face, std::span<const std::u16string_view> table) {
  for (auto name : table) {
    if (text::EqualsIgnoreCase(face, name)) return true;
  }
  return false;
}

// A host file, or bytes registered from memory, and the face within it (a
// collection holds several).
struct HostFace {
  std::filesystem::path file;
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // set for a face registered from memory
  int32_t index = 0;
};

struct FcPatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, FcPatternFree>;

// A configuration of our own rather than fontconfig's process-wide one, so
// that it is freed when the process ends.
struct FontConfiguration {
  std::mutex lock;  // a configuration is not to be used by two threads at once
  FcConfig* config = FcInitLoadConfigAndFonts();
  ~FontConfiguration() {
    if (config) FcConfigDestroy(config);
  }
};

std::optional<HostFace> AskFontconfig(FcConfig* config, std::u16string_view family, bool bold,
                                      bool italic) {
  if (!config) return std::nullopt;
  Pattern pattern(FcPatternCreate());
  const std::string family_utf8 = text::ToUtf8(family);
  FcPatternAddString(pattern.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family_utf8.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config, pattern.get(), &result));
  if (!match) return std::nullopt;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  HostFace face;
  face.file = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
  std::error_code error;
  if (!std::filesystem::is_regular_file(face.file, error)) return std::nullopt;
  return face;
}

// The host's fonts do not change while a process runs, and a window's every
// text asks for its face again: each family and style is asked of fontconfig
// once (a match costs far more than the drawing of a short text).
std::optional<HostFace> MatchFamily(std::u16string_view family, bool bold, bool italic) {
  static FontConfiguration fontconfig;
  static std::map<std::tuple<std::u16string, bool, bool>, std::optional<HostFace>> matched;
  const std::lock_guard lock(fontconfig.lock);
  if (!fontconfig.config) return std::nullopt;
  const auto key = std::tuple{std::u16string(family), bold, italic};
  const auto found = matched.find(key);
  if (found != matched.end()) return found->second;
  return matched[key] = AskFontconfig(fontconfig.config, family, bold, italic);
}

// --- Fonts registered from memory ------------------------------------------

// Designs published under two names: a face whose name table carries `name`
// also answers to `also` (the resource library's CJK font is the Noto build
// of the design its pages select by its Chinese name).
struct PublishedName {
  std::u16string_view name, also;
};
constexpr PublishedName kPublishedNames[] = {
    {u"Noto Sans CJK SC Medium", u"思源黑体 CN Medium"},
    {u"Noto Sans CJK SC Medium", u"Source Han Sans CN Medium"},
};

constexpr FT_UShort kFamilyNameId = 1, kFullNameId = 4, kTypographicFamilyNameId = 16;

struct MemoryFace {
  HostFace host;
  bool bold = false, italic = false;
  std::vector<std::u16string> names;
};
struct MemoryFont {
  std::vector<MemoryFace> faces;
};
struct MemoryFontTable {
  std::shared_mutex lock;
  std::vector<std::unique_ptr<MemoryFont>> fonts;  // in the order registered
};
MemoryFontTable& MemoryFonts() {
  static MemoryFontTable table;
  return table;
}

// A name record's text: UTF-16BE on the Unicode and Windows platforms, ASCII
// of Mac Roman; empty for other encodings.
std::u16string NameText(const FT_SfntName& name) {
  std::u16string text;
  const bool utf16 =
      name.platform_id == TT_PLATFORM_APPLE_UNICODE ||
      (name.platform_id == TT_PLATFORM_MICROSOFT &&
       (name.encoding_id == TT_MS_ID_SYMBOL_CS || name.encoding_id == TT_MS_ID_UNICODE_CS ||
        name.encoding_id == TT_MS_ID_UCS_4));
  if (utf16) {
    for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
      text.push_back(static_cast<char16_t>(name.string[i] << 8 | name.string[i + 1]));
  } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
    for (FT_UInt i = 0; i < name.string_len; ++i) {
      if (name.string[i] >= 0x80) return {};
      text.push_back(static_cast<char16_t>(name.string[i]));
    }
  }
  return text;
}

void AddName(std::vector<std::u16string>& names, std::u16string name) {
  if (name.empty()) return;
  for (const auto& known : names)
    if (text::EqualsIgnoreCase(known, name)) return;
  names.push_back(std::move(name));
}

// Every name a face answers to: FreeType's family name, the family, full and
// typographic family names of its name table, and their published aliases.
std::vector<std::u16string> FaceNames(FT_Face face) {
  std::vector<std::u16string> names;
  if (face->family_name) {
    const std::string_view family(face->family_name);
    AddName(names, std::u16string(family.begin(), family.end()));
  }
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name{};
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.name_id == kFamilyNameId || name.name_id == kFullNameId ||
        name.name_id == kTypographicFamilyNameId) {
      AddName(names, NameText(name));
    }
  }
  const size_t own = names.size();
  for (size_t i = 0; i < own; ++i) {
    for (const auto& published : kPublishedNames)
      if (text::EqualsIgnoreCase(names[i], published.name))
        AddName(names, std::u16string(published.also));
  }
  return names;
}

bool AnswersTo(const MemoryFace& face, std::u16string_view name) {
  for (const auto& own : face.names)
    if (text::EqualsIgnoreCase(own, name)) return true;
  return false;
}

// The first registered face answering to the name, one of the style asked
// for before any other.
std::optional<HostFace> MatchMemoryFace(std::u16string_view name, bool bold, bool italic) {
  MemoryFontTable& table = MemoryFonts();
  const std::shared_lock read(table.lock);
  const MemoryFace* found = nullptr;
  for (const auto& font : table.fonts) {
    for (const MemoryFace& face : font->faces) {
      if (!AnswersTo(face, name)) continue;
      if (face.bold == bold && face.italic == italic) return face.host;
      if (!found) found = &face;
    }
  }
  if (found) return found->host;
  return std::nullopt;
}

std::optional<HostFace> ResolveHostFace(std::u16string_view face, bool bold, bool italic) {
  if (auto registered = MatchMemoryFace(face, bold, italic)) return registered;
  return MatchFamily(HostFamilyFor(face), bold, italic);
}

int32_t CeilDiv(int64_t value, int64_t divisor) {
  return static_cast<int32_t>((value + divisor - 1) / divisor);
}

int32_t RoundedPixels(FT_Pos value_26_6) { return static_cast<int32_t>((value_26_6 + 32) >> 6); }

// Unpacks a one-bit-per-pixel FreeType bitmap, most significant bit first.
std::vector<uint8_t> UnpackMono(const FT_Bitmap& bitmap) {
  std::vector<uint8_t> bits(size_t{bitmap.width} * bitmap.rows);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    uint8_t* out = bits.data() + size_t{row} * bitmap.width;
    for (unsigned x = 0; x < bitmap.width; ++x) out[x] = (source[x >> 3] >> (7 - (x & 7))) & 1;
  }
  return bits;
}

std::atomic<uint64_t> g_pixels_rasterised{0};

// The pixel box of an outline's monochrome bitmap, placed as FreeType's own
// rendering places it (FT_Render_Glyph in FT_RENDER_MODE_MONO): the control
// box rounded so that every pixel centre inside it is included, and a box
// that collapses widened by one pixel towards the larger remainder. Pixels,
// y upwards; nullopt where that rendering refuses the glyph (a box beyond
// 16 bits).
struct PixelBox {
  FT_Pos xMin, yMin, xMax, yMax;
};
std::optional<PixelBox> MonoBitmapBox(const FT_Outline& outline) {
  FT_BBox cbox;
  FT_Outline_Get_CBox(&outline, &cbox);
  PixelBox box{cbox.xMin >> 6, cbox.yMin >> 6, cbox.xMax >> 6, cbox.yMax >> 6};
  const auto round_in = [](FT_Pos& low, FT_Pos& high, FT_Pos low_rest, FT_Pos high_rest) {
    low += (low_rest + 31) >> 6;
    high += (high_rest + 32) >> 6;
    if (low != high) return;
    if (((low_rest + 31) & 63) - 31 + ((high_rest + 32) & 63) - 32 < 0) {
      low -= 1;
    } else {
      high += 1;
    }
  };
  round_in(box.xMin, box.xMax, cbox.xMin & 63, cbox.xMax & 63);
  round_in(box.yMin, box.yMax, cbox.yMin & 63, cbox.yMax & 63);
  constexpr FT_Pos kLowest = -0x8000, kHighest = 0x7FFF;
  if (box.xMin < kLowest || box.xMax > kHighest || box.yMin < kLowest || box.yMax > kHighest)
    return std::nullopt;
  return box;
}

// The monochrome rasteriser is made the library's current renderer, so that
// an outline rendered into a bitmap of ours meets the same rasteriser as a
// glyph rendered by FreeType itself.
void UseMonoRasteriser(FT_Library library) {
  auto* const mono = reinterpret_cast<FT_Renderer>(FT_Get_Module(library, "raster1"));
  if (mono && FT_Get_Renderer(library, FT_GLYPH_FORMAT_OUTLINE) != mono)
    FT_Set_Renderer(library, mono, 0, nullptr);
}

}  // namespace

struct Font::State {
  std::filesystem::path file;
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // a face registered from memory
  int32_t pixelHeight = 0;
  bool embolden = false;
  bool slant = false;
  FT_Library library = nullptr;  // one per font: a FreeType face is used by one thread at a time
  FT_Face face = nullptr;
  FontMetrics metrics;
  mutable std::shared_mutex lock;  // guards the face and the cache
  mutable std::unordered_map<char32_t, std::unique_ptr<Glyph>> glyphs;

  ~State() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Called with the lock held exclusively.
  std::unique_ptr<Glyph> Render(char32_t code_point) const {
    return RenderIndex(FT_Get_Char_Index(face, code_point));
  }
  std::unique_ptr<Glyph> RenderIndex(uint32_t index) const {
    auto glyph = std::make_unique<Glyph>();
    glyph->index = index;
    if (!LoadSlot(*glyph)) return glyph;
    FT_GlyphSlot slot = face->glyph;
    if (const auto box = TiledBox(*glyph)) {
      *glyph = *box;
      RenderTiles({0, 0, glyph->width, glyph->height}, *glyph);
      return glyph;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0 ||
        slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      return glyph;
    }
    glyph->width = static_cast<int32_t>(slot->bitmap.width);
    glyph->height = static_cast<int32_t>(slot->bitmap.rows);
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    glyph->bits = UnpackMono(slot->bitmap);
    g_pixels_rasterised += uint64_t{slot->bitmap.rows} * slot->bitmap.width;
    return glyph;
  }

  Glyph MeasureIndex(uint32_t index) const {
    Glyph glyph;
    glyph.index = index;
    if (!LoadSlot(glyph)) return glyph;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {  // a bitmap of the face: small
      glyph = std::move(*RenderIndex(index));
      glyph.bits = {};
      return glyph;
    }
    if (const auto box = MonoBitmapBox(face->glyph->outline)) PlaceBox(*box, glyph);
    return glyph;
  }

  std::unique_ptr<Glyph> RenderIndexPart(uint32_t index, const GlyphPart& part) const {
    auto glyph = std::make_unique<Glyph>();
    glyph->index = index;
    if (!LoadSlot(*glyph)) return glyph;
    const auto box = TiledBox(*glyph);
    if (!box) return CropGlyph(RenderIndex(index), part);  // small: rendered whole
    const GlyphPart clipped = ClipPart(part, *box);
    *glyph = *box;
    glyph->left += clipped.firstColumn;
    glyph->top -= clipped.firstRow;
    glyph->width = clipped.endColumn - clipped.firstColumn;
    glyph->height = clipped.endRow - clipped.firstRow;
    if (glyph->width == 0 || glyph->height == 0) {
      glyph->width = glyph->height = 0;
      return glyph;
    }
    RenderTiles(clipped, *glyph);
    return glyph;
  }

 private:
  // Loads the glyph into the face's slot with the synthetic styles applied,
  // and its advance into `glyph`; false when the face cannot load it.
  bool LoadSlot(Glyph& glyph) const {
    if (FT_Load_Glyph(face, glyph.index, FT_LOAD_TARGET_MONO) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (embolden) FT_GlyphSlot_Embolden(slot);
    if (slant) FT_GlyphSlot_Oblique(slot);
    glyph.advance = RoundedPixels(slot->advance.x);
    return true;
  }

  // The whole box of the outline in the slot when it is rendered in tiles
  // (`glyph` gives the index and advance); nullopt for a glyph rendered whole.
  std::optional<Glyph> TiledBox(const Glyph& glyph) const {
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    const auto box = MonoBitmapBox(face->glyph->outline);
    if (!box) return std::nullopt;
    Glyph tiled = glyph;
    PlaceBox(*box, tiled);
    if (!IsTiledGlyph(tiled)) return std::nullopt;
    return tiled;
  }

  // Fills `glyph` (the part `part` of the whole box `glyph` was cut from:
  // its box already the part's) from the tiles the part touches, each tile
  // rendered on its own into a bitmap of the tile's size.
  void RenderTiles(const GlyphPart& part, Glyph& glyph) const {
    FT_Outline& outline = face->glyph->outline;
    // The whole box, from the part's place in it.
    const int32_t box_left = glyph.left - part.firstColumn, box_top = glyph.top + part.firstRow;
    glyph.bits.assign(size_t(glyph.width) * size_t(glyph.height), 0);
    std::vector<unsigned char> buffer;
    const int32_t first_tile_row = part.firstRow / kGlyphTileRows * kGlyphTileRows;
    const int32_t first_tile_column = part.firstColumn / kGlyphTileColumns * kGlyphTileColumns;
    for (int32_t row = first_tile_row; row < part.endRow; row += kGlyphTileRows) {
      for (int32_t column = first_tile_column; column < part.endColumn;
           column += kGlyphTileColumns) {
        // What the part takes of the tile.
        const GlyphPart taken{std::max(column, part.firstColumn), std::max(row, part.firstRow),
                              std::min(column + kGlyphTileColumns, part.endColumn),
                              std::min(row + kGlyphTileRows, part.endRow)};
        // The whole tile is rendered, whatever the part needs of it, so that
        // every part meets the tile as the whole glyph does.
        FT_Bitmap target;
        FT_Bitmap_Init(&target);
        target.width = static_cast<unsigned>(kGlyphTileColumns);
        target.rows = static_cast<unsigned>(kGlyphTileRows);
        target.pitch = kGlyphTileColumns / 8;
        target.pixel_mode = FT_PIXEL_MODE_MONO;
        target.num_grays = 2;
        buffer.assign(size_t(target.pitch) * target.rows, 0);
        target.buffer = buffer.data();
        // The outline moved so that the tile's bottom-left corner is the
        // bitmap's origin: whole pixels, so every pixel centre stays one.
        constexpr FT_Pos kOne = 64;  // a pixel in 26.6
        const FT_Pos dx = -FT_Pos{box_left + column} * kOne;
        const FT_Pos dy = -FT_Pos{box_top - row - kGlyphTileRows} * kOne;
        FT_Outline_Translate(&outline, dx, dy);
        const bool rendered = FT_Outline_Get_Bitmap(library, &outline, &target) == 0;
        FT_Outline_Translate(&outline, -dx, -dy);
        g_pixels_rasterised += uint64_t{target.rows} * target.width;
        if (!rendered) continue;
        for (int32_t y = taken.firstRow; y < taken.endRow; ++y) {
          const unsigned char* source = target.buffer + ptrdiff_t(y - row) * target.pitch;
          uint8_t* out = glyph.bits.data() + size_t(y - part.firstRow) * size_t(glyph.width) +
                         size_t(taken.firstColumn - part.firstColumn);
          for (int32_t x = taken.firstColumn; x < taken.endColumn; ++x) {
            const int32_t bit = x - column;
            *out++ = (source[bit >> 3] >> (7 - (bit & 7))) & 1;
          }
        }
      }
    }
  }

  static void PlaceBox(const PixelBox& box, Glyph& glyph) {
    glyph.left = static_cast<int32_t>(box.xMin);
    glyph.top = static_cast<int32_t>(box.yMax);
    glyph.width = static_cast<int32_t>(box.xMax - box.xMin);
    glyph.height = static_cast<int32_t>(box.yMax - box.yMin);
  }

  static GlyphPart ClipPart(const GlyphPart& part, const Glyph& glyph) {
    GlyphPart clipped{
        std::clamp(part.firstColumn, 0, glyph.width), std::clamp(part.firstRow, 0, glyph.height),
        std::clamp(part.endColumn, 0, glyph.width), std::clamp(part.endRow, 0, glyph.height)};
    clipped.endColumn = std::max(clipped.endColumn, clipped.firstColumn);
    clipped.endRow = std::max(clipped.endRow, clipped.firstRow);
    return clipped;
  }

  // The part of a whole rendered glyph.
  static std::unique_ptr<Glyph> CropGlyph(std::unique_ptr<Glyph> whole, const GlyphPart& part) {
    const GlyphPart clipped = ClipPart(part, *whole);
    auto glyph = std::make_unique<Glyph>();
    glyph->index = whole->index;
    glyph->advance = whole->advance;
    glyph->width = clipped.endColumn - clipped.firstColumn;
    glyph->height = clipped.endRow - clipped.firstRow;
    glyph->left = whole->left + clipped.firstColumn;
    glyph->top = whole->top - clipped.firstRow;
    if (glyph->width == 0 || glyph->height == 0) {
      glyph->width = glyph->height = 0;
      return glyph;
    }
    glyph->bits.reserve(static_cast<size_t>(glyph->width) * glyph->height);
    for (int32_t row = clipped.firstRow; row < clipped.endRow; ++row) {
      const auto from = whole->bits.begin() + static_cast<ptrdiff_t>(row) * whole->width;
      glyph->bits.insert(glyph->bits.end(), from + clipped.firstColumn, from + clipped.endColumn);
    }
    return glyph;
  }
};

bool IsTiledGlyph(const Glyph& glyph) {
  return int64_t{glyph.width} * glyph.height > kTiledGlyphPixels;
}

uint64_t GlyphPixelsRasterisedForTesting() { return g_pixels_rasterised.load(); }

std::u16string_view HostFamilyFor(std::u16string_view face) {
  if (InTable(face, kCjkFaces) || text::EqualsIgnoreCase(face, kCjkFamily)) return kCjkFamily;
  if (InTable(face, kLatinFaces) || text::EqualsIgnoreCase(face, kLatinFamily)) return kLatinFamily;
  return kFallbackFamily;
}

bool IsSubstitutedFace(std::u16string_view face) {
  return HostFamilyFor(face) == kFallbackFamily && !text::EqualsIgnoreCase(face, kFallbackFamily) &&
         !IsMemoryFace(face);
}

bool IsMemoryFace(std::u16string_view face) {
  return MatchMemoryFace(face, false, false).has_value();
}

void* RegisterMemoryFont(std::span<const uint8_t> bytes, uint32_t* faces) {
  if (faces) *faces = 0;
  if (bytes.empty()) return nullptr;
  auto copy = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  auto font = std::make_unique<MemoryFont>();
  FT_Long count = 1;
  for (FT_Long index = 0; index < count; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, copy->data(), static_cast<FT_Long>(copy->size()), index,
                           &face) != 0) {
      continue;
    }
    count = face->num_faces;
    MemoryFace registered;
    registered.host.bytes = copy;
    registered.host.index = static_cast<int32_t>(index);
    registered.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    registered.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    registered.names = FaceNames(face);
    FT_Done_Face(face);
    if (!registered.names.empty()) font->faces.push_back(std::move(registered));
  }
  FT_Done_FreeType(library);
  if (font->faces.empty()) return nullptr;
  if (faces) *faces = static_cast<uint32_t>(font->faces.size());
  MemoryFontTable& table = MemoryFonts();
  const std::unique_lock write(table.lock);
  table.fonts.push_back(std::move(font));
  return table.fonts.back().get();
}

bool UnregisterMemoryFont(void* handle) {
  MemoryFontTable& table = MemoryFonts();
  const std::unique_lock write(table.lock);
  return std::erase_if(table.fonts, [&](const auto& font) { return font.get() == handle; }) > 0;
}

size_t RegisteredMemoryFonts() {
  MemoryFontTable& table = MemoryFonts();
  const std::shared_lock read(table.lock);
  return table.fonts.size();
}

std::filesystem::path ResolveFontFile(std::u16string_view face, bool bold, bool italic) {
  const auto host = ResolveHostFace(face, bold, italic);
  return host ? host->file : std::filesystem::path();
}

namespace {

// Windows' ascent and descent where the face has them, else FreeType's.
FontMetrics MetricsOf(FT_Face face, int32_t pixel_height) {
  FontMetrics metrics;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && face->units_per_EM > 0 && os2->usWinAscent + os2->usWinDescent > 0) {
    metrics.ascent = CeilDiv(int64_t{os2->usWinAscent} * pixel_height, face->units_per_EM);
    metrics.descent = CeilDiv(int64_t{os2->usWinDescent} * pixel_height, face->units_per_EM);
  } else {
    metrics.ascent = RoundedPixels(face->size->metrics.ascender);
    metrics.descent = -RoundedPixels(face->size->metrics.descender);
  }
  metrics.height = metrics.ascent + metrics.descent;
  return metrics;
}

std::unique_ptr<Font::State> OpenState(const HostFace& host, int32_t pixel_height, bool bold,
                                       bool italic) {
  auto state = std::make_unique<Font::State>();
  state->file = host.file;
  state->bytes = host.bytes;
  state->pixelHeight = pixel_height;
  if (FT_Init_FreeType(&state->library) != 0) return nullptr;
  const FT_Error opened =
      host.bytes
          ? FT_New_Memory_Face(state->library, host.bytes->data(),
                               static_cast<FT_Long>(host.bytes->size()), host.index, &state->face)
          : FT_New_Face(state->library, host.file.c_str(), host.index, &state->face);
  if (opened != 0) return nullptr;
  // The face's own style decides: fontconfig reports a synthetic bold as bold.
  state->embolden = bold && !(state->face->style_flags & FT_STYLE_FLAG_BOLD);
  state->slant = italic && !(state->face->style_flags & FT_STYLE_FLAG_ITALIC);
  if (FT_Set_Pixel_Sizes(state->face, 0, static_cast<FT_UInt>(pixel_height)) != 0) return nullptr;
  UseMonoRasteriser(state->library);
  state->metrics = MetricsOf(state->face, pixel_height);
  return state;
}

}  // namespace

std::shared_ptr<const Font> Font::Open(std::u16string_view face, int32_t pixel_height, bool bold,
                                       bool italic) {
  if (pixel_height <= 0) return nullptr;
  const auto host = ResolveHostFace(face, bold, italic);
  if (!host) return nullptr;
  // Windows and dialogs open the same few fonts again and again: one Font per
  // file, face, size and style while anyone holds it, so its glyphs are shared;
  // the last ones opened stay open, as a text drawn holds its fonts only while
  // it is drawn and the next draws them again.
  using Key = std::tuple<std::filesystem::path, const void*, int32_t, int32_t, bool, bool>;
  static std::mutex open_lock;
  static std::map<Key, std::weak_ptr<const Font>> open_fonts;
  static std::deque<std::shared_ptr<const Font>> recent;
  const Key key{host->file, host->bytes.get(), host->index, pixel_height, bold, italic};
  const std::lock_guard lock(open_lock);
  auto font = open_fonts[key].lock();
  if (!font) {
    auto state = OpenState(*host, pixel_height, bold, italic);
    if (!state) return nullptr;
    font.reset(new Font(std::move(state)));
    std::erase_if(open_fonts, [](const auto& entry) { return entry.second.expired(); });
    open_fonts[key] = font;
  }
  if (std::find(recent.begin(), recent.end(), font) == recent.end()) {
    recent.push_front(font);
    if (recent.size() > kRecentFontsKept) recent.pop_back();
  }
  return font;
}

Font::Font(std::unique_ptr<State> state) : state_(std::move(state)) {}
Font::~Font() = default;

FontMetrics Font::Metrics() const { return state_->metrics; }

const Glyph& Font::GlyphFor(char32_t code_point) const {
  {
    const std::shared_lock read(state_->lock);
    const auto found = state_->glyphs.find(code_point);
    if (found != state_->glyphs.end()) return *found->second;
  }
  const std::unique_lock write(state_->lock);
  auto& slot = state_->glyphs[code_point];
  if (!slot) slot = state_->Render(code_point);  // another thread may have rendered it meanwhile
  return *slot;
}

uint32_t Font::GlyphIndex(char32_t code_point) const {
  const std::unique_lock write(state_->lock);  // the face is used by one thread at a time
  return FT_Get_Char_Index(state_->face, code_point);
}

std::unique_ptr<Glyph> Font::RenderGlyph(uint32_t glyph_index) const {
  const std::unique_lock write(state_->lock);
  return state_->RenderIndex(glyph_index);
}

Glyph Font::MeasureGlyph(uint32_t glyph_index) const {
  const std::unique_lock write(state_->lock);
  return state_->MeasureIndex(glyph_index);
}

std::unique_ptr<Glyph> Font::RenderGlyphPart(uint32_t glyph_index, const GlyphPart& part) const {
  const std::unique_lock write(state_->lock);
  return state_->RenderIndexPart(glyph_index, part);
}

int32_t Font::Advance(char32_t code_point) const { return GlyphFor(code_point).advance; }

int32_t Font::TextWidth(std::u16string_view text) const {
  int32_t width = 0;
  for (size_t i = 0; i < text.size();) width += Advance(text::detail::NextCodePoint(text, i));
  return width;
}

const std::filesystem::path& Font::File() const { return state_->file; }
int32_t Font::PixelHeight() const { return state_->pixelHeight; }

}  // namespace qvk::gdi
