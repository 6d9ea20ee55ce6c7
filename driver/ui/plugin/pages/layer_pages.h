#pragma once
// The pages of the layer sheet (layer_sheet.h): one family over template
// 1181, each page editing the LayerRecord of its own layer (H 0, I 1, S 2,
// F 3, W 4) in the GraphicSettings block of the card side the calling
// graphics page edits (LayerPageSide, side_blocks.h).
//
// The pages of one sheet share one working copy of the sheet's settings
// record: LayerWorkingCopy, an entry per UI thread, made from the sheet's
// record by the first page that needs it (a later page keeps it) and
// removed by the first page destroyed. Nothing reaches the sheet's record
// before OK; then each created page compares its record in the working
// copy with the sheet's and stores that record alone when it differs,
// setting the request's changed flag to 1. A record whose coverage is "From
// bitmap file" with a file that is not a monochrome 2112 x 1324 bitmap is
// refused: the page shows why, the sheet comes to it and stays open
// (PSNRET_INVALID_NOCHANGEPAGE), and nothing of it is stored.
//
// The two messages of the pages (English in every language) are captioned
// with the sheet's printer name.
#include <cstdint>
#include <optional>

#include "driver/settings/private_devmode.h"
#include "driver/ui/plugin/sheet/thread_records.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

struct SheetContext;

// What the layer sheet's caller (layer_sheet.h) hands every page as its page
// parameter. `changed` is 0 on entry; a page that stored its layer record into the
// sheet's settings sets it to 1 (the caller then sends PSM_CHANGED).
struct LayerSheetRequest {
  uint8_t changed = 0;
  SheetContext* sheet = nullptr;
};

// Controls of template 1181.
inline constexpr int kLayerValueEdit = 1012;
inline constexpr int kLayerCoverageList = 1492;
inline constexpr int kLayerColourList = 1493;
inline constexpr int kLayerHalftoneList = 1494;
inline constexpr int kLayerPathLabel = 1173;
inline constexpr int kLayerPathEdit = 1495;
inline constexpr int kLayerBrowseButton = 1496;
inline constexpr int kLayerClearButton = 1501;
inline constexpr int kLayerPreview = 1502;

// LayerRecord::coverageSource.
inline constexpr uint16_t kCoverageNone = 0;
inline constexpr uint16_t kCoverageFullPage = 1;
inline constexpr uint16_t kCoverageBitmapFile = 2;
inline constexpr uint16_t kCoverageProtectedArea = 3;
inline constexpr uint16_t kCoverageLayerFile = 4;  // a "KR files(*.qzx)" file

inline constexpr uint32_t kLayerValueDigits = 3;
inline constexpr uint8_t kLayerValueMax = 255;

inline constexpr char16_t kLayerPathMessage[] = u"File path is invalid. Select again please.";
inline constexpr char16_t kLayerFormatMessage[] =
    u"The format of bitmap selected is not support. Select a monochrome bitmap and the size is "
    u"2112 x 1324 pixel.";

// Thread id -> the settings record the layer pages of that thread's sheet edit.
using LayerWorkingCopy = ThreadRecordTable<settings::PrivateDevmode>;
LayerWorkingCopy& TheLayerWorkingCopy();

intptr_t HLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t ILayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t SLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t FLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t WLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);

// The labels with the layer's letter in them, and the plain texts.
void SetLayerPageTexts(ui::HWND page, uint32_t language, char16_t letter);
// The three lists filled and set to record `index` of `block` (a value
// without an item selects none).
void FillLayerCombos(ui::HWND page, const settings::GraphicSettings& block, int index,
                     uint32_t language);

// Where the preview draws a picture of `width` x `height` in `item`: its
// proportions kept, 4 pixels inside, centred across the other way. Nullopt
// for a picture without a size or an item no larger than the margins.
std::optional<gdi::RECT> LayerFitRect(const gdi::RECT& item, uint32_t width, uint32_t height);

}  // namespace qvk::driver
