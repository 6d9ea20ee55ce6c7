#pragma once
// For tests: which pages a running wizard holds, by their templates.
#include <cstdint>
#include <vector>

#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::setup {

// The templates of the wizard's pages, in index order.
inline std::vector<uintptr_t> WizardPageTemplates(ui::HWND sheet) {
  std::vector<uintptr_t> templates;
  for (int i = 0; i < ui::PropertySheetPageCount(sheet); ++i) {
    const auto page = reinterpret_cast<ui::HPROPSHEETPAGE>(
        ui::SendMessageW(sheet, ui::PSM_INDEXTOPAGE, static_cast<ui::WPARAM>(i), 0));
    templates.push_back(ui::PageDescription(page)->pszTemplate);
  }
  return templates;
}

}  // namespace qvk::setup
