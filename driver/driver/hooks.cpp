/*
 * Supplies the table through which the graphics engine reaches this driver's hooks, and the hooks
 * themselves. Drawing calls go to the engine's Eng functions, and text goes to DrvTextOut.
 * Brushes, fonts, colour transforms and the document flow go to the core driver, whose entry is
 * looked up anew on each call from the surface or the device handle. The hooks keep no state of
 * their own; where no core entry is found they return the failure value of their call.
 */
#include "driver/driver/hooks.h"

#include "driver/driver/oem_pdev.h"
#include "driver/driver/text_capture.h"
#include "platform/gdi/driver_entry_points.h"
#include "platform/gdi/engine.h"

namespace qvk::driver {

namespace {

using namespace gdi;

// The core driver's entry point of `index` for the device behind a surface.
template <typename Function>
Function* UnidrvOf(const SURFOBJ* surface, uint32_t index) {
  const OemPdev* pdev = PdevOf(surface);
  return pdev ? pdev->Unidrv<Function>(index) : nullptr;
}
// Serves the hooks that get a device handle and no surface. The handle is opaque to the engine and
// is read here as a DEVOBJ, so it must be the one the core driver works with.
template <typename Function>
Function* UnidrvOfDevice(DHPDEV device, uint32_t index) {
  const OemPdev* pdev = PdevOf(static_cast<const com::DEVOBJ*>(device));
  return pdev ? pdev->Unidrv<Function>(index) : nullptr;
}

// The drawing hooks: the engine draws. The black-panel marking and the
// stripe-text capture work around these calls.
BOOL HookStrokePath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* origin,
                    LINEATTRS* line, MIX mix) {
  return EngStrokePath(s, path, clip, xform, brush, origin, line, mix);
}
BOOL HookFillPath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, MIX mix,
                  uint32_t options) {
  return EngFillPath(s, path, clip, brush, origin, mix, options);
}
BOOL HookStrokeAndFillPath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                           LINEATTRS* line, BRUSHOBJ* fill, POINTL* origin, MIX mix, uint32_t options) {
  return EngStrokeAndFillPath(s, path, clip, xform, stroke, line, fill, origin, mix, options);
}
BOOL HookBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect,
                POINTL* source_point, POINTL* mask_point, BRUSHOBJ* brush, POINTL* origin, ROP4 rop4) {
  // Source, mask and brush may be null when rop4 does not use them, so code added here must test
  // them before reading through them.
  return EngBitBlt(target, source, mask, clip, xlate, rect, source_point, mask_point, brush, origin, rop4);
}
BOOL HookCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect,
                  POINTL* source_point) {
  return EngCopyBits(target, source, clip, xlate, rect, source_point);
}
BOOL HookStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                    COLORADJUSTMENT* adjustment, POINTL* halftone_origin, RECTL* target_rect, RECTL* source_rect,
                    POINTL* mask_point, uint32_t mode) {
  // Both rectangles have the same type, so only their order tells them apart: the target comes
  // first, here and in the engine's call.
  return EngStretchBlt(target, source, mask, clip, xlate, adjustment, halftone_origin, target_rect, source_rect,
                       mask_point, mode);
}
BOOL HookStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       COLORADJUSTMENT* adjustment, POINTL* halftone_origin, RECTL* target_rect, RECTL* source_rect,
                       POINTL* mask_point, uint32_t mode, BRUSHOBJ* brush, ROP4 rop4) {
  return EngStretchBltROP(target, source, mask, clip, xlate, adjustment, halftone_origin, target_rect, source_rect,
                          mask_point, mode, brush, rop4);
}
BOOL HookTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target_rect,
                        RECTL* source_rect, uint32_t transparent, uint32_t reserved) {
  return EngTransparentBlt(target, source, clip, xlate, target_rect, source_rect, transparent, reserved);
}
BOOL HookLineTo(SURFOBJ* s, CLIPOBJ* clip, BRUSHOBJ* brush, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                RECTL* bounds, MIX mix) {
  return EngLineTo(s, clip, brush, x1, y1, x2, y2, bounds, mix);
}
BOOL HookTextOut(SURFOBJ* s, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                 BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL* origin, MIX mix) {
  // Text takes another way than the other drawing hooks: it goes to DrvTextOut and not straight to
  // an Eng function, so that function decides both the drawing and the result.
  return DrvTextOut(s, text, font, clip, extra, opaque, fore, opaque_brush, origin, mix);
}
BOOL HookAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target_rect,
                    RECTL* source_rect, BLENDOBJ* blend) {
  return EngAlphaBlend(target, source, clip, xlate, target_rect, source_rect, blend);
}

// One constant serves every font and device, so neither argument is read and no core driver entry
// is needed.
uint32_t HookGetGlyphMode(DHPDEV, FONTOBJ*) { return kGlyphMode; }

BOOL HookRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                      uint32_t hatch) {
  // The device is looked up from the target alone. The pattern and mask are plain bitmaps that
  // need not belong to a device, so they are only passed on.
  auto* unidrv = UnidrvOf<DrvRealizeBrushFn>(target, INDEX_DrvRealizeBrush);
  return unidrv ? unidrv(brush, target, pattern, mask, xlate, hatch) : 0;
}

// The document and page flow: the core driver frames the job.
BOOL HookStartDoc(SURFOBJ* s, const char16_t* document, uint32_t job_id) {
  // A result of 0 tells the engine that the call failed, so a job whose surface has no device
  // behind it stops here and not at its first page.
  auto* unidrv = UnidrvOf<DrvStartDocFn>(s, INDEX_DrvStartDoc);
  return unidrv ? unidrv(s, document, job_id) : 0;
}
BOOL HookStartPage(SURFOBJ* s) {
  auto* unidrv = UnidrvOf<DrvStartPageFn>(s, INDEX_DrvStartPage);
  return unidrv ? unidrv(s) : 0;
}
BOOL HookEndDoc(SURFOBJ* s, uint32_t flags) {
  auto* unidrv = UnidrvOf<DrvEndDocFn>(s, INDEX_DrvEndDoc);
  return unidrv ? unidrv(s, flags) : 0;
}
BOOL HookSendPage(SURFOBJ* s) {
  auto* unidrv = UnidrvOf<DrvSendPageFn>(s, INDEX_DrvSendPage);
  return unidrv ? unidrv(s) : 0;
}
BOOL HookStartBanding(SURFOBJ* s, POINTL* origin) {
  // The core driver writes the band's position to origin. When no entry is found origin keeps the
  // caller's value, so the return value has to be tested before origin is used; the same holds for
  // HookNextBand.
  auto* unidrv = UnidrvOf<DrvStartBandingFn>(s, INDEX_DrvStartBanding);
  return unidrv ? unidrv(s, origin) : 0;
}
BOOL HookNextBand(SURFOBJ* s, POINTL* origin) {
  auto* unidrv = UnidrvOf<DrvNextBandFn>(s, INDEX_DrvNextBand);
  return unidrv ? unidrv(s, origin) : 0;
}

int32_t HookQueryFontData(DHPDEV device, FONTOBJ* font, uint32_t mode, HGLYPH glyph, GLYPHDATA* data, void* buffer,
                          uint32_t size) {
  // For some modes the result is a byte count, so failure needs a value that no count can take:
  // -1, where the BOOL hooks return 0.
  auto* unidrv = UnidrvOfDevice<DrvQueryFontDataFn>(device, INDEX_DrvQueryFontData);
  return unidrv ? unidrv(device, font, mode, glyph, data, buffer, size) : -1;  // FD_ERROR
}
void* HookIcmCreateColorTransform(DHPDEV device, void* color_space, void* source, uint32_t source_size,
                                  void* destination, uint32_t destination_size, void* target, uint32_t target_size,
                                  uint32_t reserved) {
  // The result is a handle, so failure is null and not 0 as a BOOL. The handle comes back later
  // through HookIcmDeleteColorTransform, which finds the core driver in the same way, from the
  // device.
  auto* unidrv = UnidrvOfDevice<DrvIcmCreateColorTransformFn>(device, INDEX_DrvIcmCreateColorTransform);
  return unidrv ? unidrv(device, color_space, source, source_size, destination, destination_size, target,
                         target_size, reserved)
                : nullptr;
}
BOOL HookIcmDeleteColorTransform(DHPDEV device, void* transform) {
  auto* unidrv = UnidrvOfDevice<DrvIcmDeleteColorTransformFn>(device, INDEX_DrvIcmDeleteColorTransform);
  return unidrv ? unidrv(device, transform) : 0;
}

// The device does colour management itself: every translation says so.
BOOL HookQueryDeviceSupport(SURFOBJ* s, XLATEOBJ* xlate, XFORMOBJ* xform, uint32_t type, uint32_t in_size, void* in,
                            uint32_t out_size, void* out) {
  // The assignment replaces the whole flag word, so flags set before, such as XO_TRIVIAL, are gone
  // afterwards. It comes before the core driver's call so that the core driver sees the new flag,
  // and it takes effect even when there is no core entry to call. A null translation is skipped.
  if (xlate) xlate->flXlate = XO_DEVICE_ICM;
  auto* unidrv = UnidrvOf<DrvQueryDeviceSupportFn>(s, INDEX_DrvQueryDeviceSupport);
  return unidrv ? unidrv(s, xlate, xform, type, in_size, in, out_size, out) : 0;
}

}  // namespace

const std::array<DRVFN, kHookCount>& HookTable() {
  // Built on the first call and shared by all later ones, so the reference stays good until the
  // program unloads. Each row ties an index to the hook the engine will call for it, and a wrong
  // pair would be called with the wrong arguments. kHookCount must follow the rows: there are 23,
  // a smaller count does not compile, and a larger one leaves zeroed entries at the end, which
  // name index 0 with a null function.
  static const std::array<DRVFN, kHookCount> table = {
      Row(INDEX_DrvAlphaBlend, &HookAlphaBlend),
      Row(INDEX_DrvBitBlt, &HookBitBlt),
      Row(INDEX_DrvCopyBits, &HookCopyBits),
      Row(INDEX_DrvFillPath, &HookFillPath),
      Row(INDEX_DrvGetGlyphMode, &HookGetGlyphMode),
      Row(INDEX_DrvLineTo, &HookLineTo),
      Row(INDEX_DrvQueryFontData, &HookQueryFontData),
      Row(INDEX_DrvRealizeBrush, &HookRealizeBrush),
      Row(INDEX_DrvStretchBlt, &HookStretchBlt),
      Row(INDEX_DrvStretchBltROP, &HookStretchBltROP),
      Row(INDEX_DrvStrokeAndFillPath, &HookStrokeAndFillPath),
      Row(INDEX_DrvStrokePath, &HookStrokePath),
      Row(INDEX_DrvTextOut, &HookTextOut),
      Row(INDEX_DrvTransparentBlt, &HookTransparentBlt),
      Row(INDEX_DrvStartDoc, &HookStartDoc),
      Row(INDEX_DrvEndDoc, &HookEndDoc),
      Row(INDEX_DrvStartPage, &HookStartPage),
      Row(INDEX_DrvSendPage, &HookSendPage),
      Row(INDEX_DrvStartBanding, &HookStartBanding),
      Row(INDEX_DrvNextBand, &HookNextBand),
      Row(INDEX_DrvIcmCreateColorTransform, &HookIcmCreateColorTransform),
      Row(INDEX_DrvIcmDeleteColorTransform, &HookIcmDeleteColorTransform),
      Row(INDEX_DrvQueryDeviceSupport, &HookQueryDeviceSupport),
  };
  return table;
}

}  // namespace qvk::driver
