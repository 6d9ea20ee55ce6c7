/*
 * Counts a document's pages and the bytes sent to the engine in the device's running state. The
 * count restarts at 0 and rises before each page, so the first page is 1; without a device nothing
 * changes.
 */
#include "driver/driver/page_accounting.h"

namespace qvk::driver {

void BeginDocumentPages(com::DEVOBJ* devobj) {
  if (OemPdev* pdev = PdevOf(devobj)) pdev->state.pageCounter = 0;
}
void BeginPage(com::DEVOBJ* devobj) {
  if (OemPdev* pdev = PdevOf(devobj)) ++pdev->state.pageCounter;
}
void EndPage(com::DEVOBJ*) {}
void ResetSegments(com::DEVOBJ*) {}
void AppendSegment(com::DEVOBJ*) {}
void FinishSegments(com::DEVOBJ*) {}
void FreePageLists(com::DEVOBJ*) {}
void AddEngineBytes(com::DEVOBJ* devobj, uint32_t bytes) {
  if (OemPdev* pdev = PdevOf(devobj)) pdev->state.pages.engineBytes += bytes;
}
const PageLayoutRecord* LastPageLayout(const OemPdev* pdev) {
  // Points into the record list, so use it before the list changes.
  return pdev && !pdev->state.pages.layoutRecords.empty() ? &pdev->state.pages.layoutRecords.back() : nullptr;
}

}  // namespace qvk::driver
