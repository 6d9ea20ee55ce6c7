#include "platform/gdi/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/gdi/surface.h"

namespace qvk::gdi {

namespace {


RECTL Ordered(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}
RECTL SurfaceRect(const SURFOBJ& s) { return {0, 0, s.sizlBitmap.cx, s.sizlBitmap.cy}; }

// Calls `draw` with every part of `area` that the clip object and the surface leave.
template <typename Draw>
void ForEachClipped(const SURFOBJ& target, const CLIPOBJ* clip, const RECTL& area, Draw&& draw) {
  RECTL bounded = Intersect(area, SurfaceRect(target));
  if (clip && clip->iDComplexity != DC_TRIVIAL) bounded = Intersect(bounded, clip->rclBounds);
  if (IsEmpty(bounded)) return;
  if (clip && clip->iDComplexity == DC_COMPLEX) {
    for (const RECTL& piece : clip->rects) {
      const RECTL part = Intersect(bounded, piece);
      if (!IsEmpty(part)) draw(part);
    }
    return;
  }
  draw(bounded);
}

bool RopNeedsSource(uint32_t rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
bool RopNeedsPattern(uint32_t rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }

// The value of a source pixel in the target's format.
uint32_t Translate(const XLATEOBJ* xlate, const SURFOBJ& source, uint32_t target_format,
                   uint32_t raw) {
  if (xlate && (xlate->flXlate & (XO_TABLE | XO_TO_MONO))) return XLATEOBJ_iXlate(xlate, raw);
  if (source.iBitmapFormat == target_format) return raw;
  // No table: indexed sources as grey ramps, colour to grey or to mono by luminance.
  uint32_t color = raw;
  if (source.iBitmapFormat == BMF_1BPP) color = raw ? 0xFFFFFF : 0;
  if (source.iBitmapFormat == BMF_8BPP) color = raw * 0x010101u;
  const uint32_t r = color >> 16 & 0xFF, g = color >> 8 & 0xFF, b = color & 0xFF;
  const uint32_t grey = (r * 306 + g * 601 + b * 117) >> 10;
  switch (target_format) {
    case BMF_24BPP:
      return color;
    case BMF_8BPP:
      return grey;
    case BMF_1BPP:
      return grey >= 128 ? 1 : 0;
    default:
      return 0;
  }
}

// A brush's colour at a pixel: solid, or the realised pattern tiled from the origin.
class BrushSampler {
 public:
  BrushSampler(BRUSHOBJ* brush, const POINTL* origin, uint32_t target_format) {
    if (!brush) return;
    if (brush->iSolidColor != kPatternBrush) {
      solid_ = brush->iSolidColor & PixelMask(target_format);
      return;
    }
    pattern_ = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    if (!pattern_ && brush->pattern) {
      BRUSHOBJ local;
      if (EngRealizeBrush(&local, brush->pattern, brush->patternXlate, target_format)) {
        own_ = local.realized;
        pattern_ = own_.get();
      }
    }
    if (pattern_ && (pattern_->width < 1 || pattern_->height < 1)) pattern_ = nullptr;
    if (origin) origin_ = *origin;
  }
  bool valid() const { return solid_.has_value() || pattern_; }
  uint32_t At(int32_t x, int32_t y) const {
    if (solid_) return *solid_;
    const int32_t px = ((x - origin_.x) % pattern_->width + pattern_->width) % pattern_->width;
    const int32_t py = ((y - origin_.y) % pattern_->height + pattern_->height) % pattern_->height;
    return pattern_->colors[static_cast<size_t>(py) * pattern_->width + px];
  }

 private:
  std::optional<uint32_t> solid_;
  const RealizedBrush* pattern_ = nullptr;
  std::shared_ptr<RealizedBrush> own_;
  POINTL origin_;
};

// The source coordinate of target coordinate t in a stretch of [t0, t0 + tn)
// onto [s0, s0 + sn): the source pixel under the target pixel's centre.
int32_t StretchSource(int32_t t, int32_t t0, int32_t tn, int32_t s0, int32_t sn, bool mirror) {
  int64_t offset = (2 * int64_t{t - t0} + 1) * sn / (2 * int64_t{tn});
  if (mirror) offset = sn - 1 - offset;
  return static_cast<int32_t>(s0 + offset);
}

struct StretchMap {
  RECTL target;  // ordered
  RECTL source;  // ordered
  bool mirrorX = false;
  bool mirrorY = false;
  int32_t SourceX(int32_t x) const {
    return StretchSource(x, target.left, target.right - target.left, source.left,
                         source.right - source.left, mirrorX);
  }
  int32_t SourceY(int32_t y) const {
    return StretchSource(y, target.top, target.bottom - target.top, source.top,
                         source.bottom - source.top, mirrorY);
  }
};

std::optional<StretchMap> MakeStretch(const RECTL* target_rect, const RECTL* source_rect) {
  if (!target_rect || !source_rect) return std::nullopt;
  StretchMap map;
  map.target = Ordered(*target_rect);
  map.source = Ordered(*source_rect);
  if (IsEmpty(map.target) || IsEmpty(map.source)) return std::nullopt;
  map.mirrorX =
      (target_rect->right < target_rect->left) != (source_rect->right < source_rect->left);
  map.mirrorY =
      (target_rect->bottom < target_rect->top) != (source_rect->bottom < source_rect->top);
  return map;
}

bool InsideSurface(const SURFOBJ& s, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < s.sizlBitmap.cx && y < s.sizlBitmap.cy;
}

// Calls `use(x, y, source value)` for every target pixel of the stretch that
// the clip leaves and whose source pixel lies on the source.
template <typename Use>
void ForEachStretched(const SURFOBJ& target, const SURFOBJ& source, const CLIPOBJ* clip,
                      const StretchMap& map, Use&& use) {
  ForEachClipped(target, clip, map.target, [&](const RECTL& part) {
    for (int32_t y = part.top; y < part.bottom; ++y) {
      const int32_t sy = map.SourceY(y);
      for (int32_t x = part.left; x < part.right; ++x) {
        const int32_t sx = map.SourceX(x);
        if (InsideSurface(source, sx, sy)) use(x, y, GetPixel(source, sx, sy));
      }
    }
  });
}

bool RopNeedsTarget(uint32_t rop3) { return ((rop3 >> 1) ^ rop3) & 0x55; }

uint32_t BytesPerPixel(uint32_t format) {
  return format == BMF_24BPP ? 3 : format == BMF_8BPP ? 1 : 0;
}

// The target columns [first, last) of a part whose source pixels lie on the
// source, and each one's source column: the columns are monotonic, so those
// on the source are one run.
struct SourceColumns {
  std::vector<int32_t> columns;
  int32_t first = 0, last = 0;
  void Map(const StretchMap& map, const RECTL& part, int32_t source_width) {
    const int32_t n = part.right - part.left;
    columns.resize(static_cast<size_t>(n));
    first = n;
    last = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t sx = columns[static_cast<size_t>(i)] = map.SourceX(part.left + i);
      if (sx < 0 || sx >= source_width) continue;
      first = std::min(first, i);
      last = i + 1;
    }
  }
  // One to one: the run's source pixels lie side by side.
  bool Contiguous() const {
    return first < last &&
           columns[static_cast<size_t>(last - 1)] - columns[static_cast<size_t>(first)] ==
               last - 1 - first;
  }
};

// StretchWithRop without a mask: one raster operation for every pixel, done
// row by row. Same-format copies move bytes; every other operation reads the
// source and target rows, applies the operation and writes the row back.
void StretchRowsWithRop(SURFOBJ& target, const SURFOBJ* source, const CLIPOBJ* clip,
                        const XLATEOBJ* xlate, const StretchMap& map, const BrushSampler& pattern,
                        uint32_t rop) {
  const bool needs_source = RopNeedsSource(rop), needs_pattern = RopNeedsPattern(rop),
             needs_target = RopNeedsTarget(rop);
  const uint32_t format = target.iBitmapFormat, value_mask = PixelMask(format);
  const bool translates = needs_source && (source->iBitmapFormat != format ||
                                           (xlate && (xlate->flXlate & (XO_TABLE | XO_TO_MONO))));
  const uint32_t bytes_per_pixel = BytesPerPixel(format);
  const bool byte_copy = rop == kRopSrcCopy && !translates && bytes_per_pixel != 0;
  SourceColumns map_x;
  std::vector<uint32_t> s_row, d_row, p_row;
  ForEachClipped(target, clip, map.target, [&](const RECTL& part) {
    int32_t first = 0, last = part.right - part.left;
    if (needs_source) {
      map_x.Map(map, part, source->sizlBitmap.cx);
      first = map_x.first;
      last = map_x.last;
      if (first >= last) return;
    }
    const auto n = static_cast<size_t>(last - first);
    const int32_t x0 = part.left + first;
    const bool contiguous = needs_source && map_x.Contiguous();
    s_row.assign(n, 0);
    d_row.assign(n, 0);
    p_row.assign(n, 0);
    for (int32_t y = part.top; y < part.bottom; ++y) {
      const int32_t sy = map.SourceY(y);
      if (needs_source && (sy < 0 || sy >= source->sizlBitmap.cy)) continue;
      const int32_t sx0 = needs_source ? map_x.columns[static_cast<size_t>(first)] : 0;
      if (byte_copy && contiguous) {
        const auto* from = static_cast<const uint8_t*>(source->pvScan0) +
                           static_cast<ptrdiff_t>(sy) * source->lDelta +
                           static_cast<size_t>(sx0) * bytes_per_pixel;
        auto* to = static_cast<uint8_t*>(target.pvScan0) +
                   static_cast<ptrdiff_t>(y) * target.lDelta +
                   static_cast<size_t>(x0) * bytes_per_pixel;
        std::memmove(to, from, n * bytes_per_pixel);
        continue;
      }
      if (needs_source) {
        if (contiguous) {
          ReadPixels(*source, sx0, sy, static_cast<int32_t>(n), s_row.data());
        } else {
          for (size_t i = 0; i < n; ++i) s_row[i] = GetPixel(*source, map_x.columns[first + i], sy);
        }
        if (translates) {
          for (uint32_t& v : s_row) v = Translate(xlate, *source, format, v);
        }
      }
      if (needs_target) ReadPixels(target, x0, y, static_cast<int32_t>(n), d_row.data());
      if (needs_pattern) {
        for (size_t i = 0; i < n; ++i) p_row[i] = pattern.At(x0 + static_cast<int32_t>(i), y);
      }
      for (size_t i = 0; i < n; ++i)
        d_row[i] = ApplyRop3(rop, p_row[i], s_row[i], d_row[i]) & value_mask;
      WritePixels(target, x0, y, static_cast<int32_t>(n), d_row.data());
    }
  });
}

// The common body of the stretching calls: per target pixel the source pixel,
// its translation, the mask's choice of raster operation, and the operation;
// without a mask by rows.
BOOL StretchWithRop(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                    const StretchMap& map, const POINTL* mask_point, BRUSHOBJ* brush,
                    const POINTL* brush_origin, ROP4 rop4) {
  const uint32_t fore = rop4 & 0xFF, back = (rop4 >> 8) & 0xFF;
  const bool needs_source = RopNeedsSource(fore) || (mask && RopNeedsSource(back));
  const bool needs_pattern = RopNeedsPattern(fore) || (mask && RopNeedsPattern(back));
  if (!HasPixels(target) || (needs_source && !HasPixels(source))) return kFalse;
  BrushSampler pattern(brush, brush_origin, target->iBitmapFormat);
  if (needs_pattern && !pattern.valid()) return kFalse;
  // A blit within one surface keeps the pixel order's result.
  const bool same_surface = source && source->pvScan0 == target->pvScan0;
  if (!mask && !same_surface) {
    StretchRowsWithRop(*target, source, clip, xlate, map, pattern, fore);
    return kTrue;
  }
  const uint32_t value_mask = PixelMask(target->iBitmapFormat);
  ForEachClipped(*target, clip, map.target, [&](const RECTL& part) {
    for (int32_t y = part.top; y < part.bottom; ++y) {
      const int32_t sy = map.SourceY(y);
      for (int32_t x = part.left; x < part.right; ++x) {
        const int32_t sx = map.SourceX(x);
        uint32_t rop = fore;
        if (mask) {
          const POINTL m = mask_point ? *mask_point : POINTL{};
          rop =
              GetPixel(*mask, m.x + sx - map.source.left, m.y + sy - map.source.top) ? fore : back;
        }
        uint32_t s = 0;
        if (RopNeedsSource(rop)) {
          if (!InsideSurface(*source, sx, sy)) continue;  // nothing to copy from there
          s = Translate(xlate, *source, target->iBitmapFormat, GetPixel(*source, sx, sy));
        }
        const uint32_t p = RopNeedsPattern(rop) ? pattern.At(x, y) : 0;
        const uint32_t d = GetPixel(*target, x, y);
        SetPixel(*target, x, y, ApplyRop3(rop, p, s, d) & value_mask);
      }
    }
  });
  return kTrue;
}

// Pixels of a polygon set: those whose centres the edges enclose, by the
// fill mode, with the pixel and span callback `paint(y, x0, x1)`.
template <typename Paint>
void ScanPolygons(const std::vector<std::vector<POINTFIX>>& polygons, bool winding,
                  const RECTL& area, Paint&& paint) {
  struct Crossing {
    double x;
    int direction;
  };
  std::vector<Crossing> crossings;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (const auto& polygon : polygons) {
      const size_t n = polygon.size();
      for (size_t i = 0; i < n; ++i) {
        const POINTFIX& a = polygon[i];
        const POINTFIX& b = polygon[(i + 1) % n];
        const double ay = a.y / 16.0, by = b.y / 16.0;
        if (ay == by) continue;
        const double lo = std::min(ay, by), hi = std::max(ay, by);
        if (yc < lo || yc >= hi) continue;
        const double t = (yc - ay) / (by - ay);
        crossings.push_back({a.x / 16.0 + t * (b.x - a.x) / 16.0, by > ay ? 1 : -1});
      }
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
    int count = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      count += winding ? crossings[i].direction : 1;
      const bool inside = winding ? count != 0 : (count & 1) != 0;
      if (!inside) continue;
      // Pixels whose centre x + 0.5 lies in [x_a, x_b).
      const auto x0 = static_cast<int32_t>(std::ceil(crossings[i].x - 0.5));
      const auto x1 = static_cast<int32_t>(std::ceil(crossings[i + 1].x - 0.5));
      const int32_t from = std::max(x0, area.left), to = std::min(x1, area.right);
      if (from < to) paint(y, from, to);
    }
  }
}

std::vector<std::vector<POINTFIX>> Polygons(const PATHOBJ& path) {
  std::vector<std::vector<POINTFIX>> polygons;
  for (const auto& sub : path.subpaths) {
    if (sub.points.size() >= 2) polygons.push_back(sub.points);  // every subpath closes for a fill
  }
  return polygons;
}

RECTL PixelBounds(const std::vector<std::vector<POINTFIX>>& polygons) {
  RECTL r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& polygon : polygons) {
    for (const POINTFIX& p : polygon) {
      r.left = std::min(r.left, p.x >> kFixShift);
      r.top = std::min(r.top, p.y >> kFixShift);
      r.right = std::max(r.right, (p.x >> kFixShift) + 2);
      r.bottom = std::max(r.bottom, (p.y >> kFixShift) + 2);
    }
  }
  return r.left > r.right ? RECTL{} : r;
}

BOOL FillPolygons(SURFOBJ* target, const std::vector<std::vector<POINTFIX>>& polygons,
                  CLIPOBJ* clip, BRUSHOBJ* brush, const POINTL* brush_origin, MIX mix,
                  bool winding) {
  if (!HasPixels(target)) return kFalse;
  BrushSampler pen(brush, brush_origin, target->iBitmapFormat);
  if (!pen.valid()) return kFalse;
  const uint32_t rop2 = mix & 0xFF, value_mask = PixelMask(target->iBitmapFormat);
  ForEachClipped(*target, clip, PixelBounds(polygons), [&](const RECTL& part) {
    ScanPolygons(polygons, winding, part, [&](int32_t y, int32_t x0, int32_t x1) {
      for (int32_t x = x0; x < x1; ++x) {
        SetPixel(*target, x, y,
                 ApplyRop2(rop2, pen.At(x, y), GetPixel(*target, x, y)) & value_mask);
      }
    });
  });
  return kTrue;
}

bool InsideClip(const SURFOBJ& target, const CLIPOBJ* clip, int32_t x, int32_t y) {
  if (!InsideSurface(target, x, y)) return false;
  if (!clip || clip->iDComplexity == DC_TRIVIAL) return true;
  const auto in = [&](const RECTL& r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  if (!in(clip->rclBounds)) return false;
  if (clip->iDComplexity != DC_COMPLEX) return true;
  return std::any_of(clip->rects.begin(), clip->rects.end(), in);
}

// A Bresenham line from (x1, y1) towards (x2, y2), the end point excluded:
// along the major axis one pixel per step, the minor offset rounded to the
// nearest pixel with ties towards the start point.
template <typename Plot>
void Bresenham(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot&& plot) {
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t major = std::max(std::abs(dx), std::abs(dy)),
                minor = std::min(std::abs(dx), std::abs(dy));
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int32_t step_major = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int32_t step_minor = (x_major ? dy : dx) < 0 ? -1 : 1;
  for (int64_t i = 0; i < major; ++i) {
    const int64_t offset = (2 * i * minor + major - 1) / (2 * major);
    const auto along = static_cast<int32_t>(i * step_major),
               across = static_cast<int32_t>(offset * step_minor);
    if (x_major) {
      plot(x1 + along, y1 + across);
    } else {
      plot(x1 + across, y1 + along);
    }
  }
}

int32_t RoundFix(FIX v) { return (v + (1 << (kFixShift - 1))) >> kFixShift; }

float LineWidth(const LINEATTRS* line, const XFORMOBJ* xform) {
  if (!line || !(line->fl & LA_GEOMETRIC)) return 1.0f;
  float width = line->elWidth.e;
  if (xform) width *= std::sqrt(std::abs(xform->m11 * xform->m22 - xform->m12 * xform->m21));
  return width;
}

}  // namespace

uint32_t ApplyRop3(uint32_t rop3, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop3 & 0xFF) {
    case kRopSrcCopy:
      return s;
    case kRopPatCopy:
      return p;
    case kRopBlackness:
      return 0;
    case kRopWhiteness:
      return ~0u;
    default:
      break;
  }
  uint32_t result = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    if (!((rop3 >> i) & 1)) continue;
    result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return result;
}

uint32_t ApplyRop2(uint32_t rop2, uint32_t pen, uint32_t target) {
  if (rop2 == R2_COPYPEN) return pen;
  const uint32_t table = (rop2 - 1) & 0x0F;
  uint32_t result = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    if (!((table >> i) & 1)) continue;
    result |= ((i & 2) ? pen : ~pen) & ((i & 1) ? target : ~target);
  }
  return result;
}

uint32_t XLATEOBJ_iXlate(const XLATEOBJ* xlate, uint32_t color) {
  if (!xlate) return color;
  if (xlate->flXlate & XO_TABLE) {
    return xlate->pulXlate && color < xlate->cEntries ? xlate->pulXlate[color] : 0;
  }
  if (xlate->flXlate & XO_TO_MONO)
    return (color & 0xFFFFFF) == (xlate->background & 0xFFFFFF) ? 1 : 0;
  return color;
}

bool EngRealizeBrush(BRUSHOBJ* brush, const SURFOBJ* pattern, const XLATEOBJ* xlate,
                     uint32_t target_format) {
  if (!brush || !HasPixels(pattern)) return false;
  auto realized = std::make_shared<RealizedBrush>();
  realized->width = pattern->sizlBitmap.cx;
  realized->height = pattern->sizlBitmap.cy;
  realized->colors.resize(static_cast<size_t>(realized->width) * realized->height);
  for (int32_t y = 0; y < realized->height; ++y) {
    for (int32_t x = 0; x < realized->width; ++x) {
      realized->colors[static_cast<size_t>(y) * realized->width + x] =
          Translate(xlate, *pattern, target_format, GetPixel(*pattern, x, y)) &
          PixelMask(target_format);
    }
  }
  brush->realized = std::move(realized);
  brush->pvRbrush = brush->realized.get();
  return true;
}

void* BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) {
  if (!brush || brush->iSolidColor != kPatternBrush) return nullptr;
  if (!brush->pvRbrush && brush->realize && brush->pattern) {
    brush->realize(brush, brush->target, brush->pattern, nullptr, brush->patternXlate, 0);
  }
  return brush->pvRbrush;
}

void PATHOBJ_vGetBounds(const PATHOBJ* path, RECTFX* bounds) {
  if (!bounds) return;
  *bounds = {};
  if (!path) return;
  bool first = true;
  for (const auto& sub : path->subpaths) {
    for (const POINTFIX& p : sub.points) {
      if (first) {
        *bounds = {p.x, p.y, p.x, p.y};
        first = false;
      }
      bounds->xLeft = std::min(bounds->xLeft, p.x);
      bounds->yTop = std::min(bounds->yTop, p.y);
      bounds->xRight = std::max(bounds->xRight, p.x);
      bounds->yBottom = std::max(bounds->yBottom, p.y);
    }
  }
}

BOOL EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
               RECTL* target_rect, POINTL* source_point, POINTL* mask_point, BRUSHOBJ* brush,
               POINTL* brush_origin, ROP4 rop4) {
  if (!target_rect) return kFalse;
  const RECTL t = Ordered(*target_rect);
  const POINTL s = source_point ? *source_point : POINTL{};
  StretchMap map;  // one to one
  map.target = t;
  map.source = {s.x, s.y, s.x + (t.right - t.left), s.y + (t.bottom - t.top)};
  if (IsEmpty(t)) return HasPixels(target) ? kTrue : kFalse;
  return StretchWithRop(target, source, mask, clip, xlate, map, mask_point, brush, brush_origin,
                        rop4);
}

BOOL EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                 RECTL* target_rect, POINTL* source_point) {
  return EngBitBlt(target, source, nullptr, clip, xlate, target_rect, source_point, nullptr,
                   nullptr, nullptr, Rop4(kRopSrcCopy));
}

BOOL EngStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, COLORADJUSTMENT*, POINTL*, RECTL* target_rect,
                      RECTL* source_rect, POINTL* mask_point, uint32_t, BRUSHOBJ* brush,
                      ROP4 rop4) {
  const auto map = MakeStretch(target_rect, source_rect);
  if (!map) return HasPixels(target) && target_rect && source_rect ? kTrue : kFalse;
  return StretchWithRop(target, source, mask, clip, xlate, *map, mask_point, brush, nullptr, rop4);
}

BOOL EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* adjustment, POINTL* halftone_origin, RECTL* target_rect,
                   RECTL* source_rect, POINTL* mask_point, uint32_t mode) {
  // With a mask, the mask's 0 bits keep the target (ROP3 0xAA).
  const ROP4 rop = mask ? (kRopSrcCopy | 0xAA << 8) : Rop4(kRopSrcCopy);
  return EngStretchBltROP(target, source, mask, clip, xlate, adjustment, halftone_origin,
                          target_rect, source_rect, mask_point, mode, nullptr, rop);
}

BOOL EngTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                       RECTL* target_rect, RECTL* source_rect, uint32_t transparent, uint32_t) {
  if (!HasPixels(target) || !HasPixels(source)) return kFalse;
  const auto map = MakeStretch(target_rect, source_rect);
  if (!map) return kTrue;
  const uint32_t value_mask = PixelMask(target->iBitmapFormat);
  const uint32_t skipped = transparent & PixelMask(source->iBitmapFormat);
  ForEachStretched(*target, *source, clip, *map, [&](int32_t x, int32_t y, uint32_t raw) {
    if (raw != skipped)
      SetPixel(*target, x, y, Translate(xlate, *source, target->iBitmapFormat, raw) & value_mask);
  });
  return kTrue;
}

BOOL EngAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                   RECTL* target_rect, RECTL* source_rect, BLENDOBJ* blend) {
  if (!HasPixels(target) || !HasPixels(source) || !blend || target->iBitmapFormat != BMF_24BPP)
    return kFalse;
  const auto map = MakeStretch(target_rect, source_rect);
  if (!map) return kTrue;
  const uint32_t alpha = blend->BlendFunction.SourceConstantAlpha;
  const auto mix_channel = [alpha](uint32_t s, uint32_t d) {
    return (s * alpha + d * (255 - alpha) + 127) / 255;
  };
  ForEachStretched(*target, *source, clip, *map, [&](int32_t x, int32_t y, uint32_t raw) {
    const uint32_t s = Translate(xlate, *source, BMF_24BPP, raw);
    const uint32_t d = GetPixel(*target, x, y);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
      out |= mix_channel(s >> shift & 0xFF, d >> shift & 0xFF) << shift;
    SetPixel(*target, x, y, out);
  });
  return kTrue;
}

BOOL EngLineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2, RECTL*, MIX mix) {
  if (!HasPixels(target) || !brush) return kFalse;
  BrushSampler pen(brush, nullptr, target->iBitmapFormat);
  if (!pen.valid()) return kFalse;
  const uint32_t rop2 = mix & 0xFF, value_mask = PixelMask(target->iBitmapFormat);
  Bresenham(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    if (!InsideClip(*target, clip, x, y)) return;
    SetPixel(*target, x, y, ApplyRop2(rop2, pen.At(x, y), GetPixel(*target, x, y)) & value_mask);
  });
  return kTrue;
}

namespace {

// Calls visit(a, b) for every segment a stroke draws: from each point to the
// next, and back to the first of a closed subpath. A lone point draws none.
template <typename Visit>
void ForEachSegment(const PATHOBJ& path, Visit visit) {
  for (const auto& sub : path.subpaths) {
    const size_t n = sub.points.size();
    if (n < 2) continue;
    const size_t segments = sub.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) visit(sub.points[i], sub.points[(i + 1) % n]);
  }
}

}  // namespace

BOOL EngStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* brush_origin, LINEATTRS* line, MIX mix) {
  if (!HasPixels(target) || !path || !brush) return kFalse;
  const float width = LineWidth(line, xform);
  if (width <= 1.0f) {
    BOOL ok = kTrue;
    ForEachSegment(*path, [&](const POINTFIX& a, const POINTFIX& b) {
      ok &= EngLineTo(target, clip, brush, RoundFix(a.x), RoundFix(a.y), RoundFix(b.x),
                      RoundFix(b.y), nullptr, mix);
    });
    return ok;
  }
  // Each segment as the rectangle of the line's width around it, all turned
  // the same way so that overlaps stay inside under the winding rule.
  std::vector<std::vector<POINTFIX>> quads;
  const double half = width * 16.0 / 2.0;
  ForEachSegment(*path, [&](const POINTFIX& a, const POINTFIX& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (length == 0) return;
    const auto nx = static_cast<FIX>(std::lround(-dy / length * half));
    const auto ny = static_cast<FIX>(std::lround(dx / length * half));
    quads.push_back(
        {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
  });
  return FillPolygons(target, quads, clip, brush, brush_origin, mix, true);
}

BOOL EngFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brush_origin, MIX mix, uint32_t options) {
  if (!path) return kFalse;
  return FillPolygons(target, Polygons(*path), clip, brush, brush_origin, mix,
                      options & FP_WINDINGMODE);
}

BOOL EngStrokeAndFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                          BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* brush_origin,
                          MIX mix_fill, uint32_t options) {
  if (!EngFillPath(target, path, clip, fill, brush_origin, mix_fill, options)) return kFalse;
  return EngStrokePath(target, path, clip, xform, stroke, brush_origin, line, Rop4(R2_COPYPEN));
}

BOOL EngTextOut(SURFOBJ* target, STROBJ* text, FONTOBJ*, CLIPOBJ* clip, RECTL*, RECTL* opaque,
                BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL*, MIX mix) {
  if (!HasPixels(target) || !text) return kFalse;
  if (opaque && opaque_brush) {
    RECTL area = *opaque;
    if (!EngBitBlt(target, nullptr, nullptr, clip, nullptr, &area, nullptr, nullptr, opaque_brush,
                   nullptr, Rop4(kRopPatCopy))) {
      return kFalse;
    }
  }
  if (!fore) return kTrue;
  BrushSampler pen(fore, nullptr, target->iBitmapFormat);
  if (!pen.valid()) return kFalse;
  const uint32_t rop2 = mix & 0xFF, value_mask = PixelMask(target->iBitmapFormat);
  // Only the part of a glyph on the surface and within the clip's bounds is
  // looked at: a glyph far larger than the band costs the band's pixels.
  RECTL drawable = SurfaceRect(*target);
  if (clip && clip->iDComplexity != DC_TRIVIAL) drawable = Intersect(drawable, clip->rclBounds);
  for (uint32_t i = 0; i < text->cGlyphs && text->pgp && !IsEmpty(drawable); ++i) {
    const GLYPHPOS& position = text->pgp[i];
    const GLYPHBITS* bits = position.pgdf ? position.pgdf->pgb : nullptr;
    if (!bits || !bits->aj) continue;
    const int64_t left = int64_t{position.ptl.x} + bits->ptlOrigin.x,
                  top = int64_t{position.ptl.y} + bits->ptlOrigin.y;
    // The glyph's rows and columns [first, end) that fall within the drawable area.
    const auto span = [](int64_t from, int64_t to, int32_t size) {
      const int64_t limit = std::max<int32_t>(size, 0);
      return std::pair{static_cast<int32_t>(std::clamp<int64_t>(from, 0, limit)),
                       static_cast<int32_t>(std::clamp<int64_t>(to, 0, limit))};
    };
    const auto [first_row, end_row] =
        span(drawable.top - top, drawable.bottom - top, bits->sizlBitmap.cy);
    const auto [first_column, end_column] =
        span(drawable.left - left, drawable.right - left, bits->sizlBitmap.cx);
    for (int32_t row = first_row; row < end_row; ++row) {
      for (int32_t column = first_column; column < end_column; ++column) {
        if (!bits->aj[static_cast<size_t>(row) * bits->sizlBitmap.cx + column]) continue;
        const auto x = static_cast<int32_t>(left + column), y = static_cast<int32_t>(top + row);
        if (!InsideClip(*target, clip, x, y)) continue;
        SetPixel(*target, x, y,
                 ApplyRop2(rop2, pen.At(x, y), GetPixel(*target, x, y)) & value_mask);
      }
    }
  }
  return kTrue;
}

BOOL STROBJ_bEnumPositionsOnly(STROBJ* text, uint32_t* count, GLYPHPOS** positions) {
  return STROBJ_bEnum(text, count, positions);
}

BOOL STROBJ_bEnum(STROBJ* text, uint32_t* count, GLYPHPOS** positions) {
  if (count) *count = 0;
  if (positions) *positions = nullptr;
  if (!text || !count || !positions) return kFalse;
  if (text->enumPosition < text->cGlyphs && text->pgp) {
    *count = text->cGlyphs - text->enumPosition;
    *positions = text->pgp + text->enumPosition;
    text->enumPosition = text->cGlyphs;
  }
  return kFalse;  // every glyph is handed out in one batch
}

void STROBJ_vEnumStart(STROBJ* text) {
  if (text) text->enumPosition = 0;
}

BOOL STROBJ_bGetAdvanceWidths(STROBJ* text, uint32_t first, uint32_t count, POINTQF* widths) {
  if (!text || !widths || !text->advances || first > text->cGlyphs || count > text->cGlyphs - first)
    return kFalse;
  for (uint32_t i = 0; i < count; ++i) {
    widths[i] = {static_cast<int64_t>(text->advances[first + i]) * (int64_t{1} << kQuadFixShift),
                 0};
  }
  return kTrue;
}

}  // namespace qvk::gdi
