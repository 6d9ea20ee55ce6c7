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

namespace qvk::ui {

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

struct SheetState {
  std::vector<std::unique_ptr<PropSheetPage>> pages;
  std::vector<DialogTemplate> templates;
  int current = -1;
  bool changed = false;
};

std::mutex sheets_mutex;
std::map<HWND, std::shared_ptr<SheetState>>& Sheets() {
  static auto* sheets = new std::map<HWND, std::shared_ptr<SheetState>>;
  return *sheets;
}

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
  if (!loaded) {
    dialog.cx = kEmptyPageWidth;
    dialog.cy = kEmptyPageHeight;
  }
  dialog.style = (dialog.style & ~kPopupStyles) | WS_CHILD;
  dialog.x = kMargin;
  dialog.y = kMargin + kTabHeight;
  return dialog;
}

intptr_t NotifyPage(HWND sheet, HWND page, int code) {
  PSHNOTIFY notify;
  notify.hdr = {sheet, 0, code};
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

void ShowPage(HWND sheet, SheetState& state, int index) {
  if (index < 0 || index >= static_cast<int>(state.pages.size()) || index == state.current) return;
  if (state.current >= 0 && state.pages[state.current]->window) {
    NotifyPage(sheet, state.pages[state.current]->window, PSN_KILLACTIVE);
    ShowWindow(state.pages[state.current]->window, SW_HIDE);
  }
  PropSheetPage& page = *state.pages[index];
  state.current = index;
  if (!page.window) {
    const bool fusion = page.description.dwFlags & PSP_USEFUSIONCONTEXT;
    process::ScopedActCtx context(
        fusion ? static_cast<process::HANDLE_ACTCTX>(page.description.hActCtx) : nullptr);
    const PageDialogProc proc = page.description.pfnDlgProc;
    page.window = CreateDialogIndirectParamW(
        state.templates[index], sheet,
        [proc](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
          return proc ? proc(window, message, wparam, lparam) : 0;
        },
        reinterpret_cast<LPARAM>(&page.description));
  }
  if (!page.window) return;
  ShowWindow(page.window, SW_SHOW);
  NotifyPage(sheet, page.window, PSN_SETACTIVE);
}

bool ApplyPages(HWND sheet, SheetState& state) {
  for (const auto& page : state.pages) {
    if (!page->window) continue;
    const intptr_t result = NotifyPage(sheet, page->window, PSN_APPLY);
    if (result == PSNRET_INVALID || result == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  state.changed = false;
  EnableWindow(GetDlgItem(sheet, kSheetApplyButton), false);
  return true;
}

void ResetPages(HWND sheet, SheetState& state) {
  for (const auto& page : state.pages) {
    if (page->window) NotifyPage(sheet, page->window, PSN_RESET);
  }
}

intptr_t SheetProc(HWND sheet, UINT message, WPARAM wparam, LPARAM) {
  const auto state = StateOf(sheet);
  if (!state) return 0;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id >= kSheetTabFirst && id < kSheetTabFirst + static_cast<int>(state->pages.size())) {
        ShowPage(sheet, *state, id - kSheetTabFirst);
      } else if (id == IDOK_COMMAND) {
        if (ApplyPages(sheet, *state)) DestroyWindow(sheet);
      } else if (id == IDCANCEL_COMMAND) {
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
    case WM_CLOSE:
      ResetPages(sheet, *state);
      DestroyWindow(sheet);
      return 1;
    case PSM_SETCURSEL:
      ShowPage(sheet, *state, static_cast<int>(wparam));
      return 1;
    case PSM_CHANGED:
      state->changed = true;
      EnableWindow(GetDlgItem(sheet, kSheetApplyButton), true);
      return 1;
    case PSM_UNCHANGED:
      state->changed = false;
      EnableWindow(GetDlgItem(sheet, kSheetApplyButton), false);
      return 1;
    case WM_NCDESTROY: {
      std::lock_guard lock(sheets_mutex);
      Sheets().erase(sheet);
      return 0;
    }
    default:
      return 0;
  }
}

DialogTemplate SheetTemplate(std::u16string_view title, const SheetState& state) {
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
    tab.id = static_cast<uint16_t>(kSheetTabFirst + i);
    tab.class_name = kButtonClass;
    tab.text = state.pages[i]->title;
    sheet.items.push_back(tab);
  }
  const struct {
    int id;
    const char16_t* text;
    uint32_t style;
  } buttons[] = {{IDOK_COMMAND, u"OK", BS_DEFPUSHBUTTON},
                 {IDCANCEL_COMMAND, u"Cancel", BS_PUSHBUTTON},
                 {kSheetApplyButton, u"Apply", BS_PUSHBUTTON | WS_DISABLED},
                 {kSheetHelpButton, u"Help", BS_PUSHBUTTON}};
  int16_t x = static_cast<int16_t>(sheet.cx - 4 * (kButtonWidth + kMargin));
  for (const auto& button : buttons) {
    DialogItemTemplate item;
    item.style = WS_VISIBLE | WS_TABSTOP | button.style;
    item.x = x;
    item.y = static_cast<int16_t>(sheet.cy - kButtonHeight - kMargin);
    item.cx = kButtonWidth;
    item.cy = kButtonHeight;
    item.id = static_cast<uint16_t>(button.id);
    item.class_name = kButtonClass;
    item.text = button.text;
    sheet.items.push_back(item);
    x = static_cast<int16_t>(x + kButtonWidth + kMargin);
  }
  return sheet;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* description) {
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
  page->description.pszTitle = page->title.c_str();
  return page;
}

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
  auto state = std::make_shared<SheetState>();
  for (HPROPSHEETPAGE page : pages) {
    if (page) state->pages.emplace_back(page);
  }
  if (state->pages.empty()) return nullptr;
  for (const auto& page : state->pages) state->templates.push_back(PageTemplate(*page));
  const DialogTemplate sheet_template = SheetTemplate(title, *state);
  // The state is found by the window once it exists; until then no message needs it.
  HWND sheet = CreateDialogIndirectParamW(
      sheet_template, owner,
      [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        return SheetProc(window, message, wparam, lparam);
      },
      0);
  if (!sheet) return nullptr;
  {
    std::lock_guard lock(sheets_mutex);
    Sheets()[sheet] = state;
  }
  ShowPage(sheet, *state, 0);
  return sheet;
}

int PropertySheetPageCount(HWND sheet) {
  const auto state = StateOf(sheet);
  return state ? static_cast<int>(state->pages.size()) : 0;
}

HWND PropertySheetPageWindow(HWND sheet, int index) {
  const auto state = StateOf(sheet);
  if (!state || index < 0 || index >= static_cast<int>(state->pages.size())) return nullptr;
  return state->pages[index]->window;
}

int PropertySheetCurrentPage(HWND sheet) {
  const auto state = StateOf(sheet);
  return state ? state->current : -1;
}

bool PropertySheetChanged(HWND sheet) {
  const auto state = StateOf(sheet);
  return state && state->changed;
}

bool PropertySheetApply(HWND sheet) {
  const auto state = StateOf(sheet);
  return state && ApplyPages(sheet, *state);
}

bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

}  // namespace qvk::ui
