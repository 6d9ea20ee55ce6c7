#include "silentinstall/setupwizard/removalpages/unused_pages.h"

#include "platform/process/module.h"
#include "platform/text/format.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"
#include "platform/ui/paint.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/removalpages/wizard_buttons.h"
#include "silentinstall/setupwizard/state/sheet_messages.h"

namespace qvk::setup {
namespace {

constexpr char16_t kWelcomeTitle[] = u"Welcome To ORBANE Printer Driver Installer";
constexpr char16_t kWelcomeBody[] =
    u"If your computer have connected the printer supported, the printer driver and port "
    u"number will auto match after click [Next]. Otherwise, you must choose the driver and "
    u"port number manually. Click [Next] to continue, and click [Cancel] to exit.";
constexpr char16_t kSpoolerWarning[] =
    u"You can select [Continue], and then click [Next] button to continue to uninstall the "
    u"driver. But you must notice: \nThe Print Spooler Service is running. The uninstall will "
    u"stop the print job of other printer drivers.\nYou can select [Stop] and click [Next] "
    u"button to exit.";
constexpr char16_t kStartConfirm[] =
    u"Please reconfirm the removing informations of printer driver.\nAfter pressing the "
    u"[Start] button, start to uninstall.";
constexpr char16_t kSummaryLine[] = u"\n  Printer Name: %s";
constexpr char16_t kStartLabel[] = u"Start";

// The page's font with another height and weight, any character set.
gdi::HFONT DerivedFont(ui::HWND page, int32_t growth, int32_t weight) {
  gdi::LOGFONTW font;
  const auto page_font = reinterpret_cast<gdi::HGDIOBJ>(ui::SendMessageW(page, ui::WM_GETFONT, 0, 0));
  gdi::GetObjectW(page_font, sizeof(font), &font);
  font.lfHeight -= growth;
  font.lfWeight = weight;
  font.lfCharSet = gdi::DEFAULT_CHARSET;
  return gdi::CreateFontIndirectW(&font);
}

void SetControlFont(ui::HWND page, int id, gdi::HFONT font) {
  ui::SendMessageW(ui::GetDlgItem(page, id), ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(font),
                   1);
}

}  // namespace

// ---- CPageWelcomeDL ----------------------------------------------------

CPageWelcomeDL::CPageWelcomeDL(InstallerState& state)
    : ui::PropertyPage(process::OwnModuleHandle(), kWelcomePageTemplate,
                       ui::PSP_HIDEHEADER & ~ui::PSP_HASHELP),
      state_(state) {
  description().dwFlags |= ui::PSP_USETITLE;
  description().pszTitle = kInstallerCaption;
}

CPageWelcomeDL::~CPageWelcomeDL() {
  for (gdi::HGDIOBJ made : {static_cast<gdi::HGDIOBJ>(background_),
                            static_cast<gdi::HGDIOBJ>(title_font_),
                            static_cast<gdi::HGDIOBJ>(body_font_)}) {
    if (made) gdi::DeleteObject(made);
  }
}

bool CPageWelcomeDL::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  const ui::HWND page = GetSafeHwnd();
  ui::SetWindowTextW(page, kInstallerCaption);
  title_font_ = DerivedFont(page, kWelcomeTitleGrowth, kWelcomeTitleWeight);
  SetControlFont(page, kWelcomeTitleText, title_font_);
  ui::SetDlgItemTextW(page, kWelcomeTitleText, kWelcomeTitle);
  body_font_ = DerivedFont(page, kWelcomeBodyGrowth, kWelcomeBodyWeight);
  SetControlFont(page, kWelcomeBodyText, body_font_);
  ui::SetDlgItemTextW(page, kWelcomeBodyText, kWelcomeBody);
  return true;
}

intptr_t CPageWelcomeDL::OnWizardNext() {
  ui::SendMessageW(GetParent(), WM_CONNECTION_TYPE_CHOSEN, 0, kUsbConnection);
  return 0;
}

// ---- CDelWarnPage ------------------------------------------------------

CDelWarnPage::CDelWarnPage(ui::PropertySheet& sheet)
    : ui::PropertyPage(process::OwnModuleHandle(), kDelWarnPageTemplate,
                       ui::PSP_HIDEHEADER & ~ui::PSP_HASHELP),
      sheet_(sheet) {}

void CDelWarnPage::DoDataExchange(bool) { continue_button_ = GetDlgItem(kContinueRadio); }

bool CDelWarnPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  DoDataExchange(false);
  ui::SendMessageW(continue_button_, ui::BM_SETCHECK, ui::BST_CHECKED, 0);
  const ui::HWND page = GetSafeHwnd();
  ui::SetWindowTextW(page, kUninstallCaption);
  ui::SetDlgItemTextW(page, kSpoolerWarningText, kSpoolerWarning);
  ui::SetDlgItemTextW(page, kContinueRadio, u"Continue");
  ui::SetDlgItemTextW(page, kStopRadio, u"Stop");
  return true;
}

bool CDelWarnPage::OnSetActive() {
  const ui::HWND sheet = GetParent();
  PostWizardButtons(sheet, ui::PSWIZB_NEXT);
  LabelRemovalButtons(sheet);  // Next "Next" whatever the choice
  return ui::PropertyPage::OnSetActive();
}

bool CDelWarnPage::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM, ui::LRESULT*) {
  if (message != ui::WM_COMMAND || ui::HIWORD(wparam) != ui::BN_CLICKED) return false;
  const int id = ui::LOWORD(wparam);
  if (id != kContinueRadio && id != kStopRadio) return false;
  stop_ = id == kStopRadio ? 1 : 0;
  LabelSheetButton(GetParent(), ui::ID_WIZNEXT, stop_ ? kFinishLabel : kNextLabel);
  return true;
}

intptr_t CDelWarnPage::OnWizardNext() {
  if (stop_ == 1) {
    // As a page's EndDialog in a modal sheet: the sheet ends with IDCANCEL,
    // by a Cancel press that follows this message.
    sheet_.SetModalResult(ui::IDCANCEL_RESULT);
    ui::PostMessageW(GetParent(), ui::PSM_PRESSBUTTON, ui::PSBTN_CANCEL, 0);
  }
  return 0;
}

// ---- CDelInfoPage ------------------------------------------------------

CDelInfoPage::CDelInfoPage(const std::vector<std::u16string>& printer_names)
    : ui::PropertyPage(process::OwnModuleHandle(), kDelInfoPageTemplate, ui::PSP_HIDEHEADER),
      printer_names_(printer_names) {}

void CDelInfoPage::DoDataExchange(bool save_and_validate) {
  if (save_and_validate) {
    summary_ = ui::GetDlgItemTextW(GetSafeHwnd(), kSummaryText);
  } else {
    ui::SetDlgItemTextW(GetSafeHwnd(), kSummaryText, summary_);
  }
}

bool CDelInfoPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  DoDataExchange(false);
  const ui::HWND page = GetSafeHwnd();
  ui::SetWindowTextW(page, kUninstallCaption);
  ui::SetDlgItemTextW(page, kStartConfirmText, kStartConfirm);
  DoDataExchange(true);
  for (const std::u16string& name : printer_names_) summary_ += text::FormatW(kSummaryLine, name.c_str());
  DoDataExchange(false);
  return true;
}

bool CDelInfoPage::OnSetActive() {
  const ui::HWND sheet = GetParent();
  PostWizardButtons(sheet, ui::PSWIZB_NEXT);
  ShowSheetButton(sheet, ui::kSheetHelpButton, false);
  LabelSheetButton(sheet, ui::ID_WIZNEXT, kStartLabel);
  ShowSheetButton(sheet, ui::ID_WIZBACK, false);
  LabelSheetButton(sheet, ui::IDCANCEL_COMMAND, kCancelLabel);
  return ui::PropertyPage::OnSetActive();
}

}  // namespace qvk::setup
