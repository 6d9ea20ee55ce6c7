/*
 * Paints the owner-drawn preview controls of the driver's pages and holds a few helpers for their
 * lists, tooltips and images. The colour sample is read from a temp file into one shared
 * SampleDib, reduced to 8 bits when needed, recoloured through its palette alone and then drawn,
 * so the pixels themselves stay as loaded. The fixed previews take their PNGs from the module
 * given to SetPreviewResources, paint them on an off-screen white canvas and copy that to the
 * control in one step. They return 0 before drawing when the item or a picture is missing.
 */
#include "driver/shared/drawing/sample_previews.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/shared/color_adjust/adjust_pixel_color.h"
#include "driver/shared/color_adjust/tone_curves.h"
#include "platform/files/files.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/controls/tooltip.h"
#include "platform/unidrv/card_page.h"

namespace qvk::pages {
namespace {

using gdi::HDC;
using gdi::RECT;
using gdi::RGB;

// The key colour that DrawTransparentBitmap treats as see-through.
constexpr gdi::COLORREF kPureRed = RGB(255, 0, 0);
constexpr gdi::COLORREF kLabelColor = RGB(144, 144, 144);
constexpr gdi::COLORREF kCardSizeColor = RGB(89, 89, 89);
constexpr int32_t kLabelPoints = 9, kPointsPerInch = 72;
// In tenths of a degree, counter-clockwise: 900 makes the text run upwards.
constexpr int32_t kTurnedEscapement = 900;
constexpr int32_t kLabelDrop = 30, kLabelGap = 4, kLabelIndent = 50;
// Moves both pictures of the pair to the right; their turned labels stand on the left side.
constexpr int32_t kResolutionShift = 10;
constexpr int32_t kCardTextX = 12;
// Distances from the top of the card picture, one for each of the three strings CardSizeTexts
// returns, in the same order.
constexpr int32_t kCardTextRows[] = {19, 41, 63};
// The card picture is a landscape side of the card page.
constexpr int32_t kCardPictureWidth = unidrv::kPageLongSide;
constexpr int32_t kCardPictureHeight = unidrv::kPageShortSide;
constexpr int32_t kToolTipWidth = 150;
constexpr double kMmPerInch = 25.4;
constexpr uint16_t kResolutionA = 1273, kResolutionB = 1272, kResolutionSingle = 1274;
constexpr uint16_t kCardSizePng = 1250, kCardPicturePng = 1259;
constexpr uint8_t kOpaque = 255;

// The module Png searches. It is borrowed: nothing here frees it.
const void* g_resources = nullptr;

bool IsPureWhite(const RgbQuad& q) {
  return q.rgbBlue == 255 && q.rgbGreen == 255 && q.rgbRed == 255;
}

// A PNG of the resource library as an image; nullopt when it is missing or
// does not decode.
std::unique_ptr<gdi::CImage> Png(uint16_t id) {
  // The pictures are stored under the custom resource type "PNG" and not as bitmaps, so they are
  // found by type name and decoded here.
  const process::HRSRC found = process::FindResourceW(g_resources, process::ResourceName::Id(id),
                                                      process::ResourceName::Text(u"PNG"));
  if (!found) return nullptr;
  auto image = std::make_unique<gdi::CImage>();
  // LoadPngResource succeeds as soon as there are bytes to decode, so the IsNull test is what
  // catches data that did not become an image.
  if (!LoadPngResource(*image, g_resources, found) || image->IsNull()) return nullptr;
  return image;
}

// Converts points to pixels at the DC's vertical resolution: at 96 dpi, 9 * 96 / 72 = 12.
int32_t LabelHeight(HDC canvas) {
  return gdi::MulDiv(kLabelPoints, gdi::GetDeviceCaps(canvas, gdi::LOGPIXELSY), kPointsPerInch);
}

// Draws through a white canvas of the item's client size, then copies it to
// the item's DC in one blit (turned half round when asked).
template <typename Draw>
void ThroughCanvas(const ui::DRAWITEMSTRUCT* item, bool turned, Draw&& draw) {
  const RECT client = ui::GetClientRect(item->hwndItem);
  const int32_t w = client.width(), h = client.height();
  const WhiteCanvas canvas = CreateWhiteCanvas(item->hDC, w, h);
  // Without a canvas nothing is drawn, and the callers still return 1.
  if (!canvas.dc) return;
  draw(canvas.dc, w, h);
  if (turned) {
    // The negative source extents read the canvas from its last pixel backwards in both
    // directions, which mirrors it twice and so turns it by 180 degrees.
    gdi::StretchBlt(item->hDC, 0, 0, w, h, canvas.dc, w - 1, h - 1, -w, -h, gdi::SRCCOPY);
  } else {
    gdi::BitBlt(item->hDC, 0, 0, w, h, canvas.dc, 0, 0, gdi::SRCCOPY);
  }
  // The DC goes first because the bitmap is still selected into it, and GDI does not delete a
  // bitmap that is selected.
  gdi::DeleteDC(canvas.dc);
  gdi::DeleteObject(canvas.bitmap);
}

// The DC's current font described, to make one like it.
gdi::LOGFONTW CurrentFont(HDC dc) {
  gdi::LOGFONTW log;
  gdi::GetObjectW(gdi::GetCurrentObject(dc, gdi::OBJ_FONT), sizeof log, &log);
  return log;
}

void TextWithFont(HDC dc, const gdi::LOGFONTW& log, int32_t x, int32_t y,
                  std::u16string_view text) {
  gdi::HFONT font = gdi::CreateFontIndirectW(&log);
  gdi::HGDIOBJ previous = gdi::SelectObject(dc, font);
  gdi::TextOutW(dc, x, y, text);
  // The old font has to be back in the DC before the new one is deleted; a font still in use by a
  // DC must not be deleted.
  gdi::SelectObject(dc, previous);
  gdi::DeleteObject(font);
}

// "600 dpi" under a picture, upright and turned a quarter.
void ResolutionLabels(HDC canvas, int32_t left, int32_t top, int32_t height) {
  const std::u16string label = u"600 dpi";
  gdi::SetTextColor(canvas, kLabelColor);
  // Transparent mode keeps the text from painting a background box over the picture.
  gdi::SetBkMode(canvas, gdi::TRANSPARENT);
  gdi::TextOutW(canvas, left + kLabelIndent, top + height, label);
  gdi::LOGFONTW turned = CurrentFont(canvas);
  turned.lfEscapement = kTurnedEscapement;
  // The turned text starts near the lower left corner of the picture and climbs along its left
  // side. At 96 dpi it starts at left - 4 - 12, which leaves the height of the letters and a small
  // gap.
  TextWithFont(canvas, turned, left - kLabelGap - LabelHeight(canvas), top + height - kLabelDrop,
               label);
}

RECT At(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, x + w, y + h}; }

std::u16string Widened(const char* text) { return std::u16string(text, text + std::strlen(text)); }

}  // namespace

// The code next to each name becomes the item data of its list entry and is what the current
// setting is compared with in FillHalftoneList.
HalftoneMethodTable g_halftoneMethods = {
    {u"Error Diffusion", 1}, {u"Threshold Value", 2}, {u"Ordered-Dithering", 3}};

// One sample serves all callers. It is allocated once and not deleted, so its destructor does not
// run at exit; FreeSampleDib is what releases the palette and the DIB blocks. The workspace inside
// is meant for one thread at a time.
SampleDib& TheSampleDib() {
  static SampleDib* sample = new SampleDib;
  return *sample;
}

void SetPreviewResources(const void* module) { g_resources = module; }

// --- The colour sample ---------------------------------------------------
void FreeSampleDib() {
  // May be called repeatedly, also after a failed load. It leaves the colour table pointer null,
  // which is how the Adjust mode recognises that no sample is loaded.
  SampleDib& s = TheSampleDib();
  s.workspace.DeletePalette();
  ClearDibDescriptor(s.sample);
  ClearDibDescriptor(s.target);
  s.path.clear();
}

int32_t LoadSampleDib(SampleMode mode, int32_t brightness, int32_t contrast, int32_t saturation) {
  // Has two modes. Load replaces the sample with the one in the temp file; Adjust changes the
  // palette of the loaded sample in place, so a second Adjust works on colours the first already
  // changed. The result is 1 for success and 0 otherwise, and a failed Load leaves no sample
  // behind.
  SampleDib& s = TheSampleDib();
  if (mode == SampleMode::Load) {
    ClearDibDescriptor(s.sample);
    s.workspace.DeletePalette();
    // In Load mode the contrast argument carries the kind of sample; brightness and saturation are
    // not used.
    s.kind = contrast;
    s.path = files::GetTempPathA() + kSampleFileName;
    if (s.workspace.ReadDibFile(s.path, s.sample, s.target) != 0) {
      FreeSampleDib();
      return 0;
    }
    if (s.sample.colorCount == 0) {  // 24 bits: to 8 bits, the target becomes the sample
      if (ConvertDibTo8Bit(s.sample, s.target) != 0) {
        FreeSampleDib();
        return 0;
      }
      // The move hands over the 8-bit block and frees the 24-bit one. The pointers inside the
      // descriptor stay valid because they point into the heap block, which does not move.
      s.sample = std::move(s.target);
      // A move copies plain pointers without clearing them, so the target is reset; otherwise it
      // would still point into the block the sample now owns.
      s.target = DibDescriptor{};
    }
    return 1;
  }
  if (!s.sample.colorTable) return 0;
  for (int32_t i = 0; i < s.sample.colorCount; ++i) {
    RgbQuad& entry = s.sample.colorTable[i];
    // White entries keep their value whatever the settings are.
    if (IsPureWhite(entry)) continue;
    // The address of the blue byte stands for the whole pixel, as the channels follow each other
    // in memory in the order blue, green, red. The settings are narrowed to signed 8-bit values.
    AdjustPixelColor(&entry.rgbBlue, 1, static_cast<int8_t>(brightness),
                     static_cast<int8_t>(contrast), static_cast<int8_t>(saturation));
  }
  return 1;
}

int32_t DrawColorSamplePreview(ui::HWND, HDC target, const ColorSettings& settings,
                               const ui::DRAWITEMSTRUCT* item, const GammaValues* gamma) {
  // Changes of focus or selection arrive with other actions and need no new picture.
  if (!item || item->itemAction != ui::ODA_DRAWENTIRE) return 1;
  SampleDib& s = TheSampleDib();
  // Must come before DrawDib, which takes its drawing bounds from this window.
  s.workspace.SetPreviewWindow(item->hwndItem);
  // The file is read again for each drawing, so the adjustments below start from the original
  // colours and do not add up from one repaint to the next.
  if (!LoadSampleDib(SampleMode::Load, 0, kColourSample, 0)) return 1;
  LoadSampleDib(SampleMode::Adjust, settings.brightness, settings.contrast, settings.saturation);
  if (gamma) {
    // Gamma comes after the other settings and goes through one table per channel. Unlike the
    // adjustment step, this loop does not skip white entries.
    driver::ToneCurves curves;
    curves.SetChannelGamma(driver::GammaOfSetting(static_cast<int16_t>(gamma->red)),
                           driver::GammaOfSetting(static_cast<int16_t>(gamma->green)),
                           driver::GammaOfSetting(static_cast<int16_t>(gamma->blue)));
    for (int32_t i = 0; i < s.sample.colorCount; ++i) {
      RgbQuad& e = s.sample.colorTable[i];
      e.rgbRed = curves.RedTable()[e.rgbRed];
      e.rgbGreen = curves.GreenTable()[e.rgbGreen];
      e.rgbBlue = curves.BlueTable()[e.rgbBlue];
    }
  }
  const RECT client = ui::GetClientRect(item->hwndItem);
  // Shows the middle of a sample larger than the control: 300 pixels in a client width of 200
  // start at column 50. A smaller sample gives a negative difference, which is raised to 0.
  const int32_t x = std::max(0, (s.sample.header->biWidth - client.width()) / 2);
  const int32_t y = std::max(0, (s.sample.header->biHeight - client.height()) / 2);
  s.workspace.DrawDib(target, x, y, s.sample);
  return 1;
}

// --- Lists, windows, tooltips --------------------------------------------
void FillHalftoneList(ui::HWND dialog, int list_id, int32_t rows, const HalftoneMethod* table,
                      uint16_t current) {
  // Empties the list first, so it can be filled again for the same dialog. The entry whose code
  // equals the current setting is selected.
  ui::HWND list = ui::GetDlgItem(dialog, list_id);
  ui::SendMessageW(list, ui::CB_RESETCONTENT, 0, 0);
  // The bound keeps the loop inside the table even when the caller asks for more rows than there
  // are methods.
  for (int32_t i = 0; i < std::min(rows, kHalftoneMethods); ++i) {
    // The message returns the position the string was given, which is where the code is then
    // stored.
    const ui::LRESULT at =
        ui::SendMessageW(list, ui::CB_ADDSTRING, 0, reinterpret_cast<ui::LPARAM>(table[i].name));
    ui::SendMessageW(list, ui::CB_SETITEMDATA, static_cast<ui::WPARAM>(at), table[i].code);
    if (table[i].code == current)
      ui::SendMessageW(list, ui::CB_SETCURSEL, static_cast<ui::WPARAM>(i), 0);
  }
  // No code matched the current setting, so the first entry is selected rather than leaving the
  // box blank.
  if (ui::SendMessageW(list, ui::CB_GETCURSEL, 0, 0) == ui::CB_ERR)
    ui::SendMessageW(list, ui::CB_SETCURSEL, 0, 0);
}

void PlacePageBesideNavBar(ui::HWND page, ui::HWND nav_bar) {
  // The page begins where the navigation bar's client area ends, takes the client width of its
  // parent and keeps its own client height.
  const int32_t x = ui::GetClientRect(nav_bar).width();
  ui::MoveWindow(page, x, 0, ui::GetClientRect(ui::GetParent(page)).width(),
                 ui::GetClientRect(page).height());
  ui::InvalidateRect(page, true);
}

void AddControlToolTip(ui::HWND control, std::u16string_view text, ui::HWND tooltip) {
  // A string_view need not end in a zero, which the tooltip control expects. The copy lives until
  // both messages have been handled.
  const std::u16string copy(text);
  ui::TOOLINFOW tool;
  // Lets the tooltip control watch the mouse messages of the control itself, so the dialog does
  // not have to pass them on.
  tool.uFlags = ui::TTF_SUBCLASS;
  tool.hwnd = control;
  tool.uId = 1;
  // The area is taken once, at registration; it does not follow a later change of the control's
  // size.
  tool.rect = ui::GetClientRect(control);
  tool.lpszText = copy.c_str();
  ui::SendMessageW(tooltip, ui::TTM_ADDTOOLW, 0, reinterpret_cast<ui::LPARAM>(&tool));
  // Setting a maximum width is what makes a tooltip break long text into several lines.
  ui::SendMessageW(tooltip, ui::TTM_SETMAXTIPWIDTH, 0, kToolTipWidth);
}

void RemoveClientEdge(ui::HWND dialog, int control_id) {
  ui::HWND control = ui::GetDlgItem(dialog, control_id);
  const auto ex_style = ui::GetWindowLongPtrW(control, ui::GWL_EXSTYLE);
  ui::SetWindowLongPtrW(control, ui::GWL_EXSTYLE, ex_style & ~intptr_t{ui::WS_EX_CLIENTEDGE});
  // Windows caches the frame of a window, so a changed edge style takes effect only once the frame
  // is recalculated. The other flags leave position, size and stacking order alone.
  ui::SetWindowPos(control, nullptr, 0, 0, 0, 0,
                   ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOZORDER | ui::SWP_FRAMECHANGED);
}

// --- Bitmaps and images --------------------------------------------------
int32_t DrawTransparentBitmap(HDC target, gdi::HBITMAP bitmap, const RECT& rect) {
  // Draws the bitmap with its pure red parts left out, using a one-bit mask. The mask punches a
  // black hole of the bitmap's shape into the target, and the bitmap, black where it was red, is
  // then combined into that hole with OR.
  HDC image_dc = gdi::CreateCompatibleDC(target);
  if (!image_dc) return 1;
  HDC mask_dc = gdi::CreateCompatibleDC(target);
  gdi::BITMAP size;
  gdi::GetObjectW(bitmap, sizeof size, &size);
  // One bit per pixel: the blit from colour to monochrome sets a bit where the source has its
  // background colour and clears it elsewhere. That makes red 1 and every other colour 0.
  gdi::HBITMAP mask = gdi::CreateBitmap(size.bmWidth, size.bmHeight, 1, 1, nullptr);
  gdi::HGDIOBJ old_image = gdi::SelectObject(image_dc, bitmap);
  gdi::HGDIOBJ old_mask = gdi::SelectObject(mask_dc, mask);
  const gdi::COLORREF image_bk = gdi::SetBkColor(image_dc, kPureRed);
  gdi::BitBlt(mask_dc, 0, 0, size.bmWidth, size.bmHeight, image_dc, 0, 0, gdi::SRCCOPY);
  // Going from monochrome to colour, 1 bits take the background colour and 0 bits the text colour.
  // Black and white here mean that the AND turns the red pixels black and keeps the others.
  gdi::SetBkColor(image_dc, RGB(0, 0, 0));
  const gdi::COLORREF image_text = gdi::SetTextColor(image_dc, RGB(255, 255, 255));
  gdi::BitBlt(image_dc, 0, 0, size.bmWidth, size.bmHeight, mask_dc, 0, 0, gdi::SRCAND);
  // This mode drops surplus lines instead of merging them, so no mixed colours arise and the mask
  // and the image shrink in the same way.
  const int mode = gdi::SetStretchBltMode(target, gdi::COLORONCOLOR);
  // The opposite choice for the target: ANDing with white keeps what lies under the red parts, and
  // ANDing with black clears the place for the image.
  const gdi::COLORREF target_bk = gdi::SetBkColor(target, RGB(255, 255, 255));
  const gdi::COLORREF target_text = gdi::SetTextColor(target, RGB(0, 0, 0));
  gdi::StretchBlt(target, rect.left, rect.top, rect.width(), rect.height(), mask_dc, 0, 0,
                  size.bmWidth, size.bmHeight, gdi::SRCAND);
  // OR with black changes nothing, so the see-through parts keep the target while the cleared
  // parts take the image colours.
  gdi::StretchBlt(target, rect.left, rect.top, rect.width(), rect.height(), image_dc, 0, 0,
                  size.bmWidth, size.bmHeight, gdi::SRCPAINT);
  gdi::SetStretchBltMode(target, mode);
  gdi::SetBkColor(target, target_bk);
  gdi::SetTextColor(target, target_text);
  gdi::SetBkColor(image_dc, image_bk);
  gdi::SetTextColor(image_dc, image_text);
  // The bitmap belongs to the caller and is taken out of the DC before the DC is deleted; the mask
  // was made here and is deleted.
  gdi::SelectObject(image_dc, old_image);
  gdi::SelectObject(mask_dc, old_mask);
  gdi::DeleteObject(mask);
  gdi::DeleteDC(mask_dc);
  gdi::DeleteDC(image_dc);
  return 1;
}

int32_t DrawImageScaled(HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                        const gdi::CImage& image) {
  // A negative extent asks for the image's own size, while zero means there is nothing to draw.
  // The visible part of the target is copied into a 24-bit DIB, blended there pixel by pixel and
  // written back.
  if (width < 0) width = image.GetWidth();
  if (height < 0) height = image.GetHeight();
  if (width == 0 || height == 0 || image.IsNull()) return 0;
  const int saved = gdi::SaveDC(target);
  if (saved == 0) return 0;
  RECT clip;
  gdi::GetClipBox(target, &clip);
  // Limits the work to the part inside the clip box, so a large picture that is mostly hidden
  // costs little. An empty intersection skips the drawing and still returns 1.
  const RECT visible =
      gdi::RECT{std::max(x, clip.left), std::max(y, clip.top), std::min(x + width, clip.right),
                std::min(y + height, clip.bottom)};
  if (visible.width() > 0 && visible.height() > 0) {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = visible.width();
    info.bmiHeader.biHeight = visible.height();
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    gdi::HBITMAP dib = gdi::CreateDIBSection(target, &info, gdi::DIB_RGB_COLORS, &bits);
    HDC dib_dc = gdi::CreateCompatibleDC(target);
    gdi::HGDIOBJ old = gdi::SelectObject(dib_dc, dib);
    // The copied background is what partly transparent pixels are blended with.
    gdi::BitBlt(dib_dc, 0, 0, visible.width(), visible.height(), target, visible.left, visible.top,
                gdi::SRCCOPY);
    HDC image_dc = image.GetDC();
    auto& pixels = const_cast<gdi::CImage&>(image);
    const bool alpha = image.HasAlphaChannel() && image.GetBPP() == 32;
    const int64_t iw = image.GetWidth(), ih = image.GetHeight();
    const size_t stride = gdi::DibStride(static_cast<uint32_t>(visible.width()), 24);
    auto* rows = static_cast<uint8_t*>(bits);
    for (int32_t py = visible.top; py < visible.bottom; ++py) {
      // Takes the nearest source row without smoothing: in a picture of 10 rows drawn 20 high, row
      // 7 reads source row 7 * 10 / 20 = 3. The product is computed in 64 bits so that large sizes
      // do not overflow.
      const auto sy = static_cast<int32_t>(std::max<int64_t>(0, (py - y) * ih / height));
      // The positive height makes the DIB bottom-up, so the top visible row is the last one in
      // memory.
      uint8_t* row = rows + stride * static_cast<size_t>(visible.bottom - 1 - py);
      for (int32_t px = visible.left; px < visible.right; ++px) {
        const auto sx = static_cast<int32_t>(std::max<int64_t>(0, (px - x) * iw / width));
        const gdi::COLORREF c = gdi::GetPixel(image_dc, sx, sy);
        if (c == gdi::CLR_INVALID) continue;
        uint8_t* p = row + 3 * static_cast<size_t>(px - visible.left);
        // A transparent pixel leaves what lies behind (the copied target).
        const uint32_t a = alpha ? static_cast<uint8_t*>(pixels.GetPixelAddress(sx, sy))[3] : 255;
        p[0] = gdi::BlendChannel(gdi::GetBValue(c), p[0], a);
        p[1] = gdi::BlendChannel(gdi::GetGValue(c), p[1], a);
        p[2] = gdi::BlendChannel(gdi::GetRValue(c), p[2], a);
      }
    }
    image.ReleaseDC();
    // Source row 0 is the bottom one, and all rows are handed over in one call.
    gdi::SetDIBitsToDevice(
        target, visible.left, visible.top, static_cast<uint32_t>(visible.width()),
        static_cast<uint32_t>(visible.height()), 0, 0, 0, static_cast<uint32_t>(visible.height()),
        bits, &info, gdi::DIB_RGB_COLORS);
    // The DIB has to leave the DC before it can be deleted. The pointer to its bits ends with it,
    // which is why this follows the copy back to the target.
    gdi::SelectObject(dib_dc, old);
    gdi::DeleteDC(dib_dc);
    gdi::DeleteObject(dib);
  }
  gdi::RestoreDC(target, saved);
  return 1;
}

// The image is pre-multiplied in a copy, so that drawing it twice looks the
// same both times.
void DrawImageAlpha(HDC target, const RECT& rect, const gdi::CImage& image) {
  if (image.IsNull()) return;
  const int32_t w = image.GetWidth(), h = image.GetHeight();
  // Without an alpha channel there is nothing to multiply, so the image is drawn directly at full
  // opacity.
  if (!image.HasAlphaChannel() || image.GetBPP() != 32) {
    image.AlphaBlend(target, rect.left, rect.top, rect.width(), rect.height(), 0, 0, w, h, kOpaque);
    return;
  }
  gdi::CImage copy;
  copy.Create(w, h, 32, gdi::CImage::createAlphaChannel);
  auto& source = const_cast<gdi::CImage&>(image);
  for (int32_t y = 0; y < h; ++y) {
    // The address is asked for anew in each row, so the loop does not depend on the row pitch or
    // on the order of the rows in memory.
    const auto* from = static_cast<const uint8_t*>(source.GetPixelAddress(0, y));
    auto* to = static_cast<uint8_t*>(copy.GetPixelAddress(0, y));
    for (int32_t x = 0; x < w; ++x, from += 4, to += 4) {
      const uint32_t a = from[3];
      for (int c = 0; c < 3; ++c)
        to[c] = a < kOpaque ? static_cast<uint8_t>(from[c] * a / kOpaque) : from[c];
      to[3] = from[3];
    }
  }
  copy.AlphaBlend(target, rect.left, rect.top, rect.width(), rect.height(), 0, 0, w, h, kOpaque);
}

int32_t LoadPngResource(gdi::CImage& image, const void* module, process::HRSRC resource) {
  // Returns 1 once there are bytes to decode, whatever the decoder makes of them; the caller has
  // to look at the image.
  const void* bytes = process::LockResource(process::LoadResource(module, resource));
  const uint32_t size = process::SizeofResource(module, resource);
  if (!bytes || size == 0) return 0;
  image.LoadFromBytes(std::span(static_cast<const uint8_t*>(bytes), size));
  return 1;
}

WhiteCanvas CreateWhiteCanvas(HDC dc, int32_t width, int32_t height) {
  // On success the caller owns both the DC and the bitmap selected into it, and must delete the DC
  // first. On failure whichever of the two was made is released and the result is empty, so
  // testing dc is enough.
  WhiteCanvas canvas;
  canvas.dc = gdi::CreateCompatibleDC(dc);
  // A bitmap compatible with the target (a window's DC: 32 bits), not with
  // the new DC's monochrome default.
  canvas.bitmap = gdi::CreateCompatibleBitmap(dc, width, height);
  if (!canvas.dc || !canvas.bitmap) {
    gdi::DeleteDC(canvas.dc);
    gdi::DeleteObject(canvas.bitmap);
    return {};
  }
  gdi::SelectObject(canvas.dc, canvas.bitmap);
  const RECT all{0, 0, width, height};
  // A new bitmap has no defined contents, so it is filled before anyone draws on it.
  gdi::FillRect(canvas.dc, &all, static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::WHITE_BRUSH)));
  return canvas;
}

// --- The fixed previews --------------------------------------------------
int32_t DrawResolutionPreview(const ui::DRAWITEMSTRUCT* item) {
  const auto a = Png(kResolutionA), b = Png(kResolutionB);
  if (!item || !a || !b) return 0;
  ThroughCanvas(item, false, [&](HDC canvas, int32_t w, int32_t h) {
    const int32_t aw = a->GetWidth(), ah = a->GetHeight();
    // Each picture is centred in its half of the control and then shifted: with a width of 400 and
    // a picture of 150, the left one starts at (200 - 150) / 2 + 10 = 35 and the right one at 235.
    const int32_t x0 = (w / 2 - aw) / 2 + kResolutionShift, y0 = (h - ah) / 2;
    DrawImageAlpha(canvas, At(x0, y0, aw, ah), *a);
    // The second picture is drawn into a rectangle of the first one's size, so it is stretched if
    // its own size differs.
    DrawImageAlpha(canvas, At(x0 + w / 2, y0, aw, ah), *b);
    ResolutionLabels(canvas, x0, y0, ah);
    ResolutionLabels(canvas, x0 + w / 2, y0, ah);
  });
  return 1;
}

int32_t DrawSingleResolutionPreview(const ui::DRAWITEMSTRUCT* item) {
  const auto png = Png(kResolutionSingle);
  if (!item || !png) return 0;
  ThroughCanvas(item, false, [&](HDC canvas, int32_t w, int32_t h) {
    const int32_t pw = png->GetWidth(), ph = png->GetHeight();
    const int32_t left = (w - pw) / 2, top = (h - ph) / 2;
    DrawImageAlpha(canvas, At(left, top, pw, ph), *png);
    ResolutionLabels(canvas, left, top, ph);
  });
  return 1;
}

int32_t DrawPngPairPreview(uint16_t first, uint16_t second, const ui::DRAWITEMSTRUCT* item) {
  const auto a = Png(first), b = Png(second);
  if (!item || !a || !b) return 0;
  ThroughCanvas(item, false, [&](HDC canvas, int32_t w, int32_t h) {
    const int32_t aw = a->GetWidth(), ah = a->GetHeight();
    // Centres one picture in each half, without the shift or the labels of the resolution pair.
    // The first picture's size is used for both.
    const int32_t x0 = (w / 2 - aw) / 2, y0 = (h - ah) / 2;
    DrawImageAlpha(canvas, At(x0, y0, aw, ah), *a);
    DrawImageAlpha(canvas, At(x0 + w / 2, y0, aw, ah), *b);
  });
  return 1;
}

int32_t DrawPngCentered(const ui::DRAWITEMSTRUCT* item, uint16_t png_id, bool turned) {
  const auto png = Png(png_id);
  if (!item || !png) return 0;
  ThroughCanvas(item, turned, [&](HDC canvas, int32_t w, int32_t h) {
    const int32_t pw = png->GetWidth(), ph = png->GetHeight();
    // A picture larger than the control gets a negative start, so the canvas cuts off about the
    // same amount on both sides.
    DrawImageAlpha(canvas, At((w - pw) / 2, (h - ph) / 2, pw, ph), *png);
  });
  return 1;
}

int32_t DrawCardPicturePreview(const ui::DRAWITEMSTRUCT* item, std::u16string_view picture) {
  const auto png = Png(kCardPicturePng);
  gdi::CImage photo;
  // The photo has to have exactly the pixel size of a landscape card page; any other size is
  // refused before drawing.
  if (!item || !png || !photo.Load(picture) || photo.GetWidth() != kCardPictureWidth ||
      photo.GetHeight() != kCardPictureHeight) {
    return 0;
  }
  ThroughCanvas(item, false, [&](HDC canvas, int32_t w, int32_t h) {
    const int32_t pw = png->GetWidth(), ph = png->GetHeight();
    const RECT place = At((w - pw) / 2, (h - ph) / 2, pw, ph);
    DrawImageAlpha(canvas, place, *png);
    // When the photo is shrunk, this mode ANDs the dropped pixels into the kept ones, so thin dark
    // lines survive.
    photo.SetStretchMode(gdi::BLACKONWHITE);
    // AND lets the card show through where the photo is white and darkens it elsewhere.
    photo.StretchBlt(canvas, place.left, place.top, pw, ph, gdi::SRCAND);
  });
  return 1;
}

std::array<std::u16string, 3> CardSizeTexts(int32_t width, int32_t length) {
  // Sizes come in tenths of a millimetre: 860 x 540 gives "86.0 x 54.0 mm" and "3.386 x 2.126
  // Inches". The pixel counts are computed from the unrounded inches; adding 0.5 before the cast
  // rounds them to the nearest whole number.
  const double mm_w = width / 10.0, mm_l = length / 10.0;
  const double in_w = mm_w / kMmPerInch, in_l = mm_l / kMmPerInch;
  char pixels[64], inches[64], mm[64];
  std::snprintf(pixels, sizeof pixels, "%d x %d Pixels",
                static_cast<int32_t>(in_w * unidrv::kDeviceDpi + 0.5),
                static_cast<int32_t>(in_l * unidrv::kDeviceDpi + 0.5));
  std::snprintf(inches, sizeof inches, "%.3f x %.3f Inches", in_w, in_l);
  std::snprintf(mm, sizeof mm, "%.1f x %.1f mm", mm_w, mm_l);
  return {Widened(pixels), Widened(inches), Widened(mm)};
}

int32_t DrawCardSizePreview(const ui::DRAWITEMSTRUCT* item, int32_t width, int32_t length) {
  const auto png = Png(kCardSizePng);
  if (!item || !png) return 0;
  ThroughCanvas(item, false, [&](HDC canvas, int32_t, int32_t h) {
    const int32_t pw = png->GetWidth(), ph = png->GetHeight();
    const int32_t y0 = (h - ph) / 2;
    // The picture stands at the left edge and is centred in height only; the texts are placed
    // relative to its top.
    DrawImageAlpha(canvas, At(0, y0, pw, ph), *png);
    gdi::LOGFONTW log = CurrentFont(canvas);
    // A negative height sets the size of the characters themselves, without the internal leading a
    // positive value would include. At 96 dpi it is -12.
    log.lfHeight = -LabelHeight(canvas);
    log.lfWeight = gdi::FW_NORMAL;
    log.lfOutPrecision = gdi::OUT_TT_ONLY_PRECIS;
    gdi::SetTextColor(canvas, kCardSizeColor);
    gdi::SetBkMode(canvas, gdi::TRANSPARENT);
    const auto texts = CardSizeTexts(width, length);
    for (size_t i = 0; i < texts.size(); ++i)
      TextWithFont(canvas, log, kCardTextX, y0 + kCardTextRows[i], texts[i]);
  });
  return 1;
}

}  // namespace qvk::pages
