/*
 * Draws on small in-memory surfaces and compares the resulting pixels with values worked out by
 * hand, or with those of a second way of drawing the same thing. The helpers build brushes, clips
 * and paths, the engine calls take their addresses, and the surface is then read back into a flat
 * list of pixel values. The tests share no fixture, so each can run alone. Where one test draws
 * several times on the same surface, later draws land on what earlier ones left, so the order of
 * those calls matters. Arguments an engine call must refuse are checked through its return value.
 */
#include "platform/gdi/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/surface.h"

namespace qvk::gdi {
namespace {

// 24-bit pixel values, written 0xRRGGBB. W is also what a 24-bit surface holds when it is created
// without a fill argument, so W in an expected result often means "not drawn".
constexpr uint32_t W = 0xFFFFFF, K = 0x000000, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;

// The surface's pixel values, row by row.
std::vector<uint32_t> Pixels(const Surface& s) {
  std::vector<uint32_t> out;
  // Row y, column x ends up at index y × width + x. Going through GetPixel keeps the padding bytes
  // at the end of each row out of the comparison.
  for (int32_t y = 0; y < s.height(); ++y)
    for (int32_t x = 0; x < s.width(); ++x) out.push_back(GetPixel(*s.so(), x, y));
  return out;
}

BRUSHOBJ Solid(uint32_t color) {
  BRUSHOBJ brush;
  // The colour is a value in the target's format and gets no translation: 7 on an 8-bit surface is
  // stored as 7.
  brush.iSolidColor = color;
  return brush;
}

CLIPOBJ RectClip(RECTL r) {
  CLIPOBJ clip;
  clip.iDComplexity = DC_RECT;
  // Right and bottom are exclusive, so {0, 1, 3, 3} lets columns 0 to 2 and rows 1 to 2 through.
  clip.rclBounds = r;
  return clip;
}

PATHOBJ Polygon(std::vector<POINTL> points, bool closed) {
  PATHOBJ path;
  PATHOBJ::SubPath sub;
  // Whole coordinates are pixel corners and one pixel is 16 fixed-point units, so pixel centres
  // lie 8 units further on. Horizontal and vertical edges built here therefore never run through a
  // pixel centre.
  for (auto p : points) sub.points.push_back({ToFix(p.x), ToFix(p.y)});
  sub.closed = closed;
  path.subpaths.push_back(sub);
  return path;
}

TEST(Surface, StoresPixelsBlueGreenRedInPaddedTopDownRows) {
  Surface s = Surface::Create(2, 2, BMF_24BPP);
  // Two pixels of 3 bytes make 6, rounded up to a multiple of 4 gives 8 bytes a row, and two rows
  // give 16.
  ASSERT_EQ(s.so()->lDelta, 8);
  ASSERT_EQ(s.so()->cjBits, 16u);
  SetPixel(*s.so(), 1, 0, 0x112233);
  // Pixel 1 starts at byte 3 of its row, after the three bytes of pixel 0.
  EXPECT_EQ(s.Row(0)[3], 0x33);
  EXPECT_EQ(s.Row(0)[4], 0x22);
  EXPECT_EQ(s.Row(0)[5], 0x11);
  EXPECT_EQ(GetPixel(*s.so(), 1, 0), 0x112233u);
  EXPECT_EQ(GetPixel(*s.so(), 5, 5), 0u);  // outside reads 0

  // The leftmost pixel is the highest bit of its byte. Pixel 9 is the second pixel of byte 1,
  // hence 0x40. The fill of 0 matters, as the test compares whole bytes.
  Surface mono = Surface::Create(10, 1, BMF_1BPP, 0);
  SetPixel(*mono.so(), 0, 0, 1);
  SetPixel(*mono.so(), 9, 0, 1);
  EXPECT_EQ(mono.Row(0)[0], 0x80);
  EXPECT_EQ(mono.Row(0)[1], 0x40);
  // A format that surfaces do not support gives an empty surface, which callers have to check for.
  EXPECT_TRUE(Surface::Create(2, 2, BMF_16BPP).empty());
}

TEST(Surface, RowAccessReadsAndWritesWhatSinglePixelsDo) {
  for (const uint32_t format : {BMF_1BPP, BMF_8BPP, BMF_24BPP}) {
    SCOPED_TRACE(format);
    // Nine pixels from column 3 cover columns 3 to 11. At 1 bit per pixel that starts and ends
    // inside a byte and crosses from byte 0 to byte 1, where a row routine must keep the
    // neighbouring bits.
    Surface rows = Surface::Create(13, 2, format, 0);
    Surface pixels = Surface::Create(13, 2, format, 0);
    std::vector<uint32_t> values(9);
    // The mask cuts each value to what the format can hold; without it the values read back could
    // not equal those written. It matters at 24 bits too, where the products pass 0xFFFFFF from i
    // = 6 on.
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<uint32_t>(i * 0x2F1D3B + 7) & PixelMask(format);
    WritePixels(*rows.so(), 3, 1, 9, values.data());
    for (int32_t i = 0; i < 9; ++i) SetPixel(*pixels.so(), 3 + i, 1, values[size_t(i)]);
    // Comparing the raw bytes, not just the nine pixels, also catches writes outside the span.
    EXPECT_EQ(rows.bytes(), pixels.bytes());
    std::vector<uint32_t> read(9);
    ReadPixels(*rows.so(), 3, 1, 9, read.data());
    EXPECT_EQ(read, values);
  }
}

// A surface of `format` whose pixels vary, for comparing two ways of drawing.
Surface Varied(int32_t width, int32_t height, uint32_t format, uint32_t seed) {
  Surface s = Surface::Create(width, height, format, 0);
  // Depends on nothing but position and seed, so two calls with equal arguments give equal
  // surfaces, which the comparison of two drawing paths relies on. At the sizes used here no two
  // positions share the sum x × 7 + y × 13: that would take columns 13 apart, and the surfaces are
  // 12 wide.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      SetPixel(*s.so(), x, y, (uint32_t(x * 7 + y * 13) * 0x9E3779B1u + seed) >> 5);
  return s;
}

TEST(Rectangles, TheSharedPartExcludesTheRightAndBottomEdges) {
  struct Case {
    RECTL a, b, shared;
    bool empty;
  };
  // The result is the larger left and top with the smaller right and bottom, and it is not
  // normalised. For the rectangles that lie apart, left is max(0, 20) = 20 and right is min(10,
  // 30) = 10, so the emptiness check must accept right < left as well as right == left.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 2, 20, 8}, {5, 2, 10, 8}, false},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, true},  // edges touch only
      {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 10, 10, 10}, true},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}, true},
      {{2, 3, 4, 5}, {0, 0, 100, 100}, {2, 3, 4, 5}, false},
  };
  for (const Case& c : cases) {
    const RECTL shared = Intersect(c.a, c.b);
    EXPECT_EQ(shared.left, c.shared.left);
    EXPECT_EQ(shared.top, c.shared.top);
    EXPECT_EQ(shared.right, c.shared.right);
    EXPECT_EQ(shared.bottom, c.shared.bottom);
    EXPECT_EQ(IsEmpty(shared), c.empty);
  }
}

TEST(Engine, BlitsByRowsGiveEveryPixelWhatThePixelByPixelPathGives) {
  // With a mask of ones and the same operation for both mask values the
  // engine goes pixel by pixel; without one it moves rows.
  struct Case {
    const char* name;
    // The operation is a single ROP3 code; the two draws below each build their ROP4 from it.
    uint32_t sourceFormat, targetFormat, rop;
    RECTL target, source;  // source right < left mirrors
    bool table, clipped;
  };
  // The cases cross formats, operations, stretching, mirroring, clipping and translation. In the
  // one partly off the source, the clip starts at column 2, which maps to source column 2 − 3 =
  // −1, so pixels without a source remain even after clipping. A new row-moving path in the engine
  // needs a case here to be compared at all.
  const Case cases[] = {
      {"24 to 24 copy",
       BMF_24BPP,
       BMF_24BPP,
       kRopSrcCopy,
       {2, 1, 9, 6},
       {1, 0, 8, 5},
       false,
       false},
      {"24 to 24 copy partly off the source",
       BMF_24BPP,
       BMF_24BPP,
       kRopSrcCopy,
       {0, 0, 12, 8},
       {-3, -2, 9, 6},
       false,
       true},
      {"24 to 24 and", BMF_24BPP, BMF_24BPP, kRopSrcAnd, {1, 1, 8, 7}, {0, 0, 7, 6}, false, false},
      {"24 to 24 invert, stretched",
       BMF_24BPP,
       BMF_24BPP,
       kRopSrcInvert,
       {0, 0, 11, 7},
       {0, 0, 5, 3},
       false,
       true},
      {"24 to 24 copy, mirrored",
       BMF_24BPP,
       BMF_24BPP,
       kRopSrcCopy,
       {0, 0, 10, 8},
       {9, 0, 0, 7},
       false,
       false},
      {"8 with table to 24",
       BMF_8BPP,
       BMF_24BPP,
       kRopSrcCopy,
       {1, 0, 10, 8},
       {0, 0, 9, 8},
       true,
       false},
      {"1 with table to 24, paint",
       BMF_1BPP,
       BMF_24BPP,
       kRopSrcPaint,
       {0, 0, 12, 8},
       {1, 1, 13, 9},
       true,
       true},
      {"24 to 8 by luminance",
       BMF_24BPP,
       BMF_8BPP,
       kRopSrcCopy,
       {0, 0, 9, 5},
       {0, 0, 9, 5},
       false,
       false},
      {"8 to 8 copy", BMF_8BPP, BMF_8BPP, kRopSrcCopy, {3, 2, 11, 8}, {0, 0, 8, 6}, false, true},
      {"24 to 1", BMF_24BPP, BMF_1BPP, kRopSrcCopy, {1, 0, 11, 8}, {0, 0, 10, 8}, false, false},
      {"1 to 1 and", BMF_1BPP, BMF_1BPP, kRopSrcAnd, {5, 0, 12, 8}, {0, 1, 7, 9}, false, false},
      {"pattern copy", BMF_24BPP, BMF_24BPP, kRopPatCopy, {1, 1, 10, 7}, {0, 0, 9, 6}, false, true},
      {"pattern, source and target",
       BMF_24BPP,
       BMF_24BPP,
       0xB8,
       {0, 0, 12, 8},
       {0, 0, 6, 4},
       false,
       false},
      {"target inverted",
       BMF_8BPP,
       BMF_8BPP,
       kRopDstInvert,
       {2, 2, 9, 7},
       {0, 0, 7, 5},
       false,
       false},
  };
  // The entries after the first four are 0, so 8-bit source values from 4 up become black. A 1-bit
  // source reaches the first two alone.
  const uint32_t table[256] = {0x102030, 0xF0E0D0, 0x00FF00, 0x123456};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface source = Varied(12, 9, c.sourceFormat, 0x51);
    Surface rows = Varied(12, 8, c.targetFormat, 0xA3);
    // Must start out identical to `rows`: operations that read the target, and pixels outside the
    // clip, would otherwise differ for reasons unrelated to the drawing path.
    Surface pixels = Varied(12, 8, c.targetFormat, 0xA3);
    // At 16 × 16 the mask is larger than the source and the target, so no pixel drawn falls beyond
    // its edge.
    Surface ones = Surface::Create(16, 16, BMF_1BPP, 0xFF);
    XLATEOBJ xlate;
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = 256;
    xlate.pulXlate = table;
    CLIPOBJ clip = RectClip({2, 1, 10, 7});
    // Brush colours are target values, so the colour is cut to the format: 0x5A at 8 bits, 0 at 1
    // bit.
    BRUSHOBJ brush = Solid(0x5A5A5A & PixelMask(c.targetFormat));
    RECTL target = c.target, source_rect = c.source;
    POINTL zero{};
    // Both draws go through this one call, so they differ in nothing but the mask and the ROP4.
    // The brush is passed for every case, also where the operation ignores it.
    const auto draw = [&](Surface& s, SURFOBJ* mask, ROP4 rop4) {
      return EngStretchBltROP(s.so(), const_cast<SURFOBJ*>(source.so()), mask,
                              c.clipped ? &clip : nullptr, c.table ? &xlate : nullptr, nullptr,
                              nullptr, &target, &source_rect, &zero, COLORONCOLOR, &brush, rop4);
    };
    ASSERT_TRUE(draw(rows, nullptr, Rop4(c.rop)));
    // The low byte applies where the mask is 1, the next byte where it is 0. Using the code in
    // both, as 0xB8 gives 0xB8B8, makes the mask irrelevant to the result while still forcing the
    // pixel-by-pixel path.
    ASSERT_TRUE(draw(pixels, ones.so(), c.rop | c.rop << 8));
    EXPECT_EQ(Pixels(rows), Pixels(pixels));
  }
}

// Each bit of a ROP3 code is the result for one combination of inputs, at bit number pattern × 4 +
// source × 2 + target. For 0x5A with pattern 1 and source 0, target 0 selects bit 4, which is 1,
// and target 1 selects bit 5, which is 0. A target of 0x0F thus becomes 0xF0.
TEST(Engine, RasterOperationsFollowTheirTruthTables) {
  struct Case {
    uint32_t rop3, p, s, d, expected;
  };
  for (const Case& c :
       {Case{kRopSrcCopy, 0, 0x12, 0x34, 0x12}, Case{kRopPatCopy, 0x56, 0x12, 0x34, 0x56},
        Case{kRopSrcAnd, 0, 0xF0, 0x3C, 0x30}, Case{kRopSrcInvert, 0, 0xF0, 0x3C, 0xCC},
        Case{kRopSrcPaint, 0, 0xF0, 0x0F, 0xFF}, Case{kRopDstInvert, 0, 0, 0x0F, 0xF0},
        Case{0x5A /* PATINVERT */, 0xFF, 0, 0x0F, 0xF0}}) {
    // An inversion can also set the bits above the low byte, so these are masked off before
    // comparing.
    EXPECT_EQ(ApplyRop3(c.rop3, c.p, c.s, c.d) & 0xFF, c.expected) << std::hex << c.rop3;
  }
  EXPECT_EQ(ApplyRop2(R2_COPYPEN, 0xAB, 0x12), 0xABu);
  EXPECT_EQ(ApplyRop2(R2_XORPEN, 0xF0, 0x3C) & 0xFF, 0xCCu);
  EXPECT_EQ(ApplyRop2(R2_MASKPEN, 0xF0, 0x3C) & 0xFF, 0x30u);
  EXPECT_EQ(ApplyRop2(R2_NOP, 0xF0, 0x3C) & 0xFF, 0x3Cu);
  EXPECT_EQ(ApplyRop2(R2_BLACK, 0xF0, 0x3C) & 0xFF, 0x00u);
}

TEST(Engine, SolidFillCoversTheRectangleInsideTheClip) {
  Surface s = Surface::Create(4, 3, BMF_24BPP);
  BRUSHOBJ red = Solid(R);
  RECTL rect{1, 0, 4, 3};
  // The rectangle covers columns 1 to 3 and rows 0 to 2, the clip columns 0 to 2 and rows 1 to 2.
  // Together they leave columns 1 and 2 of rows 1 and 2.
  CLIPOBJ clip = RectClip({0, 1, 3, 3});
  ASSERT_TRUE(EngBitBlt(s.so(), nullptr, nullptr, &clip, nullptr, &rect, nullptr, nullptr, &red,
                        nullptr, Rop4(kRopPatCopy)));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{W, W, W, W,  //
                                              W, R, R, W,  //
                                              W, R, R, W}));
}

TEST(Engine, ComplexClipDrawsOnlyInsideItsRectangles) {
  Surface s = Surface::Create(3, 1, BMF_8BPP, 0);
  BRUSHOBJ brush = Solid(7);
  RECTL rect{0, 0, 3, 1};
  CLIPOBJ clip;
  clip.iDComplexity = DC_COMPLEX;
  clip.rclBounds = {0, 0, 3, 1};
  // The bounds span all three pixels while the rectangles leave out column 1. An engine that
  // looked at the bounds alone would fill the middle pixel too.
  clip.rects = {{0, 0, 1, 1}, {2, 0, 3, 1}};
  ASSERT_TRUE(EngBitBlt(s.so(), nullptr, nullptr, &clip, nullptr, &rect, nullptr, nullptr, &brush,
                        nullptr, Rop4(kRopPatCopy)));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{7, 0, 7}));
}

TEST(Engine, PatternBrushTilesFromTheBrushOrigin) {
  Surface pattern = Surface::Create(2, 1, BMF_24BPP);
  SetPixel(*pattern.so(), 0, 0, R);
  SetPixel(*pattern.so(), 1, 0, B);
  Surface s = Surface::Create(4, 1, BMF_24BPP);
  BRUSHOBJ brush;
  brush.iSolidColor = kPatternBrush;
  // The brush holds a pointer to the pattern's surface object, so `pattern` has to outlive every
  // use of the brush.
  brush.pattern = pattern.so();
  RECTL rect{0, 0, 4, 1};
  // Target column x takes pattern column (x − 1) mod 2. For x = 0 that is −1, which must wrap to 1
  // (blue); a plain C++ remainder would give the negative index −1.
  POINTL origin{1, 0};
  ASSERT_TRUE(EngBitBlt(s.so(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, &brush,
                        &origin, Rop4(kRopPatCopy)));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{B, R, B, R}));
}

TEST(Engine, PatternBrushIsRealisedThroughTheDeviceOnce) {
  // Static so that the hook below can count without capturing anything, and set back to 0 on the
  // next line because a repeated run in the same process would keep the old count.
  static int calls = 0;
  calls = 0;
  Surface pattern = Surface::Create(1, 1, BMF_24BPP, 0);
  BRUSHOBJ brush;
  brush.iSolidColor = kPatternBrush;
  brush.pattern = pattern.so();
  brush.realize = [](BRUSHOBJ* b, SURFOBJ*, SURFOBJ* p, SURFOBJ*, XLATEOBJ* x, uint32_t) -> int {
    ++calls;
    return EngRealizeBrush(b, p, x, BMF_24BPP);
  };
  ASSERT_NE(BRUSHOBJ_pvGetRbrush(&brush), nullptr);
  // Copied after the first use, so the copy already carries the realised form and must return the
  // same pointer without calling the hook again.
  BRUSHOBJ copy = brush;
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&copy), brush.pvRbrush);
  EXPECT_EQ(calls, 1);
  BRUSHOBJ solid = Solid(K);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&solid), nullptr);
}

TEST(Engine, BitBltCombinesSourceAndTargetAndRefusesMissingOperands) {
  Surface source = Surface::Create(2, 1, BMF_24BPP);
  SetPixel(*source.so(), 0, 0, 0x00FFFF);
  SetPixel(*source.so(), 1, 0, 0xFF00FF);
  Surface s = Surface::Create(3, 1, BMF_24BPP);
  SetPixel(*s.so(), 2, 0, 0x0F0F0F);
  RECTL rect{1, 0, 3, 1};
  POINTL from{0, 0};
  ASSERT_TRUE(EngBitBlt(s.so(), source.so(), nullptr, nullptr, nullptr, &rect, &from, nullptr,
                        nullptr, nullptr, Rop4(kRopSrcAnd)));
  // White and 0x00FFFF give 0x00FFFF; 0x0F0F0F and 0xFF00FF give 0x0F000F. Column 0 lies left of
  // the rectangle and stays white.
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{W, 0x00FFFF, 0x0F000F}));
  EXPECT_FALSE(EngBitBlt(s.so(), nullptr, nullptr, nullptr, nullptr, &rect, &from, nullptr, nullptr,
                         nullptr, Rop4(kRopSrcCopy)));
  EXPECT_FALSE(EngBitBlt(s.so(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                         nullptr, nullptr, Rop4(kRopPatCopy)));
  // Blackness reads neither source nor brush, so the missing operands that made the two calls
  // above fail are fine here.
  EXPECT_TRUE(EngBitBlt(s.so(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                        nullptr, nullptr, Rop4(kRopBlackness)));
  EXPECT_EQ(GetPixel(*s.so(), 1, 0), K);
}

TEST(Engine, MaskChoosesForegroundOrBackgroundOperation) {
  Surface source = Surface::Create(2, 1, BMF_24BPP, 0);  // black
  Surface mask = Surface::Create(2, 1, BMF_1BPP, 0);
  SetPixel(*mask.so(), 0, 0, 1);
  Surface s = Surface::Create(2, 1, BMF_24BPP);
  RECTL rect{0, 0, 2, 1};
  POINTL zero{};
  // 0xAA is the ROP3 code that returns the target unchanged. Mask pixel 0 is 1 and copies black
  // from the source; mask pixel 1 is 0 and keeps the white already there.
  ASSERT_TRUE(EngBitBlt(s.so(), source.so(), mask.so(), nullptr, nullptr, &rect, &zero, &zero,
                        nullptr, nullptr, kRopSrcCopy | 0xAA << 8));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{K, W}));
}

TEST(Engine, CopyBitsTranslatesOneBitSourcesThroughTheTable) {
  Surface source = Surface::Create(3, 1, BMF_1BPP, 0);
  SetPixel(*source.so(), 1, 0, 1);
  // Indexed by the source bit, with entries that are already target values: bit 0 gives blue, bit
  // 1 green.
  const uint32_t table[2] = {B, G};
  XLATEOBJ xlate;
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = table;
  Surface s = Surface::Create(3, 1, BMF_24BPP);
  RECTL rect{0, 0, 3, 1};
  POINTL from{};
  ASSERT_TRUE(EngCopyBits(s.so(), source.so(), nullptr, &xlate, &rect, &from));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{B, G, B}));
  // Without a table a 1-bit source is black and white.
  ASSERT_TRUE(EngCopyBits(s.so(), source.so(), nullptr, nullptr, &rect, &from));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{K, W, K}));
}

TEST(Engine, StretchRepeatsAndMirrorsSourcePixelsWithTranslation) {
  Surface source = Surface::Create(2, 1, BMF_8BPP, 0);
  SetPixel(*source.so(), 1, 0, 1);
  const uint32_t table[2] = {R, B};
  XLATEOBJ xlate;
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = table;
  Surface s = Surface::Create(4, 2, BMF_24BPP);
  // Target column x samples source column (x + ½) × 2 / 4, rounded down: 0.25 and 0.75 give column
  // 0, 1.25 and 1.75 give column 1. The single source row serves both target rows.
  RECTL to{0, 0, 4, 2}, from{0, 0, 2, 1};
  ASSERT_TRUE(EngStretchBlt(s.so(), source.so(), nullptr, nullptr, &xlate, nullptr, nullptr, &to,
                            &from, nullptr, COLORONCOLOR));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{R, R, B, B, R, R, B, B}));
  // Left and right are swapped, which covers the same pixels but samples the source from its other
  // end. The draw uses HALFTONE to show that this mode does not blend colours either.
  RECTL mirrored{4, 0, 0, 2};
  ASSERT_TRUE(EngStretchBlt(s.so(), source.so(), nullptr, nullptr, &xlate, nullptr, nullptr,
                            &mirrored, &from, nullptr, HALFTONE));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{B, B, R, R, B, B, R, R}));
  // Shrinking takes the pixel under each target centre: columns 1 and 3 of 4.
  Surface wide = Surface::Create(4, 1, BMF_24BPP);
  for (int x = 0; x < 4; ++x) SetPixel(*wide.so(), x, 0, static_cast<uint32_t>(x));
  // Here column x samples (x + ½) × 4 / 2, which is exactly 1 and 3.
  Surface narrow = Surface::Create(2, 1, BMF_24BPP);
  RECTL small{0, 0, 2, 1}, all{0, 0, 4, 1};
  ASSERT_TRUE(EngStretchBlt(narrow.so(), wide.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                            &small, &all, nullptr, COLORONCOLOR));
  EXPECT_EQ(Pixels(narrow), (std::vector<uint32_t>{1, 3}));
}

TEST(Engine, StretchBltRopAppliesTheOperationToStretchedPixels) {
  // The fill argument is a byte value, so the pixel is 0xF0F0F0 and the target below 0x3C3C3C;
  // their exclusive or is 0xCCCCCC. The brush may be null because this operation does not read a
  // pattern.
  Surface source = Surface::Create(1, 1, BMF_24BPP, 0xF0);
  Surface s = Surface::Create(2, 1, BMF_24BPP, 0x3C);
  RECTL to{0, 0, 2, 1}, from{0, 0, 1, 1};
  ASSERT_TRUE(EngStretchBltROP(s.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                               &to, &from, nullptr, COLORONCOLOR, nullptr, Rop4(kRopSrcInvert)));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0xCCCCCC, 0xCCCCCC}));
}

TEST(Engine, TransparentCopySkipsTheTransparentValue) {
  Surface source = Surface::Create(3, 1, BMF_24BPP);
  SetPixel(*source.so(), 0, 0, R);
  SetPixel(*source.so(), 1, 0, G);  // transparent
  SetPixel(*source.so(), 2, 0, B);
  Surface s = Surface::Create(6, 1, BMF_24BPP, 0);
  RECTL to{0, 0, 6, 1}, from{0, 0, 3, 1};
  // Each source pixel covers two target columns. Those of the green pixel keep the 0 the surface
  // was filled with, so skipping is told apart from drawing the value.
  ASSERT_TRUE(EngTransparentBlt(s.so(), source.so(), nullptr, nullptr, &to, &from, G, 0));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{R, R, K, K, B, B}));
}

TEST(Engine, AlphaBlendMixesWithTheConstantAlpha) {
  Surface source = Surface::Create(1, 1, BMF_24BPP);  // white
  Surface s = Surface::Create(1, 1, BMF_24BPP, 0);
  SetPixel(*s.so(), 0, 0, 0x0000FF);
  RECTL rect{0, 0, 1, 1};
  BLENDOBJ blend;
  blend.BlendFunction.SourceConstantAlpha = 128;
  ASSERT_TRUE(EngAlphaBlend(s.so(), source.so(), nullptr, nullptr, &rect, &rect, &blend));
  // (255 × 128 + 0 × 127 + 127) / 255 = 128; (255 × 128 + 255 × 127 + 127) / 255 = 255.
  EXPECT_EQ(GetPixel(*s.so(), 0, 0), 0x8080FFu);
  // The blend works on 8-bit colour channels, which a 1-bit target does not have, so the call
  // returns FALSE.
  Surface mono = Surface::Create(1, 1, BMF_1BPP);
  EXPECT_FALSE(EngAlphaBlend(mono.so(), source.so(), nullptr, nullptr, &rect, &rect, &blend));
}

TEST(Engine, LineToDrawsBresenhamPixelsWithoutTheLastOne) {
  Surface s = Surface::Create(4, 3, BMF_8BPP, 0);
  BRUSHOBJ pen = Solid(1);
  // The ideal line passes y = 0.5 at x = 1 and y = 1.5 at x = 3; both ties stay on the
  // lower-numbered row, giving (0,0), (1,0), (2,1), (3,1). The mix holds a second operation in its
  // next byte, and the clipped call below shows that it may be left out.
  ASSERT_TRUE(EngLineTo(s.so(), nullptr, &pen, 0, 0, 4, 2, nullptr, R2_COPYPEN | R2_COPYPEN << 8));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{1, 1, 0, 0,  //
                                              0, 0, 1, 1,  //
                                              0, 0, 0, 0}));
  CLIPOBJ clip = RectClip({0, 2, 2, 3});
  BRUSHOBJ two = Solid(2);
  ASSERT_TRUE(EngLineTo(s.so(), &clip, &two, 0, 2, 4, 2, nullptr, R2_COPYPEN));
  // Row 2 starts at index 2 × 4 = 8. The clip allows columns 0 and 1, so index 10 keeps its 0.
  EXPECT_EQ(Pixels(s)[8], 2u);
  EXPECT_EQ(Pixels(s)[9], 2u);
  EXPECT_EQ(Pixels(s)[10], 0u);
}

TEST(Engine, FillPathFillsPixelsWhoseCentresAreInside) {
  Surface s = Surface::Create(5, 4, BMF_8BPP, 0);
  BRUSHOBJ brush = Solid(9);
  // The covered centres are at x 1.5, 2.5 and 3.5 and y 1.5 and 2.5, so columns 1 to 3 of rows 1
  // and 2 are filled. Shapes sharing an edge on whole coordinates would not both fill a pixel
  // there.
  PATHOBJ rect = Polygon({{1, 1}, {4, 1}, {4, 3}, {1, 3}}, true);
  RECTFX bounds;
  PATHOBJ_vGetBounds(&rect, &bounds);
  EXPECT_EQ(bounds.xLeft, ToFix(1));
  EXPECT_EQ(bounds.yBottom, ToFix(3));
  ASSERT_TRUE(EngFillPath(s.so(), &rect, nullptr, &brush, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0, 0, 0, 0, 0,  //
                                              0, 9, 9, 9, 0,  //
                                              0, 9, 9, 9, 0,  //
                                              0, 0, 0, 0, 0}));
}

TEST(Engine, FillModesDifferOnOverlappingSubpaths) {
  PATHOBJ path = Polygon({{0, 0}, {3, 0}, {3, 1}, {0, 1}}, true);
  // The inner square runs the same way round as the outer rectangle. At the middle pixel alternate
  // mode counts two outlines, an even number, and leaves it out; winding mode adds 1 + 1 = 2,
  // which is not zero, and fills it. With the inner square reversed the sum would be 0 and the two
  // modes would agree.
  path.subpaths.push_back(Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, true).subpaths[0]);
  BRUSHOBJ brush = Solid(1);
  Surface alternate = Surface::Create(3, 1, BMF_8BPP, 0);
  ASSERT_TRUE(
      EngFillPath(alternate.so(), &path, nullptr, &brush, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
  EXPECT_EQ(Pixels(alternate), (std::vector<uint32_t>{1, 0, 1}));
  Surface winding = Surface::Create(3, 1, BMF_8BPP, 0);
  ASSERT_TRUE(
      EngFillPath(winding.so(), &path, nullptr, &brush, nullptr, R2_COPYPEN, FP_WINDINGMODE));
  EXPECT_EQ(Pixels(winding), (std::vector<uint32_t>{1, 1, 1}));
}

TEST(Engine, WideStrokeCoversTheSegmentsWidth) {
  Surface s = Surface::Create(6, 5, BMF_8BPP, 0);
  BRUSHOBJ brush = Solid(1);
  PATHOBJ path = Polygon({{1, 2}, {5, 2}}, false);
  // Replaces the helper's whole coordinates, since 8 of 16 units puts the line at y = 2.5. A width
  // of 3 then reaches from y = 1 to 4, covering rows 1 to 3, and the flat ends keep columns 0 and
  // 5 empty.
  path.subpaths[0].points = {{ToFix(1), ToFix(2) + 8},
                             {ToFix(5), ToFix(2) + 8}};  // centre of row 2
  LINEATTRS line;
  // Selects a wide stroke whose width is read from elWidth.e. The strokes below pass no line
  // attributes at all and come out cosmetic.
  line.fl = LA_GEOMETRIC;
  line.elWidth.e = 3.0f;
  ASSERT_TRUE(EngStrokePath(s.so(), &path, nullptr, nullptr, &brush, nullptr, &line, R2_COPYPEN));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0,  //
                                              0, 1, 1, 1, 1, 0,  //
                                              0, 1, 1, 1, 1, 0,  //
                                              0, 1, 1, 1, 1, 0,  //
                                              0, 0, 0, 0, 0, 0}));
  // A cosmetic stroke is the polyline of Bresenham lines.
  Surface thin = Surface::Create(3, 3, BMF_8BPP, 0);
  // The first line draws (0,0) and (1,0) and leaves (2,0) to the second, which draws (2,0) and
  // (2,1). The very last point (2,2) stays empty.
  PATHOBJ corner = Polygon({{0, 0}, {2, 0}, {2, 2}}, false);
  ASSERT_TRUE(
      EngStrokePath(thin.so(), &corner, nullptr, nullptr, &brush, nullptr, nullptr, R2_COPYPEN));
  EXPECT_EQ(Pixels(thin), (std::vector<uint32_t>{1, 1, 1, 0, 0, 1, 0, 0, 0}));
  // A closed subpath also draws its way back to the first point; a lone point draws nothing.
  Surface closed = Surface::Create(3, 3, BMF_8BPP, 0);
  // The closing line from (2,2) back to (0,0) adds (2,2) and (1,1), the end point the open path
  // left out and the middle of the diagonal.
  PATHOBJ triangle = Polygon({{0, 0}, {2, 0}, {2, 2}}, true);
  triangle.subpaths.push_back(Polygon({{0, 2}}, false).subpaths[0]);
  ASSERT_TRUE(EngStrokePath(closed.so(), &triangle, nullptr, nullptr, &brush, nullptr, nullptr,
                            R2_COPYPEN));
  EXPECT_EQ(Pixels(closed), (std::vector<uint32_t>{1, 1, 1, 0, 1, 1, 0, 0, 1}));
}

TEST(Engine, TextOutDrawsGlyphInkAtEachPositionAndTheOpaqueBox) {
  // A 2 × 2 glyph with ink on its diagonal, its top-left one row above the baseline.
  const uint8_t ink[] = {1, 0, 0, 1};
  // One byte per pixel, row by row, with the origin {0, −1} added to each glyph's position. A
  // position at row 2 thus puts the glyph's top row on row 2 − 1 = 1.
  GLYPHBITS bits{{0, -1}, {2, 2}, ink};
  GLYPHDEF def{&bits};
  GLYPHPOS positions[2] = {{5, &def, {0, 2}}, {5, &def, {3, 2}}};
  const int32_t advances[2] = {3, 3};
  STROBJ text;
  text.cGlyphs = 2;
  // The string object points into the local arrays, which must stay alive while it is drawn or
  // enumerated.
  text.pgp = positions;
  text.advances = advances;
  Surface s = Surface::Create(6, 4, BMF_8BPP, 0);
  BRUSHOBJ fore = Solid(1), back = Solid(2);
  RECTL opaque{0, 3, 6, 4};
  ASSERT_TRUE(EngTextOut(s.so(), &text, nullptr, nullptr, nullptr, &opaque, &fore, &back, nullptr,
                         R2_COPYPEN));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0,  //
                                              1, 0, 0, 1, 0, 0,  //
                                              0, 1, 0, 0, 1, 0,  //
                                              2, 2, 2, 2, 2, 2}));
  POINTQF widths[2];
  ASSERT_TRUE(STROBJ_bGetAdvanceWidths(&text, 0, 2, widths));
  // The shift drops the 36 fraction bits of the 28.36 value, leaving the whole width.
  EXPECT_EQ(widths[1].x >> kQuadFixShift, 3);
  // Starting at glyph 1, two glyphs would need index 2, but the string ends at index 1.
  EXPECT_FALSE(STROBJ_bGetAdvanceWidths(&text, 1, 2, widths));
  uint32_t count = 0;
  GLYPHPOS* enumerated = nullptr;
  STROBJ_vEnumStart(&text);
  // FALSE here means that nothing more follows, not that the call failed: count and positions are
  // set all the same.
  EXPECT_FALSE(STROBJ_bEnumPositionsOnly(&text, &count, &enumerated));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(enumerated[1].ptl.x, 3);
}

TEST(Engine, PalettesGiveTheirEntries) {
  const uint32_t colors[2] = {0x102030, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
  PALETTEENTRY entries[4];
  // Asks for four entries of a palette that has two. The return value says how many were written,
  // and the rest of the array must not be read.
  ASSERT_EQ(GetPaletteEntries(indexed, 0, 4, entries), 2u);
  EXPECT_EQ(entries[0].peRed, 0x10);
  EXPECT_EQ(entries[0].peBlue, 0x30);
  // This kind of palette describes a channel order through its mode and has no colour entries, so
  // asking for some yields 0.
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  EXPECT_EQ(PaletteMode(bgr), PAL_BGR);
  EXPECT_EQ(GetPaletteEntries(bgr, 0, 4, entries), 0u);
  // Palettes are handles that the caller deletes, unlike the surfaces, which are cleaned up as
  // locals.
  EXPECT_TRUE(EngDeletePalette(indexed));
  EXPECT_TRUE(EngDeletePalette(bgr));
}

}  // namespace
}  // namespace qvk::gdi
