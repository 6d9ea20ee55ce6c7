/*
 * Builds the table of functions that the core driver calls for its device, and defines the hooks
 * that mostly pass a call on. A forwarding hook looks up the core driver's own entry point by
 * index in the OemPdev and calls it with the arguments it received. If there is no such entry, it
 * returns the failure value of that DDI function. The rows for drawing, documents and pages point
 * straight at functions defined in other sources.
 */
#include "driver/render/hooks.h"

#include "driver/render/document_flow.h"
#include "driver/render/mask_marking.h"
#include "driver/render/oem_pdev.h"
#include "driver/render/text_capture.h"
#include "platform/gdi/driver_entry_points.h"
#include "platform/gdi/engine.h"

namespace qvk::driver {

namespace {

using namespace gdi;

// For hooks that receive a device handle and no surface; the handle is the DEVOBJ itself. Function
// must be the signature that belongs to index, as the pair is chosen by the caller. Null when the
// device has no OemPdev.
template <typename Function>
Function* UnidrvOfDevice(DHPDEV device, uint32_t index) {
  const OemPdev* pdev = PdevOf(static_cast<const com::DEVOBJ*>(device));
  return pdev ? pdev->Unidrv<Function>(index) : nullptr;
}

// The drawing hooks that mark the black-panel mask are in mask_marking.cpp.

BOOL HookTextOut(SURFOBJ* s, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                 RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL* origin, MIX mix) {
  return DrvTextOut(s, text, font, clip, extra, opaque, fore, opaque_brush, origin, mix);
}
// Goes to the graphics engine, so this hook needs neither an OemPdev nor a core driver entry.
BOOL HookAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                    RECTL* target_rect, RECTL* source_rect, BLENDOBJ* blend) {
  return EngAlphaBlend(target, source, clip, xlate, target_rect, source_rect, blend);
}

// One answer for all devices and fonts; neither argument is looked at.
uint32_t HookGetGlyphMode(DHPDEV, FONTOBJ*) { return kGlyphMode; }

BOOL HookRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                      XLATEOBJ* xlate, uint32_t hatch) {
  auto* unidrv = UnidrvOf<DrvRealizeBrushFn>(target, INDEX_DrvRealizeBrush);
  return unidrv ? unidrv(brush, target, pattern, mask, xlate, hatch) : 0;
}

// The document and page flow is in document_flow.cpp.

BOOL HookStartBanding(SURFOBJ* s, POINTL* origin) {
  auto* unidrv = UnidrvOf<DrvStartBandingFn>(s, INDEX_DrvStartBanding);
  return unidrv ? unidrv(s, origin) : 0;
}
BOOL HookNextBand(SURFOBJ* s, POINTL* origin) {
  auto* unidrv = UnidrvOf<DrvNextBandFn>(s, INDEX_DrvNextBand);
  return unidrv ? unidrv(s, origin) : 0;
}

int32_t HookQueryFontData(DHPDEV device, FONTOBJ* font, uint32_t mode, HGLYPH glyph,
                          GLYPHDATA* data, void* buffer, uint32_t size) {
  auto* unidrv = UnidrvOfDevice<DrvQueryFontDataFn>(device, INDEX_DrvQueryFontData);
  // A font query answers with a size or count, so 0 could be taken for a result and failure needs
  // -1.
  return unidrv ? unidrv(device, font, mode, glyph, data, buffer, size) : -1;  // FD_ERROR
}
void* HookIcmCreateColorTransform(DHPDEV device, void* color_space, void* source,
                                  uint32_t source_size, void* destination,
                                  uint32_t destination_size, void* target, uint32_t target_size,
                                  uint32_t reserved) {
  auto* unidrv =
      UnidrvOfDevice<DrvIcmCreateColorTransformFn>(device, INDEX_DrvIcmCreateColorTransform);
  return unidrv ? unidrv(device, color_space, source, source_size, destination, destination_size,
                         target, target_size, reserved)
                : nullptr;
}
BOOL HookIcmDeleteColorTransform(DHPDEV device, void* transform) {
  auto* unidrv =
      UnidrvOfDevice<DrvIcmDeleteColorTransformFn>(device, INDEX_DrvIcmDeleteColorTransform);
  return unidrv ? unidrv(device, transform) : 0;
}

// The device does colour management itself: every translation says so.
BOOL HookQueryDeviceSupport(SURFOBJ* s, XLATEOBJ* xlate, XFORMOBJ* xform, uint32_t type,
                            uint32_t in_size, void* in, uint32_t out_size, void* out) {
  // Set before the core driver is asked, so it holds even when there is no entry to call. The
  // assignment replaces the flags that were there.
  if (xlate) xlate->flXlate = XO_DEVICE_ICM;
  auto* unidrv = UnidrvOf<DrvQueryDeviceSupportFn>(s, INDEX_DrvQueryDeviceSupport);
  return unidrv ? unidrv(s, xlate, xform, type, in_size, in, out_size, out) : 0;
}

}  // namespace

// Built at the first call and kept for the life of the process, so pointers into it stay valid.
// kHookCount must change with the list: a row too many does not compile, while a row too few
// leaves an empty row at the end.
const std::array<DRVFN, kHookCount>& HookTable() {
  static const std::array<DRVFN, kHookCount> table = {
      Row(INDEX_DrvAlphaBlend, &HookAlphaBlend),
      Row(INDEX_DrvBitBlt, &DrvBitBlt),
      Row(INDEX_DrvCopyBits, &DrvCopyBits),
      Row(INDEX_DrvFillPath, &DrvFillPath),
      Row(INDEX_DrvGetGlyphMode, &HookGetGlyphMode),
      Row(INDEX_DrvLineTo, &DrvLineTo),
      Row(INDEX_DrvQueryFontData, &HookQueryFontData),
      Row(INDEX_DrvRealizeBrush, &HookRealizeBrush),
      Row(INDEX_DrvStretchBlt, &DrvStretchBlt),
      Row(INDEX_DrvStretchBltROP, &DrvStretchBltROP),
      Row(INDEX_DrvStrokeAndFillPath, &DrvStrokeAndFillPath),
      Row(INDEX_DrvStrokePath, &DrvStrokePath),
      Row(INDEX_DrvTextOut, &HookTextOut),
      Row(INDEX_DrvTransparentBlt, &DrvTransparentBlt),
      Row(INDEX_DrvStartDoc, &DrvStartDoc),
      Row(INDEX_DrvEndDoc, &DrvEndDoc),
      Row(INDEX_DrvStartPage, &DrvStartPage),
      Row(INDEX_DrvSendPage, &DrvSendPage),
      Row(INDEX_DrvStartBanding, &HookStartBanding),
      Row(INDEX_DrvNextBand, &HookNextBand),
      Row(INDEX_DrvIcmCreateColorTransform, &HookIcmCreateColorTransform),
      Row(INDEX_DrvIcmDeleteColorTransform, &HookIcmDeleteColorTransform),
      Row(INDEX_DrvQueryDeviceSupport, &HookQueryDeviceSupport),
  };
  return table;
}

}  // namespace qvk::driver
