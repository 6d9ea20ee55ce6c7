/*
 * Wraps the graphics engine's drawing calls and records in the device's K mask which kind of
 * drawing made a pixel dark. Each hook builds a SideView from its target surface, limits the
 * touched area to that surface, lets the engine draw, then passes pixels to a MaskMarker. Drawn
 * pixels are found in one of three ways: scanning for dark pixels afterwards, comparing with a
 * snapshot taken before, or drawing in a colour absent from the area and replacing it. Snapshots
 * and colour searches must therefore come before the engine call. Where a hook cannot mark, it
 * mostly falls back to the plain engine call with the original arguments.
 */
#include "driver/render/mask_marking.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/gdi/engine.h"
#include "platform/gdi/surface.h"

namespace qvk::driver {

namespace {

using namespace gdi;

constexpr uint32_t kBlack = 0x000000;
constexpr uint8_t kNotWithKShift = 4;
// StrokeAndFillPath's colour taken as drawn by the call when no marker is used.
constexpr uint32_t kUnmarkedStrokeAndFillColor = 0x202020;

bool Is24BitWithPixels(const SURFOBJ* s) {
  return s && s->iBitmapFormat == BMF_24BPP && HasPixels(s);
}
bool IsOneBit(const SURFOBJ* s) { return s && s->iBitmapFormat == BMF_1BPP; }
// Drops everything above the 24 colour bits, so the pattern brush tests compare the raw
// iSolidColor and not this result.
uint32_t BrushColor(const BRUSHOBJ* brush) { return brush->iSolidColor & kColorMask; }
// Takes the second byte of the ROP4: 0x8866 gives 0x88. Without a mask both bytes normally hold
// the same operation.
uint32_t BackgroundRop3(ROP4 rop4) { return (rop4 >> 8) & 0xFF; }
// A mix whose foreground draws the brush's colour as it is.
bool CopiesPen(MIX mix) { return (mix & 0xFF) == R2_COPYPEN; }

// Clip bounds and target rectangles may reach past the bitmap. The row reads and the pointer
// arithmetic below do no bounds check of their own, so areas pass through here first.
RECTL LimitToSurface(const RECTL& r, const SURFOBJ* s) {
  return Intersect(r, {0, 0, s->sizlBitmap.cx, s->sizlBitmap.cy});
}

// Calls visit(x, y, value) for every pixel of an area that lies on the
// surface, with the values read a row at a time.
template <typename Visit>
void ForEachPixel(const SURFOBJ* s, const RECTL& area, Visit visit) {
  // Must precede the row buffer: a negative width cast to size_t would ask for an enormous vector.
  if (IsEmpty(area)) return;
  std::vector<uint32_t> row(static_cast<size_t>(area.right - area.left));
  // Rows run top to bottom and columns left to right. SavePixels stores its values in this order,
  // so a running index pairs old and new pixels as long as both walks use the same area.
  for (int32_t y = area.top; y < area.bottom; ++y) {
    // The whole row is read before its first visit, so a visitor may call SetPixel without
    // changing the values still to come.
    ReadPixels(*s, area.left, y, static_cast<int32_t>(row.size()), row.data());
    for (int32_t x = area.left; x < area.right; ++x) visit(x, y, row[size_t(x - area.left)]);
  }
}

// The marking of one hook call: the side's settings and the mask.
struct SideView {
  // Declared before `side` because members are initialised in declaration order and `side` is
  // looked up from devobj.
  const com::DEVOBJ* devobj = nullptr;
  const settings::GraphicSettings* side = nullptr;

  explicit SideView(const SURFOBJ* s)
      : devobj(s ? static_cast<const com::DEVOBJ*>(s->dhpdev) : nullptr),
        side(SideSettingsOf(devobj)) {}
  // Has to hold before dark() or marker() is called, since both dereference `side`.
  bool valid() const { return side != nullptr; }
  // Marker drawing runs only on colour sides with a black panel.
  bool brushMarkingOn() const {
    // Includes the test valid() makes, so a hook that checks this one needs no other.
    return side && side->blackPanelAvailable != 0 && side->printMode != 1;
  }
  bool dark(uint32_t color) const { return IsDark(*side, color); }
  // The marker fixes the mask pointer and the band's card position when built, so each hook call
  // makes a new one.
  MaskMarker marker(MarkKind kind, MarkRule rule) const {
    return MaskMarker(devobj, kind, rule, KindSwitch(*side, kind));
  }
};

// The area's pixel values before a call, row after row; empty when the
// memory cannot be had.
std::vector<uint32_t> SavePixels(const SURFOBJ* s, const RECTL& area) {
  std::vector<uint32_t> saved;
  if (IsEmpty(area)) return saved;
  try {
    // Both factors are widened before multiplying, so the product is not computed in 32-bit int
    // where size_t is wider. Reserving here also means the push_back calls below do not
    // reallocate.
    saved.reserve(static_cast<size_t>(area.right - area.left) *
                  static_cast<size_t>(area.bottom - area.top));
  } catch (const std::bad_alloc&) {
    // Still empty at this point. Callers treat an empty snapshot as "do not compare", which covers
    // an empty area as well.
    return saved;
  }
  ForEachPixel(s, area, [&](int32_t, int32_t, uint32_t value) { saved.push_back(value); });
  return saved;
}

// Marks every dark pixel of the area. A 24-bit surface (every band, once
// per pixel of the side) is read in place, its limits held, as IsDark
// tells a dark pixel.
void MarkDarkPixels(const SURFOBJ* s, const RECTL& area, const SideView& view,
                    const MaskMarker& marker) {
  // Other formats are read through ReadPixels and tested with IsDark. An empty area also goes this
  // way and ends at once.
  if (!Is24BitWithPixels(s) || IsEmpty(area)) {
    ForEachPixel(s, area, [&](int32_t x, int32_t y, uint32_t value) {
      if (view.dark(value)) marker.Mark(x, y);
    });
    return;
  }
  // Copied to locals once so the inner loop does not reread the settings for each pixel.
  const uint32_t limit_r = view.side->blackLimitR, limit_g = view.side->blackLimitG,
                 limit_b = view.side->blackLimitB;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    // The stride is signed, so a bottom-up bitmap works too: y = 2, lDelta = -300 and left = 10
    // give an offset of -600 + 30 = -570 bytes from pvScan0.
    const uint8_t* pixel = static_cast<const uint8_t*>(s->pvScan0) +
                           ptrdiff_t{y} * s->lDelta + ptrdiff_t{area.left} * 3;
    for (int32_t x = area.left; x < area.right; ++x, pixel += 3) {
      // Bytes lie in blue, green, red order. The comparison is inclusive and must stay in step
      // with IsDark, or the two paths would disagree about the same pixel.
      if (pixel[0] <= limit_b && pixel[1] <= limit_g && pixel[2] <= limit_r) marker.Mark(x, y);
    }
  }
}

// A null source is not one-bit and so counts as a colour image.
MarkKind ImageKind(const SURFOBJ* source) {
  return IsOneBit(source) ? MarkKind::MonoImage : MarkKind::ColorImage;
}

// The marker pixels of the area were drawn by the call: marked (when
// `mark`) and given their final colour.
void TakeMarkerPixels(SURFOBJ* s, const RECTL& area, uint32_t marker_color, bool mark,
                      const MaskMarker& marker, uint32_t final_color) {
  // Relies on FindMarkerColor having searched this same area before the draw: as no pixel had the
  // marker colour then, each one that has it now was drawn by the call.
  ForEachPixel(s, area, [&](int32_t x, int32_t y, uint32_t value) {
    if (value != marker_color) return;
    if (mark) marker.Mark(x, y);
    // Done even when `mark` is false, otherwise a light brush would leave the marker colour in the
    // picture.
    SetPixel(*s, x, y, final_color);
  });
}

// A copy of `brush` that draws in `color`, with its realised brush.
BRUSHOBJ MarkerBrush(BRUSHOBJ* brush, uint32_t color) {
  // The caller's brush keeps its own colour, which the hooks read again afterwards to restore the
  // drawn pixels.
  BRUSHOBJ copy = *brush;
  // The realised brush is requested through the original object, not the copy, because the engine
  // knows that one.
  if (!copy.pvRbrush) copy.pvRbrush = BRUSHOBJ_pvGetRbrush(brush);
  copy.iSolidColor = color;
  return copy;
}

}  // namespace

const settings::GraphicSettings* SideSettingsOf(const com::DEVOBJ* devobj) {
  const auto* priv = PrivateOf(devobj);
  const OemPdev* pdev = PdevOf(devobj);
  if (!priv || !pdev) return nullptr;
  // A missing public DEVMODE gives 0, which selects the front side.
  const int duplex = devobj->pPublicDM ? devobj->pPublicDM->dmDuplex : 0;
  // With duplex 2, page counter 1 uses the front block and 2 the back block.
  const bool front = duplex <= 1 || pdev->state.pageCounter % 2 == 1;
  return &priv->Graphic[front ? settings::kFrontSide : settings::kBackSide];
}

uint16_t KindSwitch(const settings::GraphicSettings& side, MarkKind kind) {
  switch (kind) {
    case MarkKind::Text:
      return side.blackForText;
    case MarkKind::MonoImage:
      return side.blackForMonoImages;
    case MarkKind::Figure:
      return side.blackForFigures;
    case MarkKind::ColorImage:
      return side.blackForColorImages;
  }
  // Reached only by a value outside the enumeration, which then counts as switched off.
  return 0;
}

bool IsDark(const settings::GraphicSettings& side, uint32_t color) {
  // With all limits at 40, 0x202020 (32, 32, 32) is dark, but 0x203020 is not, as its green is 48.
  const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  return r <= side.blackLimitR && g <= side.blackLimitG && b <= side.blackLimitB;
}

MaskMarker::MaskMarker(const com::DEVOBJ* devobj, MarkKind kind, MarkRule rule,
                       uint16_t switch_value)
    : kind_(static_cast<uint8_t>(kind)), rule_(rule), switch_(switch_value) {
  // Leaving early keeps mask_ null, which turns every later Mark call into a no-op.
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  const CardSize card = CardRasterOf(devobj);
  // The mask holds one byte per card pixel. Negative sizes count as 0 and the product is 64-bit,
  // so neither can slip past the size check.
  const uint64_t bytes = uint64_t(std::max(card.width, 0)) * uint64_t(std::max(card.height, 0));
  // A mask that could not be allocated (or of another card size) marks nothing.
  if (bytes == 0 || pdev->kMask.size() < bytes) return;
  // Borrowed from the device, so a marker must not outlive kMask or be used after it is resized.
  mask_ = pdev->kMask.data();
  width_ = card.width;
  height_ = card.height;
  left_ = pdev->state.marginLeft;
  // Band rows restart at 0 while card rows go on: with a top margin of 10 and 200 page lines
  // stored, band row 5 is card row 215.
  top_ = int64_t{pdev->state.marginTop} + pdev->state.band.pageLines;
}

void MaskMarker::Mark(int32_t x, int32_t y) const {
  if (!mask_) return;
  const int64_t c = left_ + x, r = top_ + y;
  // Columns need their own check: one past the right edge would otherwise land at the start of the
  // next mask row.
  if (c < 0 || c >= width_ || r < 0 || r >= height_) return;
  uint8_t& byte = mask_[r * width_ + c];
  if (rule_ == MarkRule::SetIfFree) {
    if (byte != kMaskFree) return;
  } else {
    // Kinds recorded earlier stay in the low bits, but all "not with K" bits are set again, so the
    // latest mark decides them. This precedes the switch check for images below.
    byte |= kMaskFree;
  }
  const bool image = kind_ == static_cast<uint8_t>(MarkKind::MonoImage) ||
                     kind_ == static_cast<uint8_t>(MarkKind::ColorImage);
  // For the image kinds a switch other than 0 or 1 leaves the byte as it is;
  // for text and figures it counts as 0.
  if (image && switch_ > 1) return;
  byte |= kind_;
  // A figure with switch 1 on a free byte: 0xF0 | 0x04 = 0xF4, then clearing 0x40 gives 0xB4. Text
  // with switch 0 on top makes it 0xF5.
  if (switch_ == 1) byte &= static_cast<uint8_t>(~(kind_ << kNotWithKShift));
}

void MarkPixel(const com::DEVOBJ* devobj, int32_t x, int32_t y, MarkKind kind, MarkRule rule,
               uint16_t switch_value) {
  // Looks up the device and the card size again for each pixel; for loops, build one MaskMarker
  // and reuse it.
  MaskMarker(devobj, kind, rule, switch_value).Mark(x, y);
}

std::optional<uint32_t> FindMarkerColor(const SURFOBJ* surface, const RECTL& area, uint32_t start,
                                        std::optional<uint32_t> also_taken) {
  // A null surface gives an empty area, so the result is `start`, or the next value when
  // `also_taken` is `start`.
  const RECTL a = surface ? LimitToSurface(area, surface) : RECTL{};
  const uint64_t pixels = IsEmpty(a) ? 0 : uint64_t(a.right - a.left) * uint64_t(a.bottom - a.top);
  // n values leave one of start .. start + n free: only those are tracked.
  const uint64_t span = pixels + (also_taken ? 1 : 0) + 1;
  std::vector<bool> taken;
  try {
    // One flag per candidate. For a 2 x 2 area from 0x202020 there are five; if the pixels hold
    // 0x202020, 0x202021 and 0x202023, the result is 0x202022.
    taken.assign(span, false);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const auto take = [&](uint32_t value) {
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller
    // values. Colours outside the tracked range cannot affect the answer.
    if (value >= start && value - start < span) taken[value - start] = true;
  };
  if (also_taken) take(*also_taken);
  if (pixels) ForEachPixel(surface, a, [&](int32_t, int32_t, uint32_t value) { take(value); });
  // Cannot reach the end: there is one more flag than there are values that could be taken.
  const auto first_free = std::find(taken.begin(), taken.end(), false);
  const uint64_t color = uint64_t{start} + static_cast<uint64_t>(first_free - taken.begin());
  // Every colour from `start` up to white is in use, so there is none left that a 24-bit pixel
  // could hold.
  if (color > kColorMask) return std::nullopt;
  return static_cast<uint32_t>(color);
}

BOOL DrvStrokePath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* origin, LINEATTRS* line, MIX mix) {
  const SideView view(s);
  // Needs valid settings but not brushMarkingOn(), so strokes are marked whatever the panel and
  // print mode settings are.
  const bool marking = view.valid() && xform && brush && clip && Is24BitWithPixels(s);
  const RECTL area = marking ? LimitToSurface(clip->rclBounds, s) : RECTL{};
  const std::vector<uint32_t> before = marking ? SavePixels(s, area) : std::vector<uint32_t>{};
  const BOOL result = EngStrokePath(s, path, clip, xform, brush, origin, line, mix);
  // An empty snapshot stands for marking off, an empty area or no memory; the engine's result is
  // returned in each case.
  if (!result || before.empty()) return result;
  // The stroke marks the dark pixels it changed.
  const MaskMarker marker = view.marker(MarkKind::Figure, MarkRule::Set);
  size_t i = 0;
  ForEachPixel(s, area, [&](int32_t x, int32_t y, uint32_t now) {
    // The index advances in the first operand, which runs for every pixel; behind the && it would
    // fall out of step with the snapshot. A pixel redrawn in the colour it already had is not
    // marked.
    if (now != before[i++] && view.dark(now)) marker.Mark(x, y);
  });
  return result;
}

BOOL DrvFillPath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, MIX mix,
                 uint32_t options) {
  const SideView view(s);
  // Draws with the caller's own brush, so a fallback leaves no marker colour behind.
  const auto plain = [&] { return EngFillPath(s, path, clip, brush, origin, mix, options); };
  if (!view.brushMarkingOn() || !brush || !clip) return plain();
  if (!Is24BitWithPixels(s)) return kFalse;
  // A pattern or a mix that does not copy the brush cannot be told apart by a marker.
  if (brush->iSolidColor == kPatternBrush || !CopiesPen(mix)) return plain();
  const RECTL area = LimitToSurface(clip->rclBounds, s);
  const std::optional<uint32_t> marker_color = FindMarkerColor(s, area, kMarkerSearchStart);
  if (!marker_color) return plain();
  // Drawing in an unused colour also reveals pixels that already had the brush's colour, which a
  // before-and-after comparison would miss.
  BRUSHOBJ marker_brush = MarkerBrush(brush, *marker_color);
  const BOOL result = EngFillPath(s, path, clip, &marker_brush, origin, mix, options);
  if (result) {
    // With a 0x101010 brush and marker 0x202020, the drawn pixels come out as 0x202020, are marked
    // if that brush is dark, and end as 0x101010. A light brush is restored without marks.
    TakeMarkerPixels(s, area, *marker_color, view.dark(BrushColor(brush)),
                     view.marker(MarkKind::Figure, MarkRule::Set), BrushColor(brush));
  }
  return result;
}

BOOL DrvStrokeAndFillPath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                          BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* origin,
                          MIX mix, uint32_t options) {
  const SideView view(s);
  const auto plain = [&] {
    return EngStrokeAndFillPath(s, path, clip, xform, stroke, line, fill, origin, mix, options);
  };
  if (!view.brushMarkingOn() || !clip) return plain();
  if (!stroke || !fill) return kFalse;
  if (!Is24BitWithPixels(s) || !CopiesPen(mix)) return plain();
  const RECTL area = LimitToSurface(clip->rclBounds, s);
  const MaskMarker marker = view.marker(MarkKind::Figure, MarkRule::Set);
  const uint32_t stroke_color = BrushColor(stroke), fill_color = BrushColor(fill);
  const bool stroke_dark = view.dark(stroke_color), fill_dark = view.dark(fill_color);
  // Both are copied because the engine call below takes the copies; whichever is not replaced by a
  // marker brush draws in its own colour.
  BRUSHOBJ stroke_copy = *stroke, fill_copy = *fill;

  // Two cases use a marker: both colours dark, or exactly one of them pure black. A stroke of
  // 0x101010 with a red fill fits neither, as it is dark but not black, and goes to the comparison
  // below.
  if ((stroke_dark && fill_dark) || (stroke_color == kBlack) != (fill_color == kBlack)) {
    const bool both = stroke_dark && fill_dark;
    // A marker for the black brush must differ from the other brush's colour.
    const std::optional<uint32_t> also =
        both ? std::nullopt
             : std::optional<uint32_t>(stroke_color == kBlack ? fill_color : stroke_color);
    const std::optional<uint32_t> marker_color = FindMarkerColor(s, area, kMarkerSearchStart, also);
    if (!marker_color) return plain();
    // When both are dark, stroke and fill share one marker, since both count as figures and end in
    // the same colour.
    if (both || stroke_color == kBlack) stroke_copy = MarkerBrush(stroke, *marker_color);
    if (both || fill_color == kBlack) fill_copy = MarkerBrush(fill, *marker_color);
    const BOOL result = EngStrokeAndFillPath(s, path, clip, xform, &stroke_copy, line, &fill_copy,
                                             origin, mix, options);
    // Marking needs no darkness test: either both brushes are dark, or the marker stands for pure
    // black, which is within any limits. Two dark colours such as 0x000000 and 0x101010 both end
    // as black.
    if (result) TakeMarkerPixels(s, area, *marker_color, true, marker, kBlack);
    return result;
  }

  // No marker: only the pixels this call turned to the fixed colour count as
  // drawn, so image pixels of that colour stay as they are.
  const std::vector<uint32_t> before = SavePixels(s, area);
  const BOOL result = plain();
  if (!result || before.empty()) return result;
  const bool mark = view.dark(kUnmarkedStrokeAndFillColor);
  size_t i = 0;
  ForEachPixel(s, area, [&](int32_t x, int32_t y, uint32_t now) {
    // Read before the early return so the index advances for every pixel.
    const uint32_t was = before[i++];
    if (now != kUnmarkedStrokeAndFillColor || was == kUnmarkedStrokeAndFillColor) return;
    if (mark) marker.Mark(x, y);
    // Turned black even when the fixed colour is not dark under this side's limits; only the
    // marking depends on `mark`.
    SetPixel(*s, x, y, kBlack);
  });
  return result;
}

namespace {

// DrvBitBlt with a solid brush copied onto the target: drawn with a marker.
BOOL BitBltWithMarker(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, RECTL* rect, POINTL* source_point, POINTL* mask_point,
                      BRUSHOBJ* brush, POINTL* origin, ROP4 rop4, const SideView& view) {
  const auto plain = [&] {
    return EngBitBlt(target, source, mask, clip, xlate, rect, source_point, mask_point, brush,
                     origin, rop4);
  };
  // Without clip or rectangle there is no area to search for a marker colour.
  if (!clip && !rect) return plain();
  // Any other raster operation combines the brush with source or target, so the marker colour
  // could not be recognised in the result.
  if (!Is24BitWithPixels(target) || brush->iSolidColor == kPatternBrush ||
      rop4 != Rop4(kRopPatCopy))
    return plain();
  // The clip bounds take precedence over the rectangle when both are given.
  const RECTL area = LimitToSurface(clip ? clip->rclBounds : *rect, target);
  if (IsEmpty(area)) return plain();
  const std::optional<uint32_t> marker_color = FindMarkerColor(target, area, kMarkerSearchStart);
  if (!marker_color) return plain();
  BRUSHOBJ marker_brush = MarkerBrush(brush, *marker_color);
  const BOOL result = EngBitBlt(target, source, mask, clip, xlate, rect, source_point, mask_point,
                                &marker_brush, origin, rop4);
  if (result) {
    TakeMarkerPixels(target, area, *marker_color, view.dark(BrushColor(brush)),
                     view.marker(MarkKind::Figure, MarkRule::Set), BrushColor(brush));
  }
  return result;
}

// The colour a 1-bit source pixel becomes through the translation copied
// before the call; nullopt beyond the table.
std::optional<uint32_t> TranslatedBit(const std::vector<uint32_t>& table, uint32_t bit) {
  // A one-entry table covers bit 0 only; bit 1 then has no colour and its pixel is not marked.
  if (bit >= table.size()) return std::nullopt;
  return table[bit];
}

}  // namespace

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
               RECTL* rect, POINTL* source_point, POINTL* mask_point, BRUSHOBJ* brush,
               POINTL* origin, ROP4 rop4) {
  const SideView view(target);
  const auto plain = [&] {
    return EngBitBlt(target, source, mask, clip, xlate, rect, source_point, mask_point, brush,
                     origin, rop4);
  };
  if (!view.valid()) return plain();
  // A brush leads to the marker method; without one, the drawn pixels are worked out from the
  // raster operation.
  if (brush) {
    if (!view.brushMarkingOn() || BrushColor(brush) == kWhite) return plain();
    return BitBltWithMarker(target, source, mask, clip, xlate, rect, source_point, mask_point,
                            brush, origin, rop4, view);
  }
  if (!rect || !Is24BitWithPixels(target)) return plain();
  const uint32_t rop3 = BackgroundRop3(rop4);
  const RECTL area = LimitToSurface(*rect, target);
  // Everything the per-pixel lookup after the call dereferences is checked here, so the loop needs
  // no tests of its own.
  const bool source_and = rop3 == kRopSrcAnd && IsOneBit(source) && HasPixels(source) && xlate &&
                          xlate->pulXlate && source_point;
  std::vector<uint32_t> table, before;
  if (source_and) {
    table.assign(xlate->pulXlate, xlate->pulXlate + xlate->cEntries);
    before = SavePixels(target, area);
  }
  if (!plain()) return plain();  // a failed call is made once more, without marking

  if (rop3 == kRopBlackness) {
    // Scans the whole target rectangle limited to the surface, not the clip bounds.
    MarkDarkPixels(target, area, view, view.marker(MarkKind::Figure, MarkRule::Set));
  } else if (source_and && !before.empty()) {
    // A source bit that translates to a dark colour made a target pixel
    // black that was not black before.
    const MaskMarker marker = view.marker(MarkKind::ColorImage, MarkRule::Set);
    size_t i = 0;
    ForEachPixel(target, area, [&](int32_t x, int32_t y, uint32_t) {
      const uint32_t was = before[i++];
      const uint32_t bit =
          GetPixel(*source, source_point->x + (x - rect->left), source_point->y + (y - rect->top));
      const std::optional<uint32_t> color = TranslatedBit(table, bit);
      if (color && view.dark(*color) && was != kBlack) marker.Mark(x, y);
    });
  }
  return kTrue;
}

BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect,
                 POINTL* source_point) {
  const BOOL result = EngCopyBits(target, source, clip, xlate, rect, source_point);
  const SideView view(target);
  if (view.valid() && clip && Is24BitWithPixels(target)) {
    // Scans everything inside the clip bounds, so dark pixels that were there before the copy
    // receive the image kind as well.
    MarkDarkPixels(target, LimitToSurface(clip->rclBounds, target), view,
                   view.marker(ImageKind(source), MarkRule::Set));
  }
  return result;
}

BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* adjustment, POINTL* halftone_origin, RECTL* target_rect,
                   RECTL* source_rect, POINTL* mask_point, uint32_t mode) {
  const SideView view(target);
  if (!view.brushMarkingOn() || !Is24BitWithPixels(target) || target->cjBits == 0) {
    return EngStretchBlt(target, source, mask, clip, xlate, adjustment, halftone_origin,
                         target_rect, source_rect, mask_point, mode);
  }
  // COLORONCOLOR drops surplus rows and columns instead of averaging them, so target pixels keep
  // real source colours and the darkness test is not applied to blends.
  const uint32_t engine_mode = mode == HALFTONE ? COLORONCOLOR : mode;
  const BOOL result = EngStretchBlt(target, source, mask, clip, xlate, adjustment, halftone_origin,
                                    target_rect, source_rect, mask_point, engine_mode);
  if (clip || target_rect) {
    MarkDarkPixels(target, LimitToSurface(clip ? clip->rclBounds : *target_rect, target), view,
                   view.marker(ImageKind(source), MarkRule::Set));
  }
  return result;
}

BOOL DrvStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftone_origin,
                      RECTL* target_rect, RECTL* source_rect, POINTL* mask_point, uint32_t mode,
                      BRUSHOBJ* brush, ROP4 rop4) {
  const SideView view(target);
  // One-bit sources are drawn unmarked here, so the image kind below can be fixed as ColorImage.
  if (!view.brushMarkingOn() || !Is24BitWithPixels(target) || target->cjBits == 0 || !source ||
      IsOneBit(source) || (!clip && !target_rect)) {
    return EngStretchBltROP(target, source, mask, clip, xlate, adjustment, halftone_origin,
                            target_rect, source_rect, mask_point, mode, brush, rop4);
  }
  const RECTL area = LimitToSurface(clip ? clip->rclBounds : *target_rect, target);
  const uint32_t rop3 = BackgroundRop3(rop4);
  // The snapshot is needed for the invert case alone; other operations save the memory and time.
  const std::vector<uint32_t> before =
      rop3 == kRopSrcInvert ? SavePixels(target, area) : std::vector<uint32_t>{};
  const uint32_t engine_mode =
      source->iBitmapFormat == BMF_32BPP && mode != COLORONCOLOR ? COLORONCOLOR : mode;
  const BOOL result =
      EngStretchBltROP(target, source, mask, clip, xlate, adjustment, halftone_origin, target_rect,
                       source_rect, mask_point, engine_mode, brush, rop4);
  // Raster operations other than source copy and source invert are drawn but not marked.
  if (rop3 == kRopSrcCopy) {
    MarkDarkPixels(target, area, view, view.marker(MarkKind::ColorImage, MarkRule::Set));
  } else if (rop3 == kRopSrcInvert && !before.empty()) {
    // Dark pixels that were white before the call (SetIfFree checks the byte).
    const MaskMarker marker = view.marker(MarkKind::ColorImage, MarkRule::SetIfFree);
    size_t i = 0;
    ForEachPixel(target, area, [&](int32_t x, int32_t y, uint32_t now) {
      const uint32_t was = before[i++];
      // Inverting white yields the complement of the source: 0xF0F0F0 turns white into 0x0F0F0F.
      // So a dark result here comes from a light source pixel.
      if (was == kWhite && view.dark(now)) marker.Mark(x, y);
    });
  }
  return result;
}

BOOL DrvTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                       RECTL* target_rect, RECTL* source_rect, uint32_t transparent,
                       uint32_t reserved) {
  const BOOL result = EngTransparentBlt(target, source, clip, xlate, target_rect, source_rect,
                                        transparent, reserved);
  const SideView view(target);
  if (result && view.valid() && clip && Is24BitWithPixels(target)) {
    // The scan also meets dark pixels showing through transparent parts. SetIfFree keeps the kind
    // already recorded for them, such as text under the image.
    MarkDarkPixels(target, LimitToSurface(clip->rclBounds, target), view,
                   view.marker(ImageKind(source), MarkRule::SetIfFree));
  }
  return result;
}

BOOL DrvLineTo(SURFOBJ* s, CLIPOBJ* clip, BRUSHOBJ* brush, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2, RECTL* bounds, MIX mix) {
  const SideView view(s);
  const auto plain = [&] { return EngLineTo(s, clip, brush, x1, y1, x2, y2, bounds, mix); };
  // A line in a light colour goes straight to the engine, which is why the marker pixels below can
  // be marked without another darkness test.
  if (!view.brushMarkingOn() || !brush || !view.dark(BrushColor(brush)) || (!clip && !bounds))
    return plain();
  if (!Is24BitWithPixels(s) || brush->iSolidColor == kPatternBrush || !CopiesPen(mix))
    return plain();
  const RECTL area = LimitToSurface(clip ? clip->rclBounds : *bounds, s);
  const std::optional<uint32_t> marker_color = FindMarkerColor(s, area, kMarkerSearchStart);
  if (!marker_color) return plain();
  BRUSHOBJ marker_brush = MarkerBrush(brush, *marker_color);
  const BOOL result = EngLineTo(s, clip, &marker_brush, x1, y1, x2, y2, bounds, mix);
  if (result) {
    // The line is put back in the brush's own colour, so a dark grey line stays dark grey and does
    // not become black.
    TakeMarkerPixels(s, area, *marker_color, true, view.marker(MarkKind::Figure, MarkRule::Set),
                     BrushColor(brush));
  }
  return result;
}

}  // namespace qvk::driver
