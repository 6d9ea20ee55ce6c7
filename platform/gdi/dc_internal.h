#pragma once
// The objects behind the handles of dc.h, and the pixel access the drawing
// sources share. Only platform/gdi's own sources include this.
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/dc.h"

namespace qvk::gdi {

class Font;

struct GdiBitmap {
  int32_t width = 0, height = 0;
  uint16_t bitsPerPixel = 0;
  bool topDown = false;
  // A DIB section draws indexed pixels through its colour table; a
  // monochrome bitmap without one through the DCs' text and background.
  bool dibSection = false;
  uint32_t stride = 0;
  std::vector<RgbQuad> colors;
  uint32_t colorsUsed = 0;  // a DIB section's biClrUsed as created (0: all 2^bits)
  std::vector<uint8_t> bits;
  GdiDc* selectedIn = nullptr;

  uint8_t* Row(int32_t y) {
    return bits.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
  }
  const uint8_t* Row(int32_t y) const {
    return bits.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
  }
  bool monochrome() const { return bitsPerPixel == 1 && !dibSection; }
  uint32_t Index(int32_t x, int32_t y) const;
  void SetIndex(int32_t x, int32_t y, uint32_t value);
  // The colour of a pixel (a monochrome bitmap's 1 is white), and the
  // nearest pixel value for a colour.
  COLORREF Color(int32_t x, int32_t y) const;
  uint32_t ValueFor(COLORREF color) const;
  void SetColor(int32_t x, int32_t y, COLORREF color) { SetIndex(x, y, ValueFor(color)); }
};

struct GdiBrush {
  uint32_t style = BS_SOLID;
  COLORREF color = 0;
  std::shared_ptr<const GdiBitmap> pattern;  // BS_PATTERN
  bool dcColor = false;  // the stock DC_BRUSH: the colour of the DC it draws in
  COLORREF ColorAt(int32_t x, int32_t y) const;
};

struct GdiPen {
  uint32_t style = PS_SOLID;
  int32_t width = 1;
  COLORREF color = 0;
};

struct GdiFont {
  LOGFONTW log;
  mutable std::shared_ptr<const Font> opened;
  // The host font at this height; null when none opens.
  const Font* Get() const;
};

struct GdiIcon {
  DibSection dib;  // 32 bits, alpha
};

struct DcState {
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  HFONT font = nullptr;
  HPALETTE palette = nullptr;
  HBITMAP bitmap = nullptr;
  COLORREF text = 0x000000;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  COLORREF dcBrush = 0xFFFFFF;
  TextJustification justification;
  POINT penPosition;
  std::optional<RECT> clip;
};

struct GdiDc {
  DcState state;
  std::vector<DcState> saved;
  HBITMAP defaultBitmap = nullptr;
  bool surfaceDc = false;
  // The selected bitmap's area narrowed by the clip; empty without a bitmap.
  RECT ClipBox() const;
  GdiBitmap* bitmap() const { return state.bitmap; }
  // The brush's colour at (x, y) as this DC draws it.
  COLORREF BrushColorAt(const GdiBrush& brush, int32_t x, int32_t y) const {
    return brush.dcColor ? state.dcBrush : brush.ColorAt(x, y);
  }
};

// The object table.
bool IsLive(const void* object, GdiKind kind);
void Register(const void* object, GdiKind kind, bool counted = true);
void Unregister(const void* object);
// The host font of a DC's selected font.
const Font* FontOf(HDC dc);

}  // namespace qvk::gdi
