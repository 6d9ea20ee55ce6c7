/*
 * Numbers the sides of a document and records a layout for each side and a segment for each
 * stretch of engine output. BeginDocumentPages sets the count to 0, BeginPage opens a side and
 * EndPage closes it with a segment; FinishSegments and FreePageLists end the document. All of it
 * lives in the RunningState of the device, and a device without a state is passed over. Engine
 * bytes gather through AddEngineBytes until AppendSegment takes them, so they must be added before
 * the side is closed.
 */
#include "driver/render/page_accounting.h"

#include <cmath>

namespace qvk::driver {

namespace {

constexpr int16_t kUserPaperSize = spool::DMPAPER_USER;
constexpr int16_t kLandscape = spool::DMORIENT_LANDSCAPE;
constexpr double kTenthsOfMmPerInch = 254.0;
constexpr double kDotsPerInch = 600.0;
// Added before the cut to a whole number, so a fraction of 0.45 or more rounds up.
constexpr double kUserSizeRound = 0.55;
// The document-start record's placeholder angle.
constexpr uint32_t kDocumentStartAngle = 1;

template <typename Record>
void Append(std::vector<Record>& list, const Record& record) {
  // Grows by a fixed step instead of the vector's own growth. The reserve moves the records, so
  // pointers into the list die, and `record` must not refer to an element of the same list.
  if (list.size() == list.capacity()) list.reserve(list.capacity() + kRecordListStep);
  list.push_back(record);
}

// For example, 540 tenths are 540 / 254 × 600 = 1275.59 dots; with 0.55 added that is cut to 1276.
int64_t UserSizeDots(uint32_t tenths_of_mm) {
  return static_cast<int64_t>(
      static_cast<double>(tenths_of_mm) / kTenthsOfMmPerInch * kDotsPerInch + kUserSizeRound);
}

// The custom size counts only when the public settings name the user paper size; otherwise the
// card raster gives the size.
RecordedCardSize CardSizeOf(const com::DEVOBJ* devobj) {
  const settings::PrivateDevmode* priv = PrivateOf(devobj);
  if (priv && devobj->pPublicDM && devobj->pPublicDM->dmPaperSize == kUserPaperSize) {
    return {UserSizeDots(priv->CustomWidth), UserSizeDots(priv->CustomLength)};
  }
  const CardSize card = CardRasterOf(devobj);
  return {card.width, card.height};
}

// The rotate-180 setting of the side: in a two-sided job the sheet count's
// parity picks the block.
uint32_t Rotate180Of(const com::DEVOBJ* devobj, uint32_t sheets) {
  const settings::PrivateDevmode* priv = PrivateOf(devobj);
  if (!priv || !devobj->pPublicDM) return 0;
  const bool front = devobj->pPublicDM->dmDuplex == 1 || sheets % 2 == 1;
  return priv->Graphic[front ? settings::kFrontSide : settings::kBackSide].rotate180 != 0 ? 1 : 0;
}

// Takes the orientation of the document's first side, so a change on a later side does not alter
// the angle. Landscape gives 90 or 270, portrait 0 or 180.
uint32_t AngleOf(int16_t first_orientation, uint32_t rotate180) {
  if (first_orientation == kLandscape) return rotate180 ? 270 : 90;
  return rotate180 ? 180 : 0;
}

}  // namespace

void BeginDocumentPages(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  // Enabling leaves the counter at 1; from 0 the first BeginPage makes it 1 again.
  pdev->state.pageCounter = 0;
  PageLayoutRecord record;
  record.card = CardSizeOf(devobj);
  if (devobj->pPublicDM) {
    record.orientation = devobj->pPublicDM->dmOrientation;
    record.paperSize = devobj->pPublicDM->dmPaperSize;
  }
  // AngleOf gives only 0, 90, 180 or 270, so a 1 tells this record from those of the sides.
  record.angle = kDocumentStartAngle;
  Append(pdev->state.pages.layoutRecords, record);
  // The replay's temporary spool file would be made here; nothing enables it.
}

void BeginPage(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  RunningState& state = pdev->state;
  PageAccounting& pages = state.pages;
  // A repeated page start must not count the side again; EndPage clears the bit.
  if (state.flags & kSideOpen) return;
  ++pages.sidesOnSheet;
  ++state.pageCounter;
  state.flags |= kSideOpen;
  // The first side fixes orientation, card size and scale for the document. This has to come
  // before the record is filled, which reads all three.
  if (state.pageCounter == 1) {
    state.startOrientation = devobj->pPublicDM ? devobj->pPublicDM->dmOrientation : 0;
    pages.firstCard = CardSizeOf(devobj);
    for (double& scale : state.scale) scale = 1.0;
  }
  // EndPage puts sidesOnSheet back to 0, so the next side counts as a new sheet. The count must
  // rise before Rotate180Of reads its parity: in a two-sided job 1 picks the front block, 2 the
  // back.
  if (pages.sidesOnSheet == 1) ++pages.sheets;
  PageLayoutRecord record;
  record.card = pages.firstCard;
  if (devobj->pPublicDM) {
    record.orientation = devobj->pPublicDM->dmOrientation;
    record.paperSize = devobj->pPublicDM->dmPaperSize;
  }
  record.rotate180 = Rotate180Of(devobj, pages.sheets);
  record.angle = AngleOf(state.startOrientation, record.rotate180);
  record.scale = state.scale[0];
  Append(pages.layoutRecords, record);
}

// The page counter is left alone, so it names the side just closed until the next BeginPage.
void EndPage(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  pdev->state.flags &= ~(kSideOpen | kSideBit1);
  pdev->state.pages.sidesOnSheet = 0;
  AppendSegment(devobj);
}

void ResetSegments(com::DEVOBJ* devobj) {
  // Pending engine bytes are kept, so the next segment starts at offset 0 with the bytes added
  // before the reset.
  if (OemPdev* pdev = PdevOf(devobj)) pdev->state.pages.segmentRecords.clear();
}

void AppendSegment(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  PageAccounting& pages = pdev->state.pages;
  SpoolSegmentRecord record;
  if (!pages.segmentRecords.empty()) {
    const SpoolSegmentRecord& previous = pages.segmentRecords.back();
    // Segments lie end to end: lengths of 40, 1000 and 700 give offsets 0, 40 and 1040.
    record.offset = previous.offset + previous.length;
  }
  record.length = pages.engineBytes;
  // Each byte is counted in one segment only; a second call straight after this one records length
  // 0.
  pages.engineBytes = 0;
  record.card = pages.firstCard;
  record.orientation = pdev->state.startOrientation;
  if (const settings::PrivateDevmode* priv = PrivateOf(devobj)) record.paperSize = priv->PaperSize;
  if (!pages.layoutRecords.empty()) record.rotate180 = pages.layoutRecords.back().rotate180;
  Append(pages.segmentRecords, record);
}

void FinishSegments(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  const uint32_t flags = pdev->state.flags;
  const auto& segments = pdev->state.pages.segmentRecords;
  // A side still open while the engine's document is open has bytes of its own to record first.
  // The test for an empty list must precede front().
  if ((flags & kEngineDocumentOpen) && (flags & kSideOpen) && !segments.empty() &&
      segments.front().length != 0) {
    AppendSegment(devobj);
  }
  // The replay step: it records the end of the stream; without its switches
  // there is no temporary file and nothing is written again.
  AppendSegment(devobj);
}

void FreePageLists(com::DEVOBJ* devobj) {
  OemPdev* pdev = PdevOf(devobj);
  if (!pdev) return;
  PageAccounting& pages = pdev->state.pages;
  pages.replaySwitches &= ~kReplayTempFileOpen;  // no file is ever opened
  // Swapping with an empty vector gives the memory back, which clear() would not do. Pointers from
  // LastPageLayout end here.
  std::vector<PageLayoutRecord>().swap(pages.layoutRecords);
  std::vector<SpoolSegmentRecord>().swap(pages.segmentRecords);
}

void AddEngineBytes(com::DEVOBJ* devobj, uint32_t bytes) {
  if (OemPdev* pdev = PdevOf(devobj)) pdev->state.pages.engineBytes += bytes;
}

// The pointer goes stale when a later record makes the list grow or when the lists are freed.
// Before the first side it gives the document-start record.
const PageLayoutRecord* LastPageLayout(const OemPdev* pdev) {
  return pdev && !pdev->state.pages.layoutRecords.empty() ? &pdev->state.pages.layoutRecords.back()
                                                          : nullptr;
}

}  // namespace qvk::driver
