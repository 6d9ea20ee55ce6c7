#pragma once
// Property sheets: pages made from dialog templates in a module, shown one
// at a time in a sheet window with OK, Cancel and Apply.
//
// As on Windows: CreatePropertySheetPageW copies the page description; the
// sheet creates a page's dialog when the page is first shown, with a pointer
// to the page's PROPSHEETPAGEW as WM_INITDIALOG's lParam, inside the page's
// activation context when PSP_USEFUSIONCONTEXT is set; a page shown gets
// PSN_SETACTIVE; Apply and OK send PSN_APPLY to every created page in index
// order (a page answering PSNRET_INVALID in DWLP_MSGRESULT stops it and
// keeps the sheet open); Cancel sends PSN_RESET; PSM_CHANGED from a page
// marks the sheet changed. Help sends PSN_HELP to the page shown.
// Here: the page tabs are buttons (ids kSheetTabFirst + index) carrying the
// page titles, over a tab control window for PSM_GETTABCONTROL; hidden, that
// window hides them with it, as a hidden tab control its tabs; a page whose
// template the module lacks is shown empty. PSN_SETACTIVE reaches a page
// before its WM_SHOWWINDOW; a page answering PSN_KILLACTIVE with a non-zero
// result keeps the sheet on it. On Apply a page answering PSNRET_INVALID is
// made the current page; one answering PSNRET_INVALID_NOCHANGEPAGE leaves
// the current page as it is; either way the sheet stays open. Ctrl+Tab and
// Ctrl+Shift+Tab (IsDialogMessageW) move to the next and previous page.
//
// Wizards (PSH_WIZARD, PSH_WIZARD97): no tabs; Back, Next, Finish, Cancel
// and Help by their ids. Back and Next send PSN_WIZBACK and PSN_WIZNEXT to
// the page shown, whose answer 0 moves one page, -1 stays, and a template id
// moves to the page of that template; Finish sends PSN_WIZFINISH, whose
// answer 0 ends the sheet with ID_WIZFINISH (non-zero stays); Cancel and the
// close box send PSN_QUERYCANCEL (non-zero stays), then PSN_RESET. A page
// answering PSN_SETACTIVE with -1 is passed over in the direction of travel,
// with a template id it hands over to that page. PSM_SETWIZBUTTONS enables
// Back and Next; PSWIZB_FINISH shows Finish in Next's place, enabled, and
// PSWIZB_DISABLEDFINISH disabled. PSM_PRESSBUTTON presses a button as a
// click would (posted from any thread, it is handled on the sheet's);
// PSM_ADDPAGE appends a page while the sheet runs. In a PSH_WIZARD97 sheet a
// page with PSP_HIDEHEADER fills the sheet above the buttons with the
// watermark (PSH_WATERMARK, a bitmap of the sheet's module) at its left;
// another page lies below a header band showing its header title and
// subtitle. Return presses Finish when it is shown, else Next.
// Here: the buttons start as PSWIZB_BACK | PSWIZB_NEXT; the watermark is a
// window of class kWatermarkClass inside the page, under its controls.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::ui {

using PageDialogProc = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr uint32_t PSP_DEFAULT = 0x0000;
inline constexpr uint32_t PSP_USEICONID = 0x0004;
inline constexpr uint32_t PSP_USETITLE = 0x0008;
inline constexpr uint32_t PSP_HASHELP = 0x0020;
inline constexpr uint32_t PSP_HIDEHEADER = 0x0800;
inline constexpr uint32_t PSP_USEHEADERTITLE = 0x1000;
inline constexpr uint32_t PSP_USEHEADERSUBTITLE = 0x2000;
inline constexpr uint32_t PSP_USEFUSIONCONTEXT = 0x4000;

struct PROPSHEETPAGEW {
  uint32_t dwSize = sizeof(PROPSHEETPAGEW);
  uint32_t dwFlags = 0;
  const void* hInstance = nullptr;  // the module holding the template
  uintptr_t pszTemplate = 0;        // the template's id (MAKEINTRESOURCE)
  uintptr_t hIcon = 0;
  const char16_t* pszTitle = nullptr;
  PageDialogProc pfnDlgProc = nullptr;
  intptr_t lParam = 0;
  void* pfnCallback = nullptr;
  uint32_t* pcRefParent = nullptr;
  const char16_t* pszHeaderTitle = nullptr;
  const char16_t* pszHeaderSubTitle = nullptr;
  void* hActCtx = nullptr;  // a process::HANDLE_ACTCTX
  uintptr_t hbmHeader = 0;
};
static_assert(sizeof(PROPSHEETPAGEW) == 104);

struct PropSheetPage;  // a page made by CreatePropertySheetPageW
using HPROPSHEETPAGE = PropSheetPage*;

// Null for a missing description or a size other than 104 bytes
// (ERROR_INVALID_PARAMETER).
HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page);
// A page not handed to a sheet; a sheet frees its own pages.
bool DestroyPropertySheetPage(HPROPSHEETPAGE page);
// What the page was made with (its title kept as a copy).
const PROPSHEETPAGEW* PageDescription(HPROPSHEETPAGE page);
std::u16string PageTitle(HPROPSHEETPAGE page);

// Notifications (WM_NOTIFY to a page, NMHDR inside PSHNOTIFY) and results.
inline constexpr int PSN_FIRST = -200;
inline constexpr int PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr int PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr int PSN_APPLY = PSN_FIRST - 2;
inline constexpr int PSN_RESET = PSN_FIRST - 3;
inline constexpr int PSN_HELP = PSN_FIRST - 5;
inline constexpr int PSN_WIZBACK = PSN_FIRST - 6;
inline constexpr int PSN_WIZNEXT = PSN_FIRST - 7;
inline constexpr int PSN_WIZFINISH = PSN_FIRST - 8;
inline constexpr int PSN_QUERYCANCEL = PSN_FIRST - 9;
inline constexpr intptr_t PSNRET_NOERROR = 0;
inline constexpr intptr_t PSNRET_INVALID = 1;
inline constexpr intptr_t PSNRET_INVALID_NOCHANGEPAGE = 2;
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam = 0;
};

// Sheet messages a page sends to its parent. PSM_SETCURSEL takes the page
// in lParam, or (lParam 0, or no page of the sheet such as -1) its index in
// wParam; PSM_GETTABCONTROL gives the
// window holding the tab row ("SysTabControl32", answering TCM_GETCURSEL and
// TCM_GETITEMCOUNT); PSM_HWNDTOINDEX gives -1 for a window that is no page.
inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_ADDPAGE = WM_USER + 103;  // lParam: the page; TRUE when added
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 111;     // wParam: PSBTN_*
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;   // lParam: PSWIZB_*
inline constexpr UINT PSM_SETFINISHTEXTW = WM_USER + 121;  // Finish alone shown, with this text
inline constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
inline constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;
inline constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;
inline constexpr UINT PSM_PAGETOINDEX = WM_USER + 131;
inline constexpr UINT PSM_INDEXTOPAGE = WM_USER + 132;
static_assert(PSM_SETCURSEL == 0x465 && PSM_GETTABCONTROL == 0x474 &&
              PSM_GETCURRENTPAGEHWND == 0x476 && PSM_HWNDTOINDEX == 0x481);
inline constexpr uint32_t PSWIZB_BACK = 0x1;
inline constexpr uint32_t PSWIZB_NEXT = 0x2;
inline constexpr uint32_t PSWIZB_FINISH = 0x4;
inline constexpr uint32_t PSWIZB_DISABLEDFINISH = 0x8;
inline constexpr WPARAM PSBTN_BACK = 0;
inline constexpr WPARAM PSBTN_NEXT = 1;
inline constexpr WPARAM PSBTN_FINISH = 2;
inline constexpr WPARAM PSBTN_OK = 3;
inline constexpr WPARAM PSBTN_APPLYNOW = 4;
inline constexpr WPARAM PSBTN_CANCEL = 5;
inline constexpr WPARAM PSBTN_HELP = 6;

inline constexpr std::u16string_view kTabControlClass = u"SysTabControl32";
inline constexpr UINT TCM_FIRST = 0x1300;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
inline constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
inline constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;

// The sheet's own buttons and windows.
inline constexpr int kSheetApplyButton = 0x3021;
inline constexpr int kSheetHelpButton = 0x0009;  // IDHELP
inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;
inline constexpr int kSheetHeaderTitle = 0x3026;     // a wizard's header band: the page's title
inline constexpr int kSheetHeaderSubtitle = 0x3027;  // and its subtitle
inline constexpr int kSheetWatermark = 0x3028;       // inside a page without header
inline constexpr int kSheetTabFirst = 0x3100;
inline constexpr std::u16string_view kWatermarkClass = u"QvkWizardWatermark";

// A modeless sheet with these pages (taken over, also on failure), the
// first page shown. Null when there are no pages or no window could be made.
HWND CreatePropertySheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages,
                         HWND owner = nullptr);
// What a sheet is made with beyond its pages.
struct SheetOptions {
  uint32_t flags = 0;  // PSH_NOAPPLYNOW, PSH_NOCONTEXTHELP, PSH_WIZARD97, PSH_WATERMARK ...
  int startPage = 0;   // beyond the last page: the first
  const void* module = nullptr;  // holding the watermark
  uintptr_t watermark = 0;       // its bitmap id, with PSH_WATERMARK
  // Sees each message of the sheet window before the sheet does: true when
  // it handled it, with the answer in *result (the programs' sheet classes).
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> messageHook;
};
HWND CreatePropertySheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages, HWND owner,
                         const SheetOptions& options);
// The sheet's pages, in index order, and the dialog of each (null until shown).
int PropertySheetPageCount(HWND sheet);
HWND PropertySheetPageWindow(HWND sheet, int index);
int PropertySheetCurrentPage(HWND sheet);
bool PropertySheetChanged(HWND sheet);
// Applies every created page as the Apply button does: false when a page refused.
bool PropertySheetApply(HWND sheet);

// The sheet's own handling of a message, past SheetOptions::messageHook.
LRESULT DefSheetMessage(HWND sheet, UINT message, WPARAM wparam, LPARAM lparam);
bool IsWizardSheet(HWND sheet);
// What a wizard's buttons are set to (PSWIZB_*).
uint32_t WizardButtons(HWND sheet);

// A modal sheet: PropertySheetW runs it on the calling thread until OK
// (1), Finish of a wizard (ID_WIZFINISH), or Cancel and the close box (0);
// -1 when it could not be made; a sheet destroyed otherwise gives 0. The
// pages are handles (phpage) or descriptions (ppsp with PSH_PROPSHEETPAGE);
// nStartPage beyond the last page starts on the first. PSH_NOAPPLYNOW
// leaves out the Apply button, PSH_NOCONTEXTHELP (and no page with help)
// the Help button.
inline constexpr uint32_t PSH_PROPSHEETPAGE = 0x00000008;
inline constexpr uint32_t PSH_WIZARD = 0x00000020;
inline constexpr uint32_t PSH_USEPSTARTPAGE = 0x00000040;
inline constexpr uint32_t PSH_NOAPPLYNOW = 0x00000080;
inline constexpr uint32_t PSH_HASHELP = 0x00000200;  // a wizard's Help button
inline constexpr uint32_t PSH_RTLREADING = 0x00000800;
inline constexpr uint32_t PSH_WATERMARK = 0x00008000;
inline constexpr uint32_t PSH_HEADER = 0x00080000;
inline constexpr uint32_t PSH_WIZARD97 = 0x01000000;
inline constexpr uint32_t PSH_NOCONTEXTHELP = 0x02000000;
struct PROPSHEETHEADERW {
  uint32_t dwSize = sizeof(PROPSHEETHEADERW);
  uint32_t dwFlags = 0;
  HWND hwndParent = nullptr;
  const void* hInstance = nullptr;
  const char16_t* pszCaption = nullptr;
  uint32_t nPages = 0;
  uint32_t nStartPage = 0;
  const PROPSHEETPAGEW* ppsp = nullptr;  // with PSH_PROPSHEETPAGE
  HPROPSHEETPAGE* phpage = nullptr;      // otherwise
  uintptr_t pszbmWatermark = 0;          // the watermark's bitmap id in hInstance
  uintptr_t pszbmHeader = 0;
};
intptr_t PropertySheetW(const PROPSHEETHEADERW* header);
// The same with the sheet's options given whole (the sheet classes).
intptr_t RunModalPropertySheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages,
                               HWND owner, const SheetOptions& options);

// The common controls' initialisation: classes are always there here.
struct INITCOMMONCONTROLSEX {
  uint32_t dwSize = sizeof(INITCOMMONCONTROLSEX);
  uint32_t dwICC = 0;
};
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

}  // namespace qvk::ui
