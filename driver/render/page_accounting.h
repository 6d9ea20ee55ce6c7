#pragma once
// Page counting of a document: the 1-based number of the card side being
// rendered and flushed (odd numbers are fronts in a two-sided job), a
// page-layout record per side, and the spool segments, the stretch of printer
// data the format engine produced for each side, with the engine's byte total
// since the last segment. The replay of the segments from a temporary spool
// file in another order stays dormant: nothing sets its switches.
#include <cstdint>

#include "driver/render/oem_pdev.h"
#include "platform/com/print_oem.h"

namespace qvk::driver {

// Page state bits of RunningState::flags (kEngineDocumentOpen is bit 15).
inline constexpr uint32_t kSideOpen = 0x01;
inline constexpr uint32_t kSideBit1 = 0x02;
// Replay switches: reverse order, booklet order, open temporary file.
inline constexpr uint32_t kReplayOn = 0x01;
inline constexpr uint32_t kReplayReverse = 0x02;
inline constexpr uint32_t kReplayTempFileOpen = 0x10;
inline constexpr uint32_t kReplayBooklet = 0x100;
// The lists grow by this many records at a time.
inline constexpr size_t kRecordListStep = 5;

// From DrvStartDoc: page number 0 and a first page-layout record.
void BeginDocumentPages(com::DEVOBJ* devobj);
// From DrvStartPage after the previous side is flushed: a new side (nothing
// while one is open).
void BeginPage(com::DEVOBJ* devobj);
// At the end of OutputPage: the side is closed and its segment recorded.
void EndPage(com::DEVOBJ* devobj);
// FlushPage empties the list, then records the stretch of ZStartDoc.
void ResetSegments(com::DEVOBJ* devobj);
void AppendSegment(com::DEVOBJ* devobj);
// From DrvEndDoc and the last flush: the last segment and the (dormant) replay.
void FinishSegments(com::DEVOBJ* devobj);
// DrvEndDoc: closes the temporary file when open and frees both lists.
void FreePageLists(com::DEVOBJ* devobj);
// Adds a byte count the format engine returned (ZStartDoc, ZEndPage, ZEndDoc).
void AddEngineBytes(com::DEVOBJ* devobj, uint32_t bytes);

// The record of the last page start, or null.
const PageLayoutRecord* LastPageLayout(const OemPdev* pdev);

}  // namespace qvk::driver
