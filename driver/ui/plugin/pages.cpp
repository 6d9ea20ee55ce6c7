#include "driver/ui/plugin/pages.h"

#include "driver/ui/drawing/sample_previews.h"
#include "driver/ui/plugin/feature_bridge.h"
#include "driver/ui/plugin/sheet_chrome.h"
#include "platform/ui/property_sheet.h"

namespace qvk::driver {
namespace {

// The page indexes the pages record when shown.
constexpr uint32_t kGraphicsPageIndex = 2;
constexpr uint32_t kGraphicsBackPageIndex = 3;

SheetContext* ContextOf(ui::HWND page) {
  return reinterpret_cast<SheetContext*>(ui::GetWindowLongPtrW(page, ui::DWLP_USER));
}

int NotifyCode(ui::LPARAM lparam) {
  const auto* header = reinterpret_cast<const ui::NMHDR*>(lparam);
  return header ? header->code : 0;
}

// The frame's part of a document page: context, page index, apply.
intptr_t DocumentPage(ui::HWND page, ui::UINT message, ui::LPARAM lparam, uint32_t index,
                      bool applies) {
  if (message == ui::WM_INITDIALOG) {
    KeepPageContext(page, lparam);
    return 1;
  }
  if (message != ui::WM_NOTIFY) return 0;
  SheetContext* context = ContextOf(page);
  switch (NotifyCode(lparam)) {
    case ui::PSN_SETACTIVE:
      if (context && index) context->pageIndex = index;
      FollowPageShown(context, page);
      if (context && context->shared.navBar)
        pages::PlacePageBesideNavBar(page, context->shared.navBar);
      return 1;
    case ui::PSN_APPLY:
      if (!applies) return 0;
      ui::SetWindowLongPtrW(page, ui::DWLP_MSGRESULT, ApplySheetSettings(page, context) ? 0 : 1);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// WM_INITDIALOG's lParam is the page's PROPSHEETPAGEW; its lParam the context.
void KeepPageContext(ui::HWND page, ui::LPARAM lparam) {
  const auto* description = reinterpret_cast<const ui::PROPSHEETPAGEW*>(lparam);
  ui::SetWindowLongPtrW(page, ui::DWLP_USER, description ? description->lParam : 0);
}

intptr_t GraphicsPageProc(ui::HWND page, ui::UINT message, ui::WPARAM, ui::LPARAM lparam) {
  // One procedure for both sides: the back page is the second made.
  uint32_t index = kGraphicsPageIndex;
  if (message == ui::WM_NOTIFY && NotifyCode(lparam) == ui::PSN_SETACTIVE) {
    const auto* header = reinterpret_cast<const ui::NMHDR*>(lparam);
    if (ui::PropertySheetCurrentPage(header->hwndFrom) == 2) index = kGraphicsBackPageIndex;
  }
  return DocumentPage(page, message, lparam, index, true);
}

}  // namespace qvk::driver
