#include "platform/unidrv/drawing.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/engine.h"
#include "platform/unidrv/text_run.h"

namespace qvk::unidrv {

namespace {

using namespace gdi;

constexpr BOOL kSucceeded = 1;

constexpr MIX kCopyPen = R2_COPYPEN | R2_COPYPEN << 8;
constexpr uint32_t kWhite = 0xFFFFFF;

CLIPOBJ RectClip(const RECTL& bounds) {
  CLIPOBJ clip;
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = bounds;
  return clip;
}

BRUSHOBJ SolidBrush(uint32_t color) {
  BRUSHOBJ brush;
  brush.iSolidColor = color & 0xFFFFFF;
  return brush;
}

int32_t Clamp(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// Draws `source` into `target_rect` (band rows), copying when the sizes agree.
// Each drawing helper gives its call's result (true when nothing falls on the band).
BOOL DrawSource(const DrawCalls& calls, SURFOBJ* band, SourceBitmap& source, RECTL target_rect) {
  const RECTL band_rect{0, 0, band->sizlBitmap.cx, band->sizlBitmap.cy};
  const RECTL visible = Intersect(target_rect, band_rect);
  if (IsEmpty(visible)) return kSucceeded;
  CLIPOBJ clip = RectClip(visible);
  SURFOBJ* const from_surface = source.so();
  RECTL source_rect{0, 0, from_surface->sizlBitmap.cx, from_surface->sizlBitmap.cy};
  if (target_rect.right - target_rect.left == source_rect.right &&
      target_rect.bottom - target_rect.top == source_rect.bottom) {
    POINTL from{0, 0};
    return calls.copyBits(band, from_surface, &clip, source.translation(), &target_rect, &from);
  }
  return calls.stretchBlt(band, from_surface, nullptr, &clip, source.translation(), nullptr,
                          nullptr, &target_rect, &source_rect, nullptr, COLORONCOLOR);
}

BOOL Draw(const DrawCalls& calls, const DrawRect& item, SURFOBJ* band, int32_t top) {
  RECTL rect{item.x, Clamp(int64_t{item.y} - top), Clamp(int64_t{item.x} + item.width),
             Clamp(int64_t{item.y} + item.height - top)};
  const RECTL visible = Intersect(rect, {0, 0, band->sizlBitmap.cx, band->sizlBitmap.cy});
  if (IsEmpty(visible)) return kSucceeded;
  CLIPOBJ clip = RectClip(visible);
  BRUSHOBJ brush = SolidBrush(item.color);
  POINTL origin{0, -top};
  return calls.bitBlt(band, nullptr, nullptr, &clip, nullptr, &rect, nullptr, nullptr, &brush,
                      &origin, Rop4(kRopPatCopy));
}

BOOL Draw(const DrawCalls& calls, const DrawLine& item, SURFOBJ* band, int32_t top) {
  const int32_t reach = item.width / 2 + 1;
  RECTL bounds{Clamp(int64_t{std::min(item.x1, item.x2)} - reach),
               Clamp(int64_t{std::min(item.y1, item.y2)} - top - reach),
               Clamp(int64_t{std::max(item.x1, item.x2)} + reach + 1),
               Clamp(int64_t{std::max(item.y1, item.y2)} - top + reach + 1)};
  const RECTL visible = Intersect(bounds, {0, 0, band->sizlBitmap.cx, band->sizlBitmap.cy});
  if (IsEmpty(visible)) return kSucceeded;
  CLIPOBJ clip = RectClip(visible);
  BRUSHOBJ brush = SolidBrush(item.color);
  if (item.width <= 1) {
    return calls.lineTo(band, &clip, &brush, item.x1, Clamp(int64_t{item.y1} - top), item.x2,
                        Clamp(int64_t{item.y2} - top), &bounds, kCopyPen);
  }
  // A geometric line through the pixel centres of its end points.
  PATHOBJ path;
  PATHOBJ::SubPath segment;
  segment.points = {{ToFix(item.x1) + 8, ToFix(item.y1 - top) + 8},
                    {ToFix(item.x2) + 8, ToFix(item.y2 - top) + 8}};
  path.subpaths.push_back(segment);
  path.cCurves = 1;
  LINEATTRS line;
  line.fl = LA_GEOMETRIC;
  line.elWidth.e = static_cast<float>(item.width);
  XFORMOBJ identity;
  POINTL origin{0, -top};
  return calls.strokePath(band, &path, &clip, &identity, &brush, &origin, &line, kCopyPen);
}

BOOL Draw(const DrawCalls& calls, const DrawImage& item, SourceBitmap* source, SURFOBJ* band,
          int32_t top) {
  if (!source) return kSucceeded;  // an empty image draws nothing
  return DrawSource(calls, band, *source,
                    {item.x, Clamp(int64_t{item.y} - top), Clamp(int64_t{item.x} + item.width),
                     Clamp(int64_t{item.y} + item.height - top)});
}

BOOL Draw(const DrawCalls& calls, const DrawText& item, TextRun* run, SURFOBJ* band, int32_t top) {
  if (!run) return item.text.empty();  // text without a run: its font could not be opened
  return run->Draw(calls.textOut, band, top, item.color);
}

}  // namespace

std::unique_ptr<SourceBitmap> MakeSourceBitmap(const SharedImage& shared) {
  if (!shared) return nullptr;
  const Image& image = *shared;
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() < image.RowBytes() * image.height)
    return nullptr;
  auto source = std::make_unique<SourceBitmap>();
  const auto width = static_cast<int32_t>(image.width), height = static_cast<int32_t>(image.height);
  // One image row as colours r << 16 | g << 8 | b.
  std::vector<uint32_t> colors(image.width);
  const auto read_row = [&](int32_t y) {
    const uint8_t* p = image.pixels.data() + static_cast<size_t>(y) * image.RowBytes();
    for (uint32_t& color : colors) {
      color = image.channels == 1 ? p[0] * 0x010101u
                                  : (uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
      p += image.channels;
    }
  };
  bool two_level = true;
  for (int32_t y = 0; y < height && two_level; ++y) {
    read_row(y);
    two_level = std::all_of(colors.begin(), colors.end(),
                            [](uint32_t color) { return color == 0 || color == kWhite; });
  }
  uint32_t format = BMF_24BPP;
  if (two_level) {
    format = BMF_1BPP;
    source->table = {0x000000, kWhite};
  } else if (image.channels == 1) {
    format = BMF_8BPP;
    for (uint32_t i = 0; i < 256; ++i) source->table.push_back(i * 0x010101u);
  }
  // Blue, green, red bytes and grey bytes are already the surface's row.
  const bool same_bytes =
      (format == BMF_24BPP && image.channels == 3) || (format == BMF_8BPP && image.channels == 1);
  if (same_bytes && image.RowBytes() == static_cast<size_t>(SurfaceStride(width, format))) {
    source->image = shared;
    // Drawing reads a source and never writes it.
    source->imageRows =
        SurfaceOver(width, height, format, const_cast<uint8_t*>(image.pixels.data()));
  } else {
    source->surface = Surface::Create(width, height, format, 0);
  }
  for (int32_t y = 0; y < height && !source->image; ++y) {
    if (same_bytes) {
      std::copy_n(image.pixels.data() + static_cast<size_t>(y) * image.RowBytes(), image.RowBytes(),
                  source->surface.Row(y));
      continue;
    }
    read_row(y);
    for (uint32_t& color : colors) {
      color = format == BMF_1BPP ? (color ? 1u : 0u) : format == BMF_8BPP ? (color & 0xFF) : color;
    }
    WritePixels(*source->surface.so(), 0, y, width, colors.data());
  }
  if (!source->table.empty()) {
    source->xlate.flXlate = XO_TABLE;
    source->xlate.iSrcType = static_cast<uint16_t>(format);
    source->xlate.iDstType = BMF_24BPP;
    source->xlate.cEntries = static_cast<uint32_t>(source->table.size());
    source->xlate.pulXlate = source->table.data();
  }
  return source;
}

PageSources PrepareSources(const Page& page, const PageSources* previous) {
  PageSources sources;
  // A 2112 x 1324 photo is 8 MB of bitmap: the sides of a job that show
  // the same one share it rather than each copying the picture again.
  const auto source_of = [&](const SharedImage& image) -> std::shared_ptr<SourceBitmap> {
    for (const auto& [from, bitmap] : sources.made)
      if (from == image.get()) return bitmap;
    std::shared_ptr<SourceBitmap> bitmap;
    for (const auto& [from, kept] : previous ? previous->made : sources.made)
      if (from == image.get()) bitmap = kept;
    if (!bitmap) bitmap = MakeSourceBitmap(image);
    sources.made.emplace_back(image.get(), bitmap);
    return bitmap;
  };
  FontObjects fonts;  // the runs keep the fonts they use
  if (page.background) sources.background = source_of(page.background);
  for (const DrawItem& item : page.items) {
    const auto* image = std::get_if<DrawImage>(&item);
    sources.images.push_back(image && image->image ? source_of(image->image) : nullptr);
    const auto* text = std::get_if<DrawText>(&item);
    sources.texts.push_back(text ? TextRun::Layout(*text, &fonts) : nullptr);
  }
  return sources;
}

DrawCalls EngineCalls() {
  return {&EngBitBlt, &EngStretchBlt, &EngCopyBits, &EngLineTo, &EngStrokePath, &EngTextOut};
}

std::optional<size_t> DrawBand(const DrawCalls& calls, const Page& page, const PageSources& sources,
                               SURFOBJ* band, int32_t page_width, int32_t page_height,
                               int32_t top) {
  if (sources.background &&
      !DrawSource(calls, band, *sources.background, {0, -top, page_width, page_height - top})) {
    return kBackgroundItem;
  }
  for (size_t i = 0; i < page.items.size(); ++i) {
    const BOOL drawn = std::visit(
        [&](const auto& item) {
          using Item = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<Item, DrawImage>) {
            return Draw(calls, item, sources.images[i].get(), band, top);
          } else if constexpr (std::is_same_v<Item, DrawText>) {
            return Draw(calls, item, sources.texts[i].get(), band, top);
          } else {
            return Draw(calls, item, band, top);
          }
        },
        page.items[i]);
    if (!drawn) return i;
  }
  return std::nullopt;
}

}  // namespace qvk::unidrv
