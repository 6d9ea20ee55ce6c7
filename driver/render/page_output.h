#pragma once
// The page output of the rendering plug-in: one rendered card side, as the
// page buffer holds it (oem_pdev.h: AppendBand, FreePageBuffer), is placed on
// the card raster, turned upright, run through the colour pipeline and handed
// to the format engine: ZStartPage with the side's PageRecord, one
// ZOutputStrip with all lines and the black-panel mask strip, ZEndPage.
//
// OutputPage gives 1 when the side went to the engine (strips included unless
// the page has fewer than 24 bits per pixel), 0 when it failed: no engine entry
// point, a band format outside 1..6, a page that cannot be placed, a refused
// ZStartPage, a strip buffer that cannot be had or a refused
// ZOutputStrip; the side then does not go out as a blank card. A side the
// engine ended but could not write whole (ZGetLastError says so after
// ZEndPage) marks the document kSideNotSent, which fails its end.
#include <cstdint>

#include "driver/render/oem_pdev.h"
#include "driver/settings/job_records.h"
#include "platform/com/print_oem.h"

namespace qvk::driver {

// The debug line of a back side that carries stripe text: the card's stripe
// is encoded from its front side only.
inline constexpr char kBackStripeTextRefused[] =
    "zp380: stripe text on the back of a two-sided card is not encoded; put it on the front side";

// Sends one side. `last_page` is 1 for the flush at the end of the document and
// goes to ZEndPage unchanged.
int OutputPage(com::DEVOBJ* devobj, const uint8_t* page, uint32_t page_bytes,
               const settings::JobRecord& job, int last_page);

// A page or card size in pixels.
struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Centres a page of `bits` 24 or 8 on a white card raster, cropping what
// overhangs, and fills the margins from the page's edges when the page bleeds
// (is larger than the card's print area). 1, or 0 for another depth, a page
// shorter than its size says or a card raster smaller than its size.
int PlacePageOnCard(PixelSize page_size, PixelSize card_size, uint32_t bits, uint32_t page_stride,
                    uint32_t card_stride, const uint8_t* page, uint32_t page_bytes, uint8_t* card,
                    uint32_t card_bytes);

// The PageRecord of the side being flushed (track text pointers left null).
settings::PageRecord BuildPageRecord(const com::DEVOBJ* devobj, const settings::JobRecord& job);

}  // namespace qvk::driver
