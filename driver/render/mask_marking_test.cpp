/*
 * Checks which bytes of the black-panel mask the drawing hooks set and what they leave on the
 * surface. The fixture joins a device object, a plug-in state with one mask byte per card pixel,
 * and a white band, so that a Drv call on the band finds the state through dhpdev and pdevOEM.
 * After a hook has drawn, or MarkPixel was called directly, the tests compare the band's pixels
 * with the mask bytes at the matching card position. Loops whose cases must not see each other's
 * marks call SetUp again, and the table of HookCases runs one black square through every listed
 * hook.
 */
#include "driver/render/mask_marking.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/render/plugin_fixture.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/surface.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::driver {
namespace {

using namespace gdi;
using test::TestDevice;

constexpr int32_t kBandWidth = 64, kBandLines = 32;

PATHOBJ PathOfRect(const RECTL& r) {
  PATHOBJ path;
  PATHOBJ::SubPath sub;
  sub.points = {{ToFix(r.left), ToFix(r.top)},
                {ToFix(r.right), ToFix(r.top)},
                {ToFix(r.right), ToFix(r.bottom)},
                {ToFix(r.left), ToFix(r.bottom)}};
  sub.closed = true;
  path.subpaths.push_back(sub);
  path.cCurves = 4;
  return path;
}

// A device whose state holds a free mask, and a white 24-bit band on it.
class MaskMarkingTest : public qvk::test::HostRootTest {
 protected:
  // Also called by tests in the middle of a loop: it frees the whole mask and makes a new white
  // band. Margins, stored page lines and the devmode settings are not reset here, so a case that
  // changes them sets them itself.
  void SetUp() override {
    HostRootTest::SetUp();
    // The state is a member of the fixture, not a heap object, so OemDisablePdev, which deletes
    // what pdevOEM points to, must not be called on this device.
    device_.devobj.pdevOEM = &pdev_;
    pdev_.state.pageCounter = 1;
    card_ = CardRasterOf(&device_.devobj);
    pdev_.kMask.assign(static_cast<size_t>(card_.width) * card_.height, kMaskFree);
    band_ = Surface::Create(kBandWidth, kBandLines, BMF_24BPP);
    band_.so()->dhpdev = &device_.devobj;
  }
  settings::GraphicSettings& front() { return device_.privateDm->Graphic[settings::kFrontSide]; }
  // Follows the mapping from band to card: the row is marginTop plus the lines already stored plus
  // y, the column marginLeft plus x. With margins 5 and 7 and 100 stored lines, band pixel (0, 0)
  // is column 5 of mask row 107. There is no bounds check, so the mask must not be empty and the
  // pixel must lie on the card.
  uint8_t MaskAt(int32_t x, int32_t y) const {
    return pdev_.kMask[static_cast<size_t>(pdev_.state.marginTop + pdev_.state.band.pageLines + y) *
                           card_.width +
                       pdev_.state.marginLeft + x];
  }
  uint32_t Pixel(int32_t x, int32_t y) const { return GetPixel(*band_.so(), x, y); }
  // Writes straight to the surface without going through a hook, so the mask stays as it was.
  // Right and bottom are exclusive.
  void Paint(const RECTL& r, uint32_t color) {
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) SetPixel(*band_.so(), x, y, color);
  }
  // How many mask bytes of the band's rows are not free.
  int MarkedCount() const {
    // Looks only at the window of the mask that the band covers now. A mark that strayed elsewhere
    // on the card does not show up here; tests that care count over the whole mask.
    int n = 0;
    for (int32_t y = 0; y < kBandLines; ++y)
      for (int32_t x = 0; x < kBandWidth; ++x) n += MaskAt(x, y) != kMaskFree;
    return n;
  }
  static CLIPOBJ Clip(const RECTL& r) {
    CLIPOBJ clip;
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = r;
    return clip;
  }
  static BRUSHOBJ Solid(uint32_t color) {
    BRUSHOBJ brush;
    brush.iSolidColor = color;
    return brush;
  }
  // A black rectangle filled with a solid brush through DrvBitBlt.
  BOOL FillRect(RECTL r, uint32_t color) {
    // The clip equals the rectangle, so the hook has no reason to touch a pixel outside it.
    CLIPOBJ clip = Clip(r);
    BRUSHOBJ brush = Solid(color);
    POINTL origin;
    return DrvBitBlt(band_.so(), nullptr, nullptr, &clip, nullptr, &r, nullptr, nullptr, &brush,
                     &origin, Rop4(kRopPatCopy));
  }

  TestDevice device_;
  OemPdev pdev_;
  CardSize card_;
  Surface band_;
};

TEST_F(MaskMarkingTest, TheMarkerIsTheSmallestAbsentValueAtOrAboveTheStart) {
  // Pixels 0 to 5 take 0x202020 to 0x202025, which leaves 0x202026 as the first absent value.
  for (uint32_t i = 0; i < 6; ++i) SetPixel(*band_.so(), static_cast<int32_t>(i), 0, 0x202020 + i);
  EXPECT_EQ(FindMarkerColor(band_.so(), {0, 0, 6, 1}, kMarkerSearchStart), 0x202026u);
  // Values below the start, and gaps, count as they should.
  SetPixel(*band_.so(), 2, 0, 0x000001);
  // Overwriting pixel 2 took 0x202022 out of the area, so the search now stops at that gap instead
  // of running on to 0x202026.
  EXPECT_EQ(FindMarkerColor(band_.so(), {0, 0, 6, 1}, kMarkerSearchStart), 0x202022u);
  // The last argument is a value to pass over although no pixel holds it: 0x202022 is refused,
  // 0x202023 to 0x202025 are held by pixels 3 to 5, and 0x202026 is the answer.
  EXPECT_EQ(FindMarkerColor(band_.so(), {0, 0, 6, 1}, kMarkerSearchStart, 0x202022u), 0x202026u);
  EXPECT_EQ(FindMarkerColor(band_.so(), {0, 0, 6, 1}, kTextMarkerSearchStart), 0x000002u);
  // An empty area leaves the start free.
  EXPECT_EQ(FindMarkerColor(band_.so(), {4, 0, 4, 1}, kMarkerSearchStart), kMarkerSearchStart);
}

TEST_F(MaskMarkingTest, ASolidBlackBrushFillMarksFiguresByTheFiguresSwitch) {
  struct Case {
    uint16_t blackForFigures;
    uint8_t expected;
  };
  for (const Case c : {Case{1, 0xB4}, Case{0, 0xF4}}) {
    // Without a fresh mask, a byte left by the first case would be the starting value of the
    // second, and a mark depends on the byte it is applied to.
    SetUp();
    front().blackForFigures = c.blackForFigures;
    ASSERT_TRUE(FillRect({4, 4, 12, 10}, 0x000000));
    EXPECT_EQ(MaskAt(4, 4), c.expected);
    // The last pixel inside, as right 12 and bottom 10 are exclusive; the area is 8 columns by 6
    // rows.
    EXPECT_EQ(MaskAt(11, 9), c.expected);
    EXPECT_EQ(MarkedCount(), 8 * 6);
    EXPECT_EQ(Pixel(4, 4), 0x000000u);  // black again on the surface
    EXPECT_EQ(Pixel(12, 10), kWhite);
  }
}

TEST_F(MaskMarkingTest, TheBlackLimitsDecideWhetherADarkGreyFillIsMarked) {
  struct Case {
    uint16_t limit;
    int marked;
  };
  // Each component of the fill is 0x0F, that is 15: above a limit of 10, so nothing is marked, and
  // below 20, so all 4 x 4 pixels are. The colour on the surface must come out unchanged either
  // way.
  for (const Case c : {Case{10, 0}, Case{20, 16}}) {
    SetUp();
    front().blackLimitR = front().blackLimitG = front().blackLimitB = c.limit;
    ASSERT_TRUE(FillRect({0, 0, 4, 4}, 0x0F0F0F));
    EXPECT_EQ(MarkedCount(), c.marked) << c.limit;
    EXPECT_EQ(Pixel(0, 0), 0x0F0F0Fu);
    EXPECT_EQ(Pixel(3, 3), 0x0F0F0Fu);
  }
}

TEST_F(MaskMarkingTest, AFillOverPixelsOfTheSearchStartStillMarksOnlyWhatItDrew) {
  // The pixels under the fill and around it already have the colour the marker search begins with.
  // Taking that colour for the fill without searching would make old pixels look like drawn ones.
  Paint({0, 0, 8, 8}, kMarkerSearchStart);
  ASSERT_TRUE(FillRect({2, 2, 4, 4}, 0x000000));
  EXPECT_EQ(MarkedCount(), 4);
  EXPECT_EQ(Pixel(1, 1), kMarkerSearchStart);
  EXPECT_EQ(Pixel(2, 2), 0x000000u);
}

TEST_F(MaskMarkingTest, ATransparentCopyLeavesMarkedTextAsItIs) {
  MarkPixel(&device_.devobj, 3, 3, MarkKind::Text, MarkRule::Set, 1);
  ASSERT_EQ(MaskAt(3, 3), 0xE1);
  Surface image = Surface::Create(8, 8, BMF_24BPP, 0x00);  // a black colour image
  RECTL target{0, 0, 8, 8}, source{0, 0, 8, 8};
  CLIPOBJ clip = Clip(target);
  // The image holds no white, so the transparent colour excludes nothing and all 64 pixels are
  // copied. 63 of them were free and become 0xF8; the one marked as text keeps its byte but still
  // counts as marked.
  ASSERT_TRUE(
      DrvTransparentBlt(band_.so(), image.so(), &clip, nullptr, &target, &source, kWhite, 0));
  EXPECT_EQ(MaskAt(3, 3), 0xE1);
  EXPECT_EQ(MaskAt(0, 0), 0xF8);  // blackForColorImages 0 by default
  EXPECT_EQ(MarkedCount(), 64);
}

TEST_F(MaskMarkingTest, TheMarkingRuleOfEachKindAndSwitch) {
  struct Case {
    MarkKind kind;
    MarkRule rule;
    uint16_t value;
    uint8_t before, after;
  };
  // A mark adds to the low half of the byte and replaces the high half: a figure over text turns
  // 0xE1 into 0xB5, where the low half keeps 1 and gains 4 while E gives way to B. With SetIfFree,
  // a byte that is already marked stays whole, as the 0xE1 row shows.
  const Case cases[] = {
      {MarkKind::Text, MarkRule::Set, 1, 0xF0, 0xE1},
      {MarkKind::Text, MarkRule::Set, 2, 0xF0, 0xF1},
      {MarkKind::Figure, MarkRule::Set, 1, 0xE1, 0xB5},
      {MarkKind::MonoImage, MarkRule::Set, 1, 0xF0, 0xD2},
      {MarkKind::MonoImage, MarkRule::Set, 2, 0xE1, 0xF1},
      {MarkKind::ColorImage, MarkRule::Set, 0, 0xF0, 0xF8},
      {MarkKind::ColorImage, MarkRule::SetIfFree, 1, 0xE1, 0xE1},
      {MarkKind::ColorImage, MarkRule::SetIfFree, 1, 0xF0, 0x78},
  };
  for (const Case& c : cases) {
    pdev_.kMask[0] = c.before;
    // With both margins zero and no lines stored, band pixel (0, 0) is byte 0 of the mask, the one
    // preset above.
    pdev_.state.marginLeft = pdev_.state.marginTop = 0;
    MarkPixel(&device_.devobj, 0, 0, c.kind, c.rule, c.value);
    // The casts to int make the failure message print numbers; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(pdev_.kMask[0], c.after) << int(c.kind) << " " << c.value << " " << int(c.before);
  }
}

TEST_F(MaskMarkingTest, MarksReachTheLastColumnAndRowOfTheCardOnly) {
  pdev_.state.marginLeft = card_.width - kBandWidth;  // the band's last column lies on W - 1
  MarkPixel(&device_.devobj, kBandWidth - 1, 0, MarkKind::Figure, MarkRule::Set, 1);
  // An index formed without a column check would still lie inside the buffer here, but on the
  // first pixel of the following row.
  MarkPixel(&device_.devobj, kBandWidth, 0, MarkKind::Figure, MarkRule::Set, 1);  // column W
  // Adding the margin W - 64 gives card column -128. As marginTop is 0 this would be an index
  // before the start of the mask, so the column has to be tested while it is still signed.
  MarkPixel(&device_.devobj, -kBandWidth - card_.width, 0, MarkKind::Figure, MarkRule::Set, 1);
  const size_t row = static_cast<size_t>(pdev_.state.marginTop) * card_.width;
  EXPECT_EQ(pdev_.kMask[row + card_.width - 1], 0xB4);
  EXPECT_EQ(pdev_.kMask[row + card_.width], kMaskFree);  // the next row's first byte
  // Counted over the whole mask because a misplaced mark would fall outside the window that
  // MarkedCount reads.
  EXPECT_EQ(std::count(pdev_.kMask.begin(), pdev_.kMask.end(), kMaskFree),
            static_cast<long>(pdev_.kMask.size()) - 1);
  pdev_.state.marginLeft = 0;
  // Puts band row 0 on the card's last row, so band row 1 is the first one past the end of the
  // mask.
  pdev_.state.band.pageLines = static_cast<uint32_t>(card_.height - pdev_.state.marginTop - 1);
  MarkPixel(&device_.devobj, 0, 1, MarkKind::Figure, MarkRule::Set, 1);  // row H
  MarkPixel(&device_.devobj, 0, 0, MarkKind::Figure, MarkRule::Set, 1);  // row H - 1
  EXPECT_EQ(pdev_.kMask[static_cast<size_t>(card_.height - 1) * card_.width], 0xB4);
  // Two marks in all by now: the one in the last column from the first half and the one in the
  // last row.
  EXPECT_EQ(std::count(pdev_.kMask.begin(), pdev_.kMask.end(), kMaskFree),
            static_cast<long>(pdev_.kMask.size()) - 2);
}

TEST_F(MaskMarkingTest, ABandsRowsGoToTheMaskRowsAfterThePageLinesStored) {
  pdev_.state.marginLeft = 5;
  pdev_.state.marginTop = 7;
  pdev_.state.band.pageLines = 100;
  // Row 7 + 100 = 107, column 5.
  ASSERT_TRUE(FillRect({0, 0, 1, 1}, 0x000000));
  EXPECT_EQ(pdev_.kMask[static_cast<size_t>(107) * card_.width + 5], 0xB4);
}

TEST_F(MaskMarkingTest, WithoutAMaskNothingIsMarkedAndTheDrawingStillHappens) {
  // An empty mask is a state the hooks must accept. MaskAt and MarkedCount would index the empty
  // vector, so this test reads only the surface.
  pdev_.kMask.clear();
  ASSERT_TRUE(FillRect({0, 0, 4, 4}, 0x000000));
  EXPECT_EQ(Pixel(0, 0), 0x000000u);
}

TEST_F(MaskMarkingTest, AnEmptyAreaMarksNothingButTheCallIsMade) {
  // Left equals right, so the clip has no width although it has height, and its intersection with
  // the 8 x 8 rectangle is empty.
  RECTL empty{4, 4, 4, 8};
  CLIPOBJ clip = Clip(empty);
  RECTL rect{0, 0, 8, 8};
  BRUSHOBJ brush = Solid(0x000000);
  POINTL origin;
  EXPECT_TRUE(DrvBitBlt(band_.so(), nullptr, nullptr, &clip, nullptr, &rect, nullptr, nullptr,
                        &brush, &origin, Rop4(kRopPatCopy)));
  EXPECT_EQ(MarkedCount(), 0);
}

// Each hook draws a black 8 x 8 square at (8, 8); which of them mark on a
// monochrome side.
struct HookCase {
  const char* name;
  bool marksOnMonochrome;
  std::function<BOOL(SURFOBJ*)> draw;
};

// The shared objects are static because the lambdas run after this function has returned and refer
// to them without a capture. Both tests that use the table get the same objects, so a hook case
// must not change them. The clip is built from the square and has to be declared after it.
std::vector<HookCase> HookCases() {
  static Surface black_image = Surface::Create(8, 8, BMF_24BPP, 0x00);
  static Surface big_black_image = Surface::Create(4, 4, BMF_24BPP, 0x00);
  static RECTL square{8, 8, 16, 16};
  static CLIPOBJ clip = [] {
    CLIPOBJ c;
    c.iDComplexity = DC_RECT;
    c.rclBounds = square;
    return c;
  }();
  static BRUSHOBJ black;
  static XFORMOBJ identity;
  static POINTL origin;
  // A geometric line takes its width from elWidth.e. Eight units around the path at y = 12 cover
  // rows 8 to 15, so StrokePath fills the same square as the others.
  static LINEATTRS wide = [] {
    LINEATTRS l;
    l.fl = LA_GEOMETRIC;
    l.elWidth.e = 8;
    return l;
  }();
  return {
      {"FillPath", false,
       [](SURFOBJ* s) {
         PATHOBJ path = PathOfRect(square);
         // The mix holds two raster operations, the foreground in the low byte and the background
         // in the next; both are set to copy the pen.
         return DrvFillPath(s, &path, &clip, &black, &origin, R2_COPYPEN | R2_COPYPEN << 8,
                            FP_ALTERNATEMODE);
       }},
      {"StrokeAndFillPath", false,
       [](SURFOBJ* s) {
         PATHOBJ path = PathOfRect(square);
         LINEATTRS line;
         return DrvStrokeAndFillPath(s, &path, &clip, &identity, &black, &line, &black, &origin,
                                     R2_COPYPEN | R2_COPYPEN << 8, FP_ALTERNATEMODE);
       }},
      {"StretchBlt", false,
       [](SURFOBJ* s) {
         RECTL source{0, 0, 4, 4};
         return DrvStretchBlt(s, big_black_image.so(), nullptr, &clip, nullptr, nullptr, nullptr,
                              &square, &source, nullptr, HALFTONE);
       }},
      {"StretchBltROP", false,
       [](SURFOBJ* s) {
         RECTL source{0, 0, 4, 4};
         return DrvStretchBltROP(s, big_black_image.so(), nullptr, &clip, nullptr, nullptr, nullptr,
                                 &square, &source, nullptr, COLORONCOLOR, nullptr,
                                 Rop4(kRopSrcCopy));
       }},
      {"LineTo", false,
       [](SURFOBJ* s) {
         BOOL ok = 1;
         // Eight horizontal lines, one for each row from 8 to 15, build the square. The end point
         // x = 16 is not part of a line, and the &= keeps a single failed call visible in the
         // result.
         for (int32_t y = 8; y < 16; ++y)
           ok &= DrvLineTo(s, &clip, &black, 8, y, 16, y, &square, R2_COPYPEN);
         return ok;
       }},
      {"BitBlt with a brush", false,
       [](SURFOBJ* s) {
         return DrvBitBlt(s, nullptr, nullptr, &clip, nullptr, &square, nullptr, nullptr, &black,
                          &origin, Rop4(kRopPatCopy));
       }},
      {"CopyBits", true,
       [](SURFOBJ* s) {
         POINTL from;
         return DrvCopyBits(s, black_image.so(), &clip, nullptr, &square, &from);
       }},
      {"TransparentBlt", true,
       [](SURFOBJ* s) {
         RECTL source{0, 0, 8, 8};
         return DrvTransparentBlt(s, black_image.so(), &clip, nullptr, &square, &source, kWhite, 0);
       }},
      {"StrokePath", true,
       [](SURFOBJ* s) {
         PATHOBJ path;
         PATHOBJ::SubPath sub;
         sub.points = {{ToFix(8), ToFix(12)}, {ToFix(16), ToFix(12)}};
         path.subpaths.push_back(sub);
         path.cCurves = 1;
         return DrvStrokePath(s, &path, &clip, &identity, &black, &origin, &wide,
                              R2_COPYPEN | R2_COPYPEN << 8);
       }},
      {"BitBlt without a brush", true,
       [](SURFOBJ* s) {
         // Blackness needs neither source nor pattern, hence the null brush, which sets this case
         // apart from the blit with a brush on a monochrome side.
         return DrvBitBlt(s, nullptr, nullptr, &clip, nullptr, &square, nullptr, nullptr, nullptr,
                          &origin, Rop4(kRopBlackness));
       }},
  };
}

TEST_F(MaskMarkingTest, EveryHookMarksWhatItDrewBlackOnAColourSide) {
  for (const HookCase& hook : HookCases()) {
    SetUp();
    ASSERT_TRUE(hook.draw(band_.so())) << hook.name;
    EXPECT_EQ(Pixel(8, 8), 0x000000u) << hook.name;
    // Checks the first and last pixel inside the square, then their diagonal neighbours outside.
    // The exact byte differs between kinds of drawing, so only marked or free is compared.
    EXPECT_NE(MaskAt(8, 8), kMaskFree) << hook.name;
    EXPECT_NE(MaskAt(15, 15), kMaskFree) << hook.name;
    EXPECT_EQ(MaskAt(7, 7), kMaskFree) << hook.name;
    EXPECT_EQ(MaskAt(16, 16), kMaskFree) << hook.name;
  }
}

TEST_F(MaskMarkingTest, OnAMonochromeSideOnlyTheImageStrokeAndBlackBlitHooksMark) {
  for (const HookCase& hook : HookCases()) {
    SetUp();
    front().printMode = 1;
    ASSERT_TRUE(hook.draw(band_.so())) << hook.name;
    EXPECT_EQ(Pixel(8, 8), 0x000000u) << hook.name;
    // The square is black on the surface in every case; the mask alone tells the two groups of
    // hooks apart.
    EXPECT_EQ(MarkedCount() > 0, hook.marksOnMonochrome) << hook.name;
  }
}

TEST_F(MaskMarkingTest, AStrokeAndFillWithoutMarkerLeavesImagePixelsOfItsColourAlone) {
  Paint({0, 0, 4, 32}, 0x202020);  // an image that happens to have the colour
  // The limit equals the stroke's components, so 0x202020 still counts as black: the comparison
  // includes the limit itself.
  front().blackLimitR = front().blackLimitG = front().blackLimitB = 0x20;
  RECTL square{8, 8, 16, 16};
  // Wider than the square on purpose: the image in columns 0 to 3 lies inside the clip, where a
  // search for the stroke's colour alone would find it.
  CLIPOBJ clip = Clip({0, 0, 32, 32});
  PATHOBJ path = PathOfRect(square);
  BRUSHOBJ stroke = Solid(0x202020), fill = Solid(0xFF0000);  // neither black, the fill not dark
  XFORMOBJ identity;
  LINEATTRS line;
  POINTL origin;
  ASSERT_TRUE(DrvStrokeAndFillPath(band_.so(), &path, &clip, &identity, &stroke, &line, &fill,
                                   &origin, R2_COPYPEN | R2_COPYPEN << 8, FP_ALTERNATEMODE));
  EXPECT_EQ(Pixel(0, 0), 0x202020u);
  EXPECT_EQ(MaskAt(0, 0), kMaskFree);
  EXPECT_EQ(Pixel(12, 12), 0xFF0000u);
  // The outline the stroke drew in 0x202020 was changed by the call: marked and made black.
  int stroked = 0;
  // Before the call no pixel of the band was black, so every black one comes from the stroke. How
  // many there are depends on how the outline is drawn, so the test asks only for some, and for no
  // other marks.
  for (int32_t y = 0; y < kBandLines; ++y)
    for (int32_t x = 0; x < kBandWidth; ++x) stroked += Pixel(x, y) == 0 && MaskAt(x, y) == 0xB4;
  EXPECT_GT(stroked, 0);
  EXPECT_EQ(MarkedCount(), stroked);
}

TEST_F(MaskMarkingTest, ASourceAndOfAOneBitImageMarksWhereItsBlackMadeColourBlack) {
  Paint({0, 0, 8, 1}, 0x808080);
  SetPixel(*band_.so(), 1, 0, 0x000000);  // black before the call: not this call's drawing
  Surface source = Surface::Create(8, 1, BMF_1BPP, 0x00);
  SetPixel(*source.so(), 4, 0, 1);  // one white bit
  const uint32_t table[] = {0x000000, kWhite};
  XLATEOBJ xlate;
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = table;
  RECTL rect{0, 0, 8, 1};
  POINTL from;
  // The AND keeps the destination where the source is white and clears it where the source is
  // black. Of 8 pixels, pixel 4 is kept and pixel 1 was black already, which leaves 6 that this
  // call turned black.
  ASSERT_TRUE(DrvBitBlt(band_.so(), source.so(), nullptr, nullptr, &xlate, &rect, &from, nullptr,
                        nullptr, nullptr, Rop4(kRopSrcAnd)));
  EXPECT_EQ(Pixel(0, 0), 0x000000u);
  EXPECT_EQ(Pixel(4, 0), 0x808080u);
  EXPECT_EQ(MaskAt(0, 0), 0xF8);
  EXPECT_EQ(MaskAt(1, 0), kMaskFree);
  EXPECT_EQ(MaskAt(4, 0), kMaskFree);
  EXPECT_EQ(MarkedCount(), 6);
}

TEST_F(MaskMarkingTest, AFillWithAPatternBrushKeepsItsPattern) {
  Surface pattern = Surface::Create(2, 1, BMF_24BPP, 0x00);
  SetPixel(*pattern.so(), 1, 0, 0x0000FF);
  BRUSHOBJ brush;
  // This value says that the colours come from the pattern surface. Replacing the brush by a solid
  // marker colour would paint pixel 1 like pixel 0 and lose the 0x0000FF.
  brush.iSolidColor = kPatternBrush;
  brush.pattern = pattern.so();
  RECTL square{0, 0, 4, 1};
  CLIPOBJ clip = Clip(square);
  PATHOBJ path = PathOfRect(square);
  POINTL origin;
  ASSERT_TRUE(DrvFillPath(band_.so(), &path, &clip, &brush, &origin, R2_COPYPEN | R2_COPYPEN << 8,
                          FP_ALTERNATEMODE));
  EXPECT_EQ(Pixel(0, 0), 0x000000u);
  EXPECT_EQ(Pixel(1, 0), 0x0000FFu);
}

}  // namespace
}  // namespace qvk::driver
