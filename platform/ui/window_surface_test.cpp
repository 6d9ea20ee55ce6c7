/*
 * Checks what windows paint by taking a snapshot, reading the image back and looking at its
 * pixels. It covers a class that paints itself, a button drawn by its parent, and a label whose
 * font is changed. The first two tests also compare the number of live GDI objects before and
 * after, so that an object left behind by painting or by the snapshot shows up.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace qvk::ui {
namespace {

constexpr COLORREF kPainted = RGB(200, 30, 40);

LRESULT PaintingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  // BeginPaint also marks the window as painted; without the pair the area would stay invalid and
  // WM_PAINT would keep coming.
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  HBRUSH brush = CreateSolidBrush(kPainted);
  // The right and bottom edges are exclusive, so the square covers 2 to 9 both ways.
  const RECT square{2, 2, 10, 10};
  gdi::FillRect(dc, &square, brush);
  DeleteObject(brush);
  EndPaint(window, &paint);
  return 0;
}

gdi::Image Snap(HWND window, const char* name) {
  const auto png = std::filesystem::path(testing::TempDir()) / name;
  std::string error;
  EXPECT_TRUE(SnapshotWindow(window, png, &error)) << error;
  auto image = gdi::ReadImageFile(png, &error);
  std::filesystem::remove(png);
  // A failed read gives an empty image, so tests that pick single pixels check the width first.
  return image.value_or(gdi::Image{});
}

COLORREF PixelOf(const gdi::Image& image, uint32_t x, uint32_t y) {
  // Pixels are three bytes in blue, green, red order. The row step comes from RowBytes and not
  // from the width, as rows may be padded.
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
  // The child sits at (20, 10) and is 15 wide and high, so its point (12, 12) is inside it but
  // beyond the painted square.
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

TEST(WindowSurface, AnOwnerDrawnButtonShowsWhatItsParentDrewInDrawItem) {
  RegisterClassW(u"SurfaceOwnerTest", OwnerProc);
  HWND top =
      CreateWindowExW(0, u"SurfaceOwnerTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, 0);
  // An owner-drawn button sends WM_DRAWITEM to its parent, which is why the drawing procedure
  // belongs to the top window's class.
  CreateWindowExW(0, kButtonClass, u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 5, 20, 20, top,
                  9);
  const size_t before = LiveGdiObjects();
  const gdi::Image image = Snap(top, "owner.png");
  ASSERT_EQ(image.width, 40u);
  // The inset of 3 leaves 3 to 16 of the 20 by 20 button painted: (10, 10) is inside and (1, 1) is
  // not.
  EXPECT_EQ(PixelOf(image, 10 + 10, 5 + 10), kPainted);
  EXPECT_NE(PixelOf(image, 10 + 1, 5 + 1), kPainted);  // the button face around it
  EXPECT_EQ(LiveGdiObjects(), before);
  DestroyWindow(top);
}

// The ink rows of the snapshot: the rows holding a pixel of `ink`.
int InkRows(const gdi::Image& image, COLORREF ink) {
  int rows = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (PixelOf(image, x, y) == ink) {
        // One match is enough, and leaving the inner loop keeps a row from being counted twice.
        // The match is exact, so blended edge pixels do not count.
        ++rows;
        break;
      }
  return rows;
}

TEST(WindowSurface, TheFontGivenWithSetFontIsTheOneTheSnapshotWritesWith) {
  HWND top = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, 0);
  HWND label = CreateWindowExW(0, kStaticClass, u"Hg", WS_CHILD | WS_VISIBLE, 0, 0, 80, 60, top, 5);
  const int small = InkRows(Snap(top, "small.png"), RGB(0, 0, 0));
  // A negative height asks for a character height of 40, not a cell height.
  gdi::HFONT big = gdi::CreateFontW(-40, 0, 0, 0, gdi::FW_NORMAL, 0, 0, 0, gdi::DEFAULT_CHARSET, 0,
                                    0, 0, 0, u"Arial");
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(big), 1);
  EXPECT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(big));
  const int large = InkRows(Snap(top, "large.png"), RGB(0, 0, 0));
  EXPECT_GT(small, 0);
  EXPECT_GT(large, 2 * small);
  DestroyWindow(top);
  // The label does not own the font it was given, so the test deletes it, after the window that
  // uses it is gone.
  DeleteObject(big);
}

}  // namespace
}  // namespace qvk::ui
