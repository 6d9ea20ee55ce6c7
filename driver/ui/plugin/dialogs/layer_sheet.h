#pragma once
// The layer sheet: a second, modal property sheet captioned "Watermarks
// Setting" (text 104) that a graphics page opens over itself for the card
// side it edits. It holds one page over template 1181 for each special layer
// the record's ribbon carries, in the fixed order H, I, S, F, W, chosen by
// the ribbon's panel mask (settings::RibbonPanelTable); the pages
// themselves are layer_pages.h. Only OK and Cancel: OK applies every page
// that was created, Cancel drops the pages' working copy.
//
// Results: OpenLayerSheet gives 1 once the sheet has been shown and closed
// (whatever the sheet's own result), 0 with nothing shown when template
// 1181 is missing from the resource library or the ribbon carries none of
// the five layers. It returns only when the sheet has closed.
#include <cstdint>

#include "driver/ui/plugin/pages/layer_pages.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

inline constexpr uint16_t kLayerPageTemplate = 1181;
inline constexpr int32_t kTextLayerSheetCaption = 104;

// One page of the sheet: its layer (an index of GraphicSettings::layers),
// the page id GetPageTitle names it by, its procedure and the panel bit of
// the ribbon mask that brings it.
struct LayerPageRow {
  int layer;
  uint16_t pageId;
  intptr_t (*procedure)(ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM);
  uint32_t panelBit;
};
extern const LayerPageRow LayerPageTable[5];

// The rows a ribbon code's mask brings, in table order, as a bit per row
// (bit i: row i).
uint32_t LayerRowsOfRibbon(int ribbon_code);

// `side` 0 for the front block, 1 for the back: the start page (the second
// page when there are two, else the first).
int32_t OpenLayerSheet(LayerSheetRequest* request, ui::HWND parent, int32_t side);

}  // namespace qvk::driver
