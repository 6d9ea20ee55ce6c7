/*
 * Checks what windows and controls paint by taking a snapshot to a PNG file, reading it back and
 * comparing single pixels or the shape of the text. The first group covers drawing through window
 * DCs, owner-drawn items, icons, dialog brushes and fonts; the second covers the "&" prefix, in
 * the picture and in the text dump. Snap is the way from a window to an image, and PixelOf,
 * InkRows and InkOfRow read that image. Several tests also compare the number of live GDI objects
 * before and after a snapshot, to show that painting leaves none behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/image_io.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window.h"
#include "platform/ui/core/window_directory.h"

namespace qvk::ui {
namespace {

// Its three channels differ, so a picture with red and blue swapped does not pass for it.
constexpr COLORREF kPainted = RGB(200, 30, 40);

// Paints only the pixels 2 to 9 in both directions, since FillRect leaves out the right and bottom
// edges. The rest of the client area stays as the snapshot had it, which lets a test check both
// sides of the border.
LRESULT PaintingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  HBRUSH brush = CreateSolidBrush(kPainted);
  const RECT square{2, 2, 10, 10};
  gdi::FillRect(dc, &square, brush);
  DeleteObject(brush);
  EndPaint(window, &paint);
  return 0;
}

// The picture goes under a name of this process's own: test processes run side
// by side and share the temporary folder.
gdi::Image Snap(HWND window, const char* name) {
  const auto png =
      std::filesystem::path(testing::TempDir()) / (std::to_string(getpid()) + "_" + name);
  std::string error;
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value. After a failure the caller may get an empty image, so it should check the size before
  // it reads pixels.
  EXPECT_TRUE(SnapshotWindow(window, png, &error)) << error;
  auto image = gdi::ReadImageFile(png, &error);
  std::filesystem::remove(png);
  return image.value_or(gdi::Image{});
}

// Pixels are three bytes each, blue first, and rows lie RowBytes() apart: pixel (2, 1) starts at
// RowBytes() + 6. Nothing checks the bounds, so x and y must lie inside the image.
COLORREF PixelOf(const gdi::Image& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.pixels[image.RowBytes() * y + 3 * x];
  return RGB(p[2], p[1], p[0]);
}

TEST(WindowSurface, WhatAWindowPaintsIsWhatItsSnapshotShows) {
  RegisterClassW(u"SurfacePaintTest", PaintingProc);
  HWND top = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, 0);
  HWND child =
      CreateWindowExW(0, u"SurfacePaintTest", u"", WS_CHILD | WS_VISIBLE, 20, 10, 15, 15, top, 7);
  ASSERT_NE(child, nullptr);
  // Counted once the windows exist, so that the comparison below sees only what the snapshot
  // itself left behind.
  const size_t before = LiveGdiObjects();
  const gdi::Image image = Snap(top, "surface.png");
  ASSERT_EQ(image.width, 40u);
  // The child lies at (20, 10) of its parent. Its own pixel (5, 5) is inside the painted square;
  // (12, 12) is outside the square but still inside the 15 x 15 child; and (5, 5) of the image
  // belongs to the parent alone.
  EXPECT_EQ(PixelOf(image, 20 + 5, 10 + 5), kPainted);
  EXPECT_NE(PixelOf(image, 20 + 12, 10 + 12), kPainted);
  EXPECT_NE(PixelOf(image, 5, 5), kPainted);
  EXPECT_EQ(LiveGdiObjects(), before);
  DestroyWindow(top);
}

// Stands in the parent's place: WM_DRAWITEM comes to the parent of the owner-drawn control, with
// the DC and the rectangle to draw in. The fill keeps 3 pixels away from each edge, so a 20 x 20
// item is painted from 3 to 16 and its rim stays untouched.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_DRAWITEM) return DefWindowProcW(window, message, wparam, lparam);
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
  HBRUSH brush = CreateSolidBrush(kPainted);
  const RECT inner{item->rcItem.left + 3, item->rcItem.top + 3, item->rcItem.right - 3,
                   item->rcItem.bottom - 3};
  gdi::FillRect(item->hDC, &inner, brush);
  DeleteObject(brush);
  return 1;
}

TEST(WindowSurface, AnOwnerDrawnButtonOrStaticShowsWhatItsParentDrewInDrawItem) {
  RegisterClassW(u"SurfaceOwnerTest", OwnerProc);
  // The same parent procedure serves both control classes, and each round builds and destroys its
  // own windows, so the object count starts afresh.
  for (const auto& [control_class, style] :
       {std::pair{kButtonClass, BS_OWNERDRAW}, std::pair{kStaticClass, SS_OWNERDRAW}}) {
    HWND top = CreateWindowExW(0, u"SurfaceOwnerTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30,
                               nullptr, 0);
    CreateWindowExW(0, control_class, u"text", WS_CHILD | WS_VISIBLE | style, 10, 5, 20, 20, top,
                    9);
    const size_t before = LiveGdiObjects();
    const gdi::Image image = Snap(top, "owner.png");
    ASSERT_EQ(image.width, 40u);
    EXPECT_EQ(PixelOf(image, 10 + 10, 5 + 10), kPainted) << style;
    EXPECT_NE(PixelOf(image, 10 + 1, 5 + 1), kPainted) << style;  // what lies around it
    EXPECT_EQ(LiveGdiObjects(), before);
    DestroyWindow(top);
  }
}

// An icon button (BS_ICON) shows the icon it was given with BM_SETIMAGE,
// centred, at its own size.
TEST(WindowSurface, AnIconButtonShowsItsIconCentred) {
  HWND top = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, 0);
  HWND button =
      CreateWindowExW(0, kButtonClass, u"", WS_CHILD | WS_VISIBLE | BS_ICON, 10, 5, 20, 20, top, 9);
  gdi::DibSection dib;
  dib.header.biWidth = 8;
  dib.header.biHeight = 8;
  dib.header.biBitCount = 32;
  // 32-bit DIB pixels are stored blue, green, red, alpha; 255 makes each pixel of the icon opaque.
  for (int i = 0; i < 8 * 8; ++i)
    dib.bits.insert(dib.bits.end(), {gdi::GetBValue(kPainted), gdi::GetGValue(kPainted),
                                     gdi::GetRValue(kPainted), 255});
  gdi::HICON icon = gdi::CreateIconFromDib(dib);
  ASSERT_NE(icon, nullptr);
  SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  const size_t before = LiveGdiObjects();
  const gdi::Image image = Snap(top, "icon_button.png");
  ASSERT_EQ(image.width, 40u);
  EXPECT_EQ(PixelOf(image, 10 + 6, 5 + 6), kPainted);  // the icon spans 6 to 14
  EXPECT_EQ(PixelOf(image, 10 + 13, 5 + 13), kPainted);
  // The columns just outside the icon: (20 - 8) / 2 = 6, so 5 is the last one before it and 14 the
  // first one after it. Row 10 runs through the icon's middle, so only the column decides here.
  EXPECT_NE(PixelOf(image, 10 + 5, 5 + 10), kPainted);
  EXPECT_NE(PixelOf(image, 10 + 14, 5 + 10), kPainted);
  EXPECT_EQ(LiveGdiObjects(), before);
  DestroyWindow(top);
  // The icon stays the test's own, so it is destroyed here, after the button that shows it.
  gdi::DestroyIcon(icon);
}

// The ink rows of the snapshot: the rows holding a pixel of `ink`.
int InkRows(const gdi::Image& image, COLORREF ink) {
  int rows = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (PixelOf(image, x, y) == ink) {
        // One ink pixel settles the row; without the break the result would count pixels instead
        // of rows.
        ++rows;
        break;
      }
  return rows;
}

// A 4 x 2 pattern: its left half kPainted, its right half white.
HBRUSH HalfPatternBrush(HWND window) {
  // The window's DC only serves as the model for the memory DC and the bitmap, so it can be
  // released before anything is drawn.
  HDC window_dc = GetDC(window);
  HDC dc = gdi::CreateCompatibleDC(window_dc);
  gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(window_dc, 4, 2);
  ReleaseDC(window, window_dc);
  gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
  HBRUSH left = CreateSolidBrush(kPainted), right = CreateSolidBrush(RGB(255, 255, 255));
  const RECT left_half{0, 0, 2, 2}, right_half{2, 0, 4, 2};
  gdi::FillRect(dc, &left_half, left);
  gdi::FillRect(dc, &right_half, right);
  DeleteObject(left);
  DeleteObject(right);
  // The bitmap has to leave the DC before it is made into a brush and deleted.
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  HBRUSH brush = gdi::CreatePatternBrush(bitmap);
  // The brush outlives this bitmap, so it must hold the pattern by itself.
  DeleteObject(bitmap);
  return brush;
}

constexpr COLORREF kPageColour = RGB(10, 120, 30);

// A dialog whose colour request answers the brush it was made with (none: 0).
HWND DialogAnswering(const DialogTemplate& dialog, HWND owner, HBRUSH brush) {
  return CreateDialogIndirectParamW(
      dialog, owner,
      [](HWND window, UINT message, WPARAM, LPARAM lparam) -> intptr_t {
        if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lparam);
        return message == WM_CTLCOLORDLG ? GetWindowLongPtrW(window, DWLP_USER) : 0;
      },
      reinterpret_cast<LPARAM>(brush));
}

TEST(WindowSurface, ADialogShowsTheBrushItsColourRequestAnswersAndOneWithoutAnswerTheButtonFace) {
  DialogTemplate inner;
  inner.style = WS_CHILD | WS_VISIBLE;
  inner.x = 20;
  inner.cx = 20;
  inner.cy = 10;
  // This dialog has two uses: it is the case without an answer, and its DC is the model for the
  // pattern bitmap.
  HWND plain = DialogAnswering(inner, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  HBRUSH pattern = HalfPatternBrush(plain);
  HBRUSH page_brush = CreateSolidBrush(kPageColour);
  DialogTemplate outer;
  outer.style = WS_POPUP | WS_VISIBLE;
  outer.cx = 60;
  outer.cy = 40;
  HWND top = DialogAnswering(outer, nullptr, pattern);
  ASSERT_NE(top, nullptr);
  HWND page = DialogAnswering(inner, top, page_brush);
  ASSERT_NE(page, nullptr);

  const size_t before = LiveGdiObjects();
  const gdi::Image image = Snap(top, "dialog_brush.png");
  ASSERT_GT(image.width, 0u);
  // The pattern is tiled from the client's origin.
  for (uint32_t x = 0; x < 8; ++x) {
    // With a pattern 4 wide, x = 0, 1, 4 and 5 are kPainted and x = 2, 3, 6 and 7 are white. A
    // pattern that began anywhere but at a multiple of 4 would fail.
    EXPECT_EQ(PixelOf(image, x, 1), x % 4 < 2 ? kPainted : RGB(255, 255, 255)) << x;
  }
  // A template counts in dialog units, not pixels, so the page's place is taken from the real
  // window rectangles. Both are in screen coordinates, and their difference is the place in the
  // image; the 2 added steps inside the page.
  const RECT at = GetWindowRect(page), outer_at = GetWindowRect(top);
  EXPECT_EQ(
      PixelOf(image, uint32_t(at.left - outer_at.left + 2), uint32_t(at.top - outer_at.top + 2)),
      kPageColour);
  EXPECT_EQ(PixelOf(Snap(plain, "dialog_plain.png"), 3, 3), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(LiveGdiObjects(), before);
  // This dialog was made without an owner, so destroying the other one would not take it along;
  // the page is a child of `top` and goes with it.
  DestroyWindow(plain);
  DestroyWindow(top);
  // The dialogs answer with these brushes while they live, so the brushes go last.
  DeleteObject(pattern);
  DeleteObject(page_brush);
}

TEST(WindowSurface, TheFontGivenWithSetFontIsTheOneTheSnapshotWritesWith) {
  HWND top = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, 0);
  // "H" reaches up and "g" reaches down, so the inked rows follow the height of the font.
  HWND label = CreateWindowExW(0, kStaticClass, u"Hg", WS_CHILD | WS_VISIBLE, 0, 0, 80, 60, top, 5);
  const int small = InkRows(Snap(top, "small.png"), RGB(0, 0, 0));
  // A negative height asks for the character height without internal leading, here 40 pixels.
  gdi::HFONT big = gdi::CreateFontW(-40, 0, 0, 0, gdi::FW_NORMAL, 0, 0, 0, gdi::DEFAULT_CHARSET, 0,
                                    0, 0, 0, u"Arial");
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(big), 1);
  EXPECT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(big));
  const int large = InkRows(Snap(top, "large.png"), RGB(0, 0, 0));
  EXPECT_GT(small, 0);
  // The factor of 2 demands a clear growth without fixing exact row counts, which depend on the
  // font found.
  EXPECT_GT(large, 2 * small);
  DestroyWindow(top);
  DeleteObject(big);
}

// The "&" prefix as the controls draw it: "&&" one '&', "&x" an underlined x;
// SS_NOPREFIX statics and edits draw their text as it is.
constexpr int32_t kWidth = 160, kRow = 24;
constexpr COLORREF kInk = RGB(0, 0, 0);

// The ink of one row of the snapshot, cut to the box around it.
struct Ink {
  // `bits` holds width x height entries, row by row. Since the position is not kept, two equal
  // texts compare equal wherever they stand in their rows.
  int32_t width = 0, height = 0;
  std::vector<bool> bits;
  bool operator==(const Ink&) const = default;
};
Ink InkOfRow(const gdi::Image& image, int row) {
  // The box starts inside out, so a row without ink ends with right <= left and gives an empty
  // Ink. Right and bottom are exclusive: ink in columns 10 to 12 gives left 10, right 13 and width
  // 3.
  int32_t left = kWidth, top = kRow, right = 0, bottom = 0;
  for (int32_t y = 0; y < kRow; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      if (PixelOf(image, uint32_t(x), uint32_t(row * kRow + y)) == kInk) {
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
  Ink ink;
  if (right <= left) return ink;
  ink.width = right - left, ink.height = bottom - top;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x)
      ink.bits.push_back(PixelOf(image, uint32_t(x), uint32_t(row * kRow + y)) == kInk);
  return ink;
}

struct Control {
  std::u16string_view className;
  uint32_t style;
  std::u16string_view text;
};

// One control a row, each kWidth x kRow, in a window of their own.
HWND WindowOf(std::initializer_list<Control> controls) {
  // The controls fill the window from top to bottom without gaps, so control n covers the image
  // rows from n * kRow on, which is how InkOfRow finds it.
  HWND top = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                             kRow * static_cast<int32_t>(controls.size()), nullptr, 0);
  int row = 0;
  for (const Control& c : controls) {
    CreateWindowExW(0, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style, 0, row * kRow, kWidth,
                    kRow, top, static_cast<uint16_t>(100 + row));
    ++row;
  }
  return top;
}

TEST(PrefixPaint, DoubleAmpersandsDrawOneInEveryControlThatTakesPrefixes) {
  // Row 0 is the text as it should look, drawn by a static that takes no prefixes.
  HWND top = WindowOf({{kStaticClass, SS_NOPREFIX, u"Card & Ribbon"},
                       {kStaticClass, 0, u"Card && Ribbon"},
                       {kButtonClass, BS_PUSHBUTTON, u"Card && Ribbon"},
                       {kButtonClass, BS_CHECKBOX, u"Card && Ribbon"},
                       {kButtonClass, BS_RADIOBUTTON, u"Card && Ribbon"},
                       {kButtonClass, BS_GROUPBOX, u"Card && Ribbon"},
                       {kStaticClass, SS_NOPREFIX, u"Card && Ribbon"},
                       {kEditClass, 0, u"Card && Ribbon"}});
  const gdi::Image image = Snap(top, "prefixes.png");
  ASSERT_FALSE(image.pixels.empty());
  const Ink one = InkOfRow(image, 0);
  // Guards the comparisons below: if no text were drawn at all, the empty inks would be equal and
  // prove nothing.
  ASSERT_GT(one.width, 40);
  // Cutting to the ink box lets a centred caption match a left-aligned one. It also means that a
  // button's frame, check box or circle must not use kInk, or the box would grow around it.
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(InkOfRow(image, row), one) << row;
  // A static that takes no prefixes and an edit draw "&&" as it is.
  EXPECT_NE(InkOfRow(image, 6), one);
  EXPECT_EQ(InkOfRow(image, 7), InkOfRow(image, 6));
  DestroyWindow(top);
}

TEST(PrefixPaint, APrefixedLetterIsUnderlinedBelowTheBaselineByItsAdvance) {
  // The rows come in pairs, the plain text first and the prefixed one below it, so that row 1 is
  // compared with row 0 and row 3 with row 2.
  HWND top = WindowOf({{kStaticClass, SS_NOPREFIX, u"Unit Setting(U)"},
                       {kStaticClass, 0, u"Unit Setting(&U)"},
                       {kButtonClass, BS_PUSHBUTTON, u"Unit Setting(U)"},
                       {kButtonClass, BS_PUSHBUTTON, u"Unit Setting(&U)"}});
  const gdi::Image image = Snap(top, "underlines.png");
  ASSERT_FALSE(image.pixels.empty());
  const auto font = gdi::Font::Open(u"MS Shell Dlg", 12);
  ASSERT_NE(font, nullptr);
  // The expected width is measured with the font the controls are expected to write with here; a
  // control using another font or size would fail the count.
  const int32_t advance = font->Advance(U'U');
  for (int row : {1, 3}) {
    // The prefixed text differs from the plain one in one run of one row:
    // the underline, as wide as "U" advances, under the "U".
    std::vector<std::pair<int32_t, int32_t>> differing;
    // Going by row and then by column leaves the list in reading order, so its front and back are
    // the two ends of the underline when it lies in one row.
    for (int32_t y = 0; y < kRow; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        if (PixelOf(image, uint32_t(x), uint32_t(row * kRow + y)) !=
            PixelOf(image, uint32_t(x), uint32_t((row - 1) * kRow + y)))
          differing.emplace_back(x, y);
    // Three checks together prove one unbroken line: as many pixels as the advance, all in one
    // row, and a span of the same length. With an advance of 9, pixels from x = 50 to 58 give 58 -
    // 50 + 1 = 9, and a gap would make the span longer than the count.
    ASSERT_EQ(differing.size(), static_cast<size_t>(advance)) << row;
    for (const auto& [x, y] : differing) {
      EXPECT_EQ(y, differing.front().second) << row;
      EXPECT_EQ(PixelOf(image, uint32_t(x), uint32_t(row * kRow + y)), kInk);
    }
    EXPECT_EQ(differing.back().first - differing.front().first + 1, advance) << row;
  }
  DestroyWindow(top);
}

TEST(PrefixPaint, TheDumpKeepsTheRawTextAndAddsTheDrawnFormWhereTheyDiffer) {
  HWND top = CreateWindowExW(0, kStaticClass, u"Prefix Dump", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                             nullptr, 0);
  CreateWindowExW(0, kButtonClass, u"Unit Setting(&U)", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, top,
                  1);
  CreateWindowExW(0, kStaticClass, u"Card && Ribbon", WS_CHILD | WS_VISIBLE, 0, 20, 100, 20, top,
                  2);
  CreateWindowExW(0, kStaticClass, u"Card && Ribbon", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 40,
                  100, 20, top, 3);
  // An edit takes no prefixes, so even three ampersands in a row are drawn as they stand.
  CreateWindowExW(0, kEditClass, u"a&&&b", WS_CHILD | WS_VISIBLE, 0, 60, 100, 20, top, 4);
  CreateWindowExW(0, kButtonClass, u"Plain", WS_CHILD | WS_VISIBLE, 100, 0, 100, 20, top, 5);
  const std::u16string dump = DumpWindow(top);
  // The raw text keeps its "&", and the drawn form marks the access key with U+0332, the combining
  // low line, which follows the letter it underlines.
  EXPECT_NE(dump.find(u"1\tBUTTON\tenabled\tvisible\tUnit Setting(&U)\n"
                      u"  drawn: Unit Setting(U\u0332)\n"),
            std::u16string::npos);
  EXPECT_NE(dump.find(u"2\tSTATIC\tenabled\tvisible\tCard && Ribbon\n  drawn: Card & Ribbon\n"),
            std::u16string::npos);
  // In this and the next two cases the "rect:" line must follow the text directly, which proves
  // that no "drawn:" line was written between them.
  EXPECT_NE(dump.find(u"3\tSTATIC\tenabled\tvisible\tCard && Ribbon\n  rect:"),
            std::u16string::npos);
  EXPECT_NE(dump.find(u"4\tEDIT\tenabled\tvisible\ta&&&b\n  rect:"), std::u16string::npos);
  EXPECT_NE(dump.find(u"5\tBUTTON\tenabled\tvisible\tPlain\n  rect:"), std::u16string::npos);
  DestroyWindow(top);
}

}  // namespace
}  // namespace qvk::ui
