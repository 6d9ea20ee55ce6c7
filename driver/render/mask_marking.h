#pragma once
// The black-panel mask (K mask) marking: which kind of dark drawing made a
// card pixel black, recorded by the drawing hooks around the graphics
// engine's own drawing.
//
// A mask byte's low four bits are the kinds (MarkKind); the high four bits
// the matching "not with K" bits (kind << 4), cleared when the side's switch
// for printing that kind with K is 1. 0xF0: nothing marked. Nothing is
// marked without a mask (it could not be allocated) or outside the card
// raster. The hooks return their engine call's result (see each below).
#include <cstdint>
#include <optional>

#include "driver/render/oem_pdev.h"
#include "driver/settings/private_devmode.h"
#include "platform/com/print_oem.h"
#include "platform/gdi/ddi.h"

namespace qvk::driver {

enum class MarkKind : uint8_t { Text = 0x01, MonoImage = 0x02, Figure = 0x04, ColorImage = 0x08 };
// Set: the byte is ORed with 0xF0, then gets the kind bit (and loses the
// kind's "not with K" bit when the switch is 1). SetIfFree: the same, only
// on a byte that is still 0xF0.
enum class MarkRule : uint8_t { Set, SetIfFree };

// A drawing call's colour (r << 16 | g << 8 | b): white, and the bits it uses.
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kColorMask = 0xFFFFFF;

// Where the marker colour search of the brush hooks starts; text starts at 1.
inline constexpr uint32_t kMarkerSearchStart = 0x202020;
inline constexpr uint32_t kTextMarkerSearchStart = 1;

// The settings block of the side being drawn: the front block when the
// public dmDuplex is 1 or less or the page counter is odd, else the back one.
const settings::GraphicSettings* SideSettingsOf(const com::DEVOBJ* devobj);
// The side's switch for printing `kind` with K.
uint16_t KindSwitch(const settings::GraphicSettings& side, MarkKind kind);
// r <= blackLimitR, g <= blackLimitG and b <= blackLimitB (colour r << 16 | g << 8 | b).
bool IsDark(const settings::GraphicSettings& side, uint32_t color);

// Marks surface pixels of the band being drawn in the device's K mask, with
// one kind, rule and switch.
class MaskMarker {
 public:
  MaskMarker(const com::DEVOBJ* devobj, MarkKind kind, MarkRule rule, uint16_t switch_value);
  // The pixel at column x, row y of the band.
  void Mark(int32_t x, int32_t y) const;
  bool active() const { return mask_ != nullptr; }

 private:
  uint8_t* mask_ = nullptr;
  int64_t width_ = 0, height_ = 0;
  int64_t left_ = 0, top_ = 0;  // card margins; top includes the page lines stored
  uint8_t kind_ = 0;
  MarkRule rule_ = MarkRule::Set;
  uint16_t switch_ = 0;
};

// One pixel, as MaskMarker does.
void MarkPixel(const com::DEVOBJ* devobj, int32_t x, int32_t y, MarkKind kind, MarkRule rule,
               uint16_t switch_value);

// The smallest colour at or above `start` that no pixel of `area` (limited to
// the surface) has and that is not `also_taken`; nullopt when the working
// memory cannot be had.
std::optional<uint32_t> FindMarkerColor(const gdi::SURFOBJ* surface, const gdi::RECTL& area,
                                        uint32_t start,
                                        std::optional<uint32_t> also_taken = std::nullopt);

// The marking hooks: each lets the graphics engine draw and marks what its
// drawing made dark.
gdi::BOOL DrvStrokePath(gdi::SURFOBJ* pso, gdi::PATHOBJ* ppo, gdi::CLIPOBJ* pco, gdi::XFORMOBJ* pxo,
                        gdi::BRUSHOBJ* pbo, gdi::POINTL* pptlBrushOrg, gdi::LINEATTRS* plineattrs,
                        gdi::MIX mix);
gdi::BOOL DrvFillPath(gdi::SURFOBJ* pso, gdi::PATHOBJ* ppo, gdi::CLIPOBJ* pco, gdi::BRUSHOBJ* pbo,
                      gdi::POINTL* pptlBrushOrg, gdi::MIX mix, uint32_t flOptions);
gdi::BOOL DrvStrokeAndFillPath(gdi::SURFOBJ* pso, gdi::PATHOBJ* ppo, gdi::CLIPOBJ* pco,
                               gdi::XFORMOBJ* pxo, gdi::BRUSHOBJ* pboStroke,
                               gdi::LINEATTRS* plineattrs, gdi::BRUSHOBJ* pboFill,
                               gdi::POINTL* pptlBrushOrg, gdi::MIX mix_fill, uint32_t flOptions);
gdi::BOOL DrvBitBlt(gdi::SURFOBJ* psoTrg, gdi::SURFOBJ* psoSrc, gdi::SURFOBJ* psoMask,
                    gdi::CLIPOBJ* pco, gdi::XLATEOBJ* pxlo, gdi::RECTL* prclTrg,
                    gdi::POINTL* pptlSrc, gdi::POINTL* pptlMask, gdi::BRUSHOBJ* pbo,
                    gdi::POINTL* pptlBrush, gdi::ROP4 rop4);
gdi::BOOL DrvCopyBits(gdi::SURFOBJ* psoDest, gdi::SURFOBJ* psoSrc, gdi::CLIPOBJ* pco,
                      gdi::XLATEOBJ* pxlo, gdi::RECTL* prclDest, gdi::POINTL* pptlSrc);
gdi::BOOL DrvStretchBlt(gdi::SURFOBJ* psoDest, gdi::SURFOBJ* psoSrc, gdi::SURFOBJ* psoMask,
                        gdi::CLIPOBJ* pco, gdi::XLATEOBJ* pxlo, gdi::COLORADJUSTMENT* pca,
                        gdi::POINTL* pptlHTOrg, gdi::RECTL* prclDest, gdi::RECTL* prclSrc,
                        gdi::POINTL* pptlMask, uint32_t iMode);
gdi::BOOL DrvStretchBltROP(gdi::SURFOBJ* psoDest, gdi::SURFOBJ* psoSrc, gdi::SURFOBJ* psoMask,
                           gdi::CLIPOBJ* pco, gdi::XLATEOBJ* pxlo, gdi::COLORADJUSTMENT* pca,
                           gdi::POINTL* pptlHTOrg, gdi::RECTL* prclDest, gdi::RECTL* prclSrc,
                           gdi::POINTL* pptlMask, uint32_t iMode, gdi::BRUSHOBJ* pbo,
                           gdi::ROP4 rop4);
gdi::BOOL DrvTransparentBlt(gdi::SURFOBJ* psoDst, gdi::SURFOBJ* psoSrc, gdi::CLIPOBJ* pco,
                            gdi::XLATEOBJ* pxlo, gdi::RECTL* prclDst, gdi::RECTL* prclSrc,
                            uint32_t iTransColor, uint32_t ulReserved);
gdi::BOOL DrvLineTo(gdi::SURFOBJ* pso, gdi::CLIPOBJ* pco, gdi::BRUSHOBJ* pbo, int32_t x1,
                    int32_t y1, int32_t x2, int32_t y2, gdi::RECTL* prclBounds, gdi::MIX mix);

}  // namespace qvk::driver
