#pragma once
// The engine's state of one print job, bound to the thread that runs it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/cardfm/base/output_channels.h"
#include "driver/cardfm/frame/color_library.h"
#include "driver/cardfm/frame/copies.h"
#include "driver/cardfm/frame/panel_files.h"
#include "driver/cardfm/frame/print_path.h"
#include "driver/cardfm/separation/side_marks.h"
#include "driver/settings/job_records.h"
#include "platform/spool/printers.h"

namespace qvk::cardfm {

enum class JobState : uint8_t {
  JobStarted = 0,
  DocumentStarted = 1,
  SideStarted = 2,
  StripsReceived = 3,
  SideEnded = 4,
  DocumentEnded = 5,
  InTransition = 100,  // being created or ended
};

enum class EngineError : uint16_t {
  None = 0,
  OutOfOrder = 1,         // the call does not fit the job's state
  PanelFilesFailed = 2,   // creating the panel files failed
  StripBufferFailed = 3,  // allocating the strip buffer failed
  // A side's stream did not go out whole: the output channel refused a block
  // (the printer write failed) or a panel block was left out. ZEndPage still
  // returns the bytes accepted; the caller asks ZGetLastError.
  SideNotSent = 4,
};

inline constexpr int kSideSlots = 2;  // front, back

struct JobContext {
  uintptr_t moduleHandle = 0;  // the engine's load address; names the panel files
  spool::PrinterHandle printer = nullptr;
  PanelTempFiles panelFiles;
  CopiesFile copies;
  uint16_t pageCounter = 0;  // card sides started in the document, from 1
  uint16_t pageWidth = 0;
  uint16_t pageHeight = 0;
  uint16_t planeWidth = 0;
  uint16_t planeHeight = 0;
  uint16_t writtenWidth = 0;  // bytes of a row that carry image data
  uint16_t rowLength = 0;     // bytes of one plane row
  uint16_t stripWidth = 0;
  JobState state = JobState::InTransition;
  uint32_t documentRows = 0;
  uint32_t rowsWritten = 0;  // rows of the side in the panel files
  uint32_t byteCounter = 0;  // bytes accepted since the last reset
  uint8_t outputChannel = 0;
  std::unique_ptr<uint8_t[]> stripBuffer;  // 7 planes of one row; null when none
  settings::GraphicSettings frontSettings{};
  settings::GraphicSettings backSettings{};
  settings::PageRecord pageRecord{};  // its TrackTexts point into trackTexts below
  std::array<std::array<std::vector<settings::TrackTextRecord>, kSideSlots>, settings::kTrackCount>
      trackTexts;
  settings::DocumentRecord documentRecord{};
  std::string tempPrefix;  // temporary folder followed by the module handle as "%08x"
  std::unique_ptr<PrintPathState> pathState;  // the print path's own; goes before panelFiles
  EngineError lastError = EngineError::None;
  uint8_t printMode = 0;
  std::unique_ptr<ColorLibrary> colorLibrary;
  uint64_t documentValue = 0;
  uint32_t pageRows = 0;
  // Ink found in the side and in each panel file, and the row marks: set by
  // the strip intake, written into the panel blocks. Rows only ever go to the
  // first set of panel files, so its seven flags are all the job keeps.
  SideMarks marks;

  bool TwoSided() const { return documentRecord.Duplex >= 2; }
  // 0 for a front side (or any side of a one-sided document), 1 for a back.
  int SideIndex() const { return TwoSided() && pageCounter % 2 == 0 ? 1 : 0; }
  // The settings of the side under way, as the side's start chose them.
  const settings::GraphicSettings& SideSettings() const {
    return SideIndex() == 0 ? frontSettings : backSettings;
  }
  uint32_t StripBufferSize() const { return uint32_t{rowLength} * kPlaneCount; }
};

}  // namespace qvk::cardfm
