// Filling, lines and text of dc.h on the bitmap selected in a DC.
#include <algorithm>
#include <vector>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/font.h"
#include "platform/gdi/text_prefix.h"
#include "platform/system/utf8_encode.h"

namespace qvk::gdi {
namespace {

// Font escapements count tenths of a degree.
constexpr int32_t kFullTurn = 3600, kQuarterTurn = 900;

// Paints `rect` (clipped) with the brush through a raster operation on the
// pattern and the target.
void PaintRect(HDC dc, RECT rect, const GdiBrush& brush, uint32_t rop3) {
  // The caller must have checked that a bitmap is selected. `rect` is a copy, so narrowing it to
  // the clip leaves the caller's rectangle alone.
  GdiBitmap* bitmap = dc->bitmap();
  const RECT clip = dc->ClipBox();
  IntersectRect(&rect, &rect, &clip);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    for (int32_t x = rect.left; x < rect.right; ++x) {
      if (bitmap->monochrome()) {
        // On a monochrome bitmap the brush colour is first reduced to a pixel value of 0 or 1, and
        // the operation combines bits, not colours. The source operand is 0 in both branches.
        const uint32_t p = bitmap->ValueFor(dc->BrushColorAt(brush, x, y));
        bitmap->SetIndex(x, y, ApplyRop3(rop3, p, 0, bitmap->Index(x, y)) & 1);
      } else {
        bitmap->SetColor(x, y,
                         ApplyRop3(rop3, dc->BrushColorAt(brush, x, y), 0, bitmap->Color(x, y)));
      }
    }
  }
}

// Calls that touch pixels need a bitmap as well as a live DC; MoveToEx and the measuring calls do
// without one.
bool Drawable(HDC dc) { return IsLive(dc, GdiKind::Dc) && dc->bitmap(); }

RECT Normalized(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
}

// Clipping pixel by pixel here lets lines and glyphs run past the clip box without being cut
// beforehand.
void Plot(HDC dc, int32_t x, int32_t y, COLORREF color) {
  const RECT clip = dc->ClipBox();
  if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return;
  dc->bitmap()->SetColor(x, y, color);
}

// Bresenham from (x0, y0) to (x1, y1) without the last pixel; a dotted pen
// draws the even steps.
void DrawLine(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const GdiPen& pen) {
  if (pen.style == PS_NULL) return;
  // dy is held negative, so `error` balances both axes in one sum. From (0, 0) to (3, 1) dx is 3,
  // dy -1 and error starts at 2; the pixels are (0, 0), (1, 0) and (2, 1).
  const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int32_t error = dx + dy;
  // Equal end points draw nothing.
  for (int32_t step = 0; x0 != x1 || y0 != y1; ++step) {
    // A dashed pen draws six steps and leaves out two.
    const bool drawn = pen.style == PS_DOT    ? step % 2 == 0
                       : pen.style == PS_DASH ? step % 8 < 6
                                              : true;
    if (drawn) {
      for (int32_t w = 0; w < pen.width; ++w) {
        // Width is laid across the line's main direction: a pen of 3 uses offsets -1, 0 and 1, a
        // pen of 2 uses -1 and 0.
        const int32_t offset = w - pen.width / 2;
        if (dx >= -dy)
          Plot(dc, x0, y0 + offset, pen.color);
        else
          Plot(dc, x0 + offset, y0, pen.color);
      }
    }
    // Both tests use the value from before either update, so one step can move along both axes.
    const int32_t twice = 2 * error;
    if (twice >= dy) error += dy, x0 += sx;
    if (twice <= dx) error += dx, y0 += sy;
  }
}

int32_t Quarter(HDC dc) {
  const HFONT font = dc->state.font;
  // The second modulo brings negative angles into range: -900 becomes 2700, three quarter turns.
  // Angles in between round down, so 450 is drawn unturned.
  const int32_t escapement =
      font ? ((font->log.lfEscapement % kFullTurn) + kFullTurn) % kFullTurn : 0;
  return escapement / kQuarterTurn;
}

// Text space (u along the baseline, v down from the cell's top) to the DC
// for a font turned by `quarter` quarter turns counter-clockwise.
POINT Turn(int32_t x, int32_t y, int32_t u, int32_t v, int32_t quarter) {
  // y grows downwards, so one quarter turn sends u = 5 to y - 5 and the text runs upwards.
  switch (quarter) {
    case 1:
      return {x + v, y - u};
    case 2:
      return {x - u, y - v};
    case 3:
      return {x - v, y + u};
    default:
      return {x + u, y + v};
  }
}

void DrawTextLine(HDC dc, const Font& font, int32_t x, int32_t y, std::u16string_view text) {
  const int32_t quarter = Quarter(dc);
  const FontMetrics metrics = font.Metrics();
  // The whole cell is filled before the first glyph, so that a glyph reaching into its neighbour's
  // space is not painted over.
  if (dc->state.bkMode == OPAQUE) {
    const int32_t width = font.TextWidth(text);
    for (int32_t v = 0; v < metrics.height; ++v)
      for (int32_t u = 0; u < width; ++u) {
        const POINT p = Turn(x, y, u, v, quarter);
        Plot(dc, p.x, p.y, dc->state.bk);
      }
  }
  int32_t pen = 0;
  for (size_t at = 0; at < text.size();) {
    // NextCodePoint moves `at` past the character it returns, which is what ends this loop.
    const Glyph& glyph = font.GlyphFor(qvk::text::detail::NextCodePoint(text, at));
    for (int32_t j = 0; j < glyph.height; ++j)
      for (int32_t i = 0; i < glyph.width; ++i) {
        // The glyph's bits are one element per pixel, row after row without padding.
        if (!glyph.bits[static_cast<size_t>(j) * glyph.width + i]) continue;
        // glyph.top counts upwards from the baseline: with ascent 12 and top 9 the glyph's first
        // row is row 3 of the cell.
        const POINT p = Turn(x, y, pen + glyph.left + i, metrics.ascent - glyph.top + j, quarter);
        Plot(dc, p.x, p.y, dc->state.text);
      }
    pen += glyph.advance;
  }
}

// The underline of a line's prefixed character.
void DrawPrefixUnderline(HDC dc, const Font& font, int32_t x, int32_t y, const PrefixedText& line) {
  // line.underlined must be a real position in the text; DrawTextW tests for kNoUnderline before
  // calling.
  const std::u16string_view shown = line.shown;
  size_t at = line.underlined;
  // The text before the character has to be measured first, because NextCodePoint then moves `at`.
  const int32_t from = font.TextWidth(shown.substr(0, at));
  const int32_t width = font.Advance(qvk::text::detail::NextCodePoint(shown, at));
  const int32_t v = font.Metrics().ascent + kPrefixUnderlineDrop;
  const int32_t quarter = Quarter(dc);
  for (int32_t u = from; u < from + width; ++u) {
    const POINT p = Turn(x, y, u, v, quarter);
    Plot(dc, p.x, p.y, dc->state.text);
  }
}

// The results are views into `text`, which must outlive them. In single mode line breaks stay in
// the one line.
std::vector<std::u16string_view> Lines(std::u16string_view text, bool single) {
  std::vector<std::u16string_view> lines;
  if (single) {
    lines.push_back(text);
    return lines;
  }
  size_t start = 0;
  // Running to i == size closes the last line: "a\r\nb" gives "a" and "b", "a\n" gives "a" and an
  // empty line, and empty text gives one empty line.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\n') {
      std::u16string_view line = text.substr(start, i - start);
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      lines.push_back(line);
      start = i + 1;
    }
  }
  return lines;
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!Drawable(dc) || !rect || !IsLive(brush, GdiKind::Brush)) return 0;
  // A null brush paints nothing but still counts as success.
  if (brush->style != BS_NULL) PaintRect(dc, *rect, *brush, kRopPatCopy);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!Drawable(dc) || !rect || !IsLive(brush, GdiKind::Brush)) return 0;
  // An empty rectangle must stop here, as the one-pixel strips below would otherwise be painted
  // outside it.
  if (brush->style == BS_NULL || IsRectEmpty(rect)) return 1;
  const RECT r = *rect;
  // The four strips lie inside the rectangle. They overlap at the corners, which does no harm
  // since a pattern copy gives the same pixel twice.
  PaintRect(dc, {r.left, r.top, r.right, r.top + 1}, *brush, kRopPatCopy);
  PaintRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, *brush, kRopPatCopy);
  PaintRect(dc, {r.left, r.top, r.left + 1, r.bottom}, *brush, kRopPatCopy);
  PaintRect(dc, {r.right - 1, r.top, r.right, r.bottom}, *brush, kRopPatCopy);
  return 1;
}

bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Drawable(dc)) return false;
  const RECT r = Normalized(left, top, right, bottom);
  const GdiPen& pen = *dc->state.pen;
  // The fill leaves a one-pixel border for the outline, whatever the pen's width; with a null pen
  // it covers the full rectangle.
  const int32_t inset = pen.style == PS_NULL ? 0 : 1;
  if (dc->state.brush && dc->state.brush->style != BS_NULL) {
    PaintRect(dc, {r.left + inset, r.top + inset, r.right - inset, r.bottom - inset},
              *dc->state.brush, kRopPatCopy);
  }
  if (inset) {
    // Right and bottom are exclusive, hence the - 1. DrawLine omits its last pixel, so the four
    // lines run round in one direction and each starts on the corner the one before left out.
    DrawLine(dc, r.left, r.top, r.right - 1, r.top, pen);
    DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, pen);
    DrawLine(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, pen);
    DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, pen);
  }
  return true;
}

bool MoveToEx(HDC dc, int32_t x, int32_t y, POINT* previous) {
  if (!IsLive(dc, GdiKind::Dc)) return false;
  if (previous) *previous = dc->state.penPosition;
  dc->state.penPosition = {x, y};
  return true;
}

bool LineTo(HDC dc, int32_t x, int32_t y) {
  if (!Drawable(dc)) return false;
  DrawLine(dc, dc->state.penPosition.x, dc->state.penPosition.y, x, y, *dc->state.pen);
  // The end pixel is not drawn but becomes the next start, so joined lines draw their shared pixel
  // once.
  dc->state.penPosition = {x, y};
  return true;
}

bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
  if (!Drawable(dc)) return false;
  // Negative sizes extend to the left or upwards: x 10 with width -4 covers columns 6 to 9.
  const RECT r = Normalized(x, y, x + width, y + height);
  // Without a selected brush the default one is used, solid with colour 0.
  GdiBrush none;
  const GdiBrush& brush = dc->state.brush ? *dc->state.brush : none;
  PaintRect(dc, r, brush, (rop >> 16) & 0xFF);
  return true;
}

bool TextOutW(HDC dc, int32_t x, int32_t y, std::u16string_view text) {
  if (!Drawable(dc)) return false;
  const Font* font = FontOf(dc);
  if (!font) return false;
  // The text is drawn as one line, line breaks included; x, y is the top left of its cell before
  // the font's turn.
  DrawTextLine(dc, *font, x, y, text);
  return true;
}

bool GetTextExtentPoint32W(HDC dc, std::u16string_view text, SIZE* size) {
  const Font* font = FontOf(dc);
  if (!font || !size) return false;
  *size = {font->TextWidth(text), font->Metrics().height};
  return true;
}

bool GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  const Font* font = FontOf(dc);
  if (!font || !metrics) return false;
  const FontMetrics m = font->Metrics();
  metrics->tmHeight = m.height;
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  // The advance of the letter x serves as the average width.
  metrics->tmAveCharWidth = font->Advance(U'x');
  return true;
}

int DrawTextW(HDC dc, std::u16string_view text, RECT* rect, uint32_t format) {
  if (!IsLive(dc, GdiKind::Dc) || !rect) return 0;
  const Font* font = FontOf(dc);
  if (!font) return 0;
  const int32_t line_height = font->Metrics().height;
  std::vector<PrefixedText> lines;
  // PrefixedText holds the text to show with the prefixes resolved, so widths below are measured
  // without them.
  for (auto line : Lines(text, (format & DT_SINGLELINE) != 0))
    lines.push_back((format & DT_NOPREFIX) ? PrefixedText{std::u16string(line)}
                                           : ResolvePrefixes(line));
  const int32_t total = line_height * static_cast<int32_t>(lines.size());
  // This comes before the bitmap test, so text can be measured on a DC that has none. The left and
  // top edges stay, the other two are moved to fit.
  if (format & DT_CALCRECT) {
    int32_t widest = 0;
    for (const auto& line : lines) widest = std::max(widest, font->TextWidth(line.shown));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  if (!dc->bitmap()) return 0;
  int32_t y = rect->top;
  // Vertical alignment applies to single-line text alone; other text starts at the top. A line of
  // 16 centred in a height of 20 starts 2 below the top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->height() - line_height) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - line_height;
  }
  // The clip is narrowed between SaveDC and RestoreDC, so the caller's clip comes back unchanged.
  // A return added in between would have to restore it too.
  const int saved = SaveDC(dc);
  if (!(format & DT_NOCLIP))
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  for (const auto& line : lines) {
    const int32_t width = font->TextWidth(line.shown);
    int32_t x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (rect->width() - width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - width;
    // DT_PREFIXONLY draws just the underline, DT_HIDEPREFIX just the text.
    if (!(format & DT_PREFIXONLY)) DrawTextLine(dc, *font, x, y, line.shown);
    if (line.underlined != kNoUnderline && !(format & DT_HIDEPREFIX))
      DrawPrefixUnderline(dc, *font, x, y, line);
    y += line_height;
  }
  RestoreDC(dc, saved);
  // The result is the height of the whole text, even where the clip cut some of it off.
  return total;
}

}  // namespace qvk::gdi
