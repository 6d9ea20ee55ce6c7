/*
 * Builds and runs the modal property sheet for a ribbon's special layers. OpenLayerSheet turns the
 * record's ribbon into one bit per table row through LayerRowsOfRibbon, fills a page description
 * for each set bit and hands the array to PropertySheetW, which returns once the sheet has closed.
 * Titles, descriptions and caption are locals that the sheet points into, and the pages share one
 * request pointer, so the request must outlive the call.
 */
#include "driver/ui/plugin/dialogs/layer_sheet.h"

#include <array>

#include "driver/settings/ribbons.h"
#include "driver/ui/plugin/pages/layer_pages.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/process/activation_context.h"
#include "platform/process/resources.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

constexpr uint32_t kLayerTitleChars = 256;
constexpr uint32_t kLayerCaptionChars = 256;  // at most 255 characters
constexpr uint32_t kLayerPageFlags = ui::PSP_USETITLE | ui::PSP_USEHEADERSUBTITLE;
static_assert(kLayerPageFlags == 0x2008);
constexpr uint32_t kLayerSheetFlags =
    ui::PSH_PROPSHEETPAGE | ui::PSH_NOAPPLYNOW | ui::PSH_NOCONTEXTHELP;

bool HasLayerTemplate(const void* resources) {
  return process::FindResourceW(resources, process::ResourceName::Id(kLayerPageTemplate),
                                process::ResourceName::Id(process::RT_DIALOG)) != nullptr;
}

}  // namespace

// The order here is both the order of the pages and the bit number in LayerRowsOfRibbon's result,
// so moving a row changes both.
const LayerPageRow LayerPageTable[5] = {
    {settings::kLayerH, 147, &HLayerPageProc, settings::kPanelH},
    {settings::kLayerI, 148, &ILayerPageProc, settings::kPanelI},
    {settings::kLayerS, 149, &SLayerPageProc, settings::kPanelS},
    {settings::kLayerF, 150, &FLayerPageProc, settings::kPanelF},
    {settings::kLayerW, 152, &WLayerPageProc, settings::kPanelW},
};

uint32_t LayerRowsOfRibbon(int ribbon_code) {
  const uint32_t mask = settings::RibbonPanelMask(ribbon_code);
  uint32_t rows = 0;
  for (size_t i = 0; i < std::size(LayerPageTable); ++i) {
    // All bits of the row's panelBit must be in the mask; a partial match does not count. Rows 0
    // and 2 together give 1 + 4 = 5.
    if ((mask & LayerPageTable[i].panelBit) == LayerPageTable[i].panelBit) rows |= 1u << i;
  }
  return rows;
}

int32_t OpenLayerSheet(LayerSheetRequest* request, ui::HWND parent, int32_t side) {
  if (!request || !request->sheet || !request->sheet->privateDm) return 0;
  const settings::PrivateDevmode& record = *request->sheet->privateDm;
  const uint32_t rows = LayerRowsOfRibbon(static_cast<int16_t>(record.Ribbon));
  const uint32_t language = record.UiLanguage;
  const void* resources = UiModule().resources;
  // The titles belong to this call: two sheets on two threads never share them.
  std::array<std::array<char16_t, kLayerTitleChars>, std::size(LayerPageTable)> titles{};
  std::array<ui::PROPSHEETPAGEW, std::size(LayerPageTable)> pages{};
  uint32_t count = 0;
  for (size_t i = 0; i < std::size(LayerPageTable); ++i) {
    if (!(rows & (1u << i))) continue;
    if (!HasLayerTemplate(resources)) return 0;
    const LayerPageRow& row = LayerPageTable[i];
    // Slots go by `count`, not by `i`, so skipped rows leave no gap: rows 0 and 3 fill pages 0 and
    // 1, and nPages becomes 2.
    GetPageTitle(titles[count].data(), kLayerTitleChars, language, row.pageId);
    ui::PROPSHEETPAGEW& page = pages[count];
    page.dwFlags = kLayerPageFlags;
    page.hInstance = resources;
    page.pszTemplate = kLayerPageTemplate;
    page.pszTitle = titles[count].data();
    page.pfnDlgProc = row.procedure;
    page.lParam = reinterpret_cast<intptr_t>(request);
    ++count;
  }
  // No caller asks for a ribbon without layers; nothing to show then.
  if (count == 0) return 0;
  // Kept in a named string because the header stores only a pointer to its characters.
  const std::u16string caption = page::Text(kTextLayerSheetCaption, language, kLayerCaptionChars);
  ui::PROPSHEETHEADERW header;
  header.dwFlags = kLayerSheetFlags;
  header.hwndParent = parent;
  header.pszCaption = caption.c_str();
  header.nPages = count;
  header.nStartPage = static_cast<uint32_t>(side);
  header.ppsp = pages.data();
  {
    // The common controls of the pages' manifest during the sheet's life.
    process::ScopedActCtx active(PageActivationContext());
    ui::PropertySheetW(&header);
  }
  return 1;
}

}  // namespace qvk::driver
