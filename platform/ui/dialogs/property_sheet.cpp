#include "platform/ui/dialogs/property_sheet.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <new>

#include "platform/gdi/dc.h"
#include "platform/gdi/load_image.h"
#include "platform/process/activation_context.h"
#include "platform/process/dialog_resource.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"
#include "platform/ui/dialogs/dialog.h"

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
constexpr int16_t kSheetButtonWidth = 50;
constexpr int16_t kSheetButtonHeight = 14;
constexpr int16_t kSheetMargin = 4;
constexpr int16_t kEmptyPageWidth = 250;
constexpr int16_t kEmptyPageHeight = 150;
constexpr int16_t kHeaderHeight = 30;  // a wizard's header band
constexpr int16_t kHeaderTitleHeight = 10;

constexpr uint32_t kAnyWizard = PSH_WIZARD | PSH_WIZARD97;
constexpr uint32_t kFinishShown = PSWIZB_FINISH | PSWIZB_DISABLEDFINISH;
constexpr intptr_t kStay = -1;  // a wizard page's answer: stay, or pass this page over

constexpr uint32_t kPopupStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;

struct SheetState {
  // Only the sheet's thread changes the pages; it holds pagesMutex while it
  // does, and so does every other thread that reads them (a test's or the
  // window directory's look at the sheet while a page's start adds pages).
  std::vector<std::unique_ptr<PropSheetPage>> pages;
  mutable std::mutex pagesMutex;
  // A deque: a page added while another page is being made (its start adds
  // the pages after it) must not move the template that page is built from.
  std::deque<DialogTemplate> templates;
  std::atomic<int> current{-1};
  bool changed = false;
  intptr_t result = 0;  // 1 once OK applied every page, ID_WIZFINISH once a wizard finished
  HWND tabs = nullptr;
  uint32_t flags = 0;
  uint32_t wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
  gdi::ImageHandle watermark;
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> messageHook;

  bool wizard() const { return flags & kAnyWizard; }
  bool wizard97() const { return flags & PSH_WIZARD97; }
};

std::mutex sheets_mutex;
std::map<HWND, std::shared_ptr<SheetState>>& Sheets() {
  static auto* sheets = new std::map<HWND, std::shared_ptr<SheetState>>;
  return *sheets;
}

std::shared_ptr<SheetState> SheetStateOf(HWND sheet) {
  std::lock_guard lock(sheets_mutex);
  const auto found = Sheets().find(sheet);
  return found == Sheets().end() ? nullptr : found->second;
}

bool HidesHeader(const PropSheetPage& page) { return page.description.dwFlags & PSP_HIDEHEADER; }

// The page's template as a child of the sheet: below the tabs; in a wizard
// at the top, in a Wizard97 sheet below the header band unless it hides it.
DialogTemplate PageTemplate(const PropSheetPage& page, uint32_t sheet_flags) {
  const auto* module = page.description.hInstance;
  const auto id = static_cast<uint16_t>(page.description.pszTemplate);
  std::optional<DialogTemplate> loaded;
  if (module) loaded = process::LoadDialogTemplate(module, process::ResourceName::Id(id));
  DialogTemplate dialog = loaded.value_or(DialogTemplate{});
  if (!loaded) {
    dialog.cx = kEmptyPageWidth;
    dialog.cy = kEmptyPageHeight;
  }
  // A page template as the resource editor makes it is disabled; the sheet
  // shows it enabled, so that a person's pointer reaches its controls.
  dialog.style = (dialog.style & ~(kPopupStyles | WS_DISABLED)) | WS_CHILD;
  dialog.x = kSheetMargin;
  dialog.y = kSheetMargin + kTabHeight;
  if (sheet_flags & kAnyWizard) dialog.y = kSheetMargin;
  if ((sheet_flags & PSH_WIZARD97) && HidesHeader(page)) dialog.x = dialog.y = 0;
  if ((sheet_flags & PSH_WIZARD97) && !HidesHeader(page)) dialog.y = kHeaderHeight + kSheetMargin;
  return dialog;
}

int IndexOfTemplate(const SheetState& state, intptr_t template_id) {
  for (size_t i = 0; i < state.pages.size(); ++i) {
    if (static_cast<intptr_t>(state.pages[i]->description.pszTemplate) == template_id)
      return static_cast<int>(i);
  }
  return -1;
}

intptr_t NotifyPage(HWND sheet, HWND page, int code) {
  PSHNOTIFY notify;
  notify.hdr = {sheet, 0, code};
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

// A page's answer to a notification: its DWLP_MSGRESULT when it handled it.
intptr_t PageAnswer(HWND sheet, HWND page, int code) {
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return NotifyPage(sheet, page, code);
}

// The watermark at the left of a Wizard97 page without header.
void AddWatermark(HWND page, const SheetState& state) {
  if (!state.watermark) return;
  const RECT client = GetClientRect(page);
  HWND watermark =
      CreateWindowExW(0, kWatermarkClass, u"", WS_CHILD | WS_VISIBLE, 0, 0,
                      state.watermark->dib.width(), client.height(), page, kSheetWatermark);
  // Under the page's controls, made before it.
  SetWindowPos(watermark, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// A Wizard97 sheet's header band tells the page shown; a page without header hides it.
void ShowHeader(HWND sheet, const SheetState& state, const PropSheetPage& page) {
  if (!state.wizard97()) return;
  const PROPSHEETPAGEW& description = page.description;
  const bool shown = !HidesHeader(page);
  const struct {
    int id;
    uint32_t flag;
    const char16_t* text;
  } lines[] = {{kSheetHeaderTitle, PSP_USEHEADERTITLE, description.pszHeaderTitle},
               {kSheetHeaderSubtitle, PSP_USEHEADERSUBTITLE, description.pszHeaderSubTitle}};
  for (const auto& line : lines) {
    HWND window = GetDlgItem(sheet, line.id);
    SetWindowTextW(window, (description.dwFlags & line.flag) && line.text ? line.text : u"");
    ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
  }
}

// A wizard's Help button shows for a sheet with help or a page with help.
void ShowHelpButton(HWND sheet, const SheetState& state, const PropSheetPage& page) {
  if (!state.wizard()) return;
  const bool help = (state.flags & PSH_HASHELP) || (page.description.dwFlags & PSP_HASHELP);
  ShowWindow(GetDlgItem(sheet, kSheetHelpButton), help ? SW_SHOW : SW_HIDE);
}

// As on Windows with the themed common controls, a tabbed sheet draws its
// pages on the tab's body, white here: a page, and a static on it, whose
// procedure answers no colour request gets the white brush.
// (Wizard pages keep the dialog colour.)
bool TakesTabBody(UINT message) {
  return message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC;
}

HWND MakePageWindow(HWND sheet, SheetState& state, PropSheetPage& page, int index) {
  const bool fusion = page.description.dwFlags & PSP_USEFUSIONCONTEXT;
  process::ScopedActCtx context(
      fusion ? static_cast<process::HANDLE_ACTCTX>(page.description.hActCtx) : nullptr);
  const PageDialogProc proc = page.description.pfnDlgProc;
  const bool tabbed = !state.wizard();
  HWND window = CreateDialogIndirectParamW(
      state.templates[index], sheet,
      [proc, tabbed](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
        const intptr_t answer = proc ? proc(dialog, message, wparam, lparam) : 0;
        if (answer || !tabbed || !TakesTabBody(message)) return answer;
        return reinterpret_cast<intptr_t>(gdi::GetStockObject(gdi::WHITE_BRUSH));
      },
      reinterpret_cast<LPARAM>(&page.description));
  if (window) LoadTemplatePictures(window, page.description.hInstance);
  if (window && state.wizard97() && HidesHeader(page)) AddWatermark(window, state);
  return window;
}

// Makes page `index` the one shown; the page shown before must let go
// first. In a wizard a page may pass itself over (-1) or hand over to the
// page of a template id when it is set active; `direction` (+1, -1) is the
// way through the pages.
void ShowPage(HWND sheet, SheetState& state, int index, int direction = 1) {
  const auto count = static_cast<int>(state.pages.size());
  if (index < 0 || index >= count || index == state.current) return;
  const int left = state.current;
  if (left >= 0 && state.pages[left]->window) {
    // A page that refuses to be left keeps the sheet on it.
    if (PageAnswer(sheet, state.pages[left]->window, PSN_KILLACTIVE) != 0) return;
    ShowWindow(state.pages[left]->window, SW_HIDE);
  }
  for (int tries = 0; tries < count; ++tries) {
    PropSheetPage& page = *state.pages[index];
    state.current = index;
    if (!page.window) page.window = MakePageWindow(sheet, state, page, index);
    if (!page.window) return;
    const intptr_t answer = PageAnswer(sheet, page.window, PSN_SETACTIVE);
    if (!state.wizard() || answer == 0) {
      ShowHeader(sheet, state, page);
      ShowHelpButton(sheet, state, page);
      ShowWindow(page.window, SW_SHOW);
      InvalidateRect(state.tabs, true);
      return;
    }
    const int next = answer == kStay ? index + direction : IndexOfTemplate(state, answer);
    if (next < 0 || next >= count || next == index) break;
    index = next;
  }
  // No page would be shown: the one left is shown again.
  state.current = left;
  if (left >= 0 && state.pages[left]->window) ShowWindow(state.pages[left]->window, SW_SHOW);
}

// What PSM_SETWIZBUTTONS asks: Back and Next enabled or not, Finish in Next's place.
void SetWizardButtons(HWND sheet, SheetState& state, uint32_t buttons) {
  state.wizardButtons = buttons;
  const bool finish = buttons & kFinishShown;
  EnableWindow(GetDlgItem(sheet, ID_WIZBACK), buttons & PSWIZB_BACK);
  EnableWindow(GetDlgItem(sheet, ID_WIZNEXT), buttons & PSWIZB_NEXT);
  EnableWindow(GetDlgItem(sheet, ID_WIZFINISH), buttons & PSWIZB_FINISH);
  ShowWindow(GetDlgItem(sheet, ID_WIZNEXT), finish ? SW_HIDE : SW_SHOW);
  ShowWindow(GetDlgItem(sheet, ID_WIZFINISH), finish ? SW_SHOW : SW_HIDE);
}

void SetFinishText(HWND sheet, SheetState& state, const char16_t* text) {
  SetWizardButtons(sheet, state, PSWIZB_FINISH);
  SetWindowTextW(GetDlgItem(sheet, ID_WIZFINISH), text ? text : u"");
  ShowWindow(GetDlgItem(sheet, ID_WIZBACK), SW_HIDE);
}

HWND CurrentPageWindow(const SheetState& state) {
  return state.current >= 0 ? state.pages[state.current]->window : nullptr;
}

// Back and Next: the page's answer moves the sheet on, keeps it, or names the page.
void WizardStep(HWND sheet, SheetState& state, bool forward) {
  HWND page = CurrentPageWindow(state);
  if (!page) return;
  const intptr_t answer = PageAnswer(sheet, page, forward ? PSN_WIZNEXT : PSN_WIZBACK);
  if (answer == kStay) return;
  const int direction = forward ? 1 : -1;
  ShowPage(sheet, state, answer == 0 ? state.current + direction : IndexOfTemplate(state, answer),
           direction);
}

void WizardFinish(HWND sheet, SheetState& state) {
  HWND page = CurrentPageWindow(state);
  if (page && PageAnswer(sheet, page, PSN_WIZFINISH) != 0) return;
  state.result = ID_WIZFINISH;
  DestroyWindow(sheet);
}

bool ApplyPages(HWND sheet, SheetState& state) {
  for (size_t index = 0; index < state.pages.size(); ++index) {
    HWND page = state.pages[index]->window;
    if (!page) continue;
    const intptr_t result = NotifyPage(sheet, page, PSN_APPLY);
    if (result == PSNRET_INVALID_NOCHANGEPAGE) return false;
    if (result == PSNRET_INVALID) {
      ShowPage(sheet, state, static_cast<int>(index));
      return false;
    }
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

// Cancel and the close box; a wizard's page may keep the sheet open.
void CancelSheet(HWND sheet, SheetState& state) {
  HWND page = CurrentPageWindow(state);
  if (state.wizard() && page && PageAnswer(sheet, page, PSN_QUERYCANCEL) != 0) return;
  ResetPages(sheet, state);
  DestroyWindow(sheet);
}

int IndexOfWindow(const SheetState& state, HWND window) {
  for (size_t i = 0; i < state.pages.size(); ++i) {
    if (window && state.pages[i]->window == window) return static_cast<int>(i);
  }
  return -1;
}

int IndexOfPage(const SheetState& state, HPROPSHEETPAGE page) {
  for (size_t i = 0; i < state.pages.size(); ++i) {
    if (page && state.pages[i].get() == page) return static_cast<int>(i);
  }
  return -1;
}

// PSM_ADDPAGE: the page joins the end, made when first shown.
bool AddPage(SheetState& state, HPROPSHEETPAGE page) {
  if (!page || IndexOfPage(state, page) >= 0) return false;
  {
    std::lock_guard lock(state.pagesMutex);
    state.pages.emplace_back(page);
  }
  state.templates.push_back(PageTemplate(*page, state.flags));
  return true;
}

// The answer of a sheet message, as the dialog procedure hands it back.
intptr_t Answer(HWND sheet, intptr_t value) {
  SetWindowLongPtrW(sheet, DWLP_MSGRESULT, value);
  return 1;
}

// A wizard's buttons, and Return: true when `id` was one.
bool WizardCommand(HWND sheet, SheetState& state, int id) {
  if (!state.wizard()) return false;
  if (id == IDOK_COMMAND) {  // Return: the button in front
    if (state.wizardButtons & kFinishShown) {
      id = (state.wizardButtons & PSWIZB_FINISH) ? ID_WIZFINISH : 0;
    } else {
      id = (state.wizardButtons & PSWIZB_NEXT) ? ID_WIZNEXT : 0;
    }
    if (id == 0) return true;
  }
  if (id == ID_WIZBACK || id == ID_WIZNEXT) {
    WizardStep(sheet, state, id == ID_WIZNEXT);
  } else if (id == ID_WIZFINISH) {
    WizardFinish(sheet, state);
  } else {
    return false;
  }
  return true;
}

// PSM_PRESSBUTTON: the button's command, as its click gives it.
void PressButton(HWND sheet, SheetState& state, WPARAM button) {
  static constexpr int kCommands[] = {ID_WIZBACK,      ID_WIZNEXT,        ID_WIZFINISH,
                                      IDOK_COMMAND,    kSheetApplyButton, IDCANCEL_COMMAND,
                                      kSheetHelpButton};
  if (button >= std::size(kCommands)) return;
  const int command = kCommands[button];
  if (command == IDOK_COMMAND && state.wizard()) return;  // a wizard has no OK
  HWND control = GetDlgItem(sheet, command);
  if (control && !IsWindowEnabled(control)) return;  // as a click on it would do nothing
  SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(command), BN_CLICKED), 0);
}

intptr_t OwnSheetMessage(HWND sheet, UINT message, WPARAM wparam, LPARAM lparam);

intptr_t SheetProc(HWND sheet, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto state = SheetStateOf(sheet);
  if (!state) return 0;
  LRESULT hooked = 0;
  if (state->messageHook && state->messageHook(sheet, message, wparam, lparam, &hooked))
    return Answer(sheet, hooked);
  return OwnSheetMessage(sheet, message, wparam, lparam);
}

intptr_t OwnSheetMessage(HWND sheet, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto state = SheetStateOf(sheet);
  if (!state) return 0;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (WizardCommand(sheet, *state, id)) {
      } else if (id >= kSheetTabFirst &&
                 id < kSheetTabFirst + static_cast<int>(state->pages.size())) {
        ShowPage(sheet, *state, id - kSheetTabFirst);
      } else if (id == IDOK_COMMAND) {
        if (ApplyPages(sheet, *state)) {
          state->result = 1;
          DestroyWindow(sheet);
        }
      } else if (id == IDCANCEL_COMMAND) {
        CancelSheet(sheet, *state);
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
      CancelSheet(sheet, *state);
      return 1;
    case PSM_ADDPAGE:
      return Answer(sheet, AddPage(*state, reinterpret_cast<HPROPSHEETPAGE>(lparam)));
    case PSM_PRESSBUTTON:
      PressButton(sheet, *state, wparam);
      return Answer(sheet, 1);
    case PSM_SETWIZBUTTONS:
      if (state->wizard()) SetWizardButtons(sheet, *state, static_cast<uint32_t>(lparam));
      return Answer(sheet, 1);
    case PSM_SETFINISHTEXTW:
      if (state->wizard()) SetFinishText(sheet, *state, reinterpret_cast<const char16_t*>(lparam));
      return Answer(sheet, 1);
    case PSM_SETCURSEL: {
      // A page handle that names no page of the sheet (-1 among them)
      // leaves the choice to the index.
      const int by_page =
          lparam ? IndexOfPage(*state, reinterpret_cast<HPROPSHEETPAGE>(lparam)) : -1;
      const int index = by_page >= 0 ? by_page : static_cast<int>(wparam);
      if (index < 0 || index >= static_cast<int>(state->pages.size())) return Answer(sheet, 0);
      ShowPage(sheet, *state, index);
      return Answer(sheet, state->current == index);
    }
    case kSheetStepMessage: {
      if (state->wizard()) return Answer(sheet, 0);  // a wizard's pages follow its buttons
      const int count = static_cast<int>(state->pages.size());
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
      return Answer(sheet, valid ? reinterpret_cast<intptr_t>(state->pages[index]->window) : 0);
    }
    case PSM_PAGETOINDEX:
      return Answer(sheet, IndexOfPage(*state, reinterpret_cast<HPROPSHEETPAGE>(lparam)));
    case PSM_INDEXTOPAGE: {
      const auto index = static_cast<intptr_t>(wparam);
      const bool valid = index >= 0 && index < static_cast<intptr_t>(state->pages.size());
      return Answer(sheet, valid ? reinterpret_cast<intptr_t>(state->pages[index].get()) : 0);
    }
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

DialogItemTemplate SheetItem(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, int id,
                             std::u16string_view class_name, std::u16string_view text) {
  DialogItemTemplate item;
  item.style = style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = static_cast<uint16_t>(id);
  item.className = class_name;
  item.text = text;
  return item;
}

struct SheetButton {
  int id;
  const char16_t* text;
  uint32_t style;
  bool shown;
};

constexpr int16_t kButtonSlots = 4;  // the row of buttons starts where four would

// The buttons in a row at the bottom right; a wizard's Finish lies where Next is.
void AddButtons(DialogTemplate& sheet, const std::vector<SheetButton>& buttons) {
  constexpr int16_t kStep = kSheetButtonWidth + kSheetMargin;
  auto x = static_cast<int16_t>(sheet.cx - kButtonSlots * kStep);
  const auto y = static_cast<int16_t>(sheet.cy - kSheetButtonHeight - kSheetMargin);
  for (const auto& button : buttons) {
    const bool on_next = button.id == ID_WIZFINISH;
    if (on_next) x = static_cast<int16_t>(x - kStep);
    const uint32_t visible = button.shown ? WS_VISIBLE : 0;
    sheet.items.push_back(SheetItem(visible | WS_TABSTOP | button.style, x, y, kSheetButtonWidth,
                                    kSheetButtonHeight, button.id, kButtonClass, button.text));
    x = static_cast<int16_t>(x + kStep);
  }
}

int16_t LargestPageWidth(const SheetState& state) {
  int16_t width = 0;
  for (const DialogTemplate& page : state.templates) width = std::max(width, page.cx);
  return width;
}

int16_t LargestPageHeight(const SheetState& state) {
  int16_t height = 0;
  for (const DialogTemplate& page : state.templates) height = std::max(height, page.cy);
  return height;
}

// A wizard: the pages above the buttons (a Wizard97 sheet leaves room for
// its header band), Back, Next (Finish in its place), Cancel and Help.
DialogTemplate WizardTemplate(std::u16string_view title, const SheetState& state) {
  DialogTemplate sheet;
  sheet.style = kPopupStyles;
  sheet.title = title;
  const int16_t header = state.wizard97() ? kHeaderHeight : 0;
  const int16_t width =
      std::max<int16_t>(LargestPageWidth(state), kButtonSlots * (kSheetButtonWidth + kSheetMargin));
  sheet.cx = static_cast<int16_t>(width + 2 * kSheetMargin);
  sheet.cy = static_cast<int16_t>(header + LargestPageHeight(state) + kSheetButtonHeight +
                                  3 * kSheetMargin);
  // The tab row exists for PSM_GETTABCONTROL, never shown.
  sheet.items.push_back(SheetItem(0, 0, 0, 0, 0, 0, kTabControlClass, u""));
  if (state.wizard97()) {
    sheet.items.push_back(SheetItem(WS_VISIBLE, kSheetMargin, kSheetMargin, width,
                                    kHeaderTitleHeight, kSheetHeaderTitle, kStaticClass, u""));
    sheet.items.push_back(SheetItem(
        WS_VISIBLE, 2 * kSheetMargin, static_cast<int16_t>(kSheetMargin + kHeaderTitleHeight),
        static_cast<int16_t>(width - kSheetMargin),
        static_cast<int16_t>(header - kHeaderTitleHeight - kSheetMargin), kSheetHeaderSubtitle,
        kStaticClass, u""));
  }
  AddButtons(sheet, {{ID_WIZBACK, u"< &Back", BS_PUSHBUTTON, true},
                     {ID_WIZNEXT, u"&Next >", BS_DEFPUSHBUTTON, true},
                     {ID_WIZFINISH, u"Finish", BS_PUSHBUTTON | WS_DISABLED, false},
                     {IDCANCEL_COMMAND, u"Cancel", BS_PUSHBUTTON, true},
                     {kSheetHelpButton, u"&Help", BS_PUSHBUTTON, false}});
  return sheet;
}

DialogTemplate SheetTemplate(std::u16string_view title, const SheetState& state,
                             const SheetOptions& options) {
  if (state.wizard()) return WizardTemplate(title, state);
  int16_t width = LargestPageWidth(state), height = LargestPageHeight(state);
  const auto pages = static_cast<int16_t>(state.pages.size());
  width = std::max<int16_t>(width, static_cast<int16_t>(pages * kTabWidth));
  width = std::max<int16_t>(width, kButtonSlots * (kSheetButtonWidth + kSheetMargin));
  DialogTemplate sheet;
  sheet.style = kPopupStyles;
  sheet.title = title;
  sheet.cx = static_cast<int16_t>(width + 2 * kSheetMargin);
  sheet.cy = static_cast<int16_t>(height + kTabHeight + kSheetButtonHeight + 4 * kSheetMargin);
  // The tab row's window lies under its tab buttons, made after it.
  sheet.items.push_back(SheetItem(WS_VISIBLE, kSheetMargin, kSheetMargin, width, kTabHeight, 0,
                                  kTabControlClass, u""));
  for (int16_t i = 0; i < pages; ++i) {
    sheet.items.push_back(SheetItem(WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                    static_cast<int16_t>(kSheetMargin + i * kTabWidth),
                                    kSheetMargin, kTabWidth, kTabHeight, kSheetTabFirst + i,
                                    kButtonClass, state.pages[i]->title));
  }
  bool any_help = false;
  for (const auto& page : state.pages)
    any_help = any_help || (page->description.dwFlags & PSP_HASHELP);
  std::vector<SheetButton> buttons;
  for (const SheetButton& button :
       std::initializer_list<SheetButton>{{IDOK_COMMAND, u"OK", BS_DEFPUSHBUTTON, true},
                                          {IDCANCEL_COMMAND, u"Cancel", BS_PUSHBUTTON, true},
                                          {kSheetApplyButton, u"Apply", BS_PUSHBUTTON | WS_DISABLED,
                                           !(options.flags & PSH_NOAPPLYNOW)},
                                          {kSheetHelpButton, u"Help", BS_PUSHBUTTON,
                                           !(options.flags & PSH_NOCONTEXTHELP) || any_help}}) {
    if (button.shown) buttons.push_back(button);
  }
  AddButtons(sheet, buttons);
  return sheet;
}

// The watermark window paints the sheet's watermark bitmap at its own size.
LRESULT WatermarkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  const auto state = SheetStateOf(GetParent(GetParent(window)));
  if (!state || !state->watermark) return 0;
  const gdi::DibSection& dib = state->watermark->dib;
  gdi::BITMAPINFO info{};
  info.bmiHeader = dib.header;
  std::copy(dib.palette.begin(), dib.palette.begin() + std::min<size_t>(dib.palette.size(), 256),
            info.bmiColors);
  HDC dc = GetDC(window);
  const auto rows = static_cast<uint32_t>(dib.height() < 0 ? -dib.height() : dib.height());
  gdi::SetDIBitsToDevice(dc, 0, 0, static_cast<uint32_t>(dib.width()), rows, 0, 0, 0, rows,
                         dib.bits.data(), &info, gdi::DIB_RGB_COLORS);
  ReleaseDC(window, dc);
  return 0;
}

// The tab row: it answers for the sheet it belongs to.
LRESULT TabRowProc(HWND tabs, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND sheet = GetParent(tabs);
  switch (message) {
    case TCM_GETCURSEL:
      return static_cast<LRESULT>(PropertySheetCurrentPage(sheet));
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(PropertySheetPageCount(sheet));
    case TCM_SETCURSEL: {
      const int previous = PropertySheetCurrentPage(sheet);
      SendMessageW(sheet, PSM_SETCURSEL, wparam, 0);
      return static_cast<LRESULT>(previous);
    }
    case WM_SHOWWINDOW:
      // The tab buttons are the row's tabs: they show and hide with it, as a
      // tab control's tabs do, so that a hidden row's tabs take no click and
      // no Tab.
      for (int i = 0; i < PropertySheetPageCount(sheet); ++i) {
        if (HWND tab = GetDlgItem(sheet, kSheetTabFirst + i))
          ShowWindow(tab, wparam ? SW_SHOW : SW_HIDE);
      }
      return 0;
    default:
      return DefWindowProcW(tabs, message, wparam, lparam);
  }
}

const BuiltInClass kWatermark({kWatermarkClass, WatermarkProc, PaintAsText});
// Its tab buttons paint the row.
const BuiltInClass kTabRow({kTabControlClass, TabRowProc, nullptr});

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
  return CreatePropertySheet(title, std::move(pages), owner, SheetOptions{});
}

namespace {

std::shared_ptr<SheetState> MakeSheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages,
                                      HWND owner, const SheetOptions& options, HWND* made) {
  *made = nullptr;
  auto state = std::make_shared<SheetState>();
  for (HPROPSHEETPAGE page : pages) {
    if (page) state->pages.emplace_back(page);
  }
  if (state->pages.empty()) return nullptr;
  state->flags = options.flags;
  state->messageHook = options.messageHook;
  if (state->wizard97() && (options.flags & PSH_WATERMARK) && options.module) {
    state->watermark = gdi::LoadImageW(
        options.module, process::ResourceName::Id(static_cast<uint16_t>(options.watermark)),
        gdi::IMAGE_BITMAP, 0, 0, gdi::LR_DEFAULTCOLOR);
  }
  for (const auto& page : state->pages)
    state->templates.push_back(PageTemplate(*page, state->flags));
  // As on Windows, a tabbed sheet gives every page the size of its page
  // area, the largest page's: a smaller page is not left short.
  if (!state->wizard()) {
    const int16_t width = LargestPageWidth(*state), height = LargestPageHeight(*state);
    for (DialogTemplate& page : state->templates) {
      page.cx = width;
      page.cy = height;
    }
  }
  const DialogTemplate sheet_template = SheetTemplate(title, *state, options);
  // The state is found by the window once it exists; until then no message needs it.
  HWND sheet = CreateDialogStartedLater(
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
  for (HWND child : GetChildren(sheet)) {
    if (GetClassNameW(child) == kTabControlClass) state->tabs = child;
  }
  if (state->wizard()) SetWizardButtons(sheet, *state, state->wizardButtons);
  LRESULT ignored = 0;
  if (state->messageHook) state->messageHook(sheet, WM_INITDIALOG, 0, 0, &ignored);
  const int count = static_cast<int>(state->pages.size());
  ShowPage(sheet, *state,
           options.startPage >= 0 && options.startPage < count ? options.startPage : 0);
  MarkWindowStarted(sheet);  // with its first page: what a person sees first
  *made = sheet;
  return state;
}

}  // namespace

HWND CreatePropertySheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages, HWND owner,
                         const SheetOptions& options) {
  HWND sheet = nullptr;
  MakeSheet(title, std::move(pages), owner, options, &sheet);
  return sheet;
}

intptr_t PropertySheetW(const PROPSHEETHEADERW* header) {
  if (!header || header->dwSize != sizeof(PROPSHEETHEADERW)) return -1;
  std::vector<HPROPSHEETPAGE> pages;
  for (uint32_t i = 0; i < header->nPages; ++i) {
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      if (header->ppsp) pages.push_back(CreatePropertySheetPageW(&header->ppsp[i]));
    } else if (header->phpage) {
      pages.push_back(header->phpage[i]);
    }
  }
  SheetOptions options;
  options.flags = header->dwFlags;
  options.startPage = static_cast<int>(header->nStartPage);
  options.module = header->hInstance;
  options.watermark = header->pszbmWatermark;
  return RunModalPropertySheet(header->pszCaption ? header->pszCaption : u"", std::move(pages),
                               header->hwndParent, options);
}

intptr_t RunModalPropertySheet(std::u16string_view title, std::vector<HPROPSHEETPAGE> pages,
                               HWND owner, const SheetOptions& options) {
  const bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, false);
  HWND sheet = nullptr;
  const auto state = MakeSheet(title, std::move(pages), owner, options, &sheet);
  intptr_t result = -1;
  if (state && sheet) {
    MSG msg;
    while (IsWindow(sheet)) {
      if (!GetMessageW(&msg)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!IsDialogMessageW(sheet, msg)) DispatchMessageW(msg);
    }
    if (IsWindow(sheet)) DestroyWindow(sheet);
    result = state->result;
  }
  if (owner_was_enabled) EnableWindow(owner, true);
  return result;
}

int PropertySheetPageCount(HWND sheet) {
  const auto state = SheetStateOf(sheet);
  if (!state) return 0;
  std::lock_guard lock(state->pagesMutex);
  return static_cast<int>(state->pages.size());
}

HWND PropertySheetPageWindow(HWND sheet, int index) {
  const auto state = SheetStateOf(sheet);
  if (!state) return nullptr;
  std::lock_guard lock(state->pagesMutex);
  if (index < 0 || index >= static_cast<int>(state->pages.size())) return nullptr;
  return state->pages[index]->window;
}

int PropertySheetCurrentPage(HWND sheet) {
  const auto state = SheetStateOf(sheet);
  return state ? state->current.load() : -1;
}

bool PropertySheetChanged(HWND sheet) {
  const auto state = SheetStateOf(sheet);
  return state && state->changed;
}

bool PropertySheetApply(HWND sheet) {
  const auto state = SheetStateOf(sheet);
  return state && ApplyPages(sheet, *state);
}

LRESULT DefSheetMessage(HWND sheet, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!OwnSheetMessage(sheet, message, wparam, lparam)) return 0;
  return IsWindow(sheet) ? GetWindowLongPtrW(sheet, DWLP_MSGRESULT) : 0;
}

bool IsWizardSheet(HWND sheet) {
  const auto state = SheetStateOf(sheet);
  return state && state->wizard();
}

uint32_t WizardButtons(HWND sheet) {
  const auto state = SheetStateOf(sheet);
  return state ? state->wizardButtons : 0;
}

bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

}  // namespace qvk::ui
