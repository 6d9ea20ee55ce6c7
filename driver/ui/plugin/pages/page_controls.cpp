/*
 * Routes a property page's messages to its handlers and wraps the window calls the pages use on
 * their controls. PageProcedure has the SheetContext kept at WM_INITDIALOG, fetches it again for
 * later messages, and calls a handler only once the context holds what the page needs. The page's
 * own handler comes first, then DispatchPageMessage. The control helpers keep no state and find
 * the control by page and id. Texts come from LoadUiString, so its table must be built before a
 * page is filled.
 */
#include "driver/ui/plugin/pages/page_controls.h"

#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/ui/toollaunch/tool_launch.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

// The message needs a zero-terminated string, which a string_view does not promise, hence the
// copy.
void InsertAtEnd(ui::HWND list, std::u16string_view text) {
  // CB_INSERTSTRING: a template's sorted list keeps the given order.
  const std::u16string copy(text);
  // Index -1 appends; CB_ADDSTRING would sort the item into a list that has CBS_SORT.
  ui::SendMessageW(list, ui::CB_INSERTSTRING, static_cast<ui::WPARAM>(-1),
                   reinterpret_cast<ui::LPARAM>(copy.c_str()));
}

// Handlers behind this test may use privateDm unchecked, but publicDm only when the page asked for
// BothRecords.
bool HasWhatThePageNeeds(const SheetContext* context, page::PageNeeds needs) {
  if (!context || !context->privateDm) return false;
  return needs != page::PageNeeds::BothRecords || context->publicDm;
}

}  // namespace

namespace page {

gdi::HBRUSH FrameStripBrush() {
  // Callers share this one handle, so none of them may delete it.
  static gdi::HBRUSH brush = gdi::CreateSolidBrush(kFrameStripColour);  // kept for the process
  return brush;
}

// Both ends of the range count: with strips 1569 to 1576, control 1576 gets the light brush and
// 1577 the white one. The brush is the dialog procedure's direct return value, not a
// DWLP_MSGRESULT.
intptr_t StaticBrush(ui::LPARAM control, int first_strip, int last_strip) {
  const int id = ui::GetDlgCtrlID(reinterpret_cast<ui::HWND>(control));
  if (id >= first_strip && id <= last_strip) return reinterpret_cast<intptr_t>(FrameStripBrush());
  return reinterpret_cast<intptr_t>(gdi::GetStockObject(gdi::WHITE_BRUSH));
}

intptr_t DispatchPageMessage(ui::HWND page, SheetContext* context, ui::UINT message,
                             ui::WPARAM wparam, ui::LPARAM lparam, const PageHandlers& handlers) {
  switch (message) {
    case ui::WM_COMMAND:
      // The low word is the control and the high word the code: 0x00010400 is control 1024 with
      // code 1, CBN_SELCHANGE. Unlike initialise and own, command and notify are called without a
      // null test.
      handlers.command(page, context, ui::LOWORD(wparam), ui::HIWORD(wparam));
      return 0;
    case ui::WM_NOTIFY:
      return handlers.notify(page, context, reinterpret_cast<const ui::NMHDR*>(lparam));
    case ui::WM_CTLCOLORSTATIC:
      return StaticBrush(lparam, handlers.firstStrip, handlers.lastStrip);
    default:
      return 0;
  }
}

intptr_t PageProcedure(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                       const PageHandlers& handlers) {
  if (message == ui::WM_INITDIALOG) {
    KeepPageContext(page, lparam);
    SheetContext* context = ContextOf(page);
    if (HasWhatThePageNeeds(context, handlers.needs) && handlers.initialise)
      handlers.initialise(page, context);
    // Answering 1 lets the dialog manager set the default focus, also when the set-up was skipped.
    return 1;
  }
  // Some messages arrive before WM_INITDIALOG; the context is still null then and they are
  // answered 0.
  SheetContext* context = ContextOf(page);
  if (!HasWhatThePageNeeds(context, handlers.needs)) return 0;
  intptr_t result = 0;
  // Runs before the shared answers, so a page can replace any of them, including the brushes.
  if (handlers.own && handlers.own(page, context, message, wparam, lparam, &result)) return result;
  if (message == ui::WM_CTLCOLORDLG)
    return reinterpret_cast<intptr_t>(gdi::GetStockObject(gdi::WHITE_BRUSH));
  return DispatchPageMessage(page, context, message, wparam, lparam, handlers);
}

intptr_t PageShown(ui::HWND page, SheetContext* context, uint32_t index) {
  context->pageIndex = index;
  FollowPageShown(context, page);
  if (context->shared.navBar) pages::PlacePageBesideNavBar(page, context->shared.navBar);
  // Result 0 accepts the activation; returning 1 makes the sheet read DWLP_MSGRESULT.
  ui::SetWindowLongPtrW(page, ui::DWLP_MSGRESULT, 0);
  return 1;
}

intptr_t AnswerApply(ui::HWND page, SheetContext* context) {
  const int applied = ApplySheetSettings(page, context);
  ui::SetFocus(page);
  // PSNRET_INVALID keeps the sheet open on this page when the settings were not applied.
  ui::SetWindowLongPtrW(page, ui::DWLP_MSGRESULT,
                        applied ? ui::PSNRET_NOERROR : ui::PSNRET_INVALID);
  return 1;
}

SheetContext* ContextOf(ui::HWND page) {
  return reinterpret_cast<SheetContext*>(ui::GetWindowLongPtrW(page, ui::DWLP_USER));
}

const char16_t* PrinterNameOf(const SheetContext* context) {
  if (context->param && context->param->pPrinterName) return context->param->pPrinterName;
  return context->printerName;
}

uint32_t LanguageOf(const SheetContext* context) {
  return context && context->privateDm ? context->privateDm->UiLanguage : kLanguageEnglish;
}

std::u16string Text(int32_t id, uint32_t language, uint32_t capacity) {
  std::u16string buffer(capacity, u'\0');
  LoadUiString(id, language, buffer.data(), capacity);
  // Cuts the zero padding: a text of 2 characters in a buffer of 256 comes back with size 2.
  buffer.resize(std::u16string_view(buffer.c_str()).size());
  return buffer;
}

void SetControlTexts(ui::HWND page, std::span<const std::pair<int32_t, int>> pairs,
                     uint32_t language) {
  for (const auto& [text, control] : pairs)
    ui::SetDlgItemTextW(page, control, Text(text, language));
}

// The context is read without a null test, so the caller must have one.
ToolSheet ToolSheetOf(const SheetContext* context) {
  ToolSheet sheet;
  sheet.folder = ToolFolderOfModule(UiModule().resources);
  sheet.printerName = PrinterNameOf(context);
  sheet.privateDm = context->privateDm;
  sheet.publicDm = context->publicDm;
  return sheet;
}

void Changed(ui::HWND page) {
  ui::SendMessageW(ui::GetParent(page), ui::PSM_CHANGED, reinterpret_cast<ui::WPARAM>(page), 0);
}

ui::LRESULT SendItem(ui::HWND page, int control, ui::UINT message, ui::WPARAM wparam,
                     ui::LPARAM lparam) {
  return ui::SendMessageW(ui::GetDlgItem(page, control), message, wparam, lparam);
}

// Sends no BN_CLICKED, so loading a control does not store it back. The other radios of a group
// keep their state and need calls of their own.
void Check(ui::HWND page, int control, bool checked) {
  ui::CheckDlgButton(page, control, checked ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

bool Checked(ui::HWND page, int control) {
  // A box in the indeterminate state counts as not checked.
  return ui::IsDlgButtonChecked(page, control) == ui::BST_CHECKED;
}

void Enable(ui::HWND page, int control, bool enable) {
  ui::EnableWindow(ui::GetDlgItem(page, control), enable);
}

void ShowEnabled(ui::HWND page, int control, bool shown) {
  ui::HWND window = ui::GetDlgItem(page, control);
  // Disabled as well as hidden, because a hidden but enabled control can still react to its
  // mnemonic key.
  ui::EnableWindow(window, shown);
  ui::ShowWindow(window, shown ? ui::SW_SHOW : ui::SW_HIDE);
}

int Selection(ui::HWND page, int list) {
  return static_cast<int>(SendItem(page, list, ui::CB_GETCURSEL, 0, 0));
}

// Sends no CBN_SELCHANGE, so a load does not run the store path. Index -1 clears the selection.
void Select(ui::HWND page, int list, int index) {
  SendItem(page, list, ui::CB_SETCURSEL, static_cast<ui::WPARAM>(index), 0);
}

int AppendItem(ui::HWND page, int list, std::u16string_view text) {
  ui::HWND window = ui::GetDlgItem(page, list);
  InsertAtEnd(window, text);
  // The new item is last, so its index is the count less one: 4 items give 3.
  return static_cast<int>(ui::SendMessageW(window, ui::CB_GETCOUNT, 0, 0)) - 1;
}

}  // namespace page

void FillTextCombo(ui::HWND list, std::span<const int32_t> text_ids, uint32_t language) {
  ui::SendMessageW(list, ui::CB_RESETCONTENT, 0, 0);
  // A text that is missing or longer than 127 characters still adds an empty item, so item indexes
  // keep matching positions in text_ids.
  for (const int32_t id : text_ids)
    InsertAtEnd(list, page::Text(id, language, page::kListItemChars));
}

}  // namespace qvk::driver
