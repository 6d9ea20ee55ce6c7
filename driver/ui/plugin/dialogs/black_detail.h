#pragma once
// The black-data dialog (template 1132) and the halftone density dialog
// (1180) of a card side, with their working copy of the side's black-data
// fields.
//
// The dialogs edit a BlackDetailRecord: one per UI thread, kept in the
// process-wide BlackDetailTable under its lock and found by the id of the
// thread they run on. Dialog 1132 makes it when it opens, stores it into the
// black-data block (side_blocks.h) only on OK, and removes it when it is
// destroyed. Its preview shows the area block's print areas over the card
// picture; button 1557 starts the print-area editor, whose result arrives as
// settings::kAreaResultMessage (area_handback.h) and is taken at once into the area block, whether the dialog
// then ends with OK or Cancel.
//
// Results: BlackDetailDialogProc ends with TRUE after OK (the caller's
// changed byte 1 when the store succeeded) and FALSE after Cancel.
// LoadBlackDetail and SaveBlackDetail give S_OK or E_FAIL (nothing touched
// or stored: no sheet, no private record, no working copy, the record's
// "Graphic" field unreadable, an active page other than 2 and 3).
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/settings/private_devmode.h"
#include "driver/ui/plugin/sheet/thread_records.h"
#include "platform/gdi/gdi_types.h"
#include "platform/system/win32_errors.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

struct SheetContext;

inline constexpr uint16_t kBlackDetailTemplate = 1132;
inline constexpr uint16_t kHalftoneDensityTemplate = 1180;

// Controls of dialog 1132.
inline constexpr int kBlackTextCheck = 1062;
inline constexpr int kBlackFigureCheck = 1063;
inline constexpr int kBlackMonoImageCheck = 1064;
inline constexpr int kBlackColorImageCheck = 1065;
inline constexpr int kLimitTrackR = 1484;
inline constexpr int kLimitTrackG = 1485;
inline constexpr int kLimitTrackB = 1486;
inline constexpr int kLimitEditR = 1487;
inline constexpr int kLimitEditG = 1488;
inline constexpr int kLimitEditB = 1489;
inline constexpr int kEditBlackAreaButton = 1557;
inline constexpr int kLandscapePreview = 1558;
inline constexpr int kPortraitPreview = 1559;
inline constexpr int kHalftoneDensityButton = 1375;  // not in the template
// Controls of dialog 1180.
inline constexpr int kHalftoneDensityEdit = 1540;
inline constexpr int kHalftoneSourceSample = 1443;
inline constexpr int kHalftoneResultSample = 1444;

inline constexpr uint16_t kBlackLimitMax = 25;
inline constexpr uint32_t kHalftoneDensityMax = 100;
// Area modes of a BlackAreaRecord.
inline constexpr int32_t kAreaWholeCard = 0;
inline constexpr int32_t kAreaInside = 1;
inline constexpr int32_t kAreaOutside = 2;
inline constexpr int32_t kMaxAreaRects = 32;  // areas and the card rectangle

// The working copy: the block's black-data fields (offsets in the block in
// the comments) and what the dialogs read beside them.
struct BlackDetailRecord {
  uint16_t kOnly = 0;                           // 566
  uint16_t ymcAndK = 0;                         // 568
  uint16_t ymc = 0;                             // 570
  uint16_t regionOn[3]{};                       // 572
  settings::Rect16 regions[3]{};                // 578
  settings::Rect16 blackArea{};                 // 602
  uint16_t blackText = 0;                       // 610
  uint16_t blackFigures = 0;                    // 612
  uint16_t blackColorImages = 0;                // 614
  uint16_t blackMonoImages = 0;                 // 616
  uint16_t halftoneMethod = 0;                  // 2
  uint16_t printMode = 0;                       // 0
  uint16_t limitB = 0, limitG = 0, limitR = 0;  // 618, 620, 622
  uint16_t unit = 0;                            // private "Unit"
  uint32_t cardWidth = 0, cardHeight = 0;       // the card raster for the orientation
  uint32_t rotate180 = 0;                       // 7598
  uint32_t colorPanels = 0;                     // 1760
  uint32_t halftoneDensity = 0;                 // 1764
};

// Thread id -> that thread's working copy (thread_records.h).
using BlackDetailTable = ThreadRecordTable<BlackDetailRecord>;
BlackDetailTable& TheBlackDetailTable();

// The editor's result is taken only with 1 to 32 rectangles (areas and the
// card's) and an area mode of 0 to 2.
bool AcceptableAreaRecord(const settings::BlackAreaRecord& areas);
// An area as the preview shades it: for a portrait job turned a quarter
// against the card rectangle (left = card.bottom - area.bottom - card.top,
// top = area.left, the width and height exchanged), else as stored; each
// side held within 32 bits.
gdi::RECT TurnedArea(const settings::AreaRect& area, const settings::AreaRect& card, bool portrait);
// The areas the preview shades or spares: the first count - 1 rectangles
// (count held to 1 to 32), the last of them the card's.
std::vector<gdi::RECT> PreviewAreaRects(const settings::BlackAreaRecord& areas, bool portrait);

HRESULT LoadBlackDetail(SheetContext* sheet, BlackDetailRecord* record);
// Stores the calling thread's working copy into the black-data block of the
// sheet of `dialog` (its caller's record in DWLP_USER).
HRESULT SaveBlackDetail(ui::HWND dialog);

intptr_t BlackDetailDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                               ui::LPARAM lparam);
// lParam: the address of the thread's working copy in the table. OK takes
// the method chosen and a density of 0 to 100 typed into 1540 (a larger one
// becomes 100); TRUE after OK, FALSE after Cancel.
intptr_t HalftoneDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                            ui::LPARAM lparam);

}  // namespace qvk::driver
