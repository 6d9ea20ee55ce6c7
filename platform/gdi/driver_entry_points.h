#pragma once
// The shapes of a printer driver's entry points, by DDI index: what a driver
// puts in its DRVFN table and what the graphics engine calls through it.
#include <cstdint>

#include "platform/gdi/ddi.h"

namespace qvk::gdi {

using GLYPHDATA = void;  // DrvQueryFontData's glyph record (unused by our drivers)

using DrvRealizeBrushFn = RealizeBrushFn;
using DrvStrokePathFn = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                             LINEATTRS*, MIX);
using DrvFillPathFn = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, uint32_t);
using DrvStrokeAndFillPathFn = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                    BRUSHOBJ*, POINTL*, MIX, uint32_t);
using DrvBitBltFn = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                         POINTL*, BRUSHOBJ*, POINTL*, ROP4);
using DrvCopyBitsFn = BOOL(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using DrvStretchBltFn = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                             POINTL*, RECTL*, RECTL*, POINTL*, uint32_t);
using DrvTextOutFn = BOOL(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                          BRUSHOBJ*, POINTL*, MIX);
using DrvQueryFontDataFn = int32_t(DHPDEV, FONTOBJ*, uint32_t mode, HGLYPH, GLYPHDATA*, void*,
                                   uint32_t);
using DrvLineToFn = BOOL(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, int32_t, int32_t, int32_t, int32_t, RECTL*,
                         MIX);
using DrvSendPageFn = BOOL(SURFOBJ*);
using DrvStartPageFn = BOOL(SURFOBJ*);
using DrvEndDocFn = BOOL(SURFOBJ*, uint32_t flags);
using DrvStartDocFn = BOOL(SURFOBJ*, const char16_t* document, uint32_t job_id);
using DrvGetGlyphModeFn = uint32_t(DHPDEV, FONTOBJ*);
using DrvStartBandingFn = BOOL(SURFOBJ*, POINTL*);
using DrvNextBandFn = BOOL(SURFOBJ*, POINTL*);
using DrvIcmCreateColorTransformFn = void*(DHPDEV, void* color_space, void* source, uint32_t,
                                           void* destination, uint32_t, void* target, uint32_t,
                                           uint32_t);
using DrvIcmDeleteColorTransformFn = BOOL(DHPDEV, void* transform);
using DrvIcmCheckBitmapBitsFn = BOOL(DHPDEV, void* transform, SURFOBJ*, uint8_t*);
using DrvStretchBltROPFn = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                POINTL*, RECTL*, RECTL*, POINTL*, uint32_t, BRUSHOBJ*, ROP4);
using DrvAlphaBlendFn = BOOL(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);
using DrvTransparentBltFn = BOOL(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, uint32_t,
                                 uint32_t);
using DrvQueryDeviceSupportFn = BOOL(SURFOBJ*, XLATEOBJ*, XFORMOBJ*, uint32_t type,
                                     uint32_t in_size, void* in, uint32_t out_size, void* out);

// A table row for `function`.
template <typename Function>
DRVFN Row(uint32_t index, Function* function) {
  return {index, reinterpret_cast<PFN>(function)};
}
// The entry point of `index` in a table, as its shape; null when absent.
template <typename Function>
Function* Find(const DRVENABLEDATA& table, uint32_t index) {
  for (uint32_t i = 0; table.pdrvfn && i < table.c; ++i) {
    if (table.pdrvfn[i].iFunc == index) return reinterpret_cast<Function*>(table.pdrvfn[i].pfn);
  }
  return nullptr;
}

}  // namespace qvk::gdi
