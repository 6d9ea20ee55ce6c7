/*
 * Passes text drawing straight to the engine and empties the captured text kept in the device's
 * OemPdev state, by area, page or whole capture.
 */
#include "driver/driver/text_capture.h"

#include "platform/gdi/engine.h"

namespace qvk::driver {

gdi::BOOL DrvTextOut(gdi::SURFOBJ* pso, gdi::STROBJ* pstro, gdi::FONTOBJ* pfo, gdi::CLIPOBJ* pco,
                     gdi::RECTL* prclExtra, gdi::RECTL* prclOpaque, gdi::BRUSHOBJ* pboFore,
                     gdi::BRUSHOBJ* pboOpaque, gdi::POINTL* pptlOrg, gdi::MIX mix) {
  return gdi::EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

void RestoreSavedAreas(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  // Only confirmed goes; pending and the track texts stay.
  if (pdev) pdev->state.capture.confirmed.clear();
}

void ClearPageCapture(OemPdev* pdev) {
  if (!pdev) return;
  TextCapture& capture = pdev->state.capture;
  for (auto& texts : capture.trackTexts) texts.clear();
  capture.pending.clear();
  capture.confirmed.clear();
}

void ResetCapture(OemPdev* pdev) {
  if (!pdev) return;
  ClearPageCapture(pdev);
  // Swapping with an empty temporary gives up the buffer's storage, which clear() need not do;
  // ClearPageCapture leaves the buffers alone.
  for (auto& buffer : pdev->state.capture.buffers) std::u16string().swap(buffer);
}

}  // namespace qvk::driver
