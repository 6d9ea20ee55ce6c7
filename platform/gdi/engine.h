#pragma once
// The graphics engine's drawing calls, as a printer driver's entry points
// make them on a surface: bit-block copies with raster operations, stretches,
// transparent copies, alpha blending, lines, paths and text.
//
// As on Windows: each call returns TRUE when it drew (also when clipping left
// nothing to draw) and FALSE for arguments it cannot use (no target pixels, a
// raster operation that needs a source or a brush it was not given, an
// unknown format). Output is limited to the target surface and the clip
// object (null or DC_TRIVIAL: the surface). Colours reach the target through
// the colour translation (null: see XLATEOBJ_iXlate).
// Here: stretching samples the nearest source pixel in every stretch mode;
// cosmetic lines are Bresenham lines without their last pixel; wide lines are
// their segments' rectangles (flat ends); paths fill the pixels whose centres
// they cover.
#include <cstdint>

#include "platform/gdi/ddi.h"

namespace qvk::gdi {

// The target-format value of a source pixel: through the table (XO_TABLE;
// 0 beyond its entries), to mono (XO_TO_MONO: 1 for the background colour,
// else 0), or unchanged. Without a translation a caller's engine call
// converts indexed sources as grey ramps (1 bit: 0 black, 1 white).
uint32_t XLATEOBJ_iXlate(const XLATEOBJ* xlate, uint32_t color);

// The realised form of a pattern brush, realising it through the brush's
// device entry point on first use; null for a solid brush or a failure.
void* BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush);
// Realises `pattern` for a target of `target_format` into the brush
// (pvRbrush then points at the RealizedBrush); what a device's
// DrvRealizeBrush does. False for a pattern without pixels.
bool EngRealizeBrush(BRUSHOBJ* brush, const SURFOBJ* pattern, const XLATEOBJ* xlate,
                     uint32_t target_format);

void PATHOBJ_vGetBounds(const PATHOBJ* path, RECTFX* bounds);

BOOL EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
               RECTL* target_rect, POINTL* source_point, POINTL* mask_point, BRUSHOBJ* brush,
               POINTL* brush_origin, ROP4 rop4);
BOOL EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                 RECTL* target_rect, POINTL* source_point);
BOOL EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* adjustment, POINTL* halftone_origin, RECTL* target_rect,
                   RECTL* source_rect, POINTL* mask_point, uint32_t mode);
BOOL EngStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftone_origin,
                      RECTL* target_rect, RECTL* source_rect, POINTL* mask_point, uint32_t mode,
                      BRUSHOBJ* brush, ROP4 rop4);
// Source pixels whose value (before translation) is `transparent` are not drawn.
BOOL EngTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                       RECTL* target_rect, RECTL* source_rect, uint32_t transparent,
                       uint32_t reserved);
// 24-bit targets: each channel (s × a + d × (255 − a) + 127) / 255 with the
// constant alpha a (24-bit and indexed sources carry no alpha of their own).
BOOL EngAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                   RECTL* target_rect, RECTL* source_rect, BLENDOBJ* blend);
BOOL EngLineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2, RECTL* bounds, MIX mix);
BOOL EngStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* brush_origin, LINEATTRS* line, MIX mix);
BOOL EngFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brush_origin, MIX mix, uint32_t options);
BOOL EngStrokeAndFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                          BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* brush_origin,
                          MIX mix_fill, uint32_t options);
// Fills the opaque rectangle with its brush, then draws every glyph's ink
// pixels (GLYPHPOS::pgdf->pgb, placed at ptl + ptlOrigin) with the fore brush.
BOOL EngTextOut(SURFOBJ* target, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL* origin, MIX mix);

// The glyph positions of a string, all at once: TRUE while more follow
// (never here), *count and *positions set.
BOOL STROBJ_bEnumPositionsOnly(STROBJ* text, uint32_t* count, GLYPHPOS** positions);
BOOL STROBJ_bEnum(STROBJ* text, uint32_t* count, GLYPHPOS** positions);
void STROBJ_vEnumStart(STROBJ* text);
// Advance widths of glyphs first .. first + count − 1 as 28.36 fixed point
// (x, y 0); FALSE beyond the string or without advances.
BOOL STROBJ_bGetAdvanceWidths(STROBJ* text, uint32_t first, uint32_t count, POINTQF* widths);

// The raster operation helpers, for callers that apply them themselves.
uint32_t ApplyRop3(uint32_t rop3, uint32_t pattern, uint32_t source, uint32_t target);
uint32_t ApplyRop2(uint32_t rop2, uint32_t pen, uint32_t target);

}  // namespace qvk::gdi
