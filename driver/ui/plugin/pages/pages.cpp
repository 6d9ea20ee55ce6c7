#include "driver/ui/plugin/pages/pages.h"

#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {

// WM_INITDIALOG's lParam is the page's PROPSHEETPAGEW; its lParam the context.
void KeepPageContext(ui::HWND page, ui::LPARAM lparam) {
  const auto* description = reinterpret_cast<const ui::PROPSHEETPAGEW*>(lparam);
  ui::SetWindowLongPtrW(page, ui::DWLP_USER, description ? description->lParam : 0);
}

}  // namespace qvk::driver
