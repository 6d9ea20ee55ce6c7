#pragma once
// Device contexts and the GDI objects a program draws with: bitmaps (DIB
// sections of 1, 4, 8, 24 and 32 bits, monochrome and compatible bitmaps),
// brushes, pens, fonts, logical palettes and icons; filling, lines, text,
// bit-block copies, stretches and alpha blending.
//
// As on Windows: a memory DC starts with a stock 1 x 1 monochrome bitmap, the
// white brush, the black pen and the system font selected; SelectObject hands
// back what it replaced, and DeleteObject refuses an object still selected and
// does nothing for a stock object (which it answers as done). Colour to monochrome copies give 1
// where the source equals the source DC's background colour; monochrome to colour copies give the
// target DC's background colour for 1 and its text colour for 0. A negative
// extent in a stretch starts at its corner pixel and runs backwards, so a
// source and target whose signs differ are mirrored. Failures give 0, FALSE,
// null or CLR_INVALID for a handle that is not a live object.
// Here: every object lives in one table, which LiveGdiObjects counts by kind,
// so a test can see that a drawing released all it made; drawing that passes
// a 32-bit pixel leaves its alpha byte 0, as GDI does, except AlphaBlend.
// There is one device resolution, 96 pixels per inch, and no mapping modes.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/gdi/ddi.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/image_io.h"
#include "platform/gdi/load_image.h"

namespace qvk::gdi {

struct GdiBitmap;
struct GdiBrush;
struct GdiPen;
struct GdiFont;
struct GdiDc;
struct GdiIcon;
using HGDIOBJ = void*;
using HBITMAP = GdiBitmap*;
using HBRUSH = GdiBrush*;
using HPEN = GdiPen*;
using HFONT = GdiFont*;
using HDC = GdiDc*;
using HICON = GdiIcon*;
// Logical palettes are the engine's palettes (surface.h), made and deleted here.

enum class GdiKind : uint8_t { Brush, Pen, Font, Bitmap, Dc, Palette, Icon };
// Live objects of one kind, stock objects and window surfaces not counted.
size_t LiveGdiObjects(GdiKind kind);
size_t LiveGdiObjects();  // all kinds

// Integer (a × b) / c rounded half away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// --- Bitmaps -----------------------------------------------------------
inline constexpr uint32_t DIB_RGB_COLORS = 0;
struct BITMAPINFO {
  BitmapInfoHeader bmiHeader;
  RgbQuad bmiColors[256];  // as many as the header says are used
};
struct BITMAP {
  int32_t bmType = 0;
  int32_t bmWidth = 0;
  int32_t bmHeight = 0;
  int32_t bmWidthBytes = 0;  // a DIB section's 4-byte stride; a bitmap's 2-byte one
  uint16_t bmPlanes = 1;
  uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;  // a DIB section's bits, else null
};
struct DIBSECTION {
  BITMAP dsBm;
  BitmapInfoHeader dsBmih;
  uint32_t dsBitfields[3] = {};
  void* dshSection = nullptr;
  uint32_t dsOffset = 0;
};

// Rows bottom-up for a positive biHeight, top-down for a negative one; the
// colour table of 1, 4 and 8 bits from `info` (biClrUsed entries, or all).
// *bits (when asked for) points at the rows, which the bitmap owns.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits,
                         void* section = nullptr, uint32_t offset = 0);
// A device-dependent bitmap of 1 bit (planes 1) or 32 bits; `bits` (rows of
// 2-byte stride, top-down) may be null: zeros.
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bits_per_pixel,
                     const void* bits);
// A bitmap of the format of the bitmap selected in `dc` (a window DC: 32
// bits; a new memory DC: monochrome), its content black.
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
// sizeof(BITMAP) or sizeof(DIBSECTION) for a bitmap, sizeof(LOGFONTW) for a
// font, sizeof(LOGBRUSH) for a brush, sizeof(LOGPEN) for a pen: the bytes
// written, 0 for a size too small or an unknown object.
int32_t GetObjectW(HGDIOBJ object, int32_t size, void* into);
// Colour table entries of the DIB section selected in `dc`; the number copied.
uint32_t GetDIBColorTable(HDC dc, uint32_t first, uint32_t count, RgbQuad* colors);
uint32_t SetDIBColorTable(HDC dc, uint32_t first, uint32_t count, const RgbQuad* colors);

// --- Brushes and pens --------------------------------------------------
inline constexpr uint32_t BS_SOLID = 0, BS_NULL = 1, BS_PATTERN = 3;
struct LOGBRUSH {
  uint32_t lbStyle = BS_SOLID;
  COLORREF lbColor = 0;
  uintptr_t lbHatch = 0;
};
HBRUSH CreateSolidBrush(COLORREF color);
// The pattern is a copy of the bitmap, tiled from the DC's origin.
HBRUSH CreatePatternBrush(HBITMAP pattern);
COLORREF BrushColor(HBRUSH brush);  // CLR_INVALID for a pattern or null brush

inline constexpr int32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;
struct LOGPEN {
  uint32_t lopnStyle = PS_SOLID;
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};
HPEN CreatePen(int32_t style, int32_t width, COLORREF color);

// System colours: one table for GetSysColor, GetSysColorBrush and the window
// layer's own painting, as a Windows 10 desktop has them. An index out of the
// table gives 0 (and a null brush); the brushes are stock objects.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_MENUBAR = 30;
inline constexpr int kSysColorCount = 31;
inline constexpr COLORREF kSystemColors[kSysColorCount] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};
COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

// Stock objects.
inline constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
                     BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6,
                     BLACK_PEN = 7, NULL_PEN = 8, SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17,
                     DC_BRUSH = 18;
HGDIOBJ GetStockObject(int index);
// The DC brush (DC_BRUSH) paints in the colour its DC was given (white at
// first); the previous colour, CLR_INVALID for a dead DC.
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
COLORREF GetDCBrushColor(HDC dc);
// The colour `brush` paints with in `dc`: BrushColor, or for DC_BRUSH the DC's.
COLORREF BrushColorIn(HDC dc, HBRUSH brush);

// --- Fonts -------------------------------------------------------------
inline constexpr int32_t FW_NORMAL = 400, FW_BOLD = 700;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t OUT_DEFAULT_PRECIS = 0, OUT_TT_ONLY_PRECIS = 7;
inline constexpr uint8_t CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0, DEFAULT_PITCH = 0;
struct LOGFONTW {
  int32_t lfHeight = 0;  // below 0: the character (em) height; above 0: the cell height
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;  // tenths of a degree; 900 writes upwards
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char16_t lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfWeight) == 16);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);

HFONT CreateFontIndirectW(const LOGFONTW* font);
HFONT CreateFontW(int32_t height, int32_t width, int32_t escapement, int32_t orientation,
                  int32_t weight, uint32_t italic, uint32_t underline, uint32_t strike_out,
                  uint32_t charset, uint32_t out_precision, uint32_t clip_precision,
                  uint32_t quality, uint32_t pitch_and_family, std::u16string_view face);
// Registers the faces of a TrueType or OpenType font file (or collection)
// held in memory for this process, so that fonts are then made by any of
// their names (`RegisterMemoryFont`); *count: how many faces. Null when
// FreeType cannot read the bytes, `reserved` is not null or `count` is.
// The bytes are copied. Removing them leaves fonts made already as they are.
void* AddFontMemResourceEx(const void* data, uint32_t size, void* reserved, uint32_t* count);
bool RemoveFontMemResourceEx(void* handle);

// --- Device contexts ---------------------------------------------------
// A memory DC (`compatible_with` may be null: the screen).
HDC CreateCompatibleDC(HDC compatible_with);
bool DeleteDC(HDC dc);
// A DC drawing into `surface`, as a window's DC draws into the window; the
// surface stays selected (SelectObject of a bitmap fails) and is not the
// DC's to delete. DeleteDC ends it.
HDC CreateSurfaceDC(HBITMAP surface);
// Surfaces of windows: 32-bit bitmaps outside the live-object count, which
// only DeleteSurfaceBitmap deletes; and their pixels copied from or into a
// 24-bit image of image_io.h, the bitmap's (0, 0) at the image's (x, y),
// clipped to both.
HBITMAP CreateSurfaceBitmap(int32_t width, int32_t height);
bool DeleteSurfaceBitmap(HBITMAP surface);
void CopyImageToBitmap(const Image& image, int32_t x, int32_t y, HBITMAP bitmap);
void CopyBitmapToImage(HBITMAP bitmap, Image& image, int32_t x, int32_t y);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
bool DeleteObject(HGDIOBJ object);
inline constexpr uint32_t OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7;
HGDIOBJ GetCurrentObject(HDC dc, uint32_t type);

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF color);  // the previous colour
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);  // the previous mode; 0 for a mode other than 1 or 2
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);
int GetBkMode(HDC dc);
// BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE (ddi.h); the previous mode.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// The state stack: colours, modes, selections, pen position and clip.
// SaveDC gives the new depth; RestoreDC(dc, -1) the last one saved.
int SaveDC(HDC dc);
bool RestoreDC(HDC dc, int saved);
inline constexpr int NULLREGION = 1, SIMPLEREGION = 2, ERROR_REGION = 0;
// The clip box: the selected bitmap's rectangle, narrowed by IntersectClipRect.
int GetClipBox(HDC dc, RECT* box);
int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

inline constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, LOGPIXELSX = 88,
                     LOGPIXELSY = 90;
inline constexpr int32_t kScreenDpi = 96;
int32_t GetDeviceCaps(HDC dc, int index);

COLORREF GetPixel(HDC dc, int32_t x, int32_t y);  // CLR_INVALID outside the clip box
COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF color);

// --- Drawing -----------------------------------------------------------
// Raster operations: the three-operand code in bits 16 to 23.
inline constexpr uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                          SRCINVERT = 0x00660046, NOTSRCCOPY = 0x00330008, PATCOPY = 0x00F00021,
                          DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Outline with the pen, inside with the brush; right and bottom excluded.
bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool MoveToEx(HDC dc, int32_t x, int32_t y, POINT* previous);
// The line from the pen position, its last pixel not drawn; PS_DOT draws
// every other pixel, starting with the first.
bool LineTo(HDC dc, int32_t x, int32_t y);
bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);

// Text in the DC's font and text colour; the background of the text cells
// in the background colour when the mode is OPAQUE. TextOutW places the cell's
// top-left corner at (x, y), turned with the font's escapement.
bool TextOutW(HDC dc, int32_t x, int32_t y, std::u16string_view text);
bool GetTextExtentPoint32W(HDC dc, std::u16string_view text, SIZE* size);
// The extra space SetTextJustification spreads over the break characters.
// Here: recorded on the DC (and saved with it), not applied to the text
// drawn; TextJustificationOf reads it back.
struct TextJustification {
  int32_t extra = 0;
  int32_t breaks = 0;
  friend bool operator==(const TextJustification&, const TextJustification&) = default;
};
bool SetTextJustification(HDC dc, int32_t extra, int32_t break_count);
TextJustification TextJustificationOf(HDC dc);
struct TEXTMETRICW {
  int32_t tmHeight = 0, tmAscent = 0, tmDescent = 0, tmAveCharWidth = 0;
};
bool GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
inline constexpr uint32_t DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_TOP = 0x0,
                          DT_VCENTER = 0x4, DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10,
                          DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
                          DT_NOPREFIX = 0x800, DT_HIDEPREFIX = 0x00100000,
                          DT_PREFIXONLY = 0x00200000;
// Lines break at LF (CR LF) unless DT_SINGLELINE; DT_VCENTER and DT_BOTTOM
// place a single line. Each line's mnemonic prefixes are resolved as
// text_prefix.h says, its underlined character drawn with a one-pixel line
// below the baseline: DT_NOPREFIX draws the text as it is, DT_HIDEPREFIX
// leaves the underline out, DT_PREFIXONLY draws the underline alone. The
// text's height, 0 on failure; DT_CALCRECT only measures (the text as drawn),
// setting the rectangle's right and bottom.
int DrawTextW(HDC dc, std::u16string_view text, RECT* rect, uint32_t format);

bool BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
            int32_t source_x, int32_t source_y, uint32_t rop);
// Stretch modes, for a source larger than the target: COLORONCOLOR takes
// the nearest pixel, BLACKONWHITE the AND and WHITEONBLACK the OR of the
// source pixels a target pixel covers, HALFTONE their average (see the code).
// A source smaller than the target is repeated in every mode.
bool StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                int32_t source_x, int32_t source_y, int32_t source_width, int32_t source_height,
                uint32_t rop);
// AC_SRC_OVER with the constant alpha and, with AC_SRC_ALPHA, the source's
// own pre-multiplied alpha (32-bit sources); stretched by the nearest pixel.
// FALSE for negative extents or a source rectangle outside the source.
bool AlphaBlend(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                int32_t source_x, int32_t source_y, int32_t source_width, int32_t source_height,
                BLENDFUNCTION blend);
// Rows `first_scan` .. + `scan_count` of a packed DIB (rows of `info`'s
// height, from its bottom) drawn at (x, y): the part at (source_x,
// source_y) counted from the DIB's bottom-left corner; the lines drawn.
int32_t SetDIBitsToDevice(HDC dc, int32_t x, int32_t y, uint32_t width, uint32_t height,
                          int32_t source_x, int32_t source_y, uint32_t first_scan,
                          uint32_t scan_count, const void* bits, const BITMAPINFO* info,
                          uint32_t usage);

// --- Logical palettes --------------------------------------------------
inline constexpr uint8_t PC_NOCOLLAPSE = 0x04;
struct LOGPALETTE {
  uint16_t palVersion = 0x300;
  uint16_t palNumEntries = 0;
  PALETTEENTRY palPalEntry[256];
};
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool force_background);
// The entries mapped: a true-colour target maps none.
uint32_t RealizePalette(HDC dc);

// --- Icons -------------------------------------------------------------
struct ICONINFO {
  bool fIcon = true;
  uint32_t xHotspot = 0, yHotspot = 0;
  HBITMAP hbmMask = nullptr;   // monochrome, 1 = transparent; the caller deletes it
  HBITMAP hbmColor = nullptr;  // 32 bits with alpha; the caller deletes it
};
// An icon of a 32-bit DIB with alpha (load_image.h's form).
HICON CreateIconFromDib(const DibSection& dib);
bool GetIconInfo(HICON icon, ICONINFO* info);
inline constexpr uint32_t DI_MASK = 1, DI_IMAGE = 2, DI_NORMAL = 3;
// The icon stretched to width × height (0: its own size), blended by its alpha.
bool DrawIconEx(HDC dc, int32_t x, int32_t y, HICON icon, int32_t width, int32_t height,
                uint32_t step, HBRUSH flicker_free, uint32_t flags);
bool DestroyIcon(HICON icon);
SIZE IconSize(HICON icon);

}  // namespace qvk::gdi
