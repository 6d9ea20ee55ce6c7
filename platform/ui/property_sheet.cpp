/*
 * Builds property sheets as ordinary dialogs: a row of buttons serves as tabs, and each page is a
 * child dialog made when it is first shown. MakeSheet takes over the pages, lays out the sheet,
 * creates it and enters its state in a map keyed by window. Messages then reach SheetProc, which
 * looks the state up and switches, applies or resets pages. PropertySheetW adds a modal loop on
 * top and reads the result from the state after the window is gone. The map entry goes with
 * WM_NCDESTROY.
 */
#include "platform/ui/property_sheet.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

#include "platform/process/activation_context.h"
#include "platform/process/dialog_resource.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_internal.h"

namespace qvk::ui {

// Pages live on the heap and stay at one address: description.pszTitle points into title, and
// moving a short string would leave that pointer behind.
struct PropSheetPage {
  PROPSHEETPAGEW description;
  std::u16string title;  // the copy description.pszTitle points at
  HWND window = nullptr;
};

namespace {

// The sheet's layout, in dialog units.
constexpr int16_t kTabHeight = 14;
constexpr int16_t kTabWidth = 70;
constexpr int16_t kButtonWidth = 50;
constexpr int16_t kButtonHeight = 14;
constexpr int16_t kMargin = 4;
constexpr int16_t kEmptyPageWidth = 250;
constexpr int16_t kEmptyPageHeight = 150;

constexpr uint32_t kPopupStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;

// pages and templates run in parallel, one template for each page at the same index. current is -1
// until the first page is shown.
struct SheetState {
  std::vector<std::unique_ptr<PropSheetPage>> pages;
  std::vector<DialogTemplate> templates;
  int current = -1;
  bool changed = false;
  intptr_t result = 0;  // 1 once OK applied every page
  HWND tabs = nullptr;
};

// Guards the map, not the states in it. It is not recursive, so it must not be held while a
// message is sent, because SheetProc locks it through StateOf.
std::mutex sheets_mutex;
std::map<HWND, std::shared_ptr<SheetState>>& Sheets() {
  // Allocated and not freed, so the map is still usable while other static objects are destroyed
  // at exit.
  static auto* sheets = new std::map<HWND, std::shared_ptr<SheetState>>;
  return *sheets;
}

// Hands out shared ownership, so a caller's state outlives the removal of the map entry when the
// sheet is destroyed under it.
std::shared_ptr<SheetState> StateOf(HWND sheet) {
  std::lock_guard lock(sheets_mutex);
  const auto found = Sheets().find(sheet);
  return found == Sheets().end() ? nullptr : found->second;
}

// The page's template as a child of the sheet, below the tabs.
DialogTemplate PageTemplate(const PropSheetPage& page) {
  const auto* module = page.description.hInstance;
  const auto id = static_cast<uint16_t>(page.description.pszTemplate);
  std::optional<DialogTemplate> loaded;
  if (module) loaded = process::LoadDialogTemplate(module, process::ResourceName::Id(id));
  DialogTemplate dialog = loaded.value_or(DialogTemplate{});
  // A page with no module, or whose template cannot be loaded, becomes an empty page of the
  // default size.
  if (!loaded) {
    dialog.cx = kEmptyPageWidth;
    dialog.cy = kEmptyPageHeight;
  }
  // Removing the popup styles also removes WS_VISIBLE, so the page stays hidden until ShowPage has
  // activated it.
  dialog.style = (dialog.style & ~kPopupStyles) | WS_CHILD;
  dialog.x = kMargin;
  dialog.y = kMargin + kTabHeight;
  return dialog;
}

// The notification lives on the stack, which works because SendMessageW returns after the page has
// handled it.
intptr_t NotifyPage(HWND sheet, HWND page, int code) {
  PSHNOTIFY notify;
  notify.hdr = {sheet, 0, code};
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

// A page's answer to a notification: its DWLP_MSGRESULT when it handled it.
intptr_t PageAnswer(HWND sheet, HWND page, int code) {
  // Cleared first, so that a refusal left from an earlier notification is not read as the answer
  // to this one.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return NotifyPage(sheet, page, code);
}

// An index out of range or already current changes nothing. There is no return value: a caller
// that must know whether the switch happened compares state.current afterwards.
void ShowPage(HWND sheet, SheetState& state, int index) {
  if (index < 0 || index >= static_cast<int>(state.pages.size()) || index == state.current) return;
  if (state.current >= 0 && state.pages[state.current]->window) {
    // A page that refuses to be left keeps the sheet on it.
    if (PageAnswer(sheet, state.pages[state.current]->window, PSN_KILLACTIVE) != 0) return;
    ShowWindow(state.pages[state.current]->window, SW_HIDE);
  }
  PropSheetPage& page = *state.pages[index];
  // Set before the window is made, so a page that asks the sheet for the current index while it is
  // being created gets its own.
  state.current = index;
  if (!page.window) {
    // The page's activation context is in force just for this block, which covers the creation of
    // the dialog and the messages sent during it.
    const bool fusion = page.description.dwFlags & PSP_USEFUSIONCONTEXT;
    process::ScopedActCtx context(
        fusion ? static_cast<process::HANDLE_ACTCTX>(page.description.hActCtx) : nullptr);
    // Copied into the lambda by value, as the dialog keeps calling it long after this function has
    // returned. A page without a procedure answers 0 to everything.
    const PageDialogProc proc = page.description.pfnDlgProc;
    page.window = CreateDialogIndirectParamW(
        state.templates[index], sheet,
        [proc](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
          return proc ? proc(window, message, wparam, lparam) : 0;
        },
        reinterpret_cast<LPARAM>(&page.description));
  }
  if (!page.window) return;
  // Sent before the window is shown, so the page can fill its controls while still hidden.
  NotifyPage(sheet, page.window, PSN_SETACTIVE);
  ShowWindow(page.window, SW_SHOW);
  InvalidateRect(state.tabs, true);
}

// Goes through the pages in order and stops at the first that refuses; those before it have
// already applied. The changed flag and the Apply button are reset only when none refused.
bool ApplyPages(HWND sheet, SheetState& state) {
  for (size_t index = 0; index < state.pages.size(); ++index) {
    HWND page = state.pages[index]->window;
    // A page that was not shown yet has no window and so nothing edited to apply.
    if (!page) continue;
    const intptr_t result = NotifyPage(sheet, page, PSN_APPLY);
    if (result == PSNRET_INVALID_NOCHANGEPAGE) return false;
    if (result == PSNRET_INVALID) {
      // Brings the refusing page forward. The current page is still asked whether it may be left,
      // so the switch can be turned down.
      ShowPage(sheet, state, static_cast<int>(index));
      return false;
    }
  }
  state.changed = false;
  EnableWindow(GetDlgItem(sheet, kSheetApplyButton), false);
  return true;
}

// Tells the created pages that their edits are dropped. Their answers are ignored, so a page
// cannot stop a cancel here.
void ResetPages(HWND sheet, SheetState& state) {
  for (const auto& page : state.pages) {
    if (page->window) NotifyPage(sheet, page->window, PSN_RESET);
  }
}

int IndexOfWindow(const SheetState& state, HWND window) {
  for (size_t i = 0; i < state.pages.size(); ++i) {
    // Pages not yet created have a null window; without the first test, a null argument would
    // match one of them.
    if (window && state.pages[i]->window == window) return static_cast<int>(i);
  }
  return -1;
}

int IndexOfPage(const SheetState& state, HPROPSHEETPAGE page) {
  for (size_t i = 0; i < state.pages.size(); ++i) {
    // The handle is compared and not dereferenced, so a value such as -1 simply matches nothing.
    if (page && state.pages[i].get() == page) return static_cast<int>(i);
  }
  return -1;
}

// The answer of a sheet message, as the dialog procedure hands it back.
intptr_t Answer(HWND sheet, intptr_t value) {
  // The dialog procedure's own return value says whether the message was handled, so the real
  // answer travels separately. That lets 0 and -1 be answers as well.
  SetWindowLongPtrW(sheet, DWLP_MSGRESULT, value);
  return 1;
}

intptr_t SheetProc(HWND sheet, UINT message, WPARAM wparam, LPARAM lparam) {
  // This reference keeps the state alive through the handler, even when DestroyWindow below
  // removes the map entry.
  const auto state = StateOf(sheet);
  // Messages that arrive while the sheet is still being created find no entry and get the default
  // handling.
  if (!state) return 0;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // Tab buttons have consecutive ids in page order: kSheetTabFirst + 2 is the page with index
      // 2.
      if (id >= kSheetTabFirst && id < kSheetTabFirst + static_cast<int>(state->pages.size())) {
        ShowPage(sheet, *state, id - kSheetTabFirst);
      } else if (id == IDOK_COMMAND) {
        if (ApplyPages(sheet, *state)) {
          // Set before the window goes, as PropertySheetW reads it once the sheet no longer
          // exists.
          state->result = 1;
          DestroyWindow(sheet);
        }
      } else if (id == IDCANCEL_COMMAND) {
        // The pages are children of the sheet and are destroyed with it, so they are told first.
        ResetPages(sheet, *state);
        DestroyWindow(sheet);
      } else if (id == kSheetApplyButton) {
        ApplyPages(sheet, *state);
      } else if (id == kSheetHelpButton && state->current >= 0 &&
                 state->pages[state->current]->window) {
        NotifyPage(sheet, state->pages[state->current]->window, PSN_HELP);
      } else {
        return 0;
      }
      return 1;
    }
    // Closing the window acts as Cancel: the result stays 0.
    case WM_CLOSE:
      ResetPages(sheet, *state);
      DestroyWindow(sheet);
      return 1;
    case PSM_SETCURSEL: {
      // A page handle that names no page of the sheet (-1 among them)
      // leaves the choice to the index.
      const int by_page =
          lparam ? IndexOfPage(*state, reinterpret_cast<HPROPSHEETPAGE>(lparam)) : -1;
      // The page handle in lparam wins over the index in wparam when it names a page of this
      // sheet.
      const int index = by_page >= 0 ? by_page : static_cast<int>(wparam);
      if (index < 0 || index >= static_cast<int>(state->pages.size())) return Answer(sheet, 0);
      ShowPage(sheet, *state, index);
      // Answers 0 when the current page refused to be left, and 1 when the wanted page was already
      // current.
      return Answer(sheet, state->current == index);
    }
    case kSheetStepMessage: {
      const int count = static_cast<int>(state->pages.size());
      // Adding count - 1 steps back without going below zero. With three pages, back from 0 is (0
      // + 2) % 3 = 2, and forward from 2 is 3 % 3 = 0.
      ShowPage(sheet, *state, (state->current + (wparam ? 1 : count - 1)) % count);
      return Answer(sheet, 1);
    }
    case PSM_GETTABCONTROL:
      return Answer(sheet, reinterpret_cast<intptr_t>(state->tabs));
    case PSM_GETCURRENTPAGEHWND:
      return Answer(sheet, state->current >= 0
                               ? reinterpret_cast<intptr_t>(state->pages[state->current]->window)
                               : 0);
    case PSM_HWNDTOINDEX:
      return Answer(sheet, IndexOfWindow(*state, reinterpret_cast<HWND>(wparam)));
    case PSM_INDEXTOHWND: {
      const auto index = static_cast<intptr_t>(wparam);
      const bool valid = index >= 0 && index < static_cast<intptr_t>(state->pages.size());
      // A valid index still gives 0 for a page that has not been shown, since its window does not
      // exist yet.
      return Answer(sheet, valid ? reinterpret_cast<intptr_t>(state->pages[index]->window) : 0);
    }
    case PSM_PAGETOINDEX:
      return Answer(sheet, IndexOfPage(*state, reinterpret_cast<HPROPSHEETPAGE>(lparam)));
    case PSM_INDEXTOPAGE: {
      const auto index = static_cast<intptr_t>(wparam);
      const bool valid = index >= 0 && index < static_cast<intptr_t>(state->pages.size());
      return Answer(sheet, valid ? reinterpret_cast<intptr_t>(state->pages[index].get()) : 0);
    }
    // This and PSM_UNCHANGED keep the flag and the Apply button in step; ApplyPages resets both in
    // the same way.
    case PSM_CHANGED:
      state->changed = true;
      EnableWindow(GetDlgItem(sheet, kSheetApplyButton), true);
      return 1;
    case PSM_UNCHANGED:
      state->changed = false;
      EnableWindow(GetDlgItem(sheet, kSheetApplyButton), false);
      return 1;
    case WM_NCDESTROY: {
      // The lock taken by StateOf above is already released, so taking it again here does not
      // deadlock.
      std::lock_guard lock(sheets_mutex);
      Sheets().erase(sheet);
      return 0;
    }
    default:
      return 0;
  }
}

// Sizes the sheet to hold its largest page, all tabs in one row and four buttons. With two empty
// pages the width is max(250, 2 * 70, 4 * 54) = 250, so the sheet is 258 wide and 150 + 14 + 14 +
// 16 = 194 high.
DialogTemplate SheetTemplate(std::u16string_view title, const SheetState& state,
                             const SheetOptions& options) {
  int16_t width = 0, height = 0;
  for (const DialogTemplate& page : state.templates) {
    width = std::max(width, page.cx);
    height = std::max(height, page.cy);
  }
  const auto pages = static_cast<int16_t>(state.pages.size());
  width = std::max<int16_t>(width, static_cast<int16_t>(pages * kTabWidth));
  width = std::max<int16_t>(width, 4 * (kButtonWidth + kMargin));
  DialogTemplate sheet;
  sheet.style = kPopupStyles;
  sheet.title = title;
  sheet.cx = static_cast<int16_t>(width + 2 * kMargin);
  sheet.cy = static_cast<int16_t>(height + kTabHeight + kButtonHeight + 4 * kMargin);
  for (int16_t i = 0; i < pages; ++i) {
    DialogItemTemplate tab;
    tab.style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    tab.x = static_cast<int16_t>(kMargin + i * kTabWidth);
    tab.y = kMargin;
    tab.cx = kTabWidth;
    tab.cy = kTabHeight;
    // SheetProc subtracts kSheetTabFirst from this id to get the page index back, so tabs must
    // follow the order of the pages.
    tab.id = static_cast<uint16_t>(kSheetTabFirst + i);
    tab.className = kButtonClass;
    tab.text = state.pages[i]->title;
    sheet.items.push_back(tab);
  }
  // The tab row's window lies under the tab buttons made before it.
  DialogItemTemplate row;
  row.style = WS_VISIBLE;
  row.x = kMargin;
  row.y = kMargin;
  row.cx = static_cast<int16_t>(width);
  row.cy = kTabHeight;
  row.className = kTabControlClass;
  sheet.items.push_back(row);
  // One page that offers help is enough to show the Help button, even when the sheet's flags ask
  // for none.
  bool any_help = false;
  for (const auto& page : state.pages)
    any_help = any_help || (page->description.dwFlags & PSP_HASHELP);
  // The order here is the order on screen. Apply starts disabled and is enabled by PSM_CHANGED.
  const struct {
    int id;
    const char16_t* text;
    uint32_t style;
    bool shown;
  } buttons[] = {
      {IDOK_COMMAND, u"OK", BS_DEFPUSHBUTTON, true},
      {IDCANCEL_COMMAND, u"Cancel", BS_PUSHBUTTON, true},
      {kSheetApplyButton, u"Apply", BS_PUSHBUTTON | WS_DISABLED, !(options.flags & PSH_NOAPPLYNOW)},
      {kSheetHelpButton, u"Help", BS_PUSHBUTTON, !(options.flags & PSH_NOCONTEXTHELP) || any_help}};
  // Room is kept for four buttons whether or not all are shown. On a sheet 258 wide they start at
  // 42, 96, 150 and 204; a hidden one lets the later ones move left.
  int16_t x = static_cast<int16_t>(sheet.cx - 4 * (kButtonWidth + kMargin));
  for (const auto& button : buttons) {
    if (!button.shown) continue;
    DialogItemTemplate item;
    item.style = WS_VISIBLE | WS_TABSTOP | button.style;
    item.x = x;
    item.y = static_cast<int16_t>(sheet.cy - kButtonHeight - kMargin);
    item.cx = kButtonWidth;
    item.cy = kButtonHeight;
    item.id = static_cast<uint16_t>(button.id);
    item.className = kButtonClass;
    item.text = button.text;
    sheet.items.push_back(item);
    x = static_cast<int16_t>(x + kButtonWidth + kMargin);
  }
  return sheet;
}

}  // namespace

void RegisterTabControlClass() {
  // The tab row: it answers for the sheet it belongs to.
  RegisterClassW(kTabControlClass, [](HWND tabs, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND sheet = GetParent(tabs);
    switch (message) {
      case TCM_GETCURSEL:
        return static_cast<LRESULT>(PropertySheetCurrentPage(sheet));
      case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(PropertySheetPageCount(sheet));
      case TCM_SETCURSEL: {
        // Read before the switch, because the answer is the earlier selection, whether or not the
        // page changes.
        const int previous = PropertySheetCurrentPage(sheet);
        SendMessageW(sheet, PSM_SETCURSEL, wparam, 0);
        return static_cast<LRESULT>(previous);
      }
      default:
        return DefWindowProcW(tabs, message, wparam, lparam);
    }
  });
}

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* description) {
  // The size must match exactly; a description of another layout is refused before its other
  // fields are read.
  if (!description || description->dwSize != sizeof(PROPSHEETPAGEW)) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* page = new (std::nothrow) PropSheetPage{*description, {}, nullptr};
  if (!page) {
    sys::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((description->dwFlags & PSP_USETITLE) && description->pszTitle)
    page->title = description->pszTitle;
  // Set in both cases: without PSP_USETITLE it points at an empty string rather than at the
  // caller's text, which need not outlive this call.
  page->description.pszTitle = page->title.c_str();
  return page;
}

// For a page that no sheet has taken. A sheet owns its pages and deletes them with its state, so
// such a handle must not be passed here.
bool DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return false;
  delete page;
  return true;
}

const PROPSHEETPAGEW* PageDescription(HPROPSHEETPAGE page) {
  return page ? &page->description : nullptr;
}

std::u16string PageTitle(HPROPSHEETPAGE page) { return page ? page->title : std::u16string(); }

HWND CreatePropertySheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages, HWND owner) {
  return CreatePropertySheet(title, std::move(pages), owner, SheetOptions{});
}

namespace {

// Owns the pages from here on, also on failure, where they are deleted with the state. Null
// handles are dropped before anything is counted, so in {A, null, B} the page B has index 1.
std::shared_ptr<SheetState> MakeSheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages,
                                      HWND owner, const SheetOptions& options, HWND* made) {
  *made = nullptr;
  auto state = std::make_shared<SheetState>();
  for (HPROPSHEETPAGE page : pages) {
    if (page) state->pages.emplace_back(page);
  }
  if (state->pages.empty()) return nullptr;
  // Must come before SheetTemplate, which measures these, and before ShowPage, which creates pages
  // from them.
  for (const auto& page : state->pages) state->templates.push_back(PageTemplate(*page));
  const DialogTemplate sheet_template = SheetTemplate(title, *state, options);
  // The state is found by the window once it exists; until then no message needs it.
  HWND sheet = CreateDialogIndirectParamW(
      sheet_template, owner,
      [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        return SheetProc(window, message, wparam, lparam);
      },
      0);
  if (!sheet) return nullptr;
  {
    // Held for the insertion alone: the ShowPage call below sends messages that can lead back to
    // StateOf.
    std::lock_guard lock(sheets_mutex);
    Sheets()[sheet] = state;
  }
  // Found before the first ShowPage, which marks the tab row for repainting. A start page out of
  // range falls back to the first page.
  for (HWND child : GetChildren(sheet)) {
    if (GetClassNameW(child) == kTabControlClass) state->tabs = child;
  }
  const int count = static_cast<int>(state->pages.size());
  ShowPage(sheet, *state,
           options.startPage >= 0 && options.startPage < count ? options.startPage : 0);
  *made = sheet;
  return state;
}

}  // namespace

HWND CreatePropertySheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages, HWND owner,
                         const SheetOptions& options) {
  HWND sheet = nullptr;
  // The returned state can be dropped, as the map holds it for as long as the window lives.
  MakeSheet(title, std::move(pages), owner, options, &sheet);
  return sheet;
}

// Runs the sheet modally: 1 after OK applied the pages, 0 after a cancel or close, -1 for a bad
// header or when no sheet could be made.
intptr_t PropertySheetW(const PROPSHEETHEADERW* header) {
  if (!header || header->dwSize != sizeof(PROPSHEETHEADERW)) return -1;
  std::vector<HPROPSHEETPAGE> pages;
  for (uint32_t i = 0; i < header->nPages; ++i) {
    // The header holds either descriptions, turned into pages here, or ready handles. A refused
    // description gives a null handle, which MakeSheet skips.
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      if (header->ppsp) pages.push_back(CreatePropertySheetPageW(&header->ppsp[i]));
    } else if (header->phpage) {
      pages.push_back(header->phpage[i]);
    }
  }
  SheetOptions options;
  options.flags = header->dwFlags;
  options.startPage = static_cast<int>(header->nStartPage);
  HWND owner = header->hwndParent;
  // Remembered so that an owner that was already disabled stays so afterwards.
  const bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, false);
  HWND sheet = nullptr;
  const auto state = MakeSheet(header->pszCaption ? header->pszCaption : u"", std::move(pages),
                               owner, options, &sheet);
  intptr_t result = -1;
  if (state && sheet) {
    MSG msg;
    while (IsWindow(sheet)) {
      if (!GetMessageW(&msg)) {
        // The loop took a quit message meant for the whole thread, so it is posted again for the
        // loop outside. The sheet is then destroyed below.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      // The dialog handling goes first, so that keys which move the focus or press buttons are not
      // dispatched as plain input.
      if (!IsDialogMessageW(sheet, msg)) DispatchMessageW(msg);
    }
    if (IsWindow(sheet)) DestroyWindow(sheet);
    // Read from the reference held here, since the map entry went with the window.
    result = state->result;
  }
  if (owner_was_enabled) EnableWindow(owner, true);
  return result;
}

int PropertySheetPageCount(HWND sheet) {
  const auto state = StateOf(sheet);
  return state ? static_cast<int>(state->pages.size()) : 0;
}

// Null for a window that is no sheet, for an index out of range and for a page not shown yet.
HWND PropertySheetPageWindow(HWND sheet, int index) {
  const auto state = StateOf(sheet);
  if (!state || index < 0 || index >= static_cast<int>(state->pages.size())) return nullptr;
  return state->pages[index]->window;
}

int PropertySheetCurrentPage(HWND sheet) {
  const auto state = StateOf(sheet);
  // -1 for a window that is no sheet, so that it cannot be taken for the first page.
  return state ? state->current : -1;
}

bool PropertySheetChanged(HWND sheet) {
  const auto state = StateOf(sheet);
  return state && state->changed;
}

// Does what the Apply button does, without closing the sheet. False when a page refused or the
// window is no sheet.
bool PropertySheetApply(HWND sheet) {
  const auto state = StateOf(sheet);
  return state && ApplyPages(sheet, *state);
}

// Checks the size of the structure and nothing else; the classes asked for are not looked at.
bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

}  // namespace qvk::ui
