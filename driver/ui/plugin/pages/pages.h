#pragma once
// What the frame hands the common property sheet: the page tables with their
// dialog procedures (titles and the display language: page_texts.h).
//
// Every page keeps the SheetContext (the page's lParam) in DWLP_USER; the
// pages themselves live in their own files (card_page.h, graphics_page.h,
// advance_page.h, ...).
#include <cstdint>

#include "driver/ui/plugin/pages/page_texts.h"
#include "platform/spool/printers.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

inline constexpr size_t kPageTitleChars = 259;

struct PageRow {
  uint16_t templateId;
  uint16_t textId;
  char16_t title[kPageTitleChars];
  intptr_t (*procedure)(ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM);
  uint16_t pageId;
};

// Keeps the SheetContext of the page's PROPSHEETPAGEW (WM_INITDIALOG's
// lParam) as the page's DWLP_USER.
void KeepPageContext(ui::HWND page, ui::LPARAM lparam);

// The card and ribbon page: card_page.h; the advance page: advance_page.h;
// the encoding page: encoding_page.h; both graphics pages: graphics_page.h.
intptr_t CardPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t GraphicsPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t AdvancePageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t EncodingPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t MaintenancePageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t UtilityPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);

inline constexpr PageRow kDocumentPageTable[] = {
    {1107, 100, u"Card && Ribbon", &CardPageProc, 1107},
    {1108, 101, u"Graphics", &GraphicsPageProc, 1108},
    {1108, 102, u"Graphics(Back)", &GraphicsPageProc, 1108},
    {1201, 142, u"Advance", &AdvancePageProc, 1201},
    {1255, 0, u"Encoding", &EncodingPageProc, 1255},
    {1133, 104, u"Maintenance", &MaintenancePageProc, 1133},
};
inline constexpr PageRow kDevicePageRow = {1140, 105, u"Utility", &UtilityPageProc, 1140};

}  // namespace qvk::driver
