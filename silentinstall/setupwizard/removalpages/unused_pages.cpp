/*
 * Fills in and runs three wizard pages: a welcome, a warning with a choice, and a list of printer
 * names. On each page `OnInitDialog` puts in texts and fonts, `OnSetActive` prepares the sheet's
 * buttons whenever the page comes up, and `OnWizardNext` answers Next. The welcome page answers
 * with a message to the sheet, the warning page may end the wizard, and the list page just lets it
 * go on. The warning page's click handler passes the choice to its Next through `stop_`; the list
 * page reads its names from a vector it doesn't own.
 */
#include "silentinstall/setupwizard/removalpages/unused_pages.h"

#include "platform/process/module.h"
#include "platform/text/format.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/paint.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/pages/page_driver_type_sel.h"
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
// The newline leads, so each name starts a line of its own after the text before it, and no line
// break is left at the end.
constexpr char16_t kSummaryLine[] = u"\n  Printer Name: %s";

}  // namespace

// ---- CPageWelcomeDL ----------------------------------------------------

CPageWelcomeDL::CPageWelcomeDL(InstallerState& state, const PageServices& services)
    : BackgroundPage(kWelcomePageTemplate), state_(state), services_(services) {}

bool CPageWelcomeDL::OnInitDialog() {
  BackgroundPage::OnInitDialog();
  // Both fonts are derived from the page's own dialog font. If that is 12 pixels high, `lfHeight`
  // goes from -12 to -20 for the title and to -14 for the text.
  const gdi::LOGFONTW dialog_font = DialogFont();
  title_font_.Make(dialog_font, kWelcomeTitleGrowth, kWelcomeTitleWeight);
  title_font_.SetOn(GetDlgItem(kWelcomeTitleText));
  ui::SetDlgItemTextW(GetSafeHwnd(), kWelcomeTitleText, kWelcomeTitle);
  body_font_.Make(dialog_font, kWelcomeBodyGrowth, kWelcomeBodyWeight);
  body_font_.SetOn(GetDlgItem(kWelcomeBodyText));
  ui::SetDlgItemTextW(GetSafeHwnd(), kWelcomeBodyText, kWelcomeBody);
  return true;
}

bool CPageWelcomeDL::OnSetActive() {
  ActivateConnectionTypePage(GetSafeHwnd(), state_, services_);
  return true;
}

intptr_t CPageWelcomeDL::OnWizardNext() {
  // Sent, not posted, so the sheet has dealt with the choice before the 0 returned here lets it
  // move on to the next page.
  ui::SendMessageW(Sheet(), WM_CONNECTION_TYPE_CHOSEN, 0, kUsbConnection);
  return 0;
}

gdi::HBRUSH CPageWelcomeDL::ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) {
  // Done before the switch, so the body text's DC is justified whatever kind of request comes for
  // it.
  if (ui::GetDlgCtrlID(control) == kWelcomeBodyText)
    gdi::SetTextJustification(dc, kWelcomeJustificationExtra, kWelcomeJustificationBreaks);
  switch (kind) {
    case ColourKind::Edit:
    case ColourKind::ListBox:
    case ColourKind::Button:
    case ColourKind::Static:
      return TransparentNullBrush(dc);
    default:
      return nullptr;  // the default colours
  }
}

// ---- CDelWarnPage ------------------------------------------------------

CDelWarnPage::CDelWarnPage()
    : ui::PropertyPage(process::OwnModuleHandle(), kDelWarnPageTemplate, ui::PSP_HIDEHEADER) {}

void CDelWarnPage::DoDataExchange(bool) { continue_button_ = GetDlgItem(kContinueRadio); }

bool CDelWarnPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  DoDataExchange(false);
  // `BM_SETCHECK` raises no `BN_CLICKED`, so `OnMessage` isn't run; the mark agrees with `stop_`,
  // which starts at 0. The handle is null until the exchange above has bound it.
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

// Returning false leaves a message to its usual handling; clicks on the two radio buttons are
// taken here. Clicking 1021 sets `stop_` to 1 and shows Finish, clicking 1020 sets it to 0 and
// shows Next.
bool CDelWarnPage::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM, ui::LRESULT*) {
  if (message != ui::WM_COMMAND || ui::HIWORD(wparam) != ui::BN_CLICKED) return false;
  const int id = ui::LOWORD(wparam);
  if (id != kContinueRadio && id != kStopRadio) return false;
  stop_ = id == kStopRadio ? 1 : 0;
  LabelSheetButton(GetParent(), ui::ID_WIZNEXT, stop_ ? kFinishLabel : kNextLabel);
  return true;
}

intptr_t CDelWarnPage::OnWizardNext() {
  if (stop_ == 1) EndDialog(ui::IDCANCEL_RESULT);  // ends the wizard as a cancellation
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
  // Takes the control's text into `summary_`, to which the loop adds the names; without the
  // exchange after the loop they would be in the member but not on the page.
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
  // `PSWIZB_NEXT` alone would grey Back but leave it on the sheet, so it is hidden separately.
  ShowSheetButton(sheet, ui::ID_WIZBACK, false);
  LabelSheetButton(sheet, ui::IDCANCEL_COMMAND, kCancelLabel);
  return ui::PropertyPage::OnSetActive();
}

}  // namespace qvk::setup
