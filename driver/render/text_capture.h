#pragma once
// Magnetic-stripe text capture: the DrvTextOut hook draws every string,
// collects the characters between each track's start and end markers into
// TrackTextRecords of the OemPdev (read by the page output), marks black text
// in the K mask, and keeps the pixels under each captured span so that the
// flush can erase the span from the card image.
//
// Captured text is the card holder's data: it is never written to a log.
#include <cstdint>

#include "driver/render/oem_pdev.h"
#include "platform/com/print_oem.h"
#include "platform/gdi/ddi.h"

namespace qvk::driver {

// The DrvTextOut hook: returns EngTextOut's result.
gdi::BOOL DrvTextOut(gdi::SURFOBJ* pso, gdi::STROBJ* pstro, gdi::FONTOBJ* pfo, gdi::CLIPOBJ* pco,
                     gdi::RECTL* prclExtra, gdi::RECTL* prclOpaque, gdi::BRUSHOBJ* pboFore,
                     gdi::BRUSHOBJ* pboOpaque, gdi::POINTL* pptlOrg, gdi::MIX mix);

// At the flush, before the page goes out: puts the saved pixels of every
// completed capture back into the page data and frees the K mask under them;
// then empties the list.
void RestoreSavedAreas(com::DEVOBJ* devobj);

// Per-page clean-up: empties the track texts and both saved-area lists.
void ClearPageCapture(OemPdev* pdev);
// ClearPageCapture, and the three capture buffers released (page start after
// a flushed page, document end).
void ResetCapture(OemPdev* pdev);

}  // namespace qvk::driver
