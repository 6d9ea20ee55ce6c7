/*
 * Carries an installer run from its options and caption to its saved log. The constructor fills
 * the run state, ties the wizard's pages to callbacks on the sheet and then dispatches, so state
 * and pages must be ready before a start path runs. The quiet paths check what they need and hand
 * the shared state to a worker function on its own thread; in the wizard, messages sent to the
 * sheet drive the later steps. A mutex guards the thread list, because more than the sheet's own
 * thread starts workers. The end of the run takes down the pages and joins the workers before it
 * writes the log and signals done.
 */
#include "silentinstall/setupwizard/app/installer_sheet.h"

#include <algorithm>
#include <cstdio>

#include "platform/process/module.h"
#include "platform/services/services.h"
#include "platform/spool/installed_drivers.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"
#include "silentinstall/setupwizard/log/installer_log.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/removal/removal_engine.h"
#include "silentinstall/setupwizard/resources/setupwizard_resources.h"
#include "silentinstall/setupwizard/waitdialog/waitting_dlg.h"
#include "silentinstall/setupwizard/pages/install_pages.h"

namespace qvk::setup {
namespace {

constexpr char kConsoleStart[] = "\r\n";  // what "/LOGCONSOLE" writes first

// Any ignores the fact it is matched with; No and Yes demand that it be false or true.
enum class Want { Any, No, Yes };

// One row of the dispatch: which runs take the start path.
struct StartPath {
  Want quiet;
  Want removal;
  Want parameters;  // any of DRIVER=, PORT=, IP= given
  // Returns false when it started nothing; Dispatch relies on that to release a quiet run.
  bool (CInstallerSheet::*start)();
  const char* name;
};
// The rows do not overlap: each combination of the three facts fits exactly one. Keep it so when
// adding a row, since Dispatch stops at the first match. For example, a quiet install with PORT=
// given fails the first row on quiet, the second on removal and the third on parameters, and so
// takes the fourth.
constexpr StartPath kStartPaths[] = {
    {Want::No, Want::Any, Want::Any, &CInstallerSheet::StartInteractiveWizard, "interactive"},
    {Want::Yes, Want::Yes, Want::Any, &CInstallerSheet::StartQuietUninstall, "quiet removal"},
    {Want::Yes, Want::No, Want::No, &CInstallerSheet::StartQuietUsbInstall, "quiet USB install"},
    {Want::Yes, Want::No, Want::Yes, &CInstallerSheet::StartQuietParameterInstall,
     "quiet parameter install"},
};

// For a want other than Any, both sides are booleans: Want::No against false compares false with
// false and matches, Want::No against true does not.
bool Matches(Want want, bool value) { return want == Want::Any || (want == Want::Yes) == value; }

// The wait dialog as the sheet shows it: its window is told to the slot, so
// that the worker's close reaches it even when it came first.
class SlotWaitDialog : public CWaittingDlg {
 public:
  explicit SlotWaitDialog(WaitDialogSlot& slot) : slot_(slot) {}

 protected:
  bool OnInitDialog() override {
    CWaittingDlg::OnInitDialog();
    // Told after the base class has set the dialog up, when there is a window handle to pass on.
    slot_.Opened(GetSafeHwnd());
    return true;
  }

 private:
  WaitDialogSlot& slot_;
};

}  // namespace

// The order matters: the mode, the quiet flag and the pages are all inputs of Dispatch, which
// comes last and may already start a worker that uses the state.
CInstallerSheet::CInstallerSheet(const InstallerOptions& options, std::u16string caption,
                                 InstallerWorkers workers, ui::HWND parent, int first_page)
    : ui::PropertySheet(std::move(caption), parent, first_page), workers_(std::move(workers)) {
  state_.options = options;
  // Read back from the sheet because the caption parameter was moved into the base class above and
  // no longer holds the text.
  state_.mode = ModeFromCaption(this->caption());
  state_.selectedUsbPrinter = kNoUsbPrinterSelected;
  state_.connectionType = kConnectionUsb;
  // The option's presence counts, not its value: any text that is not empty makes the run quiet.
  state_.quiet = !options[Option::Quiet].empty();
  state_.ApplyLogOptions();
  if (state_.logConsole) {
    std::fputs(kConsoleStart, stdout);
    std::fflush(stdout);
  }
  MakeInstallPages();
  Dispatch();
}

// The install wizard's pages, calling out through the sheet and its workers.
void CInstallerSheet::MakeInstallPages() {
  // The services are filled in before the pages are built from them. The lambdas capture the
  // sheet, so the pages must not outlive it.
  page_services_ = BuiltInPageServices();
  page_services_.startInstallThread = [this] { return StartInstallThread(); };
  page_services_.startVersionCheckThread = [this] { return StartVersionCheckThread(); };
  // Takes the flag's value, so a page can also clear an earlier failure, which
  // RecordInstallFailure cannot.
  page_services_.installFailed = [this](bool failed) { install_failed_ = failed; };
  // These three come from the workers and replace whatever the built-in set held in their place.
  page_services_.readInfModels = workers_.readInfModels;
  page_services_.listTcpIpPorts = workers_.listTcpIpPorts;
  page_services_.getUsbPortName = workers_.getUsbPortName;
  wizard_pages_ = std::make_unique<InstallWizardPages>(state_, page_services_);
  SetInstallPage(InstallPage::DriverTypeSel, &wizard_pages_->driverTypeSel);
  SetInstallPage(InstallPage::DriverSel, &wizard_pages_->driverSel);
  SetInstallPage(InstallPage::PtrSel, &wizard_pages_->ptrSel);
  SetInstallPage(InstallPage::PtrConfig, &wizard_pages_->ptrConfig);
  SetInstallPage(InstallPage::Installing, &wizard_pages_->installing);
}

CInstallerSheet::~CInstallerSheet() { FinishRun(); }

// The stored result doubles as the mark that the run has ended: a second call, such as the
// destructor's after an explicit one, returns the first outcome and neither joins nor saves again.
bool CInstallerSheet::FinishRun() {
  if (log_saved_) return *log_saved_;
  removal_pages_.removingPage.JoinWorker();  // its last lines go into the log
  // The pages first: the installing page's waiter may still start a worker.
  wizard_pages_.reset();
  {
    // Taken only after the pages are gone: StartWorker needs the same mutex, so a page's waiter
    // trying to start a worker would block while this loop holds it.
    std::lock_guard lock(threads_mutex_);
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  // Saved after the joins, so that the lines the workers wrote are in the file, and before the
  // done event, so that whoever waits for it finds the log written.
  log_saved_ = state_.log.SaveLogFile();
  state_.done.Set();
  return *log_saved_;
}

void CInstallerSheet::Dispatch() {
  // One of the three is enough to choose the parameter install; whether the values are usable is
  // found out later, on that path.
  const bool parameters = !state_.options[Option::Driver].empty() ||
                          !state_.options[Option::Port].empty() ||
                          !state_.options[Option::Ip].empty();
  for (const StartPath& path : kStartPaths) {
    if (!Matches(path.quiet, state_.quiet) || !Matches(path.removal, state_.mode == kModeRemoval) ||
        !Matches(path.parameters, parameters))
      continue;
    start_path_ = path.name;
    // A quiet start path that started nothing leaves the main thread no worker to wait for.
    if (!(this->*path.start)() && state_.quiet) state_.done.Set();
    return;
  }
}

// The text is the subject of the logged sentence: "the install thread" gives "Start: the install
// thread is not part of this program". The result is false in every case, so callers can return it
// directly as "not started".
bool CInstallerSheet::Missing(const char16_t* what) {
  state_.WriteLog(u"Start: " + std::u16string(what) + u" is not part of this program", kLogError);
  return false;
}

// The package's INF and its version; an install also logs its start.
void CInstallerSheet::PrepareRun(const char16_t* start_line) {
  if (workers_.locateDriverPackage) {
    workers_.locateDriverPackage(state_);
    // The package lies beside the program, found by the program's Windows path.
    if (state_.infPath.empty())
      state_.WriteLog(u"Start: no driver package: the program lies outside the simulated machine",
                      kLogError);
  } else {
    Missing(u"the driver package's locator");
  }
  ReadInfDriverVersion(state_.infPath, &state_.packageDriverVersion);
  if (start_line) state_.WriteLog(std::u16string(start_line) + FormatTimestamp(), kLogInfo);
}

bool CInstallerSheet::SpoolerRunsForInstall() {
  if (state_.spooler.StartSpoolerIfStopped()) {
    // Noted before the install stages anything, so that the copies made by this run can be told
    // from those that were there.
    NotePackageCopies(state_);  // what a failed run staged goes again
    return true;
  }
  return EndFailedInstall(u"Install: Starting - Fail to start the print spooler",
                          svc::RPC_S_SERVER_UNAVAILABLE);
}

// Returns false in every case, so a start path can end with it. An empty reason skips the error
// line but still undoes the port set-up and logs the finish time.
bool CInstallerSheet::EndFailedInstall(std::u16string_view reason, uint32_t code) {
  if (!reason.empty()) state_.WriteLog(reason, kLogError, code);  // else logged where it failed
  RemoveFailedRunsPortSetUp(state_);
  state_.WriteLog(u"Install: Finish time: " + FormatTimestamp(), kLogInfo);
  return false;
}

// An empty function counts as a part the program lacks and starts no thread. The thread works on
// the sheet's own state by reference, so the sheet has to outlive it; the worker's return code is
// dropped, and results travel through the state.
bool CInstallerSheet::StartWorker(const std::function<uint32_t(InstallerState&)>& worker,
                                  const char16_t* what) {
  if (!worker) return Missing(what);
  std::lock_guard lock(threads_mutex_);  // the installing page's waiter starts one too
  threads_.emplace_back([this, worker] { worker(state_); });
  return true;
}

int CInstallerSheet::StartInstallThread() {
  return StartWorker(workers_.installThread, u"the install thread") ? 1 : 0;
}

int CInstallerSheet::StartVersionCheckThread() {
  return StartWorker(workers_.versionCheckThread, u"the version check") ? 1 : 0;
}

void CInstallerSheet::AbandonWorkers() {
  std::lock_guard lock(threads_mutex_);
  for (std::thread& thread : threads_) {
    // A std::thread destroyed while still joinable ends the process, so each one is detached
    // before the list is cleared. FinishRun would then find nothing to wait for.
    if (thread.joinable()) thread.detach();
  }
  threads_.clear();
}

bool CInstallerSheet::StartInteractiveWizard() {
  ui::PROPSHEETHEADERW& sheet = header();
  // The help flag is cleared and the wizard flags are added; the other flags the base class set
  // stay as they are.
  sheet.dwFlags = (sheet.dwFlags & ~ui::PSH_HASHELP) | ui::PSH_WIZARD97 | ui::PSH_RTLREADING |
                  ui::PSH_WATERMARK;
  sheet.pszbmWatermark = kWatermarkBitmap;
  sheet.pszCaption = nullptr;  // the sheet's caption
  sheet.hInstance = process::OwnModuleHandle();
  PrepareRun(nullptr);
  if (state_.mode == kModeRemoval) {
    AddPage(&removal_pages_.removePage);  // it appends the pages after it
    return true;
  }
  // Only the first page is added here. The later ones depend on the connection type and follow in
  // OnConnectionTypeChosen.
  ui::PropertyPage* first = install_pages_[static_cast<size_t>(InstallPage::DriverTypeSel)];
  if (!first) {
    first_page_ =
        std::make_unique<ui::PropertyPage>(process::OwnModuleHandle(), 0, ui::PSP_HIDEHEADER);
    first = first_page_.get();
  }
  AddPage(first);
  return true;
}

bool CInstallerSheet::StartQuietUsbInstall() {
  PrepareRun(u"Install: Start time: ");
  if (!SpoolerRunsForInstall()) return false;
  state_.connectionType = kConnectionUsb;
  // Reset first, so that a search that finds nothing leaves zero and not an older count.
  state_.usbPrinterCount = 0;
  if (!workers_.enumerateUsbPrinters) return Missing(u"USB printer discovery");
  workers_.enumerateUsbPrinters(state_);
  // Without exactly one printer there is no clear choice of port, and a quiet run cannot ask. Zero
  // printers and two printers alike get the driver alone, with no queue set up from here.
  if (state_.usbPrinterCount != 1)
    return StartWorker(workers_.driverOnlyInstallThread, u"the driver-only install thread");
  if (!workers_.getUsbPortName) return Missing(u"USB printer discovery");
  std::u16string port;
  if (!workers_.getUsbPortName(&port, text::View(state_.usbPrinters[0].interfacePath))) {
    state_.WriteLog(u"Install: USB printer detected - Fail to get port name", kLogError,
                    kCodeNoUsbPortName);
    state_.WriteLog(u"Install: Finish time: " + FormatTimestamp(), kLogInfo);
    return false;
  }
  state_.portName = port;
  const std::u16string& printer = state_.options[Option::Printer];
  // The queue takes the name given as an option, or the driver model's name when there is none.
  state_.printerName = printer.empty() ? state_.driverModel : printer;
  state_.usbDetectedFlag = true;
  state_.selectedUsbPrinter = 0;
  state_.WriteLog(u"Install: USB printer detected - on port " + port, kLogInfo);
  state_.setDefaultFlag = true;
  state_.shareName.clear();
  state_.comment.clear();
  state_.location.clear();
  return StartWorker(workers_.installThread, u"the install thread");
}

bool CInstallerSheet::StartQuietParameterInstall() {
  PrepareRun(u"Install: Start time: ");
  state_.connectionType = kConnectionEthernet;
  if (!SpoolerRunsForInstall()) return false;
  if (!workers_.installTcpPortMonitor) return Missing(u"the TCP/IP port set-up");
  // A null window and false here, where the wizard passes its own window and true. The empty
  // reason is for a failure that the port set-up has logged itself.
  if (!workers_.installTcpPortMonitor(state_, nullptr, false)) return EndFailedInstall({}, 0);
  state_.driverModel = state_.options[Option::Driver];
  if (!workers_.readInfModels) return Missing(u"the INF's model list");
  std::vector<std::u16string> models;
  // An INF that lists no models is treated like one that cannot be read. The port set-up has
  // already run by now, so this failure and the one below go through EndFailedInstall, which takes
  // it off again.
  if (!workers_.readInfModels(state_, &models) || models.empty()) {
    return EndFailedInstall(u"Install: Searching - Fail to read the driver models of " +
                                state_.infPath,
                            ERROR_FILE_NOT_FOUND);
  }
  // The model must be the INF's exactly, case and all.
  if (std::find(models.begin(), models.end(), state_.driverModel) == models.end()) {
    return EndFailedInstall(u"Install: Searching - No driver model " + state_.driverModel +
                                u" in " + state_.infPath,
                            spool::ERROR_UNKNOWN_PRINTER_DRIVER);
  }
  const std::u16string& printer = state_.options[Option::Printer];
  state_.printerName = printer.empty() ? state_.driverModel : printer;
  state_.usbDetectedFlag = false;
  state_.selectedUsbPrinter = 0;
  state_.quiet = true;
  state_.setDefaultFlag = true;
  state_.shareName.clear();
  state_.comment.clear();
  state_.location.clear();
  return StartWorker(workers_.installThread, u"the install thread");
}

bool CInstallerSheet::StartQuietUninstall() {
  PrepareRun(nullptr);
  return StartWorker(workers_.uninstallThread, u"the removal thread");
}

// Runs when the sheet's window exists, so the handle put into the state is a real one. A quiet run
// never shows the sheet and so never gets here.
bool CInstallerSheet::OnInitDialog() {
  ui::PropertySheet::OnInitDialog();
  ui::SetWindowTextW(GetSafeHwnd(), caption());
  // The workers' boxes, buttons and wait dialog belong to the shown sheet.
  state_.sheet = GetSafeHwnd();
  SetPortMonitorRollback(state_);
  return true;
}

// True with a zero result means the message is dealt with; false leaves it to the base class.
// WM_CLOSE counts as dealt with because OnClose passes it to the default handling itself.
bool CInstallerSheet::OnMessage(ui::UINT message, ui::WPARAM, ui::LPARAM lparam,
                                ui::LRESULT* result) {
  switch (message) {
    case WM_CONNECTION_TYPE_CHOSEN:
      // The message carries the chosen connection type in its lparam.
      OnConnectionTypeChosen(static_cast<uint32_t>(lparam));
      break;
    case WM_APPEND_REMOVAL_PAGES:
      removal_pages_.OnAddRemovalPages();
      break;
    case WM_SHOW_WAIT_DIALOG:
      OnShowWaitDialog();
      break;
    case WM_START_VERSION_CHECK:
      StartVersionCheckThread();
      break;
    case ui::WM_CLOSE:
      OnClose();
      break;
    default:
      return false;
  }
  *result = 0;
  return true;
}

// Modal on the sheet's thread until the worker closes it.
void CInstallerSheet::OnShowWaitDialog() {
  SlotWaitDialog dialog(state_.waitDialog);
  dialog.DoModal(GetSafeHwnd());
  // DoModal has returned, so the slot is told that the window it was given is gone.
  state_.waitDialog.Closed();
}

// The close box: Finish is pressed (as its click would, when it is
// enabled), then the sheet closes as Cancel does, with IDCANCEL.
void CInstallerSheet::OnClose() {
  PressButton(ui::PSBTN_FINISH);
  SetModalResult(ui::IDCANCEL_RESULT);
  Default(ui::WM_CLOSE, 0, 0);
}

void CInstallerSheet::SetInstallPage(InstallPage which, ui::PropertyPage* page) {
  install_pages_[static_cast<size_t>(which)] = page;
}

void CInstallerSheet::AddInstallPages(std::vector<InstallPage> pages) {
  for (InstallPage which : pages) {
    // A page that is not set is passed over, yet the list kept below still names it: it records
    // what was asked for, not what was added.
    if (ui::PropertyPage* page = install_pages_[static_cast<size_t>(which)]) AddPage(page);
  }
  requested_pages_ = std::move(pages);
}

void CInstallerSheet::OnConnectionTypeChosen(uint32_t type) {
  state_.connectionType = type;
  // Cleared first, so that a choice that adds no pages leaves an empty list and not the previous
  // choice's.
  requested_pages_.clear();
  if (type == kConnectionUsb) {
    state_.usbPrinterCount = 0;
    if (workers_.enumerateUsbPrinters) {
      workers_.enumerateUsbPrinters(state_);
    } else {
      Missing(u"USB printer discovery");
    }
    std::u16string port;
    // One printer with a known port needs no selection page. No printer, or one whose port name
    // cannot be had, asks for the driver instead; two or more ask which printer is meant.
    if (state_.usbPrinterCount == 1 && workers_.getUsbPortName &&
        workers_.getUsbPortName(&port, text::View(state_.usbPrinters[0].interfacePath))) {
      state_.portName = port;
      state_.selectedUsbPrinter = 0;
      AddInstallPages({InstallPage::PtrConfig, InstallPage::Installing});
      state_.usbDetectedFlag = true;
    } else if (state_.usbPrinterCount <= 1) {
      AddInstallPages({InstallPage::DriverSel, InstallPage::PtrConfig, InstallPage::Installing});
      state_.usbDetectedFlag = false;
    } else {
      AddInstallPages({InstallPage::PtrSel, InstallPage::PtrConfig, InstallPage::Installing});
      state_.usbDetectedFlag = true;
    }
  } else if (type == kConnectionEthernet) {
    bool ports = workers_.installTcpPortMonitor &&
                 workers_.installTcpPortMonitor(state_, GetSafeHwnd(), true);
    std::vector<std::u16string> own_ports;
    // When the port set-up fails or is absent, TCP/IP ports that already exist will do. With
    // neither, no page is added and the wizard has no way on for this type.
    if (!ports) ports = workers_.listTcpIpPorts && workers_.listTcpIpPorts(&own_ports) &&
                        !own_ports.empty();
    if (ports)
      AddInstallPages({InstallPage::DriverSel, InstallPage::PtrConfig, InstallPage::Installing});
    state_.usbDetectedFlag = false;
  }
}

}  // namespace qvk::setup
