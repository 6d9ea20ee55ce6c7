#include "silentinstall/setupwizard/removalpages/removal_pages.h"

#include <vector>

#include "platform/ipc/wait.h"
#include "platform/process/module.h"
#include "platform/text/format.h"
#include "platform/ui/controls/list_box.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"
#include "silentinstall/setupwizard/log/marks.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/removal/removal_engine.h"
#include "silentinstall/setupwizard/removal/removal_steps.h"
#include "silentinstall/setupwizard/removalpages/wizard_buttons.h"
#include "silentinstall/setupwizard/spooler/program_runs.h"
#include "silentinstall/setupwizard/state/sheet_messages.h"

namespace qvk::setup {
namespace {

// The removal pages fill the sheet, without header band and without Help
// (no PSP_HASHELP).
constexpr uint32_t kRemovalPageFlags = ui::PSP_HIDEHEADER;

void FillList(ui::HWND list, const std::vector<std::u16string>& lines) {
  ui::SendMessageW(list, ui::LB_RESETCONTENT, 0, 0);
  for (const std::u16string& line : lines) ui::ListBox_AddString(list, line);
  ui::ListBox_SetCurSel(list, -1);
}

// "driver (environment)" for each installed package driver: the list holds
// two entries a driver, its name and then its environment.
std::vector<std::u16string> DriverLines(const DriverList& drivers) {
  std::vector<std::u16string> lines;
  for (size_t i = 0; i + 1 < drivers.size(); i += 2) {
    lines.push_back(
        text::FormatW(u"%s (%s)", drivers[i].text.c_str(), drivers[i + 1].text.c_str()));
  }
  return lines;
}

}  // namespace

CRemovePage::CRemovePage(InstallerState& state)
    : ui::PropertyPage(process::OwnModuleHandle(), kRemovePageTemplate, kRemovalPageFlags),
      state_(state) {}

bool CRemovePage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  const ui::HWND page = GetSafeHwnd();
  ui::SetWindowTextW(page, kUninstallCaption);
  ui::SetDlgItemTextW(page, kRemoveTitleText, u"Start to uninstall Printer driver");
  ui::SetDlgItemTextW(page, kRemoveJobsText,
                      u"Please complete all print jobs before continuing installation.");
  ui::SetDlgItemTextW(page, kRemoveNextText, u"Then, please press the [Next] button.");
  // What the removal takes, listed once: going Back here keeps the lists.
  ListRemovalTargets(state_);
  ui::SendMessageW(GetParent(), WM_APPEND_REMOVAL_PAGES, 0, 0);
  return true;
}

bool CRemovePage::OnSetActive() {
  const ui::HWND sheet = GetParent();
  PostWizardButtons(sheet, ui::PSWIZB_NEXT);
  state_.spooler.StartSpooler();
  LabelRemovalButtons(sheet);
  return ui::PropertyPage::OnSetActive();
}

CDeleteSelectPage::CDeleteSelectPage(InstallerState& state)
    : ui::PropertyPage(process::OwnModuleHandle(), kDeleteSelectPageTemplate,
                       kRemovalPageFlags),
      state_(state) {}

bool CDeleteSelectPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  const ui::HWND page = GetSafeHwnd();
  ui::SetWindowTextW(page, kUninstallCaption);
  ui::SetDlgItemTextW(page, kDriverModelLabel, u"Driver Model:");
  ui::SetDlgItemTextW(page, kPrinterNameLabel, u"Printer Name:");
  ui::SetDlgItemTextW(page, kReconfirmText,
                      u"Please reconfirm the removing informations of printer driver. Then "
                      u"please click the [Next] button.");
  FillList(GetDlgItem(kDriverModelList), DriverLines(state_.installedDrivers));
  FillList(GetDlgItem(kPrinterNameList), state_.packagePrinters);
  ui::EnableWindow(GetDlgItem(kPrinterNameList), false);
  return true;
}

bool CDeleteSelectPage::OnSetActive() {
  const ui::HWND sheet = GetParent();
  PostWizardButtons(sheet, ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  LabelRemovalButtons(sheet);
  return ui::PropertyPage::OnSetActive();
}

CRemovingPage::CRemovingPage(InstallerState& state)
    : ui::PropertyPage(process::OwnModuleHandle(), kRemovingPageTemplate, kRemovalPageFlags),
      state_(state) {}

CRemovingPage::~CRemovingPage() { JoinWorker(); }

// The worker may still be setting the page's texts, which waits for this
// (the window) thread: it handles them until the worker has ended.
void CRemovingPage::JoinWorker() {
  if (!worker_.joinable()) return;
  ui::WaitHandlingSends([this] { return worker_ended_.load(); }, ipc::INFINITE);
  worker_.join();
}

bool CRemovingPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  ui::SetDlgItemTextW(GetSafeHwnd(), kRemovingText, kUninstallingText);
  ui::SetWindowTextW(GetSafeHwnd(), kUninstallCaption);
  return true;
}

bool CRemovingPage::OnSetActive() {
  const ui::HWND sheet = GetParent();
  PostWizardButtons(sheet, ui::PSWIZB_DISABLEDFINISH);
  ShowSheetButton(sheet, ui::kSheetHelpButton, false);
  LabelSheetButton(sheet, ui::ID_WIZFINISH, kFinishLabel);
  LabelSheetButton(sheet, ui::IDCANCEL_COMMAND, kCancelLabel);
  EnableSheetButton(sheet, ui::IDCANCEL_COMMAND, false);
  ui::SetTimer(GetSafeHwnd(), kRemovalStartTimer, kRemovalStartDelayMs);
  return ui::PropertyPage::OnSetActive();
}

// The worker has set the removal success flag from its outcome: Finish
// leaves it as it is, so that the exit code tells a failed removal.
bool CRemovingPage::OnWizardFinish() { return ui::PropertyPage::OnWizardFinish(); }

// A removal half done must not be left, and the worker shares the sheet's
// state: the sheet closes only as its Cancel would, which stays disabled
// until the worker has ended.
bool CRemovingPage::OnQueryCancel() {
  return ui::IsWindowEnabled(ui::GetDlgItem(GetParent(), ui::IDCANCEL_COMMAND));
}

bool CRemovingPage::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM, ui::LRESULT*) {
  if (message == ui::WM_TIMER && wparam == kRemovalStartTimer) {
    ui::KillTimer(GetSafeHwnd(), kRemovalStartTimer);
    StartWorker();
  }
  return false;  // the default handling follows
}

void CRemovingPage::StartWorker() {
  if (worker_.joinable()) return;  // one removal a run
  worker_ = std::thread([this, page = GetSafeHwnd()] {
    WizardRemovalThread(state_, page);
    worker_ended_ = true;
  });
}

uint32_t WizardRemovalThread(InstallerState& state, ui::HWND page) {
  state.removalSuccess = false;
  // Without its lists the removal takes nothing off (the listing said why).
  bool removed = state.removalTargetsListed && RemovePrinters(state);
  if (removed) {
    EmptyRemovalStep();
    removed = RemoveDriverPrograms(state);
  }
  if (removed) ScanForHardwareChanges(state.log);
  // Set before Finish can be pressed: the exit code follows it.
  state.removalSuccess = removed;
  state.SetMarkIfEnabled(kMarkRemovalFinished);
  ui::SetDlgItemTextW(page, kRemovingText, removed ? kUninstalledText : kUninstallFailedText);
  const ui::HWND sheet = ui::GetParent(page);
  LabelSheetButton(sheet, ui::ID_WIZFINISH, kFinishLabel);
  EnableSheetButton(sheet, ui::IDCANCEL_COMMAND, true);
  // Last: once the sheet has it, Finish is enabled and the wizard may end.
  PostWizardButtons(sheet, ui::PSWIZB_FINISH);
  return 0;
}

}  // namespace qvk::setup
