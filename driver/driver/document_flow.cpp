/*
 * Passes the start and end of a document, and of its pages, to the core driver's own entry points,
 * found through the device behind the surface. A surface without a device, or a core driver
 * without that entry, gives 0. The functions after these answer 0 without reading their arguments,
 * and the kept document name comes out empty.
 */
#include "driver/driver/document_flow.h"

#include "driver/driver/oem_pdev.h"
#include "platform/gdi/driver_entry_points.h"

namespace qvk::driver {

namespace {

template <typename Function>
Function* UnidrvOf(const gdi::SURFOBJ* surface, uint32_t index) {
  // Function and index must belong together, because the pointer found is called with Function's
  // signature.
  const OemPdev* pdev = PdevOf(surface);
  return pdev ? pdev->Unidrv<Function>(index) : nullptr;
}

}  // namespace

gdi::BOOL DrvStartDoc(gdi::SURFOBJ* pso, const char16_t* pwszDocName, uint32_t dwJobId) {
  auto* unidrv = UnidrvOf<gdi::DrvStartDocFn>(pso, gdi::INDEX_DrvStartDoc);
  return unidrv ? unidrv(pso, pwszDocName, dwJobId) : 0;
}
gdi::BOOL DrvStartPage(gdi::SURFOBJ* pso) {
  auto* unidrv = UnidrvOf<gdi::DrvStartPageFn>(pso, gdi::INDEX_DrvStartPage);
  return unidrv ? unidrv(pso) : 0;
}
gdi::BOOL DrvSendPage(gdi::SURFOBJ* pso) {
  auto* unidrv = UnidrvOf<gdi::DrvSendPageFn>(pso, gdi::INDEX_DrvSendPage);
  return unidrv ? unidrv(pso) : 0;
}
gdi::BOOL DrvEndDoc(gdi::SURFOBJ* pso, uint32_t flags) {
  auto* unidrv = UnidrvOf<gdi::DrvEndDocFn>(pso, gdi::INDEX_DrvEndDoc);
  return unidrv ? unidrv(pso, flags) : 0;
}
gdi::BOOL FlushPage(com::DEVOBJ*, int) { return 0; }
gdi::BOOL LoadFormatEngine(com::DEVOBJ*) { return 0; }
gdi::BOOL LoadColorLibrary(com::DEVOBJ*) { return 0; }
gdi::BOOL IsDriverTestToolActive(const char16_t*) { return 0; }
void KeepDocumentName(const char16_t*, char16_t (&kept)[65]) { kept[0] = 0; }

}  // namespace qvk::driver
