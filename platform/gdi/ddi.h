#pragma once
// The records through which a printer driver and the graphics engine meet:
// surfaces, brushes, clip regions, colour translations, paths, line
// attributes, strings and fonts, and the driver's table of entry points.
//
// As on Windows: a surface is a bitmap of BMF_1BPP, BMF_8BPP or BMF_24BPP
// pixels reached through pvScan0 and lDelta; a 24-bit pixel is stored blue,
// green, red and read as the colour value r << 16 | g << 8 | b (the layout of
// BRUSHOBJ::iSolidColor); rectangles exclude their right and bottom edges;
// path points are 28.4 fixed point; advance widths 28.36 fixed point.
// Here: the records carry the members our callers read, under the names they
// read them by; the engine's own bookkeeping follows those members. Surfaces
// are always top-down (lDelta > 0).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvk::gdi {

using BOOL = int;
inline constexpr BOOL kTrue = 1, kFalse = 0;  // TRUE and FALSE

struct POINTL {
  int32_t x = 0;
  int32_t y = 0;
};
struct SIZEL {
  int32_t cx = 0;
  int32_t cy = 0;
};
struct RECTL {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
// The part two rectangles share; empty when they do not overlap.
inline RECTL Intersect(const RECTL& a, const RECTL& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}
inline bool IsEmpty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }
using FIX = int32_t;  // 28.4 fixed point
inline constexpr int kFixShift = 4;
constexpr FIX ToFix(int32_t pixels) { return pixels * (1 << kFixShift); }
struct POINTFIX {
  FIX x = 0;
  FIX y = 0;
};
struct RECTFX {
  FIX xLeft = 0;
  FIX yTop = 0;
  FIX xRight = 0;
  FIX yBottom = 0;
};
// 28.36 fixed point: the integer part is value >> 36.
struct POINTQF {
  int64_t x = 0;
  int64_t y = 0;
};
inline constexpr int kQuadFixShift = 36;

// Bitmap formats.
inline constexpr uint32_t BMF_1BPP = 1;
inline constexpr uint32_t BMF_4BPP = 2;
inline constexpr uint32_t BMF_8BPP = 3;
inline constexpr uint32_t BMF_16BPP = 4;
inline constexpr uint32_t BMF_24BPP = 5;
inline constexpr uint32_t BMF_32BPP = 6;
uint32_t BitsPerPixel(uint32_t format);  // 0 for an unknown format

struct PaletteObject;
using HPALETTE = PaletteObject*;
using DHPDEV = void*;  // the driver's own device state (for a plug-in host: its DEVOBJ)

struct SURFOBJ {
  DHPDEV dhpdev = nullptr;
  SIZEL sizlBitmap;
  uint32_t cjBits = 0;
  void* pvBits = nullptr;
  void* pvScan0 = nullptr;
  int32_t lDelta = 0;
  uint32_t iBitmapFormat = 0;
};

// A pattern made ready for one target: pixel values in the target's format,
// row by row.
struct RealizedBrush {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> colors;
};

struct BRUSHOBJ;
using RealizeBrushFn = int(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                           struct XLATEOBJ* xlate, uint32_t hatch);

inline constexpr uint32_t kPatternBrush = 0xFFFFFFFFu;  // iSolidColor of a pattern brush

struct BRUSHOBJ {
  uint32_t iSolidColor = 0;
  void* pvRbrush = nullptr;
  uint32_t flColorType = 0;
  // A pattern brush: its pattern, the pattern's colour translation, and the
  // device's realisation entry point that BRUSHOBJ_pvGetRbrush calls.
  SURFOBJ* pattern = nullptr;
  XLATEOBJ* patternXlate = nullptr;
  SURFOBJ* target = nullptr;
  RealizeBrushFn* realize = nullptr;
  std::shared_ptr<RealizedBrush> realized;  // what pvRbrush points at, shared by copies
};

// Clip complexity.
inline constexpr uint8_t DC_TRIVIAL = 0;
inline constexpr uint8_t DC_RECT = 1;
inline constexpr uint8_t DC_COMPLEX = 3;

struct CLIPOBJ {
  uint32_t iUniq = 0;
  RECTL rclBounds;
  uint8_t iDComplexity = DC_TRIVIAL;
  uint8_t iFComplexity = 0;
  uint8_t iMode = 0;
  uint8_t fjOptions = 0;
  std::vector<RECTL> rects;  // DC_COMPLEX: the region as rectangles inside rclBounds
};

// Colour translation flags.
inline constexpr uint32_t XO_TRIVIAL = 0x01;
inline constexpr uint32_t XO_TABLE = 0x02;
inline constexpr uint32_t XO_TO_MONO = 0x04;
inline constexpr uint32_t XO_FROM_CMYK = 0x08;
inline constexpr uint32_t XO_DEVICE_ICM = 0x10;
inline constexpr uint32_t XO_HOST_ICM = 0x20;

struct XLATEOBJ {
  uint32_t iUniq = 0;
  uint32_t flXlate = XO_TRIVIAL;
  uint16_t iSrcType = 0;
  uint16_t iDstType = 0;
  uint32_t cEntries = 0;
  const uint32_t* pulXlate = nullptr;  // XO_TABLE: target colour per source index
  uint32_t background = 0xFFFFFF;      // XO_TO_MONO: the source colour that becomes 1
};

// Path flags and fill modes.
inline constexpr uint32_t FP_ALTERNATEMODE = 1;
inline constexpr uint32_t FP_WINDINGMODE = 2;

struct PATHOBJ {
  uint32_t fl = 0;
  uint32_t cCurves = 0;
  struct SubPath {
    std::vector<POINTFIX> points;
    bool closed = false;
  };
  std::vector<SubPath> subpaths;  // straight segments between consecutive points
};

struct XFORMOBJ {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1;  // device transform of geometric widths
};

union FLOAT_LONG {
  float e;
  int32_t l;
};
inline constexpr uint32_t LA_GEOMETRIC = 0x01;
inline constexpr uint32_t LA_ALTERNATE = 0x02;
inline constexpr uint32_t LA_STARTGAP = 0x04;
inline constexpr uint32_t LA_STYLED = 0x08;

struct LINEATTRS {
  uint32_t fl = 0;
  uint32_t iJoin = 0;
  uint32_t iEndCap = 0;
  FLOAT_LONG elWidth{.l = 1};  // cosmetic: l (1); geometric: e, in pixels
  float eMiterLimit = 10;
  uint32_t cstyle = 0;
  const FLOAT_LONG* pstyle = nullptr;
  FLOAT_LONG elStyleState{.l = 0};
};

// Mixes (low byte: foreground ROP2) and ROP2 codes.
using MIX = uint32_t;
using ROP4 = uint32_t;
inline constexpr uint32_t R2_BLACK = 1;
inline constexpr uint32_t R2_NOT = 6;
inline constexpr uint32_t R2_XORPEN = 7;
inline constexpr uint32_t R2_MASKPEN = 9;
inline constexpr uint32_t R2_NOP = 11;
inline constexpr uint32_t R2_COPYPEN = 13;
inline constexpr uint32_t R2_WHITE = 16;
// ROP3 codes.
inline constexpr uint32_t kRopBlackness = 0x00;
inline constexpr uint32_t kRopSrcAnd = 0x88;
inline constexpr uint32_t kRopSrcCopy = 0xCC;
inline constexpr uint32_t kRopSrcInvert = 0x66;
inline constexpr uint32_t kRopSrcPaint = 0xEE;
inline constexpr uint32_t kRopPatCopy = 0xF0;
inline constexpr uint32_t kRopDstInvert = 0x55;
inline constexpr uint32_t kRopWhiteness = 0xFF;
constexpr ROP4 Rop4(uint32_t rop3) { return rop3 | rop3 << 8; }

// Stretch modes.
inline constexpr uint32_t BLACKONWHITE = 1;
inline constexpr uint32_t WHITEONBLACK = 2;
inline constexpr uint32_t COLORONCOLOR = 3;
inline constexpr uint32_t HALFTONE = 4;

struct COLORADJUSTMENT {
  uint16_t caSize = sizeof(COLORADJUSTMENT);
  uint16_t caFlags = 0;
};

inline constexpr uint8_t AC_SRC_OVER = 0;
inline constexpr uint8_t AC_SRC_ALPHA = 1;
struct BLENDFUNCTION {
  uint8_t BlendOp = AC_SRC_OVER;
  uint8_t BlendFlags = 0;
  uint8_t SourceConstantAlpha = 255;
  uint8_t AlphaFormat = 0;
};
struct BLENDOBJ {
  BLENDFUNCTION BlendFunction;
};

// Strings and fonts. A glyph handle is the face's glyph index.
using HGLYPH = uint32_t;
inline constexpr uint32_t SO_FLAG_DEFAULT_PLACEMENT = 0x001;
inline constexpr uint32_t SO_GLYPHINDEX_TEXTOUT = 0x100;
inline constexpr uint32_t FO_HGLYPHS = 0;
inline constexpr uint32_t FO_GLYPHBITS = 1;
inline constexpr uint32_t FO_PATHOBJ = 2;

// A two-level glyph image: origin relative to the glyph position (the
// bitmap's top-left corner), size, and one byte per pixel (1 ink, 0 none).
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  const uint8_t* aj = nullptr;
};
struct GLYPHDEF {
  GLYPHBITS* pgb = nullptr;
};
struct GLYPHPOS {
  HGLYPH hg = 0;
  GLYPHDEF* pgdf = nullptr;
  POINTL ptl;  // the glyph's origin on the baseline, in device pixels
};

struct WCRUN {
  char16_t wcLow = 0;
  uint16_t cGlyphs = 0;
  const HGLYPH* phg = nullptr;
};
struct FD_GLYPHSET {
  uint32_t cGlyphsSupported = 0;
  uint32_t cRuns = 0;
  const WCRUN* awcrun = nullptr;
};

class FontObject;  // the realised font behind a FONTOBJ (platform/gdi/text.h)

struct FONTOBJ {
  uint32_t iUniq = 0;
  uint32_t iFace = 0;
  uint32_t cxMax = 0;
  uint32_t flFontType = 0;
  FontObject* font = nullptr;
};

struct STROBJ {
  uint32_t cGlyphs = 0;
  uint32_t flAccel = 0;
  uint32_t ulCharInc = 0;
  RECTL rclBkGround;
  GLYPHPOS* pgp = nullptr;
  const char16_t* pwszOrg = nullptr;  // the characters, or glyph indices with SO_GLYPHINDEX_TEXTOUT
  // The engine's enumeration state and the advances it reports.
  const int32_t* advances = nullptr;  // whole pixels per glyph
  uint32_t enumPosition = 0;
};

// The driver's table of entry points, by DDI index.
using PFN = void (*)();
struct DRVFN {
  uint32_t iFunc = 0;
  PFN pfn = nullptr;
};
struct DRVENABLEDATA {
  uint32_t iDriverVersion = 0;
  uint32_t c = 0;
  const DRVFN* pdrvfn = nullptr;
};

inline constexpr uint32_t INDEX_DrvRealizeBrush = 12;
inline constexpr uint32_t INDEX_DrvStrokePath = 14;
inline constexpr uint32_t INDEX_DrvFillPath = 15;
inline constexpr uint32_t INDEX_DrvStrokeAndFillPath = 16;
inline constexpr uint32_t INDEX_DrvBitBlt = 18;
inline constexpr uint32_t INDEX_DrvCopyBits = 19;
inline constexpr uint32_t INDEX_DrvStretchBlt = 20;
inline constexpr uint32_t INDEX_DrvTextOut = 23;
inline constexpr uint32_t INDEX_DrvQueryFontData = 28;
inline constexpr uint32_t INDEX_DrvLineTo = 31;
inline constexpr uint32_t INDEX_DrvSendPage = 32;
inline constexpr uint32_t INDEX_DrvStartPage = 33;
inline constexpr uint32_t INDEX_DrvEndDoc = 34;
inline constexpr uint32_t INDEX_DrvStartDoc = 35;
inline constexpr uint32_t INDEX_DrvGetGlyphMode = 37;
inline constexpr uint32_t INDEX_DrvStartBanding = 57;
inline constexpr uint32_t INDEX_DrvNextBand = 58;
inline constexpr uint32_t INDEX_DrvIcmCreateColorTransform = 64;
inline constexpr uint32_t INDEX_DrvIcmDeleteColorTransform = 65;
inline constexpr uint32_t INDEX_DrvIcmCheckBitmapBits = 66;
inline constexpr uint32_t INDEX_DrvStretchBltROP = 69;
inline constexpr uint32_t INDEX_DrvAlphaBlend = 71;
inline constexpr uint32_t INDEX_DrvTransparentBlt = 74;
inline constexpr uint32_t INDEX_DrvQueryDeviceSupport = 76;
inline constexpr uint32_t INDEX_LAST = 89;

// The device's capabilities that the driver reports when a device is enabled.
struct GDIINFO {
  uint32_t ulVersion = 0;
  uint32_t ulTechnology = 0;
  uint32_t ulHorzSize = 0;
  uint32_t ulVertSize = 0;
  uint32_t ulHorzRes = 0;
  uint32_t ulVertRes = 0;
  uint32_t cBitsPixel = 0;
  uint32_t cPlanes = 1;
  uint32_t ulLogPixelsX = 0;
  uint32_t ulLogPixelsY = 0;
  SIZEL szlPhysSize;  // the printable area in device pixels
  POINTL ptlPhysOffset;
};

inline constexpr uint32_t GCAPS_ICM = 0x02000000;
struct DEVINFO {
  uint32_t flGraphicsCaps = 0;
  uint32_t cFonts = 0;
  uint32_t iDitherFormat = 0;
  HPALETTE hpalDefault = nullptr;
};

// Palettes.
inline constexpr uint32_t PAL_INDEXED = 0x01;
inline constexpr uint32_t PAL_BITFIELDS = 0x02;
inline constexpr uint32_t PAL_RGB = 0x04;
inline constexpr uint32_t PAL_BGR = 0x08;
struct PALETTEENTRY {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
};

}  // namespace qvk::gdi
