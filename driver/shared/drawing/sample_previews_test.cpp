/*
 * Exercises the preview drawing routines by painting onto the surfaces of real child controls and
 * reading the pixels back. The fixture loads the resource library, hands its module to the drawing
 * code and notes the number of live GDI objects, which many of the tests compare with at their end
 * to catch a leaked handle. The two layout tests rebuild the wanted picture on a white canvas from
 * images and texts and compare it pixel by pixel with what the routine drew. The colour sample
 * tests need a generated BMP in the temporary folder before the first drawing, and free the sample
 * state afterwards because it outlives the call.
 */
#include "driver/shared/drawing/sample_previews.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "driver/shared/color_adjust/adjust_pixel_color.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/gdi/image_io.h"
#include "platform/process/module.h"
#include "platform/system/byte_order.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/paint.h"

namespace qvk::pages {
namespace {

using gdi::RGB;
using DllMainFn = int(void*, uint32_t, void*);

// An 8-bit BMP of `width` x `height` whose pixel (x, y) from the top has the
// colour index (x + y) % 256 over a palette of blue = index, red = 255 - index.
std::vector<uint8_t> SampleBmp(int32_t width, int32_t height) {
  // BMP rows are padded to a multiple of four bytes: a width of 190 gives 193 / 4 * 4 = 192, a
  // width of 60 stays 60.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
  std::vector<uint8_t> out = {'B', 'M'};
  // The pixels start after 14 + 40 header bytes and 256 palette entries of 4 bytes. For 60 x 50
  // the whole file is 54 + 1024 + 60 * 50 = 4078 bytes.
  sys::AppendLE32(out, 54 + 1024 + stride * static_cast<uint32_t>(height));
  sys::AppendLE32(out, 0);
  sys::AppendLE32(out, 54 + 1024);
  sys::AppendLE32(out, 40);
  sys::AppendLE32(out, static_cast<uint32_t>(width));
  sys::AppendLE32(out, static_cast<uint32_t>(height));
  sys::AppendLE16(out, 1);
  sys::AppendLE16(out, 8);
  // These 24 zero bytes fill the info header up to its 40: no compression, and a used-colour count
  // of 0, which for 8 bits means the full palette of 256.
  for (int i = 0; i < 6; ++i) sys::AppendLE32(out, 0);
  for (int i = 0; i < 256; ++i) out.insert(out.end(), {uint8_t(i), 0, uint8_t(255 - i), 0});
  // The positive height in the header makes the file bottom-up, so the last row goes out first and
  // `row` still counts from the top.
  for (int32_t row = height - 1; row >= 0; --row) {
    for (int32_t x = 0; x < width; ++x) out.push_back(static_cast<uint8_t>((x + row) % 256));
    out.resize(out.size() + (stride - static_cast<uint32_t>(width)), 0);
  }
  return out;
}

// Gives each test the loaded PNG library, a parent window for its controls and a baseline of live
// GDI objects. Controls made through Item() are cleaned up in TearDown, not by the test.
class PreviewTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    test::HostRootTest::SetUp();
    library_ = process::LoadLibraryW(uirc::kLibraryFile);
    ASSERT_TRUE(library_);
    auto* entry = library_.Proc<DllMainFn>("DllMain");
    // The module is found from the address of its own entry function, which gives the pointer that
    // the resource lookups and the preview code take.
    module_ = process::ModuleHandleOfAddress(reinterpret_cast<const void*>(entry));
    SetPreviewResources(module_);
    top_ = ui::CreateWindowExW(0, ui::kStaticClass, u"", ui::WS_POPUP, 0, 0, 640, 480, nullptr, 0);
    // Taken last, so that whatever loading the library and creating the window allocated belongs
    // to the baseline.
    before_ = gdi::LiveGdiObjects();
  }
  void TearDown() override {
    // The DCs go back while their windows still exist; destroying the parent first would take the
    // child controls with it.
    for (auto& [window, dc] : dcs_) ui::ReleaseDC(window, dc);
    ui::DestroyWindow(top_);
    // The preview code keeps this pointer between calls, so it is cleared while library_ is still
    // held and does not reach into the next test.
    SetPreviewResources(nullptr);
    test::HostRootTest::TearDown();
  }
  // A control of the size given and a draw-item record over its surface.
  ui::DRAWITEMSTRUCT Item(int32_t width, int32_t height) {
    // The control id grows with the number of records made so far (100, 101, ...), so each control
    // of a test has its own.
    ui::HWND control = ui::CreateWindowExW(0, ui::kStaticClass, u"", ui::WS_CHILD, 0, 0, width,
                                           height, top_, static_cast<uint16_t>(100 + dcs_.size()));
    ui::DRAWITEMSTRUCT item;
    item.itemAction = ui::ODA_DRAWENTIRE;
    item.hwndItem = control;
    item.hDC = ui::GetDC(control);
    item.rcItem = ui::GetClientRect(control);
    dcs_.emplace_back(control, item.hDC);
    return item;
  }
  // Live objects other than the records' own DCs.
  size_t Live() const { return gdi::LiveGdiObjects() - dcs_.size(); }
  // Null when the resource is not found or does not decode. The image returned owns a live bitmap,
  // so a test that still holds one must add it to the expected count.
  std::unique_ptr<gdi::CImage> Png(uint16_t id) const {
    auto image = std::make_unique<gdi::CImage>();
    const process::HRSRC found = process::FindResourceW(module_, process::ResourceName::Id(id),
                                                        process::ResourceName::Text(u"PNG"));
    if (!found || LoadPngResource(*image, module_, found) != 1) return nullptr;
    return image;
  }

  process::Module library_;
  const void* module_ = nullptr;
  ui::HWND top_ = nullptr;
  size_t before_ = 0;
  // One entry for each Item() call. Live() subtracts its size, so adding a control in the middle
  // of a test does not shift the count.
  std::vector<std::pair<ui::HWND, gdi::HDC>> dcs_;
};

TEST_F(PreviewTest, PngResourcesDecodeWithAndWithoutAlpha) {
  struct Case {
    uint16_t id;
    int32_t width, height;
    bool alpha;
  };
  for (const Case& c : {Case{1233, 165, 60, true}, Case{1234, 624, 392, false}}) {
    // Declared inside the loop so that each image's bitmap is gone before the live objects are
    // counted below.
    gdi::CImage image;
    const process::HRSRC found = process::FindResourceW(module_, process::ResourceName::Id(c.id),
                                                        process::ResourceName::Text(u"PNG"));
    ASSERT_EQ(LoadPngResource(image, module_, found), 1) << c.id;
    EXPECT_EQ((std::array{image.GetWidth(), image.GetHeight()}), (std::array{c.width, c.height}));
    EXPECT_EQ(image.HasAlphaChannel(), c.alpha) << c.id;
  }
  EXPECT_EQ(Live(), before_);
}

TEST_F(PreviewTest, CardSizeTextsAndTheirPlace) {
  // The sizes are in tenths of a millimetre and the results are rounded: 856 / 254 = 3.370 inches,
  // and 540 / 254 * 600 = 1275.6 gives 1276 pixels.
  EXPECT_EQ(CardSizeTexts(856, 540),
            (std::array<std::u16string, 3>{u"2022 x 1276 Pixels", u"3.370 x 2.126 Inches",
                                           u"85.6 x 54.0 mm"}));
  const ui::DRAWITEMSTRUCT item = Item(260, 180);
  ASSERT_EQ(DrawCardSizePreview(&item, 856, 540), 1);
  // Counts the pixels in the exact text colour. Without the minimum checked below, the test of the
  // left edge at 12 would also pass if no text had been drawn at all.
  int ink = 0;
  for (int32_t y = 0; y < 180; ++y)
    for (int32_t x = 0; x < 260; ++x)
      if (gdi::GetPixel(item.hDC, x, y) == RGB(89, 89, 89)) {
        ++ink;
        EXPECT_GE(x, 12);
      }
  EXPECT_GT(ink, 50);
  EXPECT_EQ(Live(), before_);
}

// What a preview should show, made step by step on a white canvas of the
// item's size: pictures at their places, then texts at their points.
struct Picture {
  // Borrowed: the image must stay alive until Expected() has returned.
  const gdi::CImage* image;
  int32_t x, y, width, height;
};
struct Label {
  std::u16string_view text;
  int32_t x, y;
  gdi::LOGFONTW font;  // lfFaceName empty: the canvas's current font
};
std::vector<gdi::COLORREF> Expected(const ui::DRAWITEMSTRUCT& item,
                                    std::span<const Picture> pictures, gdi::COLORREF text_colour,
                                    std::span<const Label> labels) {
  const gdi::RECT client = ui::GetClientRect(item.hwndItem);
  const WhiteCanvas canvas = CreateWhiteCanvas(item.hDC, client.width(), client.height());
  for (const Picture& p : pictures)
    DrawImageAlpha(canvas.dc, {p.x, p.y, p.x + p.width, p.y + p.height}, *p.image);
  gdi::SetTextColor(canvas.dc, text_colour);
  gdi::SetBkMode(canvas.dc, gdi::TRANSPARENT);
  for (const Label& label : labels) {
    // A label without a face name is drawn in the font the canvas already has; otherwise a font is
    // made for this one label.
    gdi::HFONT font = label.font.lfFaceName[0] ? gdi::CreateFontIndirectW(&label.font) : nullptr;
    gdi::HGDIOBJ previous = font ? gdi::SelectObject(canvas.dc, font) : nullptr;
    gdi::TextOutW(canvas.dc, label.x, label.y, label.text);
    // The old font is put back first, because a font must not be deleted while it is selected into
    // a DC.
    if (font) gdi::SelectObject(canvas.dc, previous);
    gdi::DeleteObject(font);
  }
  std::vector<gdi::COLORREF> pixels;
  // Collected row by row from the top, in the same order as Shown(), so the two vectors can be
  // compared element by element.
  for (int32_t y = 0; y < client.height(); ++y)
    for (int32_t x = 0; x < client.width(); ++x) pixels.push_back(gdi::GetPixel(canvas.dc, x, y));
  // The DC goes before the bitmap, since a bitmap still selected into a DC cannot be deleted.
  gdi::DeleteDC(canvas.dc);
  gdi::DeleteObject(canvas.bitmap);
  return pixels;
}

// Reads the control's whole client area back, including the parts the preview should have left
// white, so stray drawing also makes a comparison fail.
std::vector<gdi::COLORREF> Shown(const ui::DRAWITEMSTRUCT& item) {
  const gdi::RECT client = ui::GetClientRect(item.hwndItem);
  std::vector<gdi::COLORREF> pixels;
  for (int32_t y = 0; y < client.height(); ++y)
    for (int32_t x = 0; x < client.width(); ++x) pixels.push_back(gdi::GetPixel(item.hDC, x, y));
  return pixels;
}

// A memory DC's current font described; with escapement 900 when turned.
gdi::LOGFONTW CanvasFont(gdi::HDC like, int32_t escapement) {
  // A new memory DC starts with the default font, whatever is selected into `like` at the time.
  gdi::HDC dc = gdi::CreateCompatibleDC(like);
  gdi::LOGFONTW log;
  gdi::GetObjectW(gdi::GetCurrentObject(dc, gdi::OBJ_FONT), sizeof log, &log);
  gdi::DeleteDC(dc);
  // Escapement counts tenths of a degree anticlockwise, so 900 makes the text run straight up.
  log.lfEscapement = escapement;
  return log;
}

TEST_F(PreviewTest, ResolutionLabelsStandUnderEachPictureUprightAndTurned) {
  constexpr int32_t kWidth = 420, kHeight = 230;
  constexpr int32_t kLabelHeight = 12;  // MulDiv(9, 96, 72)
  const ui::DRAWITEMSTRUCT item = Item(kWidth, kHeight);
  ASSERT_EQ(DrawResolutionPreview(&item), 1);
  const auto a = Png(1273), b = Png(1272);
  ASSERT_TRUE(a && b);
  const int32_t aw = a->GetWidth(), ah = a->GetHeight();
  // Each picture is centred in its half of the control and then moved 10 to the right; the second
  // stands exactly half the width, 210 pixels, further on.
  const int32_t x0 = (kWidth / 2 - aw) / 2 + 10, y0 = (kHeight - ah) / 2;
  const int32_t x1 = x0 + kWidth / 2;
  const gdi::LOGFONTW upright{}, turned = CanvasFont(item.hDC, 900);
  // Both pictures are laid out with the size of the first, so the second one's own size plays no
  // part in the result.
  const Picture pictures[] = {{a.get(), x0, y0, aw, ah}, {b.get(), x1, y0, aw, ah}};
  // The upright label starts 50 pixels in from the picture's left edge, directly below it. The
  // turned one starts 4 + 12 = 16 pixels left of the picture and 30 above its bottom edge, and
  // runs upwards from there.
  const Label labels[] = {{u"600 dpi", x0 + 50, y0 + ah, upright},
                          {u"600 dpi", x0 - 4 - kLabelHeight, y0 + ah - 30, turned},
                          {u"600 dpi", x1 + 50, y0 + ah, upright},
                          {u"600 dpi", x1 - 4 - kLabelHeight, y0 + ah - 30, turned}};
  const auto shown = Shown(item);
  EXPECT_EQ(shown, Expected(item, pictures, RGB(144, 144, 144), labels));
  // The labels are there to be compared: without them the pictures differ.
  EXPECT_NE(shown, Expected(item, pictures, RGB(144, 144, 144), {}));
  EXPECT_EQ(Live(), before_ + 2);  // the two images' bitmaps
}

TEST_F(PreviewTest, CardSizeTextsStandAtTheirRowsBesideThePicture) {
  constexpr int32_t kWidth = 260, kHeight = 180;
  const ui::DRAWITEMSTRUCT item = Item(kWidth, kHeight);
  ASSERT_EQ(DrawCardSizePreview(&item, 856, 540), 1);
  const auto png = Png(1250);
  ASSERT_TRUE(png);
  // The picture touches the left edge and is centred only vertically; the text rows are measured
  // from its top, not from the control's.
  const int32_t y0 = (kHeight - png->GetHeight()) / 2;
  gdi::LOGFONTW font = CanvasFont(item.hDC, 0);
  // A negative height asks for the character height without the internal leading; a positive 12
  // would give smaller letters and a different picture.
  font.lfHeight = -12;
  font.lfWeight = gdi::FW_NORMAL;
  font.lfOutPrecision = gdi::OUT_TT_ONLY_PRECIS;
  const Picture picture[] = {{png.get(), 0, y0, png->GetWidth(), png->GetHeight()}};
  // The three rows are 22 pixels apart: 19, 41 and 63 below the top of the picture.
  const Label labels[] = {{u"2022 x 1276 Pixels", 12, y0 + 19, font},
                          {u"3.370 x 2.126 Inches", 12, y0 + 41, font},
                          {u"85.6 x 54.0 mm", 12, y0 + 63, font}};
  EXPECT_EQ(Shown(item), Expected(item, picture, RGB(89, 89, 89), labels));
  EXPECT_EQ(Live(), before_ + 1);  // the image's bitmap
}

TEST_F(PreviewTest, AMissingPngDrawsNothingAndGivesZero) {
  const ui::DRAWITEMSTRUCT item = Item(50, 40);
  // A green ground that the previews would not leave behind: if one of them cleared the surface
  // before finding its PNG missing, the pixel check below would see it.
  gdi::HBRUSH green = gdi::CreateSolidBrush(RGB(0, 200, 0));
  const gdi::RECT all{0, 0, 50, 40};
  gdi::FillRect(item.hDC, &all, green);
  gdi::DeleteObject(green);
  SetPreviewResources(nullptr);
  EXPECT_EQ(DrawPngCentered(&item, 1250, false), 0);
  EXPECT_EQ(DrawResolutionPreview(&item), 0);
  EXPECT_EQ(DrawCardPicturePreview(&item, u"C:\\none.bmp"), 0);
  EXPECT_EQ(gdi::GetPixel(item.hDC, 25, 20), RGB(0, 200, 0));
  EXPECT_EQ(Live(), before_);
}

TEST_F(PreviewTest, HalftoneListSelectsTheCurrentMethodOrTheFirst) {
  ui::HWND list = ui::CreateWindowExW(0, ui::kComboBoxClass, u"", ui::WS_CHILD | 3, 0, 0, 100, 60,
                                      top_, kHalftoneList);
  ASSERT_NE(list, nullptr);
  // Code 7 expects the fallback to the first row; code 2 is the item data of row 1 and so selects
  // that row.
  for (const auto& [code, index] : {std::pair{uint16_t{7}, 0}, std::pair{uint16_t{2}, 1}}) {
    FillHalftoneList(top_, kHalftoneList, kHalftoneMethods, g_halftoneMethods, code);
    // The same list is filled twice, so a count of 3 in the second round shows that the old rows
    // were removed and not added to.
    EXPECT_EQ(ui::SendMessageW(list, ui::CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ui::SendMessageW(list, ui::CB_GETCURSEL, 0, 0), index) << code;
    EXPECT_EQ(ui::SendMessageW(list, ui::CB_GETITEMDATA, 1, 0), 2);
  }
}

TEST_F(PreviewTest, TransparentBitmapLeavesTheTargetWherePureRed) {
  const ui::DRAWITEMSTRUCT item = Item(4, 2);
  gdi::HBRUSH grey = gdi::CreateSolidBrush(RGB(50, 60, 70));
  const gdi::RECT all{0, 0, 4, 2};
  gdi::FillRect(item.hDC, &all, grey);
  gdi::DeleteObject(grey);
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  gdi::HBITMAP bitmap = gdi::CreateDIBSection(nullptr, &info, gdi::DIB_RGB_COLORS, &bits);
  // The row holds 6 bytes of pixels; the bitmap pads it to 8, and the last two are not written.
  const uint8_t row[] = {0, 0, 255, 10, 20, 30};  // pure red, then blue 10 green 20 red 30
  std::memcpy(bits, row, sizeof row);
  // The 2 x 1 bitmap is stretched to 4 x 2, so each source pixel covers a block of 2 x 2: columns
  // 0 and 1 come from the red one, columns 2 and 3 from the other.
  EXPECT_EQ(DrawTransparentBitmap(item.hDC, bitmap, gdi::RECT{0, 0, 4, 2}), 1);
  EXPECT_EQ(gdi::GetPixel(item.hDC, 0, 0), RGB(50, 60, 70));
  EXPECT_EQ(gdi::GetPixel(item.hDC, 1, 1), RGB(50, 60, 70));
  EXPECT_EQ(gdi::GetPixel(item.hDC, 2, 0), RGB(30, 20, 10));
  gdi::DeleteObject(bitmap);
  EXPECT_EQ(Live(), before_);
}

TEST_F(PreviewTest, ScaledDrawingPartlyOutsideTheClipBoxIsTheFullDrawingsVisiblePart) {
  gdi::CImage image;
  ASSERT_TRUE(image.Create(7, 5, 24));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      // Each source pixel gets its own blue and green (at most 6 * 30 = 180 and 4 * 50 = 200,
      // within a byte), so a sample taken one pixel off shows as a wrong colour.
      p[0] = static_cast<uint8_t>(x * 30), p[1] = static_cast<uint8_t>(y * 50), p[2] = 9;
    }
  const ui::DRAWITEMSTRUCT full = Item(40, 30), part = Item(40, 30);
  // 7 x 5 to 19 x 13 is no whole-number scale. A clipped drawing that began its scaling at the
  // clip edge would therefore pick other source pixels than the full one.
  ASSERT_EQ(DrawImageScaled(full.hDC, 3, 2, 19, 13, image), 1);
  gdi::SaveDC(part.hDC);
  gdi::IntersectClipRect(part.hDC, 10, 6, 40, 30);
  ASSERT_EQ(DrawImageScaled(part.hDC, 3, 2, 19, 13, image), 1);
  // The clip has to be lifted before reading back, because GetPixel gives no colour for a point
  // outside the clip region.
  gdi::RestoreDC(part.hDC, -1);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const bool visible = x >= 10 && y >= 6;
      if (visible)
        EXPECT_EQ(gdi::GetPixel(part.hDC, x, y), gdi::GetPixel(full.hDC, x, y));
      else
        EXPECT_EQ(gdi::GetPixel(part.hDC, x, y), 0u) << x << "," << y;  // untouched
    }
  EXPECT_EQ(DrawImageScaled(full.hDC, 0, 0, 0, 5, image), 0);
  EXPECT_EQ(Live(), before_ + 1);  // the image's own bitmap
}

// A PNG's transparent margin shows what lies under it; a half-covered pixel
// mixes the two by its alpha.
TEST_F(PreviewTest, ScaledDrawingBlendsAnImageWithAlphaOverWhatIsBehind) {
  gdi::CImage image;
  ASSERT_TRUE(image.Create(3, 1, 32, gdi::CImage::createAlphaChannel));
  const uint8_t pixels[3][4] = {{0, 0, 0, 0}, {200, 100, 50, 128}, {10, 20, 30, 255}};  // BGRA
  // The colours are stored as they are, not multiplied by their alpha beforehand; the drawing has
  // to do that itself.
  for (int32_t x = 0; x < 3; ++x) std::memcpy(image.GetPixelAddress(x, 0), pixels[x], 4);
  const ui::DRAWITEMSTRUCT item = Item(6, 2);
  gdi::HBRUSH ground = gdi::CreateSolidBrush(RGB(130, 130, 130));
  gdi::FillRect(item.hDC, &item.rcItem, ground);
  gdi::DeleteObject(ground);
  ASSERT_EQ(DrawImageScaled(item.hDC, 0, 0, 6, 2, image), 1);
  // (s x a + d x (255 - a) + 127) / 255 per channel.
  const gdi::COLORREF half =
      RGB((50 * 128 + 130 * 127 + 127) / 255, (100 * 128 + 130 * 127 + 127) / 255,
          (200 * 128 + 130 * 127 + 127) / 255);
  // `half` comes to RGB(90, 115, 165), for example red (6400 + 16510 + 127) / 255 = 90. Each
  // source pixel fills two columns, hence the x / 2 below.
  const gdi::COLORREF expected[3] = {RGB(130, 130, 130), half, RGB(30, 20, 10)};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(gdi::GetPixel(item.hDC, x, y), expected[x / 2]) << x << "," << y;
  EXPECT_EQ(Live(), before_ + 1);  // the image's own bitmap
}

TEST_F(PreviewTest, AnImageWithAlphaLooksTheSameDrawnTwice) {
  gdi::CImage image;
  ASSERT_TRUE(image.Create(2, 1, 32, gdi::CImage::createAlphaChannel));
  auto* p = static_cast<uint8_t*>(image.GetPixelAddress(0, 0));
  p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 128;
  const ui::DRAWITEMSTRUCT first = Item(2, 1), second = Item(2, 1);
  // If the first drawing multiplied the image's own bytes by alpha, the second would start from
  // blue 100 instead of 200 and end at 50 + 127 = 177 instead of 227.
  for (const auto* item : {&first, &second}) {
    gdi::HBRUSH white = static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::WHITE_BRUSH));
    const gdi::RECT all{0, 0, 2, 1};
    gdi::FillRect(item->hDC, &all, white);
    DrawImageAlpha(item->hDC, all, image);
  }
  EXPECT_EQ(gdi::GetPixel(first.hDC, 0, 0), gdi::GetPixel(second.hDC, 0, 0));
  // 200 x 128 / 255 = 100, then 100 + (255 x 127 + 127) / 255 = 227.
  EXPECT_EQ(gdi::GetPixel(first.hDC, 0, 0), RGB(25 + 127, 50 + 127, 227));
  EXPECT_EQ(p[0], 200);  // the image itself is not changed
}

TEST_F(PreviewTest, TheColourSampleIsDrawnFromItsCentreOrItsTopLeft) {
  struct Case {
    int32_t width, height;
    int32_t x0, y0;  // the sample pixel at the control's top-left corner
  };
  // A sample larger than the 100 x 80 control is shown from its middle: (190 - 100) / 2 = 45 and
  // (160 - 80) / 2 = 40. One smaller than the control starts at 0, 0.
  for (const Case& c : {Case{190, 160, 45, 40}, Case{60, 50, 0, 0}}) {
    ASSERT_TRUE(files::WriteFileBytes(files::GetTempPathW() + u"orbcolor.bmp",
                                      SampleBmp(c.width, c.height)));
    const ui::DRAWITEMSTRUCT item = Item(100, 80);
    ASSERT_EQ(DrawColorSamplePreview(top_, item.hDC, ColorSettings{}, &item, nullptr), 1);
    // Looks at control pixel (3, 2), which gives index 45 + 3 + 40 + 2 = 90 in the first case and
    // 5 in the second. The second only comes out right if the rewritten file is read again.
    const auto index = static_cast<uint8_t>((c.x0 + 3 + c.y0 + 2) % 256);
    uint8_t colour[3] = {index, 0, static_cast<uint8_t>(255 - index)};  // blue, green, red
    // The expected colour takes the same adjustment with zeros, so the test does not assume that
    // zero settings leave a colour unchanged.
    AdjustPixelColor(colour, 1, 0, 0, 0);
    EXPECT_EQ(gdi::GetPixel(item.hDC, 3, 2), RGB(colour[2], colour[1], colour[0])) << c.width;
  }
  // What the sample state still holds is counted here. A second drawing with other settings must
  // replace those objects, not add to them.
  const size_t after_first = Live();
  const ui::DRAWITEMSTRUCT again = Item(100, 80);
  DrawColorSamplePreview(top_, again.hDC, ColorSettings{20, 40, 20, 0}, &again, nullptr);
  EXPECT_EQ(Live(), after_first);  // the last palette only
  FreeSampleDib();
  EXPECT_EQ(Live(), before_);
}

// For a person to look at: the six previews and both colour samples.
ui::LRESULT PreviewWindowProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam,
                              ui::LPARAM lparam) {
  // Owner-drawn buttons send their draw requests to the parent, so this one procedure paints all
  // eight; the control id chooses the preview.
  if (message != ui::WM_DRAWITEM) return ui::DefWindowProcW(window, message, wparam, lparam);
  const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
  switch (item->CtlID) {
    case 1:
      return DrawResolutionPreview(item);
    case 2:
      return DrawSingleResolutionPreview(item);
    case 3:
      return DrawPngPairPreview(1233, 1234, item);
    case 4:
      return DrawPngCentered(item, 1250, true);
    case 5:
      return DrawCardPicturePreview(item, u"C:\\picture.bmp");
    case 6:
      return DrawCardSizePreview(item, 856, 540);
    case 7:
      return DrawColorSamplePreview(window, item->hDC, ColorSettings{}, item, nullptr);
    default:
      return DrawColorSamplePreview(window, item->hDC, ColorSettings{20, 40, 20, 0}, item, nullptr);
  }
}

TEST_F(PreviewTest, SnapshotOfThePreviews) {
  gdi::Image picture{2112, 1324, 3, std::vector<uint8_t>(size_t{2112} * 1324 * 3, 255)};
  // Clears the green of every second 200-pixel square to 90, giving a magenta and white
  // chequerboard on which scaling or turning is easy to see.
  for (uint32_t y = 0; y < 1324; ++y)
    for (uint32_t x = 0; x < 2112; ++x)
      if ((x / 200 + y / 200) % 2) picture.pixels[(size_t{y} * 2112 + x) * 3 + 1] = 90;
  std::string error;
  const auto host = files::HostPath(u"C:\\picture.bmp");
  std::filesystem::create_directories(host->parent_path());
  ASSERT_TRUE(gdi::WriteBmp(*host, picture, &error)) << error;
  // Both files must exist before the snapshot is taken, since the card picture and the colour
  // samples are read while their buttons are being drawn.
  ASSERT_TRUE(files::WriteFileBytes(files::GetTempPathW() + u"orbcolor.bmp", SampleBmp(190, 160)));
  ui::RegisterClassW(u"PreviewSnapshot", PreviewWindowProc);
  ui::HWND window = ui::CreateWindowExW(0, u"PreviewSnapshot", u"", ui::WS_POPUP | ui::WS_VISIBLE,
                                        0, 0, 1100, 760, nullptr, 0);
  const gdi::RECT places[] = {{10, 10, 430, 240},  {440, 10, 700, 240},  {710, 10, 1090, 240},
                              {10, 250, 430, 490}, {440, 250, 790, 490}, {800, 250, 1090, 490},
                              {10, 500, 210, 670}, {220, 500, 420, 670}};
  for (uint16_t id = 1; id <= 8; ++id) {
    // Ids start at 1 because the window procedure chooses by them, while the places count from 0.
    const gdi::RECT& r = places[id - 1];
    ui::CreateWindowExW(0, ui::kButtonClass, u"", ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_OWNERDRAW,
                        r.left, r.top, r.width(), r.height(), window, id);
  }
  const auto png = root() / "snapshots" / "previews.png";
  std::filesystem::create_directories(png.parent_path());
  EXPECT_TRUE(ui::SnapshotWindow(window, png, &error)) << error;
  // The window goes first so that no button can ask for another drawing and load the sample again
  // after it has been freed.
  ui::DestroyWindow(window);
  FreeSampleDib();
  EXPECT_EQ(Live(), before_);
}

}  // namespace
}  // namespace qvk::pages
