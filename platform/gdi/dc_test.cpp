/*
 * Checks the GDI layer by drawing into small in-memory bitmaps and reading the pixels back, so
 * expected values are exact colours worked out by hand. Most tests build one or more DibDc pairs,
 * call the drawing function on their DCs and compare single pixels through At. DcTest compares the
 * number of live GDI objects before and after a test body, so its tests must deselect and delete
 * what they create. ImageObjectTest covers images that pass through files and bitmap copies, and
 * two of its tests make the same count themselves.
 */
#include "platform/gdi/dc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/gdi/cimage.h"
#include "platform/gdi/font.h"
#include "platform/gdi/surface.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::gdi {
namespace {

// A memory DC holding a bottom-up DIB section of `bits` per pixel, filled
// with `fill`; deleting the pair is the destructor's.
struct DibDc {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  void* bits = nullptr;
  // The parts are made in dependency order: section, DC, selection, then the fill, which needs the
  // bitmap selected to reach its pixels. The fill brush is deleted at once, so a live DibDc
  // accounts for a bitmap and a DC and nothing more.
  DibDc(int32_t width, int32_t height, uint16_t depth = 24, COLORREF fill = RGB(255, 255, 255),
        bool top_down = false) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down section, whose first row in memory is the top one.
    // Drawing coordinates are the same either way; code that reads the bits directly has to know
    // the order.
    info.bmiHeader.biHeight = top_down ? -height : height;
    info.bmiHeader.biBitCount = depth;
    // A grey ramp, so in an 8-bit section index 7 is RGB(7, 7, 7) and a byte can be compared with
    // a grey level. Sections of 24 or 32 bits hold colours directly and do not look pixels up in
    // it.
    for (int i = 0; i < 256; ++i)
      info.bmiColors[i] =
          RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    // The pixel memory belongs to the section, so the bits pointer is good until the bitmap is
    // deleted in the destructor.
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~DibDc() {
    // The order matters: a bitmap that is still selected refuses deletion, so the DC gets its
    // first bitmap back before the DC and the section go.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF At(int32_t x, int32_t y) const { return GetPixel(dc, x, y); }
};

class DcTest : public testing::Test {
 protected:
  // The count is taken before the body runs and compared after it, when locals such as DibDc have
  // already been destroyed. Handles a test creates itself are not covered by that and need their
  // own delete.
  void SetUp() override { before_ = LiveGdiObjects(); }
  void TearDown() override { EXPECT_EQ(LiveGdiObjects(), before_) << "a GDI object was left"; }
  size_t before_ = 0;
};

TEST_F(DcTest, TheDcBrushPaintsInTheColourOfTheDcItDrawsIn) {
  DibDc a(4, 4), b(4, 4);
  // One stock handle serves both DCs. The colour is a property of the DC, which is why the same
  // brush paints two different colours below.
  HBRUSH dc_brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
  ASSERT_NE(dc_brush, nullptr);
  EXPECT_EQ(GetDCBrushColor(a.dc), RGB(255, 255, 255));
  // The setter returns the colour it replaces, here the white a new DC starts with.
  EXPECT_EQ(SetDCBrushColor(a.dc, RGB(10, 20, 30)), RGB(255, 255, 255));
  SetDCBrushColor(b.dc, RGB(200, 0, 0));
  const RECT all{0, 0, 4, 4};
  FillRect(a.dc, &all, dc_brush);
  FillRect(b.dc, &all, dc_brush);
  EXPECT_EQ(a.At(1, 1), RGB(10, 20, 30));
  EXPECT_EQ(b.At(1, 1), RGB(200, 0, 0));
  EXPECT_EQ(BrushColorIn(a.dc, dc_brush), RGB(10, 20, 30));
  EXPECT_EQ(BrushColorIn(a.dc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), RGB(0, 0, 0));
  // Selected, it fills shapes as well.
  HGDIOBJ old = SelectObject(b.dc, dc_brush);
  // The colour is changed after the brush was selected, which shows that it is looked up when
  // painting and not fixed at selection.
  SetDCBrushColor(b.dc, RGB(0, 0, 200));
  PatBlt(b.dc, 0, 0, 2, 2, PATCOPY);
  EXPECT_EQ(b.At(0, 0), RGB(0, 0, 200));
  SelectObject(b.dc, old);
  EXPECT_EQ(SetDCBrushColor(nullptr, 0), CLR_INVALID);
}

TEST_F(DcTest, TextJustificationIsRecordedAndSavedWithTheDc) {
  DibDc a(4, 4);
  EXPECT_EQ(TextJustificationOf(a.dc), (TextJustification{0, 0}));
  EXPECT_TRUE(SetTextJustification(a.dc, 12, 3));
  // The pair 12, 3 is set before the save and overwritten after it, so finding it again can come
  // from the saved state alone.
  const int saved = SaveDC(a.dc);
  EXPECT_TRUE(SetTextJustification(a.dc, 0, 0));
  RestoreDC(a.dc, saved);
  EXPECT_EQ(TextJustificationOf(a.dc), (TextJustification{12, 3}));
  EXPECT_FALSE(SetTextJustification(nullptr, 1, 1));
}

TEST_F(DcTest, ObjectsAreCountedByKindUntilDeleted) {
  const std::array kinds = {GdiKind::Brush, GdiKind::Pen, GdiKind::Font, GdiKind::Bitmap,
                            GdiKind::Dc};
  std::array<size_t, 5> start{};
  // Starting counts are taken per kind, so objects that already exist do not disturb the
  // comparison; start and kinds share their index.
  for (size_t i = 0; i < kinds.size(); ++i) start[i] = LiveGdiObjects(kinds[i]);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HPEN pen = CreatePen(PS_DOT, 1, 0);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  HBITMAP bitmap = CreateBitmap(4, 4, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // One more bitmap, although a memory DC was made as well: the bitmap that a new DC starts with
  // is not counted.
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(LiveGdiObjects(kinds[i]), start[i] + 1);
  EXPECT_EQ(BrushColor(brush), RGB(1, 2, 3));
  // Stock objects stay when deleted, and a selected bitmap until deselected.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  // Like the stock brush above, a system colour brush accepts the delete call and reports success.
  // The white brush is read afterwards to show that it still works.
  EXPECT_TRUE(DeleteObject(GetSysColorBrush(COLOR_BTNFACE)));
  EXPECT_EQ(BrushColor(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_FALSE(DeleteObject(bitmap));
  SelectObject(dc, old);
  // The bitmap can be in this list because it was deselected just before. A second delete of the
  // same handle must fail and must not reach another object.
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(pen),
                    static_cast<HGDIOBJ>(font), static_cast<HGDIOBJ>(bitmap)}) {
    EXPECT_TRUE(DeleteObject(o));
    EXPECT_FALSE(DeleteObject(o));  // no longer an object
  }
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DcTest, AMemoryDcStartsWithAOnePixelMonochromeBitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAP info;
  ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof info, &info), int(sizeof info));
  EXPECT_EQ((std::array{info.bmWidth, info.bmHeight, int32_t{info.bmBitsPixel}}),
            (std::array{1, 1, 1}));
  // The new bitmap follows the one selected in the DC, not a screen, so a fresh memory DC yields 1
  // bit per pixel. Code that wants colour has to pass a DC with a colour bitmap selected.
  HBITMAP compatible = CreateCompatibleBitmap(dc, 8, 8);
  ASSERT_EQ(GetObjectW(compatible, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  // The usual conversion from points to pixels: 9 × 96 / 72 = 12.
  EXPECT_EQ(MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72), 12);
  // Halves round away from zero: -5 × 1 / 2 = -2.5 becomes -3, where plain integer division would
  // give -2. A zero divisor yields -1 instead of a trap.
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  DeleteObject(compatible);
  DeleteDC(dc);
}

TEST_F(DcTest, DibSectionsDescribeThemselves) {
  for (const bool top_down : {false, true}) {
    DibDc dib(3, 2, 8, RGB(0, 0, 0), top_down);
    DIBSECTION section;
    // The return value is the number of bytes written. Getting the full DIBSECTION size confirms
    // that the bitmap is a section and not a plain bitmap, which would fill a BITMAP.
    ASSERT_EQ(GetObjectW(dib.bitmap, sizeof section, &section), int(sizeof section));
    EXPECT_EQ(section.dsBm.bmBits, dib.bits);
    // Rows are padded to a multiple of four bytes, so three 8-bit pixels take 4.
    EXPECT_EQ(section.dsBm.bmWidthBytes, 4);
    EXPECT_EQ(section.dsBmih.biHeight, top_down ? -2 : 2);
    SetPixel(dib.dc, 1, 0, RGB(7, 7, 7));  // the top row
    const auto* bytes = static_cast<const uint8_t*>(dib.bits);
    // The pixel at x 1 of the top row is byte 1 when the top row comes first. Bottom-up it follows
    // one whole 4-byte row, so it is byte 5.
    EXPECT_EQ(bytes[top_down ? 1 : 4 + 1], 7) << top_down;
    RgbQuad colors[4];
    // Four entries are asked for from index 254, but the table ends at 255, so two are returned.
    // The second of them is entry 255, the white end of the ramp.
    EXPECT_EQ(GetDIBColorTable(dib.dc, 254, 4, colors), 2u);
    EXPECT_EQ(colors[1], (RgbQuad{255, 255, 255, 0}));
  }
}

TEST_F(DcTest, AlphaBlendOfBlackAtConstantAlphaOnWhite) {
  DibDc target(2, 2), black(2, 2, 24, RGB(0, 0, 0));
  // A constant alpha of 159 leaves 255 - 159 = 96 parts of the target: 0 × 159 / 255 + 255 × 96 /
  // 255 = 96.
  ASSERT_TRUE(AlphaBlend(target.dc, 0, 0, 2, 2, black.dc, 0, 0, 2, 2,
                         BLENDFUNCTION{AC_SRC_OVER, 0, 159, 0}));
  EXPECT_EQ(target.At(1, 1), RGB(96, 96, 96));
}

TEST_F(DcTest, AlphaBlendWithPerPixelAlphaTakesPremultipliedColours) {
  DibDc target(1, 1, 24, RGB(200, 100, 0)), source(1, 1, 32, 0);
  // Half-transparent red, pre-multiplied: red 128, alpha 128.
  static_cast<uint8_t*>(source.bits)[2] = 128;
  // A 32-bit pixel is stored blue, green, red, alpha, so bytes 2 and 3 are red and alpha. They are
  // written directly because a COLORREF has no place for alpha.
  static_cast<uint8_t*>(source.bits)[3] = 128;
  ASSERT_TRUE(AlphaBlend(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1,
                         BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // 128 + (200 × 127 + 127) / 255 = 128 + 100; green (100 × 127 + 127) / 255 = 50.
  EXPECT_EQ(target.At(0, 0), RGB(228, 50, 0));
  // The source rectangle is two pixels wide on a bitmap of one. Blending refuses a source that
  // reaches outside its surface instead of clipping it.
  EXPECT_FALSE(AlphaBlend(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 2, 1, BLENDFUNCTION{}));
}

TEST_F(DcTest, StretchWithNegativeExtentsTurnsTheSourceHalfRound) {
  DibDc source(3, 2), target(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) SetPixel(source.dc, x, y, RGB(uint8_t(x), uint8_t(y), 9));
  // The source starts at its last pixel (2, 1) and runs backwards on both axes, so target (x, y)
  // takes source (2 - x, 1 - y). Target (0, 0), for example, gets RGB(2, 1, 9).
  ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 3, 2, source.dc, 2, 1, -3, -2, SRCCOPY));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(target.At(x, y), RGB(uint8_t(2 - x), uint8_t(1 - y), 9)) << x << "," << y;
}

TEST_F(DcTest, MonochromeMaskMarksThePixelsOfTheBackgroundColour) {
  DibDc source(4, 1);
  // The second pixel differs from the background colour by one step of red, which shows that the
  // match is exact and has no tolerance.
  const COLORREF row[] = {RGB(255, 0, 0), RGB(254, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)};
  for (int32_t x = 0; x < 4; ++x) SetPixel(source.dc, x, 0, row[x]);
  HDC mask_dc = CreateCompatibleDC(source.dc);
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mask_dc, mask);
  // The colour to match is read from the source DC, so it must be set there, not on the mask's DC,
  // and before the copy.
  SetBkColor(source.dc, RGB(255, 0, 0));
  ASSERT_TRUE(BitBlt(mask_dc, 0, 0, 4, 1, source.dc, 0, 0, SRCCOPY));
  const COLORREF white = RGB(255, 255, 255);
  EXPECT_EQ((std::array{GetPixel(mask_dc, 0, 0), GetPixel(mask_dc, 1, 0), GetPixel(mask_dc, 2, 0),
                        GetPixel(mask_dc, 3, 0)}),
            (std::array<COLORREF, 4>{white, 0, white, 0}));
  // Back to colour: 1 takes the target's background colour, 0 its text colour.
  DibDc back(4, 1);
  SetBkColor(back.dc, RGB(1, 2, 3));
  SetTextColor(back.dc, RGB(4, 5, 6));
  BitBlt(back.dc, 0, 0, 4, 1, mask_dc, 0, 0, SRCCOPY);
  EXPECT_EQ(back.At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(back.At(1, 0), RGB(4, 5, 6));
  SelectObject(mask_dc, old);
  DeleteObject(mask);
  DeleteDC(mask_dc);
}

TEST_F(DcTest, RasterOperationsCombineSourceAndTarget) {
  struct Case {
    uint32_t rop;
    COLORREF expected;
  };
  const Case cases[] = {{SRCCOPY, RGB(0xF0, 0x0F, 0x33)},
                        {SRCAND, RGB(0xF0 & 0xAA, 0x0F & 0xAA, 0x33 & 0xAA)},
                        {SRCPAINT, RGB(0xF0 | 0xAA, 0x0F | 0xAA, 0x33 | 0xAA)},
                        {BLACKNESS, RGB(0, 0, 0)},
                        {WHITENESS, RGB(255, 255, 255)}};
  for (const Case& c : cases) {
    // The masks used in the table can be followed by hand: 0xF0 and 0xAA give 0xA0 for SRCAND and
    // 0xFA for SRCPAINT. Both DIBs are made anew per case because the operation overwrites the
    // target.
    DibDc source(1, 1, 24, RGB(0xF0, 0x0F, 0x33)), target(1, 1, 24, RGB(0xAA, 0xAA, 0xAA));
    BitBlt(target.dc, 0, 0, 1, 1, source.dc, 0, 0, c.rop);
    EXPECT_EQ(target.At(0, 0), c.expected) << std::hex << c.rop;
  }
  DibDc target(2, 1);
  PatBlt(target.dc, 0, 0, 1, 1, BLACKNESS);
  EXPECT_EQ(target.At(0, 0), 0u);
  EXPECT_EQ(target.At(1, 0), RGB(255, 255, 255));
}

TEST_F(DcTest, StretchModesCombineTheCoveredPixels) {
  struct Case {
    int mode;
    COLORREF expected;
  };
  // Four source pixels into one: 0x10, 0x30, 0xF0, 0x31 grey.
  const Case cases[] = {{BLACKONWHITE, RGB(0x10, 0x10, 0x10)},
                        {WHITEONBLACK, RGB(0xF1, 0xF1, 0xF1)},
                        {HALFTONE, RGB(88, 88, 88)},  // (16 + 48 + 240 + 49 + 2) / 4
                        {COLORONCOLOR, RGB(0xF0, 0xF0, 0xF0)}};
  for (const Case& c : cases) {
    DibDc source(4, 1), target(1, 1);
    const uint8_t values[] = {0x10, 0x30, 0xF0, 0x31};
    for (int32_t x = 0; x < 4; ++x) SetPixel(source.dc, x, 0, RGB(values[x], values[x], values[x]));
    // The mode is read from the target DC. BLACKONWHITE combines the covered pixels with AND
    // (0x10), WHITEONBLACK with OR (0xF1), HALFTONE takes the rounded average, and COLORONCOLOR
    // keeps one pixel, here the one at index 2.
    SetStretchBltMode(target.dc, c.mode);
    StretchBlt(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(target.At(0, 0), c.expected) << c.mode;
  }
}

TEST_F(DcTest, SetDIBitsToDeviceDrawsAPartOfTheDib) {
  // A 4 x 3 8-bit DIB, bottom-up, pixel value = 10 × row from the bottom + column.
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = 3;
  info.bmiHeader.biBitCount = 8;
  // RgbQuad lists blue first, so the index lands in red. A pixel of value 11 must therefore appear
  // as RGB(11, 0, 0), and mixed-up channels would show.
  for (int i = 0; i < 256; ++i) info.bmiColors[i] = RgbQuad{0, 0, static_cast<uint8_t>(i), 0};
  // Four 8-bit pixels fill a row of exactly four bytes, so the rows need no padding and r × 4 + c
  // addresses a pixel.
  std::vector<uint8_t> rows(12);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) rows[size_t(r * 4 + c)] = static_cast<uint8_t>(10 * r + c);
  DibDc target(3, 3, 24, RGB(0, 0, 0));
  // Columns 1 and 2 of rows 0 and 1 (from the bottom) at (1, 1).
  EXPECT_EQ(
      SetDIBitsToDevice(target.dc, 1, 1, 2, 2, 1, 0, 0, 3, rows.data(), &info, DIB_RGB_COLORS), 3);
  EXPECT_EQ(target.At(1, 1), RGB(11, 0, 0));  // row 1 at the top
  EXPECT_EQ(target.At(2, 2), RGB(2, 0, 0));
  EXPECT_EQ(target.At(0, 0), 0u);
}

TEST_F(DcTest, SaveAndRestoreKeepColoursSelectionsAndClip) {
  DibDc dib(10, 10);
  const int saved = SaveDC(dib.dc);
  SetTextColor(dib.dc, RGB(1, 1, 1));
  // The rectangle reaches to x = 20 on a DIB 10 wide, so the clip box ends at 10. Drawing outside
  // it, as SetPixel does at (0, 0), reports CLR_INVALID.
  IntersectClipRect(dib.dc, 2, 3, 20, 5);
  RECT box;
  EXPECT_EQ(GetClipBox(dib.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{2, 3, 10, 5}));
  EXPECT_EQ(SetPixel(dib.dc, 0, 0, 0), CLR_INVALID);
  EXPECT_TRUE(RestoreDC(dib.dc, saved));
  EXPECT_EQ(GetTextColor(dib.dc), 0u);
  GetClipBox(dib.dc, &box);
  EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
}

TEST_F(DcTest, LinesRectanglesAndDottedPens) {
  DibDc dib(8, 4);
  HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(dib.dc, dotted);
  MoveToEx(dib.dc, 0, 0, nullptr);
  // A line leaves out its end point, so x = 6 stays white. The pen sets one pixel and skips one,
  // which leaves blue at 0, 2 and 4.
  LineTo(dib.dc, 6, 0);
  for (int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(dib.At(x, 0), x % 2 == 0 && x < 6 ? RGB(0, 0, 255) : RGB(255, 255, 255)) << x;
  SelectObject(dib.dc, GetStockObject(BLACK_PEN));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(dib.dc, red);
  // The right and bottom edges are excluded, so the black outline lies on column 3 and row 3, and
  // (4, 3) is untouched. The selected brush fills the inside.
  Rectangle(dib.dc, 0, 1, 4, 4);
  EXPECT_EQ(dib.At(0, 1), 0u);
  EXPECT_EQ(dib.At(1, 2), RGB(255, 0, 0));
  EXPECT_EQ(dib.At(3, 3), 0u);
  EXPECT_EQ(dib.At(4, 3), RGB(255, 255, 255));
  // Putting the first pen back and selecting a stock brush releases both created objects from the
  // DC before they are deleted.
  SelectObject(dib.dc, old);
  SelectObject(dib.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(dotted);
  DeleteObject(red);
}

// The ink's bounding box on a white DIB.
RECT InkBox(const DibDc& dib, int32_t width, int32_t height, COLORREF ink) {
  // The box starts inside out, so the first ink pixel sets all four sides. With no ink it stays
  // that way and its width and height are negative. Right and bottom are one past the last ink
  // pixel.
  RECT box{width, height, 0, 0};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (dib.At(x, y) == ink) {
        box.left = std::min(box.left, x), box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

TEST_F(DcTest, TextIsDrawnCentredAndTurnedByTheEscapement) {
  DibDc dib(120, 120);
  SetBkMode(dib.dc, TRANSPARENT);
  SetTextColor(dib.dc, RGB(89, 89, 89));
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0,
                           0, 0, u"Arial");
  HGDIOBJ old = SelectObject(dib.dc, font);
  RECT rect{0, 0, 120, 40};
  EXPECT_GT(DrawTextW(dib.dc, u"600 dpi", &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  const RECT flat = InkBox(dib, 120, 120, RGB(89, 89, 89));
  EXPECT_GT(flat.width(), flat.height());
  // Left plus right is twice the centre, so a difference of 2 allows the ink to be one pixel off.
  // The vertical check allows two, because the cell is centred and not the ink in it.
  EXPECT_LE(std::abs((flat.left + flat.right) - 120), 2);  // centred
  EXPECT_LE(std::abs((flat.top + flat.bottom) - 40), 4);
  // Turned a quarter: from (x, y) upwards, the cell to the right of x.
  DibDc turned(120, 120);
  SetBkMode(turned.dc, TRANSPARENT);
  LOGFONTW log;
  // Reading the description back from the font and changing just the escapement keeps face and
  // size equal for both drawings.
  GetObjectW(font, sizeof log, &log);
  // Escapement is given in tenths of a degree, counter-clockwise, so 900 makes the text run
  // upwards.
  log.lfEscapement = 900;
  HFONT up = CreateFontIndirectW(&log);
  HGDIOBJ old_turned = SelectObject(turned.dc, up);
  TextOutW(turned.dc, 50, 100, u"600 dpi");
  // No text colour was set on this DC, so the ink to look for is the default black.
  const RECT tall = InkBox(turned, 120, 120, 0);
  EXPECT_GT(tall.height(), tall.width());
  EXPECT_GE(tall.left, 50);
  EXPECT_LE(tall.bottom, 100);
  SelectObject(turned.dc, old_turned);
  SelectObject(dib.dc, old);
  DeleteObject(up);
  DeleteObject(font);
}

// DrawText with and without the prefix flags against the same text drawn
// step by step: the characters shown with TextOut, the underline one pixel
// below the baseline under the character's advance.
TEST_F(DcTest, DrawTextResolvesPrefixesAsItsFlagsSay) {
  constexpr COLORREF kInk = RGB(0, 0, 128);
  constexpr int32_t kX = 3, kY = 2, kWidth = 160, kHeight = 24;
  // Marks a case without an underline; as npos it can never be a real index into the shown text.
  constexpr size_t kNone = std::u16string::npos;
  // A doubled ampersand stands for one character, and a single one is dropped and underlines what
  // follows. In "a&&&b" the first two give "&" and the third marks the b, so the shown text is
  // "a&b" with index 2 underlined. A lone "&" at the end has nothing to mark and vanishes.
  const struct {
    std::u16string_view text;
    uint32_t flags;
    std::u16string_view shown;  // the characters drawn and measured
    bool letters;               // drawn (not DT_PREFIXONLY)
    size_t underlined;          // in `shown`
  } cases[] = {
      {u"Card && Ribbon", 0, u"Card & Ribbon", true, kNone},
      {u"Card && Ribbon", DT_NOPREFIX, u"Card && Ribbon", true, kNone},
      {u"Card && Ribbon", DT_HIDEPREFIX, u"Card & Ribbon", true, kNone},
      {u"Card && Ribbon", DT_PREFIXONLY, u"Card & Ribbon", false, kNone},
      {u"Unit Setting(&U)", 0, u"Unit Setting(U)", true, 13},
      {u"Unit Setting(&U)", DT_NOPREFIX, u"Unit Setting(&U)", true, kNone},
      {u"Unit Setting(&U)", DT_HIDEPREFIX, u"Unit Setting(U)", true, kNone},
      {u"Unit Setting(&U)", DT_PREFIXONLY, u"Unit Setting(U)", false, 13},
      {u"&", 0, u"", true, kNone},
      {u"&", DT_NOPREFIX, u"&", true, kNone},
      {u"&", DT_HIDEPREFIX, u"", true, kNone},
      {u"&", DT_PREFIXONLY, u"", false, kNone},
      {u"a&&&b", 0, u"a&b", true, 2},
      {u"a&&&b", DT_NOPREFIX, u"a&&&b", true, kNone},
      {u"a&&&b", DT_HIDEPREFIX, u"a&b", true, kNone},
      {u"a&&&b", DT_PREFIXONLY, u"a&b", false, 2},
  };
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0,
                           0, 0, u"Tahoma");
  for (const auto& c : cases) {
    const std::string name =
        std::string(c.text.begin(), c.text.end()) + " " + std::to_string(c.flags);
    DibDc drawn(kWidth, kHeight), expected(kWidth, kHeight);
    HGDIOBJ old_drawn = SelectObject(drawn.dc, font);
    HGDIOBJ old_expected = SelectObject(expected.dc, font);
    for (HDC dc : {drawn.dc, expected.dc}) {
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, kInk);
    }
    RECT rect{kX, kY, kWidth, kHeight};
    const uint32_t format = DT_LEFT | DT_TOP | DT_SINGLELINE | c.flags;
    // The result is the height of the text line, so it is positive even where nothing is drawn, as
    // for a lone "&".
    EXPECT_GT(DrawTextW(drawn.dc, c.text, &rect, format), 0) << name;

    if (c.letters) TextOutW(expected.dc, kX, kY, c.shown);
    if (c.underlined != kNone) {
      SIZE before{}, letter{};
      // The width of the text before the letter gives where the underline starts, and the letter's
      // own advance gives its length. With index 13 in "Unit Setting(U)" the first 13 characters
      // are measured, then the U.
      GetTextExtentPoint32W(expected.dc, c.shown.substr(0, c.underlined), &before);
      GetTextExtentPoint32W(expected.dc, c.shown.substr(c.underlined, 1), &letter);
      TEXTMETRICW metrics;
      GetTextMetricsW(expected.dc, &metrics);
      HBRUSH ink = CreateSolidBrush(kInk);
      // The bottom edge is excluded, so this is a single row of pixels, at ascent + 1 below the
      // top of the text.
      const RECT line{kX + before.cx, kY + metrics.tmAscent + 1, kX + before.cx + letter.cx,
                      kY + metrics.tmAscent + 2};
      FillRect(expected.dc, &line, ink);
      DeleteObject(ink);
    }
    // Whole bitmaps are compared and the differences summed, so a failing case gives one message
    // instead of one per pixel.
    int differing = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) differing += drawn.At(x, y) != expected.At(x, y);
    EXPECT_EQ(differing, 0) << name;

    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing. The rectangle starts at 0, so its right edge is the
    // width, which must match the shown characters even with DT_PREFIXONLY, where none of them is
    // drawn.
    DrawTextW(drawn.dc, c.text, &measured, format | DT_CALCRECT);
    SIZE shown{};
    GetTextExtentPoint32W(drawn.dc, c.shown, &shown);
    EXPECT_EQ(measured.right, shown.cx) << name;
    // The font is shared by the cases, so it has to leave both DCs before they are destroyed at
    // the end of this round.
    SelectObject(drawn.dc, old_drawn);
    SelectObject(expected.dc, old_expected);
  }
  DeleteObject(font);
}

TEST_F(DcTest, AddFontMemResourceExRefusesAReservedPointerOrNoCount) {
  std::ifstream file(ResolveFontFile(u"Arial"), std::ios::binary);
  const std::vector<char> font{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
  // A font file that cannot be opened reads as empty, so the test stops here instead of blaming
  // the calls below.
  ASSERT_FALSE(font.empty());
  const auto* bytes = &font;
  const auto size = static_cast<uint32_t>(font.size());
  uint32_t count = 0;
  int reserved = 0;
  // Four refusals, one bad argument at a time: a reserved pointer that is not null, no place for
  // the count, no data, and a size of 0.
  EXPECT_EQ(AddFontMemResourceEx(bytes->data(), size, &reserved, &count), nullptr);
  EXPECT_EQ(AddFontMemResourceEx(bytes->data(), size, nullptr, nullptr), nullptr);
  EXPECT_EQ(AddFontMemResourceEx(nullptr, size, nullptr, &count), nullptr);
  EXPECT_EQ(AddFontMemResourceEx(bytes->data(), 0, nullptr, &count), nullptr);
  void* added = AddFontMemResourceEx(bytes->data(), size, nullptr, &count);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(count, 1u);
  // The returned handle is good for one removal; a second one, or null, is refused.
  EXPECT_TRUE(RemoveFontMemResourceEx(added));
  EXPECT_FALSE(RemoveFontMemResourceEx(added));
  EXPECT_FALSE(RemoveFontMemResourceEx(nullptr));
}

TEST_F(DcTest, PalettesAreMadeSelectedAndDeleted) {
  LOGPALETTE log;
  log.palNumEntries = 2;
  log.palPalEntry[1] = PALETTEENTRY{1, 2, 3, PC_NOCOLLAPSE};
  HPALETTE palette = CreatePalette(&log);
  ASSERT_NE(palette, nullptr);
  // This is an absolute count, not a difference, so it relies on no other palette being alive when
  // the test runs.
  EXPECT_EQ(LiveGdiObjects(GdiKind::Palette), 1u);
  DibDc dib(1, 1);
  HPALETTE old = SelectPalette(dib.dc, palette, false);
  RealizePalette(dib.dc);
  PALETTEENTRY entry;
  EXPECT_EQ(GetPaletteEntries(palette, 1, 1, &entry), 1u);
  EXPECT_EQ(entry.peBlue, 3);
  // The earlier palette goes back into the DC first, so the one under test is no longer in use
  // when it is deleted.
  SelectPalette(dib.dc, old, false);
  EXPECT_TRUE(DeleteObject(palette));
}

TEST_F(DcTest, IconsAreDrawnStretchedWithTheirAlpha) {
  DibSection dib;
  dib.header.biWidth = 2;
  dib.header.biHeight = 2;
  dib.header.biBitCount = 32;
  // Bottom-up: the bottom row opaque blue, the top row transparent.
  dib.bits = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0};
  HICON icon = CreateIconFromDib(dib);
  ASSERT_NE(icon, nullptr);
  DibDc target(4, 4);
  // Two by two pixels are stretched to four by four, so target rows 0 and 1 come from the
  // transparent row and rows 2 and 3 from the blue one.
  ASSERT_TRUE(DrawIconEx(target.dc, 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(target.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(target.At(3, 3), RGB(0, 0, 255));
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(icon, &info));
  HDC mask_dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mask_dc, info.hbmMask);
  EXPECT_EQ(GetPixel(mask_dc, 0, 0), RGB(255, 255, 255));  // transparent
  EXPECT_EQ(GetPixel(mask_dc, 0, 1), 0u);
  SelectObject(mask_dc, old);
  DeleteDC(mask_dc);
  // GetIconInfo hands out new bitmaps that belong to the caller. Both must be deleted here, apart
  // from the icon itself, or the count in TearDown would not match.
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  EXPECT_TRUE(DestroyIcon(icon));
}

// It does not derive from DcTest, so DcTest's object count does not run here. Tests that want it
// take the count themselves.
class ImageObjectTest : public test::HostRootTest {};

TEST_F(ImageObjectTest, PngWithAlphaAndBmpFilesLoad) {
  const size_t before = LiveGdiObjects();
  Image rgba{3, 2, 4, {}};
  // Alpha rises by 50 per pixel, from 0 to 250, so the last pixel can be told from the others by
  // its alpha.
  for (int i = 0; i < 6; ++i) rgba.pixels.insert(rgba.pixels.end(), {10, 20, 30, uint8_t(i * 50)});
  // Image data has no row padding: 5 × 4 pixels × 3 bytes = 60.
  Image rgb{5, 4, 3, std::vector<uint8_t>(60, 0x44)};
  rgb.pixels[0] = 0x99;  // the top-left pixel's blue
  std::string error;
  const auto host = files::HostPath(u"C:\\pictures\\a.png");
  std::filesystem::create_directories(host->parent_path());
  ASSERT_TRUE(WritePng(*host, rgba, &error)) << error;
  ASSERT_TRUE(WriteBmp(*files::HostPath(u"C:\\pictures\\b.bmp"), rgb, &error)) << error;
  {
    // The inner block destroys the images and the target DIB before the objects are counted again.
    CImage png;
    ASSERT_TRUE(png.Load(u"C:\\pictures\\a.png"));
    EXPECT_EQ((std::array{png.GetWidth(), png.GetHeight(), png.GetBPP()}), (std::array{3, 2, 32}));
    EXPECT_TRUE(png.HasAlphaChannel());
    // The pitch is negative because rows are stored bottom-up: one row down on screen is 3 × 4 =
    // 12 bytes back in memory.
    EXPECT_EQ(png.GetPitch(), -12);
    const auto* last = static_cast<const uint8_t*>(png.GetPixelAddress(2, 1));
    // Colours come back as written and are not multiplied by alpha: red stays 30, where 30 × 250 /
    // 255 would give 29.
    EXPECT_EQ((std::array{last[0], last[1], last[2], last[3]}),
              (std::array<uint8_t, 4>{10, 20, 30, 250}));
    CImage bmp;
    ASSERT_TRUE(bmp.Load(u"C:\\pictures\\b.bmp"));
    EXPECT_EQ((std::array{bmp.GetWidth(), bmp.GetHeight(), bmp.GetBPP()}), (std::array{5, 4, 24}));
    EXPECT_FALSE(bmp.HasAlphaChannel());
    EXPECT_EQ(bmp.GetPixel(0, 0), RGB(0x44, 0x44, 0x99));
    DibDc target(10, 8, 24, 0);
    bmp.SetStretchMode(COLORONCOLOR);
    // Each source pixel covers 2 x 2 target pixels, so (1, 1) still shows the marked pixel (0, 0)
    // and (9, 7) shows (4, 3).
    ASSERT_TRUE(bmp.StretchBlt(target.dc, 0, 0, 10, 8, SRCCOPY));
    EXPECT_EQ(target.At(1, 1), RGB(0x44, 0x44, 0x99));
    EXPECT_EQ(target.At(9, 7), RGB(0x44, 0x44, 0x44));
    EXPECT_EQ(GetStretchBltMode(target.dc), BLACKONWHITE);  // put back
    CImage missing;
    EXPECT_FALSE(missing.Load(u"C:\\pictures\\none.png"));
    EXPECT_TRUE(missing.IsNull());
  }
  EXPECT_EQ(LiveGdiObjects(), before);
}

TEST_F(ImageObjectTest, LoadFromFileReadsABmpAsABitmapOfItsDepth) {
  Image grey{4, 2, 1, {0, 50, 100, 150, 200, 250, 255, 1}};
  std::string error;
  const auto host = files::HostPath(u"C:\\grey.bmp");
  std::filesystem::create_directories(host->parent_path());
  ASSERT_TRUE(WriteBmp(*host, grey, &error)) << error;
  // Without LR_LOADFROMFILE the name is not taken as a file path, so the load fails although the
  // file exists.
  EXPECT_EQ(LoadImageFromFile(u"C:\\grey.bmp", IMAGE_BITMAP, 0, 0, 0), nullptr);
  auto* bitmap =
      static_cast<HBITMAP>(LoadImageFromFile(u"C:\\grey.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION section;
  ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
  EXPECT_EQ(section.dsBm.bmBitsPixel, 8);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The second grey value of the first row, read through the 8-bit bitmap's colour table; it also
  // shows that the top row was not swapped with the bottom one.
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(50, 50, 50));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  EXPECT_EQ(LoadImageFromFile(u"C:\\missing.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST_F(ImageObjectTest, CopyImageStretchesACopyAndKeepsOrDeletesTheOriginal) {
  const size_t before = LiveGdiObjects();
  // 2 x 1 pixels: left red, right blue.
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biBitCount = 24;
  HBITMAP original = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr);
  HGDIOBJ first = SelectObject(dc, original);
  SetPixel(dc, 0, 0, RGB(0xFF, 0, 0));
  SetPixel(dc, 1, 0, RGB(0, 0, 0xFF));
  // The original must be out of the DC before the copies: a selected bitmap refuses deletion, and
  // LR_COPYDELETEORG below has to delete it.
  SelectObject(dc, first);
  auto* wide = static_cast<HBITMAP>(CopyImage(original, IMAGE_BITMAP, 6, 0, 0));
  ASSERT_NE(wide, nullptr);
  BITMAP shape;
  ASSERT_TRUE(GetObjectW(wide, sizeof shape, &shape));
  EXPECT_EQ(shape.bmWidth, 6);
  EXPECT_EQ(shape.bmHeight, 1);  // 0 kept the height
  HGDIOBJ old = SelectObject(dc, wide);
  // Two pixels stretched to six give three columns each, so the colour changes between x = 2 and x
  // = 3.
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0xFF, 0, 0));
  EXPECT_EQ(GetPixel(dc, 3, 0), RGB(0, 0, 0xFF));
  SelectObject(dc, old);
  EXPECT_TRUE(GetObjectW(original, sizeof shape, &shape));  // kept
  // Here a width of 0 keeps the original's width, while the height grows to 4. The flag ends the
  // life of the original, so it is not in the deletes below.
  auto* tall = static_cast<HBITMAP>(CopyImage(original, IMAGE_BITMAP, 0, 4, LR_COPYDELETEORG));
  ASSERT_NE(tall, nullptr);
  EXPECT_FALSE(GetObjectW(original, sizeof shape, &shape));  // deleted
  // Refused calls return null and create nothing: an icon type for a bitmap handle, no handle, and
  // a negative width. The final count would show an object left by one of them.
  EXPECT_EQ(CopyImage(tall, IMAGE_ICON, 1, 1, 0), nullptr);
  EXPECT_EQ(CopyImage(nullptr, IMAGE_BITMAP, 1, 1, 0), nullptr);
  EXPECT_EQ(CopyImage(tall, IMAGE_BITMAP, -1, 1, 0), nullptr);
  DeleteObject(wide);
  DeleteObject(tall);
  DeleteDC(dc);
  EXPECT_EQ(LiveGdiObjects(), before);
}

}  // namespace
}  // namespace qvk::gdi
