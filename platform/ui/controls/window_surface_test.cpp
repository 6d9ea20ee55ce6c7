#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/image_io.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

constexpr COLORREF kPainted = RGB(200, 30, 40);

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
  EXPECT_TRUE(SnapshotWindow(window, png, &error)) << error;
  auto image = gdi::ReadImageFile(png, &error);
  std::filesystem::remove(png);
  return image.value_or(gdi::Image{});
}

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
  const size_t before = LiveGdiObjects();
  const gdi::Image image = Snap(top, "surface.png");
  ASSERT_EQ(image.width, 40u);
  EXPECT_EQ(PixelOf(image, 20 + 5, 10 + 5), kPainted);
  EXPECT_NE(PixelOf(image, 20 + 12, 10 + 12), kPainted);
  EXPECT_NE(PixelOf(image, 5, 5), kPainted);
  EXPECT_EQ(LiveGdiObjects(), before);
  DestroyWindow(top);
}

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
  EXPECT_NE(PixelOf(image, 10 + 5, 5 + 10), kPainted);
  EXPECT_NE(PixelOf(image, 10 + 14, 5 + 10), kPainted);
  EXPECT_EQ(LiveGdiObjects(), before);
  DestroyWindow(top);
  gdi::DestroyIcon(icon);
}

// The ink rows of the snapshot: the rows holding a pixel of `ink`.
int InkRows(const gdi::Image& image, COLORREF ink) {
  int rows = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (PixelOf(image, x, y) == ink) {
        ++rows;
        break;
      }
  return rows;
}

// A 4 x 2 pattern: its left half kPainted, its right half white.
HBRUSH HalfPatternBrush(HWND window) {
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
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  HBRUSH brush = gdi::CreatePatternBrush(bitmap);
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
    EXPECT_EQ(PixelOf(image, x, 1), x % 4 < 2 ? kPainted : RGB(255, 255, 255)) << x;
  }
  // (A child's rectangle is in its parent's client area, here the whole window.)
  const RECT at = GetWindowRect(page);
  EXPECT_EQ(PixelOf(image, uint32_t(at.left + 2), uint32_t(at.top + 2)), kPageColour);
  EXPECT_EQ(PixelOf(Snap(plain, "dialog_plain.png"), 3, 3), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(LiveGdiObjects(), before);
  DestroyWindow(plain);
  DestroyWindow(top);
  DeleteObject(pattern);
  DeleteObject(page_brush);
}

TEST(WindowSurface, TheFontGivenWithSetFontIsTheOneTheSnapshotWritesWith) {
  HWND top = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, 0);
  HWND label = CreateWindowExW(0, kStaticClass, u"Hg", WS_CHILD | WS_VISIBLE, 0, 0, 80, 60, top, 5);
  const int small = InkRows(Snap(top, "small.png"), RGB(0, 0, 0));
  gdi::HFONT big = gdi::CreateFontW(-40, 0, 0, 0, gdi::FW_NORMAL, 0, 0, 0, gdi::DEFAULT_CHARSET, 0,
                                    0, 0, 0, u"Arial");
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(big), 1);
  EXPECT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(big));
  const int large = InkRows(Snap(top, "large.png"), RGB(0, 0, 0));
  EXPECT_GT(small, 0);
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
  int32_t width = 0, height = 0;
  std::vector<bool> bits;
  bool operator==(const Ink&) const = default;
};
Ink InkOfRow(const gdi::Image& image, int row, int32_t width = kWidth) {
  int32_t left = width, top = kRow, right = 0, bottom = 0;
  for (int32_t y = 0; y < kRow; ++y)
    for (int32_t x = 0; x < width; ++x)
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
  ASSERT_GT(one.width, 40);
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(InkOfRow(image, row), one) << row;
  // A static that takes no prefixes and an edit draw "&&" as it is.
  EXPECT_NE(InkOfRow(image, 6), one);
  EXPECT_EQ(InkOfRow(image, 7), InkOfRow(image, 6));
  DestroyWindow(top);
}

TEST(PrefixPaint, APrefixedLetterIsUnderlinedBelowTheBaselineByItsAdvance) {
  HWND top = WindowOf({{kStaticClass, SS_NOPREFIX, u"Unit Setting(U)"},
                       {kStaticClass, 0, u"Unit Setting(&U)"},
                       {kButtonClass, BS_PUSHBUTTON, u"Unit Setting(U)"},
                       {kButtonClass, BS_PUSHBUTTON, u"Unit Setting(&U)"}});
  const gdi::Image image = Snap(top, "underlines.png");
  ASSERT_FALSE(image.pixels.empty());
  const auto font = gdi::Font::Open(u"MS Shell Dlg", 12);
  ASSERT_NE(font, nullptr);
  const int32_t advance = font->Advance(U'U');
  for (int row : {1, 3}) {
    // The prefixed text differs from the plain one in one run of one row:
    // the underline, as wide as "U" advances, under the "U".
    std::vector<std::pair<int32_t, int32_t>> differing;
    for (int32_t y = 0; y < kRow; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        if (PixelOf(image, uint32_t(x), uint32_t(row * kRow + y)) !=
            PixelOf(image, uint32_t(x), uint32_t((row - 1) * kRow + y)))
          differing.emplace_back(x, y);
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
  CreateWindowExW(0, kEditClass, u"a&&&b", WS_CHILD | WS_VISIBLE, 0, 60, 100, 20, top, 4);
  CreateWindowExW(0, kButtonClass, u"Plain", WS_CHILD | WS_VISIBLE, 100, 0, 100, 20, top, 5);
  const std::u16string dump = DumpWindow(top);
  EXPECT_NE(dump.find(u"1\tBUTTON\tenabled\tvisible\tUnit Setting(&U)\n"
                      u"  drawn: Unit Setting(U\u0332)\n"),
            std::u16string::npos);
  EXPECT_NE(dump.find(u"2\tSTATIC\tenabled\tvisible\tCard && Ribbon\n  drawn: Card & Ribbon\n"),
            std::u16string::npos);
  EXPECT_NE(dump.find(u"3\tSTATIC\tenabled\tvisible\tCard && Ribbon\n  rect:"),
            std::u16string::npos);
  EXPECT_NE(dump.find(u"4\tEDIT\tenabled\tvisible\ta&&&b\n  rect:"), std::u16string::npos);
  EXPECT_NE(dump.find(u"5\tBUTTON\tenabled\tvisible\tPlain\n  rect:"), std::u16string::npos);
  DestroyWindow(top);
}

// The inked pixels of a rectangle of the picture, cut to the box around them.
Ink InkIn(int32_t width, int32_t height, const std::function<bool(int32_t, int32_t)>& inked) {
  int32_t left = width, top = height, right = 0, bottom = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (inked(x, y)) {
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
  Ink ink;
  if (right <= left) return ink;
  ink.width = right - left, ink.height = bottom - top;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) ink.bits.push_back(inked(x, y));
  return ink;
}

// A dialog of 8-point "MS Shell Dlg" writes with the font the dialog manager
// makes for it, MulDiv(8, dpi, 72) pixels high (11, not 10: hinted a pixel
// smaller, the letters before "(" run into it): its texts look as the text
// layer draws them in that font.
TEST(DialogFont, ADialogWritesInTheFontTheDialogManagerMakesOfItsPoints) {
  const std::u16string texts[] = {u"Thick(", u"Extra(56.0", u"Character(s)"};
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_VISIBLE;
  dialog.cx = 80;
  dialog.cy = 50;
  dialog.fontFace = u"MS Shell Dlg";
  dialog.fontSize = 8;
  int16_t top = 2;
  uint16_t id = 100;
  for (const std::u16string& text : texts) {
    dialog.items.push_back(
        {WS_VISIBLE | SS_NOPREFIX, 0, 2, top, 76, 12, id++, std::u16string(kStaticClass), text});
    top += 14;
  }
  HWND window = CreateDialogIndirectParamW(
      dialog, nullptr, [](HWND, UINT, WPARAM, LPARAM) { return intptr_t{0}; }, 0);
  ASSERT_NE(window, nullptr);
  const gdi::Image image = Snap(window, "dialog_font.png");
  ASSERT_FALSE(image.pixels.empty());

  HDC dc = gdi::CreateCompatibleDC(nullptr);
  constexpr int32_t kPlace = 140;
  gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(dc, kPlace, kRow);
  const gdi::HGDIOBJ old_bitmap = gdi::SelectObject(dc, bitmap);
  gdi::HFONT font =
      gdi::CreateFontW(-gdi::MulDiv(8, gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY), 72), 0, 0, 0,
                       gdi::FW_NORMAL, 0, 0, 0, gdi::DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Shell Dlg");
  const gdi::HGDIOBJ old_font = gdi::SelectObject(dc, font);
  for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
    const RECT place = GetWindowRect(GetDlgItem(window, 100 + i));
    const Ink shown = InkIn(place.width(), place.height(), [&](int32_t x, int32_t y) {
      return PixelOf(image, uint32_t(place.left + x), uint32_t(place.top + y)) == kInk;
    });
    const RECT all = {0, 0, kPlace, kRow};
    gdi::FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    gdi::TextOutW(dc, 2, 2, texts[i]);
    const Ink drawn =
        InkIn(kPlace, kRow, [&](int32_t x, int32_t y) { return gdi::GetPixel(dc, x, y) == kInk; });
    ASSERT_GT(drawn.width, 20) << i;
    EXPECT_EQ(shown, drawn) << i;
  }
  gdi::SelectObject(dc, old_font);
  gdi::SelectObject(dc, old_bitmap);
  gdi::DeleteObject(font);
  gdi::DeleteObject(bitmap);
  gdi::DeleteDC(dc);
  DestroyWindow(window);
}

// A disabled edit keeps its frame and greys its text, as the home platform
// draws it: a disabled path box still shows where the path goes.
TEST(WindowSurface, ADisabledEditDrawsItsFrameAndItsTextGreyed) {
  HWND top =
      CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 30, nullptr, 0);
  HWND edit =
      CreateWindowExW(0, kEditClass, u"C:\\card.bmp",
                      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_DISABLED, 5, 5, 110, 20, top, 1);
  ASSERT_NE(edit, nullptr);
  const gdi::Image image = Snap(top, "disabled_edit.png");
  ASSERT_FALSE(image.pixels.empty());
  EXPECT_EQ(PixelOf(image, 5, 15), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(PixelOf(image, 60, 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(PixelOf(image, 60, 24), GetSysColor(COLOR_BTNSHADOW));
  int grey = 0, black = 0;
  for (uint32_t y = 6; y < 24; ++y)
    for (uint32_t x = 6; x < 114; ++x) {
      grey += PixelOf(image, x, y) == GetSysColor(COLOR_GRAYTEXT);
      black += PixelOf(image, x, y) == kInk;
    }
  EXPECT_GT(grey, 20);
  EXPECT_EQ(black, 0);
  DestroyWindow(top);
}

// A check box's caption starts half a digit's width after its box, so the
// caption a 123-unit box of a 9-point dialog was made for is drawn whole.
TEST(PrefixPaint, ACheckBoxDrawsTheWholeCaptionItsWidthWasMadeFor) {
  constexpr int32_t kWide = 260, kBox = 215;  // 123 dialog units
  constexpr std::u16string_view kCaption = u"Black data in monochrome image(6)";
  HWND top = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWide, 2 * kRow,
                             nullptr, 0);
  CreateWindowExW(0, kStaticClass, kCaption, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0, kWide, kRow,
                  top, 100);
  CreateWindowExW(0, kButtonClass, kCaption, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, kRow, kBox,
                  kRow, top, 101);
  const gdi::Image image = Snap(top, "check_caption.png");
  ASSERT_FALSE(image.pixels.empty());
  const Ink whole = InkOfRow(image, 0, kWide);
  ASSERT_GT(whole.width, 190);
  EXPECT_EQ(InkOfRow(image, 1, kWide), whole);
  DestroyWindow(top);
}

// A multi-line edit with WS_VSCROLL: its bar along the right edge, a thumb
// while lines lie beyond it, and scrolling by the bar, the wheel and WM_VSCROLL.
class EditScrollBar : public ::testing::Test {
 protected:
  static constexpr int32_t kEditWidth = 120, kEditHeight = 62;
  void SetUp() override {
    top_ = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 2 * kEditWidth,
                           kEditHeight, nullptr, 0);
    edit_ = Make(0, 1);
    std::u16string lines;
    for (int i = 1; i <= 10; ++i)
      lines += u"line " + std::u16string(1, char16_t(u'0' + i % 10)) + u"\r\n";
    SetWindowTextW(edit_, lines);
  }
  void TearDown() override { DestroyWindow(top_); }
  HWND Make(int32_t x, uint16_t id) {
    return CreateWindowExW(
        0, kEditClass, u"",
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, x, 0,
        kEditWidth, kEditHeight, top_, id);
  }
  int First() const { return static_cast<int>(SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0)); }
  void Click(int32_t x, int32_t y) {
    SendMessageW(
        edit_, WM_LBUTTONDOWN, MK_LBUTTON,
        static_cast<LPARAM>(MAKEWPARAM(static_cast<uint16_t>(x), static_cast<uint16_t>(y))));
  }
  HWND top_ = nullptr, edit_ = nullptr;
};

TEST_F(EditScrollBar, LinesBeyondTheEditBringAThumbAndTheBarTheWheelAndRequestsScrollThem) {
  const EditView view = EditViewOf(edit_);
  // The client area is 118 x 60 inside the border.
  EXPECT_EQ(view.bar, (RECT{118 - kScrollBarSize, 0, 118, 60}));
  ASSERT_GT(view.thumb.height(), 0);
  EXPECT_EQ(view.thumb.top, kScrollBarSize);
  EXPECT_EQ(First(), 0);
  const int32_t bar_x = 118 - kScrollBarSize / 2;
  Click(bar_x, 60 - kScrollBarSize / 2);  // the down arrow
  EXPECT_EQ(First(), 1);
  Click(bar_x, kScrollBarSize / 2);  // the up arrow
  EXPECT_EQ(First(), 0);
  EXPECT_NE(GetFocus(), edit_);  // the bar takes no focus
  SendMessageW(edit_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<uint16_t>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(First(), kWheelLines);
  SendMessageW(edit_, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(First(), kWheelLines - 1);
  // Eleven lines (the last one empty), four of them fit: the last top is seven.
  SendMessageW(edit_, WM_VSCROLL, SB_BOTTOM, 0);
  const int last = First();
  SendMessageW(edit_, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(First(), last);
  EXPECT_EQ(EditViewOf(edit_).thumb.bottom, 60 - kScrollBarSize);
  SendMessageW(edit_, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(First(), 0);
  SendMessageW(edit_, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0);
  EXPECT_EQ(First(), 2);
  SetWindowTextW(edit_, u"one\r\ntwo");  // a new text shows from its top
  EXPECT_EQ(First(), 0);
  EXPECT_EQ(EditViewOf(edit_).thumb.height(), 0);
  Click(bar_x, 60 - kScrollBarSize / 2);
  EXPECT_EQ(First(), 0);
}

// Scrolled by two lines, the edit shows what an unscrolled one holding the
// text from its third line shows; the bar's arrows and its thumb are drawn.
TEST_F(EditScrollBar, TheSnapshotShowsTheLinesScrolledToAndTheBar) {
  HWND other = Make(kEditWidth, 2);
  std::u16string rest;
  for (int i = 3; i <= 10; ++i)
    rest += u"line " + std::u16string(1, char16_t(u'0' + i % 10)) + u"\r\n";
  SetWindowTextW(other, rest);
  SendMessageW(edit_, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0);
  const gdi::Image image = Snap(top_, "edit_scroll.png");
  ASSERT_FALSE(image.pixels.empty());
  int inked = 0;
  for (uint32_t y = 1; y < kEditHeight - 1; ++y)
    for (uint32_t x = 1; x < 118 - kScrollBarSize; ++x) {
      ASSERT_EQ(PixelOf(image, x, y), PixelOf(image, x + kEditWidth, y)) << x << "," << y;
      inked += PixelOf(image, x, y) == kInk;
    }
  EXPECT_GT(inked, 50);
  const uint32_t bar_x = 1 + 118 - kScrollBarSize + 2;
  EXPECT_EQ(PixelOf(image, bar_x, 3), GetSysColor(COLOR_BTNFACE));  // the up arrow's box
  const EditView view = EditViewOf(edit_);
  EXPECT_EQ(PixelOf(image, bar_x, uint32_t(1 + view.thumb.top + 2)), GetSysColor(COLOR_BTNFACE));
  // The other edit is scrolled to its top: its thumb lies at the top of the track.
  EXPECT_EQ(EditViewOf(other).firstLine, 0);
}

}  // namespace
}  // namespace qvk::ui
