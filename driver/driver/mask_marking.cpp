/*
 * Draws paths, bitmaps and lines by handing each call to the engine function of the same kind and
 * returning its result. The marking functions ahead of them touch neither the surface nor the
 * device: the settings pointer is null, switches are 0, no colour counts as dark, and marking a
 * pixel changes nothing.
 */
#include "driver/driver/mask_marking.h"

#include "platform/gdi/engine.h"

namespace qvk::driver {

// Callers must test for null before they pass the settings on, since KindSwitch and IsDark take
// them by reference.
const settings::GraphicSettings* SideSettingsOf(const com::DEVOBJ*) { return nullptr; }
uint16_t KindSwitch(const settings::GraphicSettings&, MarkKind) { return 0; }
bool IsDark(const settings::GraphicSettings&, uint32_t) { return false; }
MaskMarker::MaskMarker(const com::DEVOBJ*, MarkKind, MarkRule, uint16_t) {}
void MaskMarker::Mark(int32_t, int32_t) const {}
void MarkPixel(const com::DEVOBJ*, int32_t, int32_t, MarkKind, MarkRule, uint16_t) {}
std::optional<uint32_t> FindMarkerColor(const gdi::SURFOBJ*, const gdi::RECTL&, uint32_t start,
                                        std::optional<uint32_t>) {
  // The optional holds a value on every call, even for a start of 0, so testing it for a value
  // does not tell whether a colour was searched for.
  return start;
}

gdi::BOOL DrvStrokePath(gdi::SURFOBJ* s, gdi::PATHOBJ* path, gdi::CLIPOBJ* clip, gdi::XFORMOBJ* xform,
                        gdi::BRUSHOBJ* brush, gdi::POINTL* origin, gdi::LINEATTRS* line, gdi::MIX mix) {
  // HookTable lists HookStrokePath, which calls the engine itself. A change made here therefore
  // does not reach calls that come through that table; this holds for the other drawing functions
  // below as well.
  return gdi::EngStrokePath(s, path, clip, xform, brush, origin, line, mix);
}
gdi::BOOL DrvFillPath(gdi::SURFOBJ* s, gdi::PATHOBJ* path, gdi::CLIPOBJ* clip, gdi::BRUSHOBJ* brush,
                      gdi::POINTL* origin, gdi::MIX mix, uint32_t options) {
  return gdi::EngFillPath(s, path, clip, brush, origin, mix, options);
}
gdi::BOOL DrvStrokeAndFillPath(gdi::SURFOBJ* s, gdi::PATHOBJ* path, gdi::CLIPOBJ* clip, gdi::XFORMOBJ* xform,
                               gdi::BRUSHOBJ* stroke, gdi::LINEATTRS* line, gdi::BRUSHOBJ* fill,
                               gdi::POINTL* origin, gdi::MIX mix, uint32_t options) {
  // The outline brush and the inside brush have the same type, so swapping them would compile and
  // exchange their colours.
  return gdi::EngStrokeAndFillPath(s, path, clip, xform, stroke, line, fill, origin, mix, options);
}
gdi::BOOL DrvBitBlt(gdi::SURFOBJ* target, gdi::SURFOBJ* source, gdi::SURFOBJ* mask, gdi::CLIPOBJ* clip,
                    gdi::XLATEOBJ* xlate, gdi::RECTL* rect, gdi::POINTL* source_point, gdi::POINTL* mask_point,
                    gdi::BRUSHOBJ* brush, gdi::POINTL* origin, gdi::ROP4 rop4) {
  // The source point belongs to the source surface and the mask point to the mask. Both are POINTL
  // pointers, so their order is all that keeps them apart.
  return gdi::EngBitBlt(target, source, mask, clip, xlate, rect, source_point, mask_point, brush, origin, rop4);
}
gdi::BOOL DrvCopyBits(gdi::SURFOBJ* target, gdi::SURFOBJ* source, gdi::CLIPOBJ* clip, gdi::XLATEOBJ* xlate,
                      gdi::RECTL* rect, gdi::POINTL* source_point) {
  return gdi::EngCopyBits(target, source, clip, xlate, rect, source_point);
}
gdi::BOOL DrvStretchBlt(gdi::SURFOBJ* target, gdi::SURFOBJ* source, gdi::SURFOBJ* mask, gdi::CLIPOBJ* clip,
                        gdi::XLATEOBJ* xlate, gdi::COLORADJUSTMENT* adjustment, gdi::POINTL* halftone_origin,
                        gdi::RECTL* target_rect, gdi::RECTL* source_rect, gdi::POINTL* mask_point, uint32_t mode) {
  // The target rectangle goes before the source rectangle. Swapped, a picture drawn from 100 to
  // 200 pixels wide would be halved and not doubled.
  return gdi::EngStretchBlt(target, source, mask, clip, xlate, adjustment, halftone_origin, target_rect,
                            source_rect, mask_point, mode);
}
gdi::BOOL DrvStretchBltROP(gdi::SURFOBJ* target, gdi::SURFOBJ* source, gdi::SURFOBJ* mask, gdi::CLIPOBJ* clip,
                           gdi::XLATEOBJ* xlate, gdi::COLORADJUSTMENT* adjustment, gdi::POINTL* halftone_origin,
                           gdi::RECTL* target_rect, gdi::RECTL* source_rect, gdi::POINTL* mask_point,
                           uint32_t mode, gdi::BRUSHOBJ* brush, gdi::ROP4 rop4) {
  // As for the plain stretch, with the brush and rop4 added at the end to say how source, pattern
  // and target are combined.
  return gdi::EngStretchBltROP(target, source, mask, clip, xlate, adjustment, halftone_origin, target_rect,
                               source_rect, mask_point, mode, brush, rop4);
}
gdi::BOOL DrvTransparentBlt(gdi::SURFOBJ* target, gdi::SURFOBJ* source, gdi::CLIPOBJ* clip, gdi::XLATEOBJ* xlate,
                            gdi::RECTL* target_rect, gdi::RECTL* source_rect, uint32_t transparent,
                            uint32_t reserved) {
  return gdi::EngTransparentBlt(target, source, clip, xlate, target_rect, source_rect, transparent, reserved);
}
gdi::BOOL DrvLineTo(gdi::SURFOBJ* s, gdi::CLIPOBJ* clip, gdi::BRUSHOBJ* brush, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2, gdi::RECTL* bounds, gdi::MIX mix) {
  return gdi::EngLineTo(s, clip, brush, x1, y1, x2, y2, bounds, mix);
}

}  // namespace qvk::driver
