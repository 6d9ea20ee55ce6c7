/*
 * Connects page and sheet objects to the windows a modal property sheet makes for them. A page's
 * description carries the object's address to PageProc at WM_INITDIALOG; from then until
 * WM_NCDESTROY a map guarded by pages_mutex leads from window to object. A page's messages go to
 * OnMessage first, and a WM_NOTIFY it leaves goes to Notified, which turns the handlers' answers
 * into the codes the sheet expects. The sheet object gets its own messages through a hook passed
 * to RunModalPropertySheet, and DoModal prefers a result stored during the run to the one the run
 * returns. Pages are kept as plain pointers, so they must outlive the run.
 */
#include "platform/ui/dialogs/sheet_classes.h"

#include <map>
#include <mutex>

#include "platform/ui/dialogs/dialog.h"

namespace qvk::ui {
namespace {

std::mutex pages_mutex;
std::map<HWND, PropertyPage*>& PageObjects() {
  // Allocated once and not deleted, so a page destroyed during static destruction still finds the
  // map.
  static auto* pages = new std::map<HWND, PropertyPage*>;
  return *pages;
}

// The lock ends with the lookup, so handlers run without it. They may send messages that re-enter
// PageProc, which would deadlock on this non-recursive mutex if it were still held.
PropertyPage* PageObject(HWND window) {
  std::lock_guard lock(pages_mutex);
  const auto found = PageObjects().find(window);
  return found == PageObjects().end() ? nullptr : found->second;
}

bool IsColourRequest(UINT message) {
  return message >= WM_CTLCOLOREDIT && message <= WM_CTLCOLORSTATIC;
}

}  // namespace

PropertyPage::PropertyPage(const void* module, uint16_t template_id, uint32_t flags) {
  description_.dwFlags = flags;
  description_.hInstance = module;
  description_.pszTemplate = template_id;
  description_.pfnDlgProc = &PropertyPage::PageProc;
  description_.lParam = reinterpret_cast<intptr_t>(this);
}

PropertyPage::~PropertyPage() {
  std::lock_guard lock(pages_mutex);
  // Once the entry is gone, a late message to the window finds no object and PageProc answers 0.
  if (hwnd_) PageObjects().erase(hwnd_);
}

bool PropertyPage::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

// The result is stored before the press, so DoModal returns it in place of IDCANCEL_RESULT.
// Posting lets the calling handler finish first: called from OnWizardNext, the page still moves on
// before the sheet is cancelled.
void PropertyPage::EndDialog(intptr_t result) {
  if (sheet_) sheet_->SetModalResult(result);
  PostMessageW(GetParent(), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

intptr_t PropertyPage::Notified(int code) {
  switch (code) {
    case PSN_SETACTIVE:
      // As an answer to PSN_SETACTIVE this -1 does not mean stay: it makes the sheet pass the page
      // over.
      return OnSetActive() ? 0 : kWizardStay;
    case PSN_KILLACTIVE:
      // Handlers return true to agree, while the sheet reads nonzero as a refusal, so the sense is
      // inverted here and in the cases below that give 0 or 1.
      return OnKillActive() ? 0 : 1;
    case PSN_WIZBACK:
      return OnWizardBack();
    case PSN_WIZNEXT:
      return OnWizardNext();
    case PSN_WIZFINISH:
      return OnWizardFinish() ? 0 : 1;
    case PSN_QUERYCANCEL:
      return OnQueryCancel() ? 0 : 1;
    case PSN_RESET:
      OnReset();
      return 0;
    case PSN_APPLY:
      return OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
    case PSN_HELP:
      OnHelp();
      return 0;
    default:
      return 0;
  }
}

intptr_t PropertyPage::PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  PropertyPage* page = nullptr;
  if (message == WM_INITDIALOG) {
    const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    page = description ? reinterpret_cast<PropertyPage*>(description->lParam) : nullptr;
    if (!page) return 0;
    // The handle and the map entry are set before OnInitDialog, so messages that it causes already
    // reach OnMessage.
    page->hwnd_ = window;
    {
      std::lock_guard lock(pages_mutex);
      PageObjects()[window] = page;
    }
    return page->OnInitDialog();
  }
  page = PageObject(window);
  if (!page) return 0;
  if (message == WM_NCDESTROY) {
    std::lock_guard lock(pages_mutex);
    PageObjects().erase(window);
    page->hwnd_ = nullptr;
    return 0;
  }
  LRESULT result = 0;
  if (page->OnMessage(message, wparam, lparam, &result)) {
    if (IsColourRequest(message)) return result;  // a dialog procedure answers with the brush
    // For other messages the return value only says that the message was handled; the answer
    // itself travels in DWLP_MSGRESULT.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return 1;
  }
  if (message == WM_NOTIFY && lparam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    SetWindowLongPtrW(window, DWLP_MSGRESULT, page->Notified(header->code));
    return 1;
  }
  return 0;
}

PropertySheet::PropertySheet(std::u16string caption, HWND parent, int start_page)
    : caption_(std::move(caption)) {
  header_.hwndParent = parent;
  header_.nStartPage = static_cast<uint32_t>(start_page);
}

PropertySheet::~PropertySheet() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void PropertySheet::AddPage(PropertyPage* page) {
  if (!page) return;
  pages_.push_back(page);
  page->sheet_ = this;
  if (hwnd_ && IsWindow(hwnd_)) {
    SendMessageW(hwnd_, PSM_ADDPAGE, 0,
                 reinterpret_cast<LPARAM>(CreatePropertySheetPageW(&page->description_)));
  }
}

int PropertySheet::GetPageCount() const { return static_cast<int>(pages_.size()); }

intptr_t PropertySheet::DoModal() {
  std::vector<HPROPSHEETPAGE> handles;
  // Handles are made afresh from the descriptions for each run, so changes made through
  // description() count up to this point.
  for (PropertyPage* page : pages_) handles.push_back(CreatePropertySheetPageW(&page->description_));
  SheetOptions options;
  options.flags = header_.dwFlags;
  options.startPage = static_cast<int>(header_.nStartPage);
  options.module = header_.hInstance;
  options.watermark = header_.pszbmWatermark;
  options.messageHook = [this](HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                               LRESULT* result) {
    return Hook(window, message, wparam, lparam, result);
  };
  // Drops the result of an earlier run. A result set before DoModal is lost here too, so
  // SetModalResult has to be called while the sheet runs.
  ended_with_.reset();
  const std::u16string title = header_.pszCaption ? header_.pszCaption : caption_;
  const intptr_t result =
      RunModalPropertySheet(title, std::move(handles), header_.hwndParent, options);
  hwnd_ = nullptr;
  if (ended_with_) return *ended_with_;
  if (result == 1) return IDOK_RESULT;
  if (result == ID_WIZFINISH) return ID_WIZFINISH;
  return IDCANCEL_RESULT;
}

bool PropertySheet::Hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                         LRESULT* result) {
  if (message == WM_INITDIALOG) {
    // Set before OnInitDialog, so that Default, PressButton and SetWizardButtons already work
    // inside it. This message does not reach OnMessage.
    hwnd_ = window;
    *result = OnInitDialog();
    return true;
  }
  return OnMessage(message, wparam, lparam, result);
}

bool PropertySheet::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

LRESULT PropertySheet::Default(UINT message, WPARAM wparam, LPARAM lparam) {
  return hwnd_ ? DefSheetMessage(hwnd_, message, wparam, lparam) : 0;
}

void PropertySheet::EndDialog(intptr_t result) {
  ended_with_ = result;
  // A window can be destroyed only by the thread that created it, so this belongs on the thread
  // running DoModal.
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void PropertySheet::PressButton(WPARAM button) {
  if (hwnd_) SendMessageW(hwnd_, PSM_PRESSBUTTON, button, 0);
}

void PropertySheet::SetWizardButtons(uint32_t buttons) {
  if (hwnd_) SendMessageW(hwnd_, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
}

bool PropertySheet::SetActivePage(int index) {
  return hwnd_ && SendMessageW(hwnd_, PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != 0;
}

int PropertySheet::GetActiveIndex() const { return PropertySheetCurrentPage(hwnd_); }

}  // namespace qvk::ui
