// Bit-block copies, stretches, alpha blending and DIB drawing of dc.h.
#include <algorithm>
#include <cstring>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/engine.h"

namespace qvk::gdi {
namespace {

// The part of the width × height area at x, y that the DC's clip box takes.
RECT ClippedArea(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The edges are half-open: x 2 with width 3 covers columns 2, 3 and 4. The clip box lies within
  // the selected bitmap, so loops over the result need no bounds test on the target.
  const RECT clip = dc->ClipBox(), drawn = {x, y, x + width, y + height};
  RECT area;
  IntersectRect(&area, &clip, &drawn);
  return area;
}

// Bits 16 to 23 of a raster operation code are its truth table over pattern, source and target, so
// SRCCOPY, 0x00CC0020, gives 0xCC.
uint32_t Rop3Of(uint32_t rop) { return (rop >> 16) & 0xFF; }
// A raster operation reads the source when its result differs between
// source 0 and 1 (the code's bits in pairs).
bool UsesSource(uint32_t rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }

// One axis of a copy: a negative extent starts at its corner pixel and runs
// backwards, so it covers origin + extent + 1 .. origin. `first` is the
// lowest coordinate covered.
struct Axis {
  int32_t first = 0;
  int32_t count = 0;
  bool backwards = false;
};
// Origin 10 with extent -4 gives first 7 and count 4, the pixels 7 to 10. Extent 0 gives count 0,
// which the callers must sort out before SpanOf divides by it.
Axis AxisOf(int32_t origin, int32_t extent) {
  if (extent >= 0) return {origin, extent, false};
  return {origin + extent + 1, -extent, true};
}

// The source span [begin, end) of target index i (from the target's low
// edge) along one axis; the nearest source index is `nearest`.
struct Span {
  // Absolute source coordinates, which may lie outside the source bitmap; Sample does the bounds
  // test.
  int32_t begin, end, nearest;
};
Span SpanOf(int32_t i, const Axis& target, const Axis& source) {
  const int64_t sn = source.count, dn = target.count;
  // Shrinking 10 pixels to 4, target index 1 covers begin 10 / 4 = 2 to end 20 / 4 = 5. The
  // products are taken in 64 bits because two large extents would overflow 32.
  int32_t begin = static_cast<int32_t>(i * sn / dn);
  // When enlarging, both quotients can be equal, so the span is kept at least one pixel long: 2
  // pixels stretched to 5 give index 1 the span [0, 1).
  int32_t end = std::max(begin + 1, static_cast<int32_t>((i + 1) * sn / dn));
  // This is the source pixel under the centre of the target pixel, (i + 1/2) × sn / dn, doubled to
  // stay in integers. For 10 to 4 and index 1 it is 30 / 8 = 3.
  int32_t nearest = static_cast<int32_t>((2 * int64_t{i} + 1) * sn / (2 * dn));
  // Two reversed axes cancel out; the span is mirrored when just one of them runs backwards. In a
  // source of 10 pixels [2, 5) becomes [5, 8) and the nearest index 3 becomes 6.
  if (target.backwards != source.backwards) {
    const int32_t b = source.count - end, e = source.count - begin;
    begin = b, end = e, nearest = source.count - 1 - nearest;
  }
  return {source.first + begin, source.first + end, source.first + nearest};
}

// The source's colour in the target's terms: a monochrome source's 1 is
// the target DC's background colour, its 0 the text colour.
COLORREF SourceColor(const GdiDc& source, const GdiDc& target, int32_t x, int32_t y) {
  // There is no bounds test here, so the caller must pass a source with a bitmap and coordinates
  // inside it.
  const GdiBitmap& b = *source.bitmap();
  // A 1-bit DIB section does not count as monochrome and takes its colours from its own table
  // instead.
  if (b.monochrome()) return b.Index(x, y) ? target.state.bk : target.state.text;
  return b.Color(x, y);
}

bool Inside(const GdiBitmap& b, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < b.width && y < b.height;
}

// The colour a target pixel takes from the source pixels it covers, by
// stretch mode. HALFTONE averages each channel over the covered box,
// rounding half up: (sum + n / 2) / n. BLACKONWHITE ANDs the colour values
// (black wins), WHITEONBLACK ORs them (white wins); COLORONCOLOR, and every
// mode when the source is not larger, takes the nearest pixel. Pixels
// outside the source are left out; false when none is inside.
bool Sample(const GdiDc& source, const GdiDc& target, const Span& sx, const Span& sy, int mode,
            bool shrinking, COLORREF* color) {
  const GdiBitmap& b = *source.bitmap();
  // The caller sets `shrinking` when either axis shrinks, so a stretch that shrinks one axis and
  // enlarges the other still combines pixels, with spans of one pixel on the enlarged axis.
  if (!shrinking || mode == static_cast<int>(COLORONCOLOR)) {
    if (!Inside(b, sx.nearest, sy.nearest)) return false;
    *color = SourceColor(source, target, sx.nearest, sy.nearest);
    return true;
  }
  // The start values are neutral for their operation: all 24 colour bits set for the AND, zero for
  // the OR.
  uint32_t combined = mode == static_cast<int>(BLACKONWHITE) ? 0xFFFFFF : 0;
  uint32_t red = 0, green = 0, blue = 0, n = 0;
  // The span is cut to the bitmap, so a box that hangs over the edge is combined from its inner
  // pixels and n counts just those.
  for (int32_t y = std::max(0, sy.begin); y < std::min(b.height, sy.end); ++y) {
    for (int32_t x = std::max(0, sx.begin); x < std::min(b.width, sx.end); ++x) {
      const COLORREF c = SourceColor(source, target, x, y);
      if (mode == static_cast<int>(BLACKONWHITE))
        combined &= c;
      else if (mode == static_cast<int>(WHITEONBLACK))
        combined |= c;
      red += GetRValue(c), green += GetGValue(c), blue += GetBValue(c);
      ++n;
    }
  }
  // This also keeps the average below from dividing by zero.
  if (n == 0) return false;
  // Two pixels with red 10 and 11 give (21 + 1) / 2 = 11.
  if (mode == static_cast<int>(HALFTONE)) {
    combined =
        RGB(static_cast<uint8_t>((red + n / 2) / n), static_cast<uint8_t>((green + n / 2) / n),
            static_cast<uint8_t>((blue + n / 2) / n));
  }
  *color = combined;
  return true;
}

// The unstretched copy between bitmaps of one layout: rows as they are.
bool CopyRowsDirect(GdiDc& target, const GdiDc& source, const RECT& area, int32_t dx, int32_t dy) {
  // dx and dy lead from target to source coordinates. The area must lie inside both bitmaps, which
  // Transfer makes sure of before the call, as the rows are copied unchecked.
  GdiBitmap& t = *target.bitmap();
  const GdiBitmap& s = *source.bitmap();
  // Below 8 bits a pixel need not start on a byte, and 8-bit indexes mean the same colours just
  // when the tables match. On false nothing has been written and the caller goes on pixel by
  // pixel.
  if (t.bitsPerPixel != s.bitsPerPixel || t.bitsPerPixel < 8 ||
      (t.bitsPerPixel == 8 && t.colors != s.colors)) {
    return false;
  }
  const size_t bytes_per_pixel = t.bitsPerPixel / 8u;
  // Going row by row through Row() lets the two bitmaps differ in stride and in top-down or
  // bottom-up order.
  for (int32_t y = area.top; y < area.bottom; ++y) {
    std::memmove(t.Row(y) + bytes_per_pixel * area.left,
                 s.Row(y + dy) + bytes_per_pixel * (area.left + dx),
                 bytes_per_pixel * area.width());
  }
  return true;
}

// BitBlt and StretchBlt both end here. The source handle is looked at just when the operation
// reads the source, so a pattern fill may pass null.
bool Transfer(HDC target, Axis tx, Axis ty, HDC source, Axis sx, Axis sy, uint32_t rop) {
  if (!IsLive(target, GdiKind::Dc) || !target->bitmap()) return false;
  const uint32_t rop3 = Rop3Of(rop);
  const bool uses_source = UsesSource(rop3);
  if (uses_source && (!IsLive(source, GdiKind::Dc) || !source->bitmap())) return false;
  // A zero extent is a success that draws nothing. These two returns also keep a zero divisor away
  // from SpanOf.
  if (tx.count == 0 || ty.count == 0) return true;
  if (uses_source && (sx.count == 0 || sy.count == 0)) return true;
  GdiBitmap& t = *target->bitmap();
  const RECT area = ClippedArea(target, tx.first, ty.first, tx.count, ty.count);
  // BitBlt builds source and target axes from the same extents, so its copies do not count as
  // stretched, whatever their sign.
  const bool stretched =
      uses_source && (tx.count != sx.count || ty.count != sy.count ||
                      tx.backwards != sx.backwards || ty.backwards != sy.backwards);
  if (uses_source && rop3 == Rop3Of(SRCCOPY) && !stretched && source->bitmap() != &t) {
    // Target column 10 fed from source column 3 gives dx = -7, so target column 12 reads source
    // column 5.
    const int32_t dx = sx.first - tx.first, dy = sy.first - ty.first;
    const GdiBitmap& s = *source->bitmap();
    // This is the source bitmap in target coordinates: with dx = -7 a source 100 wide covers
    // target columns 7 to 106. If the area reaches beyond it, the loop below has to skip the
    // pixels that have no source.
    const RECT source_area = {-dx, -dy, s.width - dx, s.height - dy};
    RECT inside;
    IntersectRect(&inside, &area, &source_area);
    if (inside == area && CopyRowsDirect(*target, *source, area, dx, dy)) return true;
  }
  const bool shrinking_x = sx.count > tx.count, shrinking_y = sy.count > ty.count;
  const int mode = target->state.stretchMode;
  const GdiBrush* brush = target->state.brush;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    // Counting from the low edge is right for a backwards axis too, since SpanOf does the
    // mirroring itself.
    const Span span_y = uses_source ? SpanOf(y - ty.first, ty, sy) : Span{};
    for (int32_t x = area.left; x < area.right; ++x) {
      const COLORREF pattern = brush ? target->BrushColorAt(*brush, x, y) : 0;
      COLORREF s_color = 0;
      if (uses_source) {
        const Span span_x = SpanOf(x - tx.first, tx, sx);
        // A target pixel whose source lies outside the bitmap keeps its value.
        if (!Sample(*source, *target, span_x, span_y, mode, shrinking_x || shrinking_y, &s_color)) {
          continue;
        }
      }
      if (t.monochrome()) {
        const bool mono_source = uses_source && source->bitmap()->monochrome();
        // The operation works on single bits here. SourceColor has turned a monochrome source's 1
        // into the target's background colour, so that colour is compared to get the bit back; a
        // colour source gives 1 where it equals the source DC's own background colour.
        const uint32_t s = uses_source ? (mono_source ? (s_color == target->state.bk ? 1u : 0u)
                                                      : (s_color == source->state.bk ? 1u : 0u))
                                       : 0u;
        const uint32_t p = t.ValueFor(pattern);
        t.SetIndex(x, y, ApplyRop3(rop3, p, s, t.Index(x, y)) & 1);
      } else {
        t.SetColor(x, y, ApplyRop3(rop3, pattern, s_color, t.Color(x, y)) & 0xFFFFFF);
      }
    }
  }
  return true;
}

// The sum must be capped before the cast, which would wrap: 200 + 80 becomes 255 and not 24.
uint8_t Channel(uint32_t value) { return static_cast<uint8_t>(std::min<uint32_t>(value, 255)); }

}  // namespace

bool BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
            int32_t source_x, int32_t source_y, uint32_t rop) {
  return Transfer(target, AxisOf(x, width), AxisOf(y, height), source, AxisOf(source_x, width),
                  AxisOf(source_y, height), rop);
}

bool StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                int32_t source_x, int32_t source_y, int32_t source_width, int32_t source_height,
                uint32_t rop) {
  // Extents of opposite sign mirror the image along that axis. A negative source width starts at
  // source_x and reads leftwards from there.
  return Transfer(target, AxisOf(x, width), AxisOf(y, height), source,
                  AxisOf(source_x, source_width), AxisOf(source_y, source_height), rop);
}

// Each channel c of the target, with the constant alpha k:
// without AC_SRC_ALPHA c = (s × k + c × (255 − k) + 127) / 255;
// with it the source is pre-multiplied: s' = (s × k + 127) / 255 and
// a' = (a × k + 127) / 255, c = min(255, s' + (c × (255 − a') + 127) / 255),
// and a 32-bit target's alpha likewise from a'.
bool AlphaBlend(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                int32_t source_x, int32_t source_y, int32_t source_width, int32_t source_height,
                BLENDFUNCTION blend) {
  if (!IsLive(target, GdiKind::Dc) || !target->bitmap() || !IsLive(source, GdiKind::Dc) ||
      !source->bitmap() || blend.BlendOp != AC_SRC_OVER) {
    return false;
  }
  // Unlike StretchBlt, blending does not mirror, so negative extents fail.
  if (width < 0 || height < 0 || source_width < 0 || source_height < 0) return false;
  const GdiBitmap& s = *source->bitmap();
  // A source rectangle that leaves the bitmap fails the whole call, where Transfer would skip the
  // pixels outside.
  if (source_x < 0 || source_y < 0 || source_x + source_width > s.width ||
      source_y + source_height > s.height) {
    return false;
  }
  // The test comes after the checks above, so a call with bad arguments fails even when its size
  // is zero.
  if (width == 0 || height == 0 || source_width == 0 || source_height == 0) return true;
  GdiBitmap& t = *target->bitmap();
  const Axis tx{x, width}, ty{y, height}, sx{source_x, source_width}, sy{source_y, source_height};
  const RECT area = ClippedArea(target, x, y, width, height);
  const uint32_t k = blend.SourceConstantAlpha;
  // AC_SRC_ALPHA has an effect on 32-bit sources alone; at other depths the constant alpha is used
  // by itself.
  const bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) && s.bitsPerPixel == 32;
  for (int32_t py = area.top; py < area.bottom; ++py) {
    // The nearest pixel is taken whatever the DC's stretch mode is, with no averaging when
    // shrinking.
    const int32_t from_y = SpanOf(py - y, ty, sy).nearest;
    for (int32_t px = area.left; px < area.right; ++px) {
      const int32_t from_x = SpanOf(px - x, tx, sx).nearest;
      const COLORREF sc = SourceColor(*source, *target, from_x, from_y);
      const uint32_t d = t.bitsPerPixel == 32 ? t.Index(px, py) : t.Color(px, py);
      uint32_t r, g, b, a = d >> 24;
      if (!per_pixel) {
        r = BlendChannel(GetRValue(sc), GetRValue(d), k);
        g = BlendChannel(GetGValue(sc), GetGValue(d), k);
        b = BlendChannel(GetBValue(sc), GetBValue(d), k);
      } else {
        // With k 128, source alpha 128 becomes 16511 / 255 = 64. A source red of 100 then gives
        // 50, a target red of 200 gives (200 × 191 + 127) / 255 = 150, and the result is 200.
        const uint32_t alpha = (((s.Index(from_x, from_y) >> 24) & 0xFF) * k + 127) / 255;
        auto premultiplied = [k](uint32_t c) { return (c * k + 127) / 255; };
        auto under = [alpha](uint32_t c) { return (c * (255 - alpha) + 127) / 255; };
        r = Channel(premultiplied(GetRValue(sc)) + under(GetRValue(d)));
        g = Channel(premultiplied(GetGValue(sc)) + under(GetGValue(d)));
        b = Channel(premultiplied(GetBValue(sc)) + under(GetBValue(d)));
        a = Channel(alpha + under(a));
      }
      const COLORREF out =
          RGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
      // A 32-bit target keeps its top byte under a constant alpha and gets the blended one with
      // per-pixel alpha.
      if (t.bitsPerPixel == 32)
        t.SetIndex(px, py, out | (per_pixel ? a << 24 : d & 0xFF000000));
      else
        t.SetColor(px, py, out);
    }
  }
  return true;
}

int32_t SetDIBitsToDevice(HDC dc, int32_t x, int32_t y, uint32_t width, uint32_t height,
                          int32_t source_x, int32_t source_y, uint32_t first_scan,
                          uint32_t scan_count, const void* bits, const BITMAPINFO* info, uint32_t) {
  if (!IsLive(dc, GdiKind::Dc) || !dc->bitmap() || !bits || !info) return 0;
  const BitmapInfoHeader& h = info->bmiHeader;
  const uint16_t depth = h.biBitCount;
  if (h.biCompression != BI_RGB || h.biWidth <= 0 ||
      (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)) {
    return 0;
  }
  const bool top_down = h.biHeight < 0;
  // The height is widened before it is negated, because the lowest 32-bit value has no positive
  // counterpart.
  const int64_t dib_height = top_down ? -int64_t{h.biHeight} : h.biHeight;
  const uint64_t stride = DibStride(static_cast<uint32_t>(h.biWidth), depth);
  const uint32_t entries = std::min<uint32_t>(DibPaletteEntries(h), 256);
  const auto* base = static_cast<const uint8_t*>(bits);
  GdiBitmap& t = *dc->bitmap();
  const RECT clip = dc->ClipBox();
  // `bits` starts at row first_scan of the DIB, so the buffer is indexed by i while r places the
  // row in the whole image.
  for (uint32_t i = 0; i < scan_count; ++i) {
    // DIB row r counted from the bottom (the top for a top-down DIB).
    const int64_t r = int64_t{first_scan} + i;
    if (r >= dib_height || r < source_y || r >= int64_t{source_y} + height) continue;
    const int64_t from_bottom = r - source_y;
    const int64_t ty = top_down ? y + from_bottom : y + int64_t{height} - 1 - from_bottom;
    if (ty < clip.top || ty >= clip.bottom) continue;
    const uint8_t* row = base + stride * i;
    for (uint32_t c = 0; c < width; ++c) {
      const int64_t sx = int64_t{source_x} + c, tx = int64_t{x} + c;
      if (sx < 0 || sx >= h.biWidth || tx < clip.left || tx >= clip.right) continue;
      COLORREF color;
      if (depth >= 24) {
        // The bytes are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
        const uint8_t* p = row + static_cast<size_t>(sx) * (depth / 8u);
        color = RGB(p[2], p[1], p[0]);
      } else {
        // The leftmost pixel sits in the highest bits: at 4 bits the byte 0xA3 holds index 10,
        // then 3.
        const uint32_t index = depth == 8   ? row[sx]
                               : depth == 4 ? (row[sx / 2] >> ((sx & 1) ? 0 : 4)) & 0x0F
                                            : (row[sx / 8] >> (7 - (sx & 7))) & 1;
        // An index beyond the colour table leaves the target pixel as it was.
        if (index >= entries) continue;
        const RgbQuad& q = info->bmiColors[index];
        color = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
      }
      t.SetColor(static_cast<int32_t>(tx), static_cast<int32_t>(ty), color);
    }
  }
  // Rows that were clipped or skipped count too.
  return static_cast<int32_t>(scan_count);
}

bool DrawIconEx(HDC dc, int32_t x, int32_t y, HICON icon, int32_t width, int32_t height, uint32_t,
                HBRUSH, uint32_t flags) {
  if (!IsLive(dc, GdiKind::Dc) || !dc->bitmap() || !IsLive(icon, GdiKind::Icon)) return false;
  const DibSection& dib = icon->dib;
  // Zero stands for the icon's own size, separately for width and height.
  if (width == 0) width = dib.width();
  if (height == 0) height = dib.height();
  if (width < 0 || height < 0) return false;
  GdiBitmap& t = *dc->bitmap();
  const Axis tx{x, width}, ty{y, height}, sx{0, dib.width()}, sy{0, dib.height()};
  const RECT area = ClippedArea(dc, x, y, width, height);
  for (int32_t py = area.top; py < area.bottom; ++py) {
    const int32_t from_y = SpanOf(py - y, ty, sy).nearest;
    for (int32_t px = area.left; px < area.right; ++px) {
      const RgbQuad s = dib.Pixel32(SpanOf(px - x, tx, sx).nearest, from_y);
      const COLORREF d = t.Color(px, py);
      if ((flags & DI_IMAGE) == 0) {
        if (s.rgbReserved == 0) t.SetColor(px, py, 0);
        continue;
      }
      // With DI_IMAGE but no DI_MASK the icon's alpha is ignored and it is drawn opaque.
      const uint32_t a = (flags & DI_MASK) ? s.rgbReserved : 255;
      t.SetColor(
          px, py,
          RGB(BlendChannel(s.rgbRed, GetRValue(d), a), BlendChannel(s.rgbGreen, GetGValue(d), a),
              BlendChannel(s.rgbBlue, GetBValue(d), a)));
    }
  }
  return true;
}

}  // namespace qvk::gdi
