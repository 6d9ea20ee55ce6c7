#pragma once
// The drawing routines the property pages share: the colour dialog's
// adjusted sample preview, the halftone-method list, transparent, scaled and
// alpha-blended drawing of bitmaps and PNG images, the fixed preview
// pictures of the card, resolution and picture settings with their texts,
// tooltips and two small window routines.
//
// Results: the preview routines give 1 when they drew and 0, drawing nothing
// and leaving the surface as it was, when a PNG resource or picture they
// need is missing or cannot be loaded. Every GDI object a routine makes is
// released before it returns; the sample's palette and blocks stay until the
// next colour preview (or FreeSampleDib).
#include <array>
#include <cstdint>
#include <string>

#include "driver/shared/drawing/dib_routines.h"
#include "platform/gdi/cimage.h"
#include "platform/process/resources.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/core/window.h"

namespace qvk::pages {

// The colour sample preview's state: the sample and its 8-bit conversion
// target, the file's path, the kind loaded (1 = colour), the reading and
// drawing state with the last palette and the preview window.
struct SampleDib {
  DibDescriptor sample;
  DibDescriptor target;
  std::string path;  // 8-bit
  int32_t kind = 0;
  DibWorkspace workspace;
};
SampleDib& TheSampleDib();

inline constexpr int32_t kColourSample = 1;
inline constexpr char kSampleFileName[] = "orbcolor.bmp";

struct ColorSettings {
  int32_t brightness = 0, contrast = 0, saturation = 0, sharpness = 0;
};
struct GammaValues {
  int32_t red = 0, green = 0, blue = 0;
};
int32_t DrawColorSamplePreview(ui::HWND dialog, gdi::HDC target, const ColorSettings& settings,
                               const ui::DRAWITEMSTRUCT* item, const GammaValues* gamma);
enum class SampleMode { Load, Adjust };
// Load: `contrast` is the kind of sample. 1 done, 0 failed.
int32_t LoadSampleDib(SampleMode mode, int32_t brightness, int32_t contrast, int32_t saturation);
void FreeSampleDib();

struct HalftoneMethod {
  char16_t name[66];  // up to 64 characters
  uint16_t code;
};
inline constexpr int32_t kHalftoneMethods = 3;
using HalftoneMethodTable = HalftoneMethod[kHalftoneMethods];
extern HalftoneMethodTable g_halftoneMethods;  // the pages write their texts into it
inline constexpr int kHalftoneList = 1442;
void FillHalftoneList(ui::HWND dialog, int list_id, int32_t rows, const HalftoneMethod* table,
                      uint16_t current);

int32_t DrawTransparentBitmap(gdi::HDC target, gdi::HBITMAP bitmap, const gdi::RECT& rect);
// A 32-bit image with alpha is blended over what the target holds, so its
// transparent margins show what lies behind.
int32_t DrawImageScaled(gdi::HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                        const gdi::CImage& image);
void PlacePageBesideNavBar(ui::HWND page, ui::HWND nav_bar);
void DrawImageAlpha(gdi::HDC target, const gdi::RECT& rect, const gdi::CImage& image);
int32_t LoadPngResource(gdi::CImage& image, const void* module, process::HRSRC resource);

struct WhiteCanvas {
  gdi::HDC dc = nullptr;
  gdi::HBITMAP bitmap = nullptr;
};
WhiteCanvas CreateWhiteCanvas(gdi::HDC dc, int32_t width, int32_t height);

// The resource library whose PNGs the previews draw.
void SetPreviewResources(const void* module);

int32_t DrawResolutionPreview(const ui::DRAWITEMSTRUCT* item);
int32_t DrawSingleResolutionPreview(const ui::DRAWITEMSTRUCT* item);
int32_t DrawPngPairPreview(uint16_t first, uint16_t second, const ui::DRAWITEMSTRUCT* item);
int32_t DrawPngCentered(const ui::DRAWITEMSTRUCT* item, uint16_t png, bool turned);
// `picture`: a Windows path.
int32_t DrawCardPicturePreview(const ui::DRAWITEMSTRUCT* item, std::u16string_view picture);
int32_t DrawCardSizePreview(const ui::DRAWITEMSTRUCT* item, int32_t width, int32_t length);
// Its three texts: pixels at 600 dpi, inches, millimetres.
std::array<std::u16string, 3> CardSizeTexts(int32_t width, int32_t length);

void AddControlToolTip(ui::HWND control, std::u16string_view text, ui::HWND tooltip);
void RemoveClientEdge(ui::HWND dialog, int control_id);

}  // namespace qvk::pages
