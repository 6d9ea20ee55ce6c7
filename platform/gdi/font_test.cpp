/*
 * Checks the font layer against the fonts installed on the host: how face names map to families
 * and files, what glyphs and metrics come out, and how fonts registered from memory take
 * precedence. The ink helpers turn two-level bitmaps into counts and positions, so shapes are
 * judged by stems, weight and lean and not by stored images. Measuring and part rendering share
 * the kSized table and are held against RenderGlyph's whole bitmap. The tests need the Liberation
 * Sans, DejaVu Sans and WenQuanYi Micro Hei files present, and the memory font test removes what
 * it registered, as registration is process-wide.
 */
#include "platform/gdi/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <latch>
#include <numeric>
#include <string>
#include <thread>

namespace qvk::gdi {
namespace {

constexpr int32_t kPixels = 32;

int InkCount(const Glyph& glyph) {
  return std::accumulate(glyph.bits.begin(), glyph.bits.end(), 0);
}

// Runs of ink along one row of a glyph.
int InkRuns(const Glyph& glyph, int32_t row) {
  int runs = 0;
  for (int32_t x = 0; x < glyph.width; ++x) {
    const bool ink = glyph.bits[row * glyph.width + x] != 0;
    // The x > 0 test keeps the first column from looking at the last pixel of the row above, or
    // before the buffer in row 0. A row of 0 1 1 0 1 counts two runs.
    const bool ink_before = x > 0 && glyph.bits[row * glyph.width + x - 1] != 0;
    if (ink && !ink_before) ++runs;
  }
  return runs;
}

struct FaceCase {
  std::u16string_view face;
  std::u16string_view family;
};

// The lookup takes the whole name: Arial Black does not fall under Arial but goes to DejaVu Sans,
// as Courier New does. Case is ignored for Latin names, as SimSun and simsun or Arial and ARIAL
// show.
TEST(FontTable, CjkLatinAndOtherFacesMapToTheirHostFamilies) {
  const FaceCase cases[] = {
      {u"宋体", u"WenQuanYi Micro Hei"},
      {u"SimSun", u"WenQuanYi Micro Hei"},
      {u"simsun", u"WenQuanYi Micro Hei"},
      {u"Microsoft YaHei", u"WenQuanYi Micro Hei"},
      {u"新細明體", u"WenQuanYi Micro Hei"},
      {u"PMingLiU", u"WenQuanYi Micro Hei"},
      {u"Arial", u"Liberation Sans"},
      {u"ARIAL", u"Liberation Sans"},
      {u"MS Shell Dlg", u"Liberation Sans"},
      {u"MS Shell Dlg 2", u"Liberation Sans"},
      {u"Tahoma", u"Liberation Sans"},
      {u"Segoe UI", u"Liberation Sans"},
      {u"Microsoft Sans Serif", u"Liberation Sans"},
      {u"Courier New", u"DejaVu Sans"},
      {u"Wingdings", u"DejaVu Sans"},
      {u"", u"DejaVu Sans"},
      {u"Arial Black", u"DejaVu Sans"},
      {u"Liberation Sans", u"Liberation Sans"},  // a host family by its own name
      {u"liberation sans", u"Liberation Sans"},
      {u"WenQuanYi Micro Hei", u"WenQuanYi Micro Hei"},
      {u"DejaVu Sans", u"DejaVu Sans"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostFamilyFor(c.face), c.family) << std::string(c.face.begin(), c.face.end());
  }
}

// What counts is whether the name is known, not which family it ends at: DejaVu Sans and Courier
// New are both drawn with DejaVu Sans, but only the second is a substitution.
TEST(FontTable, OnlyAFaceTheHostLacksIsSubstituted) {
  const struct {
    std::u16string_view face;
    bool substituted;
  } cases[] = {
      {u"Arial", false},
      {u"SimSun", false},
      {u"Liberation Sans", false},
      {u"DejaVu Sans", false},
      {u"Courier New", true},
      {u"Comic Sans MS", true},
      {u"WenQuanYi Micro Hei", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSubstitutedFace(c.face), c.substituted)
        << std::string(c.face.begin(), c.face.end());
  }
}

struct FileCase {
  std::u16string_view face;
  bool bold, italic;
  const char* fileName;
};

TEST(FontTable, FacesResolveToTheInstalledFileOfTheirWeightAndSlant) {
  const FileCase cases[] = {
      {u"宋体", false, false, "wqy-microhei.ttc"},
      {u"Microsoft YaHei", true, false, "wqy-microhei.ttc"},  // no bold file: emboldened instead
      {u"Arial", false, false, "LiberationSans-Regular.ttf"},
      {u"Tahoma", true, false, "LiberationSans-Bold.ttf"},
      {u"Segoe UI", false, true, "LiberationSans-Italic.ttf"},
      {u"MS Shell Dlg", true, true, "LiberationSans-BoldItalic.ttf"},
      {u"Courier New", false, false, "DejaVuSans.ttf"},
      {u"Unknown Face", true, false, "DejaVuSans-Bold.ttf"},
  };
  for (const auto& c : cases) {
    const auto file = ResolveFontFile(c.face, c.bold, c.italic);
    EXPECT_EQ(file.filename(), c.fileName) << file;
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  }
}

TEST(Font, OpenRefusesANonPositiveHeight) {
  EXPECT_EQ(Font::Open(u"Arial", 0), nullptr);
  EXPECT_EQ(Font::Open(u"Arial", -12), nullptr);
}

// Equality here is of pointers, so both calls must return the very same object, and the face
// name's case must not matter. Weight and pixel height must each lead to another font.
TEST(Font, OpeningTheSameFontAgainSharesIt) {
  const auto first = Font::Open(u"Arial", kPixels);
  const auto again = Font::Open(u"arial", kPixels);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, Font::Open(u"Arial", kPixels, true));
  EXPECT_NE(first, Font::Open(u"Arial", kPixels + 1));
}

// Liberation Sans has Arial's metrics: at an em of 32 pixels Windows gives
// ascent 29 and descent 7 (usWinAscent 1854, usWinDescent 434 of 2048).
TEST(Font, MetricsAreWindowsAscentAndDescent) {
  const auto font = Font::Open(u"Arial", kPixels);
  ASSERT_NE(font, nullptr);
  const FontMetrics metrics = font->Metrics();
  // 1854 * 32 / 2048 is 28.97 and 434 * 32 / 2048 is 6.78, which give 29 and 7 as whole pixels;
  // the height is the sum of the two whole values.
  EXPECT_EQ(metrics.ascent, 29);
  EXPECT_EQ(metrics.descent, 7);
  EXPECT_EQ(metrics.height, 36);
  EXPECT_EQ(font->PixelHeight(), kPixels);
}

TEST(Font, GlyphsAreTwoLevelWithInkInsideTheirBox) {
  const auto font = Font::Open(u"Arial", kPixels);
  ASSERT_NE(font, nullptr);
  const FontMetrics metrics = font->Metrics();
  for (char32_t c : {U'I', U'H'}) {
    const Glyph& glyph = font->GlyphFor(c);
    EXPECT_NE(glyph.index, 0u);
    ASSERT_EQ(glyph.bits.size(), size_t(glyph.width) * glyph.height);
    EXPECT_TRUE(
        std::all_of(glyph.bits.begin(), glyph.bits.end(), [](uint8_t b) { return b <= 1; }));
    EXPECT_GT(InkCount(glyph), 0);
    // A capital stands on the baseline and reaches about 0.72 em.
    EXPECT_EQ(glyph.top, glyph.height);
    // 0.716 * 32 is 22.9, so a height of 22 or 23 pixels passes, leaving room for hinting.
    EXPECT_NEAR(glyph.height, 0.716 * kPixels, 1.0);
    EXPECT_LE(glyph.top, metrics.ascent);
    EXPECT_GE(glyph.left, 0);
    EXPECT_GE(glyph.advance, glyph.left + glyph.width);
  }
  const Glyph& i = font->GlyphFor(U'I');
  const Glyph& h = font->GlyphFor(U'H');
  EXPECT_LT(i.width, h.width);
  EXPECT_LT(i.advance, h.advance);
  // "I" is one stem on every row; "H" two stems above its bar, one run on it.
  for (int32_t row = 0; row < i.height; ++row) EXPECT_EQ(InkRuns(i, row), 1) << row;
  EXPECT_EQ(InkRuns(h, 0), 2);
  EXPECT_EQ(InkRuns(h, h.height - 1), 2);
  int bar_rows = 0;
  // For a height of 23 this looks at rows 7 to 14, where the bar joins both stems into one run.
  // One such row is enough, since the bar's exact place and thickness depend on hinting.
  for (int32_t row = h.height / 3; row < h.height * 2 / 3; ++row) bar_rows += InkRuns(h, row) == 1;
  EXPECT_GE(bar_rows, 1);
}

TEST(Font, CjkCharactersRenderFromTheCjkFace) {
  const auto font = Font::Open(u"宋体", kPixels);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->File().filename(), "wqy-microhei.ttc");
  const Glyph& ka = font->GlyphFor(U'卡');
  EXPECT_NE(ka.index, 0u);
  EXPECT_GT(InkCount(ka), 0);
  EXPECT_GT(ka.width, kPixels / 2);
  EXPECT_GT(ka.height, kPixels / 2);
  EXPECT_NEAR(ka.advance, kPixels, 1);  // ideographs are one em wide
}

TEST(Font, MissingCharactersGiveTheNotdefGlyph) {
  const auto font = Font::Open(u"Arial", kPixels);
  ASSERT_NE(font, nullptr);
  const Glyph& missing = font->GlyphFor(U'卡');
  EXPECT_EQ(missing.index, 0u);
  EXPECT_GT(missing.advance, 0);
  EXPECT_EQ(font->GlyphFor(0x10FFFF).index, 0u);
}

TEST(Font, BoldIsHeavierEvenWhereTheFaceHasNoBoldFile) {
  for (std::u16string_view face : {u"Arial", u"宋体"}) {
    const auto regular = Font::Open(face, kPixels);
    const auto bold = Font::Open(face, kPixels, true);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    for (char32_t c : {U'I', U'卡'}) {
      // Liberation Sans has no 卡, and comparing two .notdef glyphs would say nothing about the
      // weight of the character, so that pair is skipped.
      if (regular->GlyphFor(c).index == 0) continue;
      // Bold needs over a quarter more ink: from 100 regular pixels, at least 126.
      EXPECT_GT(InkCount(bold->GlyphFor(c)), InkCount(regular->GlyphFor(c)) * 5 / 4);
    }
  }
}

int FirstInk(const Glyph& glyph, int32_t row) {
  for (int32_t x = 0; x < glyph.width; ++x) {
    if (glyph.bits[row * glyph.width + x]) return x;
  }
  return glyph.width;
}

TEST(Font, ItalicLeansRightEvenWhereTheFaceHasNoItalicFile) {
  for (std::u16string_view face : {u"Arial", u"宋体"}) {
    const auto upright_font = Font::Open(face, kPixels);
    const auto italic_font = Font::Open(face, kPixels, false, true);
    ASSERT_NE(upright_font, nullptr);
    ASSERT_NE(italic_font, nullptr);
    const Glyph& upright = upright_font->GlyphFor(U'I');
    const Glyph& italic = italic_font->GlyphFor(U'I');
    EXPECT_EQ(FirstInk(upright, 0), FirstInk(upright, upright.height - 1));
    // A slanted stem starts further right at the top than at the bottom; the margin of 2 asks for
    // at least 3 columns, so that one pixel of rounding does not pass as a lean.
    EXPECT_GT(FirstInk(italic, 0), FirstInk(italic, italic.height - 1) + 2);
  }
}

TEST(Font, TextWidthSumsTheAdvancesOfCodePoints) {
  const auto font = Font::Open(u"Microsoft YaHei", 20);
  ASSERT_NE(font, nullptr);
  // U+10000 takes two UTF-16 units here but must add one advance; counting units would add two.
  const std::u16string_view text = u"Card 卡片 \U00010000!";
  const int32_t expected = font->Advance(U'C') + font->Advance(U'a') + font->Advance(U'r') +
                           font->Advance(U'd') + 2 * font->Advance(U' ') + font->Advance(U'卡') +
                           font->Advance(U'片') + font->Advance(0x10000) + font->Advance(U'!');
  EXPECT_EQ(font->TextWidth(text), expected);
  EXPECT_EQ(font->TextWidth(u""), 0);
  // A surrogate without its partner counts as one replacement character.
  const char16_t lone[] = {0xD800, u'x', 0xDC00};
  // 0xD800 is followed by x, not by a low surrogate, so it is replaced alone and x is still
  // counted. The length is given because the array has no terminator.
  EXPECT_EQ(font->TextWidth({lone, 3}), 2 * font->Advance(0xFFFD) + font->Advance(U'x'));
}

TEST(Font, TwoThreadsRenderingAtOnceGetTheSameGlyphs) {
  const auto font = Font::Open(u"SimSun", 24);
  ASSERT_NE(font, nullptr);
  constexpr char32_t kFirst = 0x4E00;
  constexpr int kCount = 400;
  std::latch start(2);
  std::vector<const Glyph*> seen[2];
  // Each thread writes to its own vector and the latch releases both at once, so what they contend
  // for is the font itself.
  auto render = [&](int thread) {
    start.arrive_and_wait();
    for (int n = 0; n < kCount; ++n) {
      // The two threads walk the range from opposite ends, so they meet and cross.
      const char32_t c = thread == 0 ? kFirst + n : kFirst + kCount - 1 - n;
      seen[thread].push_back(&font->GlyphFor(c));
      font->TextWidth(u"卡片 Card");
    }
  };
  std::thread a(render, 0), b(render, 1);
  a.join();
  b.join();
  std::reverse(seen[1].begin(), seen[1].end());
  // The pointers are compared, not the bitmaps: both threads must have received the same cached
  // glyph, at an address that later glyphs did not move.
  EXPECT_EQ(seen[0], seen[1]);
  for (int n = 0; n < kCount; ++n) {
    ASSERT_NE(seen[0][n]->index, 0u) << n;
    EXPECT_GT(InkCount(*seen[0][n]), 0) << n;
  }
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A host family's own file, registered from memory, answers to its names
// before the host table does, and the host file serves again once it is gone.
// The fonts and sizes the measuring and part rendering are held against: the
// three host families, regular and synthetic styles, from a few pixels (where
// the rasteriser's dropout control decides) to 1000 points at 600 dpi.
struct Sized {
  std::u16string_view face;
  int32_t pixels;
  bool bold, italic;
  std::u32string_view text;
};
// W at 8333 pixels lies above kTiledGlyphPixels and takes the tiled path, while at 400 pixels the
// em square holds 160,000 pixels, well below it. The space that ends the first DejaVu Sans text
// adds a glyph without ink.
const Sized kSized[] = {
    {u"Arial", 7, false, false, U"Wil.,'|-~%@"},
    {u"Arial", 13, true, false, U"Wil.,'|-~%@"},
    {u"Arial", 100, false, true, U"AWg&@i."},
    {u"DejaVu Sans", 9, false, false, U"Wil.,'|-~%@ "},
    {u"DejaVu Sans", 400, true, true, U"Q@j"},
    {u"宋体", 11, false, false, U"汉字W."},
    {u"宋体", 160, true, false, U"汉W"},
    {u"Arial", 8333, false, false, U"W."},
};

TEST(Font, AMeasuredGlyphHasTheBoxAndAdvanceOfItsRendering) {
  for (const Sized& sized : kSized) {
    auto font = Font::Open(sized.face, sized.pixels, sized.bold, sized.italic);
    ASSERT_NE(font, nullptr);
    // Every printable character at the sizes of ordinary text.
    std::u32string text(sized.text);
    // Left out at 8333 pixels, since RenderGlyph keeps one byte per pixel and 95 such glyphs would
    // take far more time and memory.
    if (sized.pixels <= 400)
      for (char32_t c = 0x20; c <= 0x7E; ++c) text.push_back(c);
    for (const char32_t c : text) {
      const uint32_t index = font->GlyphIndex(c);
      const auto whole = font->RenderGlyph(index);
      const Glyph measured = font->MeasureGlyph(index);
      const auto where = std::to_string(sized.pixels) + " px, U+" + std::to_string(c);
      EXPECT_EQ(measured.index, index) << where;
      EXPECT_EQ(measured.width, whole->width) << where;
      EXPECT_EQ(measured.height, whole->height) << where;
      EXPECT_EQ(measured.left, whole->left) << where;
      EXPECT_EQ(measured.top, whole->top) << where;
      EXPECT_EQ(measured.advance, whole->advance) << where;
      EXPECT_TRUE(measured.bits.empty()) << where;
    }
  }
}

// The glyph's bits inside `part`, cut from the whole glyph.
std::vector<uint8_t> CutFrom(const Glyph& whole, const GlyphPart& part) {
  std::vector<uint8_t> bits;
  for (int32_t row = std::max(part.firstRow, 0); row < std::min(part.endRow, whole.height); ++row)
    for (int32_t column = std::max(part.firstColumn, 0);
         column < std::min(part.endColumn, whole.width); ++column)
      bits.push_back(whole.bits[static_cast<size_t>(row) * whole.width + column]);
  return bits;
}

TEST(Font, APartOfAGlyphHasTheBitsOfTheWholeGlyphThere) {
  for (const Sized& sized : kSized) {
    auto font = Font::Open(sized.face, sized.pixels, sized.bold, sized.italic);
    ASSERT_NE(font, nullptr);
    for (const char32_t c : sized.text) {
      const uint32_t index = font->GlyphIndex(c);
      const auto whole = font->RenderGlyph(index);
      // Tiles of odd sizes that cover the glyph and reach past its edges,
      // more of them for small glyphs than for large ones.
      const int32_t tile_rows = std::max(whole->height / 5, 3) | 1;
      // Setting the lowest bit makes the step odd: a width of 20 gives 6, then 7. Odd steps let
      // the part edges drift against the 128 by 1024 rendering tiles instead of keeping pace with
      // them.
      const int32_t tile_columns = std::max(whole->width / 3, 5) | 1;
      for (int32_t row = -2; row < whole->height + 2; row += tile_rows) {
        for (int32_t column = -3; column < whole->width + 3; column += tile_columns) {
          const GlyphPart part{column, row, column + tile_columns, row + tile_rows};
          const auto piece = font->RenderGlyphPart(index, part);
          const auto where = std::to_string(sized.pixels) + " px, U+" + std::to_string(c) +
                             " at " + std::to_string(column) + ", " + std::to_string(row);
          ASSERT_NE(piece, nullptr);
          const std::vector<uint8_t> expected = CutFrom(*whole, part);
          ASSERT_EQ(piece->bits.size(), expected.size()) << where;
          size_t differ = 0, first_differ = 0;
          for (size_t i = 0; i < expected.size(); ++i) {
            if (piece->bits[i] != expected[i] && differ++ == 0) first_differ = i;
          }
          // The divisions by the width run only when the check fails, and an empty piece has no
          // bits that could differ, so a width of 0 is never divided by.
          EXPECT_EQ(differ, 0u) << where << ": first at row " << first_differ / piece->width
                                << ", column " << first_differ % piece->width << " of "
                                << piece->width << " x " << piece->height;
          EXPECT_EQ(static_cast<size_t>(piece->width) * piece->height, expected.size()) << where;
          if (expected.empty()) continue;
          EXPECT_EQ(piece->left, whole->left + std::max(column, 0)) << where;
          // top is counted upwards from the baseline, so moving down lowers it: at row 3 it is the
          // whole glyph's top - 3, while at row -2 clipping leaves it as it was.
          EXPECT_EQ(piece->top, whole->top - std::max(row, 0)) << where;
          EXPECT_EQ(piece->advance, whole->advance) << where;
        }
      }
    }
  }
}

TEST(Font, APartOutsideTheGlyphIsEmpty) {
  auto font = Font::Open(u"Arial", 100);
  ASSERT_NE(font, nullptr);
  const uint32_t w = font->GlyphIndex(U'W');
  const Glyph box = font->MeasureGlyph(w);
  // In turn: a part starting just past the last column, one ending at row 0 above the bitmap, one
  // without width, and one whose ends are reversed. Each must give an empty glyph that keeps its
  // advance, not null.
  for (const GlyphPart part : {GlyphPart{box.width, 0, box.width + 10, 10},
                               GlyphPart{0, -10, 10, 0}, GlyphPart{5, 5, 5, 20},
                               GlyphPart{20, 20, 10, 10}}) {
    const auto piece = font->RenderGlyphPart(w, part);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->width, 0);
    EXPECT_EQ(piece->height, 0);
    EXPECT_TRUE(piece->bits.empty());
    EXPECT_EQ(piece->advance, box.advance);
  }
}

TEST(MemoryFont, ARegisteredFaceIsFoundByItsNamesBeforeTheHostFile) {
  const auto host = Font::Open(u"DejaVu Sans", kPixels);
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->File().filename(), "DejaVuSans.ttf");
  const std::vector<uint8_t> bytes = FileBytes(host->File());
  uint32_t faces = 0;
  void* registered = RegisterMemoryFont(bytes, &faces);
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(faces, 1u);
  EXPECT_TRUE(IsMemoryFace(u"dejavu sans"));
  EXPECT_FALSE(IsMemoryFace(u"Arial"));
  const auto memory = Font::Open(u"dejavu sans", kPixels);
  ASSERT_NE(memory, nullptr);
  EXPECT_NE(memory, host);
  EXPECT_TRUE(memory->File().empty());
  EXPECT_EQ(memory->GlyphFor(U'H').bits, host->GlyphFor(U'H').bits);
  EXPECT_EQ(memory->Metrics().height, host->Metrics().height);

  // Only H has been asked of the memory font so far, so the Q below has to come from bytes the
  // font still holds. A second removal of the same handle must report false.
  EXPECT_TRUE(UnregisterMemoryFont(registered));
  EXPECT_FALSE(UnregisterMemoryFont(registered));
  EXPECT_FALSE(IsMemoryFace(u"DejaVu Sans"));
  // host is still held, so equal pointers mean the shared host font serves again and not a new one
  // at a reused address.
  EXPECT_EQ(Font::Open(u"DejaVu Sans", kPixels), host);
  // A font made while the face was registered keeps its bytes.
  EXPECT_EQ(memory->GlyphFor(U'Q').bits, host->GlyphFor(U'Q').bits);
}

TEST(MemoryFont, BytesThatAreNoFontAreRefused) {
  const std::vector<uint8_t> not_a_font = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  std::vector<uint8_t> cut = FileBytes(ResolveFontFile(u"Arial"));
  ASSERT_GT(cut.size(), 64u);
  // 64 bytes hold the 12-byte header and at most three whole 16-byte table entries: the start of a
  // real font without its tables.
  cut.resize(64);
  for (const auto& bytes : {std::vector<uint8_t>{}, not_a_font, cut}) {
    // Starts at 7 so that the 0 below proves the call wrote it even on failure.
    uint32_t faces = 7;
    EXPECT_EQ(RegisterMemoryFont(bytes, &faces), nullptr) << bytes.size();
    EXPECT_EQ(faces, 0u);
  }
  EXPECT_FALSE(UnregisterMemoryFont(nullptr));
}

}  // namespace
}  // namespace qvk::gdi
