#include "silentinstall/setupwizard/app/setup_wizard_app.h"

#include "platform/net/socket_library.h"
#include "platform/system/system.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/removal/removal_engine.h"
#include "silentinstall/setupwizard/resources/setupwizard_resources.h"

namespace qvk::setup {
namespace {

constexpr uint16_t kSocketVersion = net::MAKEWORD(1, 1);
constexpr uint32_t kWin95Classes = 0xFF;  // ICC_WIN95_CLASSES
constexpr uint32_t kPollSliceMs = 10;     // on the test clock: how often the wait looks again

// The sheet a timed-out run leaves to its worker: kept reachable, never freed.
CInstallerSheet* g_abandoned_sheet = nullptr;

}  // namespace

bool WaitForWorker(ipc::Event& done, uint32_t timeout_ms, const std::function<void()>& waiting) {
  if (!sys::TestClockInstalled()) {
    if (waiting) waiting();
    return done.Wait(timeout_ms);
  }
  const uint64_t deadline = sys::GetTickCount64() + timeout_ms;
  if (waiting) waiting();
  while (!done.IsSet()) {
    if (sys::GetTickCount64() >= deadline) return false;
    done.Wait(kPollSliceMs);
  }
  return true;
}

CSetupWizardApp::CSetupWizardApp(std::u16string arguments, InstallerWorkers workers)
    : arguments_(std::move(arguments)), workers_(std::move(workers)) {}

bool CSetupWizardApp::InitInstance() {
  const ui::INITCOMMONCONTROLSEX controls{sizeof(ui::INITCOMMONCONTROLSEX), kWin95Classes};
  ui::InitCommonControlsEx(&controls);
  if (net::WSAStartup(kSocketVersion) != 0) {
    ui::MessageBoxW(nullptr, LoadSetupWizardString(kSocketFailureString), kProgramName, ui::MB_OK);
    exit_code_ = kExitFailure;  // a program that could not start has not succeeded
    return false;
  }
  const InstallerOptions options = ParseInstallerOptions(arguments_);
  const bool quiet = !options[Option::Quiet].empty();
  auto sheet = std::make_unique<CInstallerSheet>(options, InstallerCaption(options), workers_);
  intptr_t modal_result = 0;
  if (!quiet) {
    main_sheet_ = sheet.get();
    modal_result = sheet->DoModal();
    main_sheet_ = nullptr;
  }
  exit_code_ = ExitCodeAfterRun(*sheet, modal_result);
  if (timed_out_) {
    // The worker may still use the sheet: it stays, and the process ends with the code.
    sheet->state().log.SaveLogFile();
    sheet->AbandonWorkers();
    g_abandoned_sheet = sheet.release();
    exit_code_ = kExitFailure;
    return false;
  }
  // A log asked for but not written whole (a full disk, a planted link)
  // leaves the run's outcome unrecorded: the run does not end as a success.
  if (!sheet->FinishRun()) exit_code_ = kExitFailure;
  sheet.reset();
  return false;
}

int CSetupWizardApp::ExitCodeAfterRun(CInstallerSheet& sheet, intptr_t modal_result) {
  InstallerState& state = sheet.state();
  int code = kExitSuccess;
  if (state.quiet) {
    timed_out_ = !WaitForWorker(state.done, kQuietWaitMs, [this] { waiting_for_worker_ = true; });
    code = state.success ? kExitSuccess : kExitFailure;
    // The worker has ended: what its failed install added to the port set-up goes again.
    if (!timed_out_ && !state.success && state.mode == kModeInstall) RemoveFailedRunsPortSetUp(state);
  } else {
    code = sheet.install_failed() ? kExitFailure : kExitSuccess;
    if (modal_result == ui::IDOK_RESULT) code = kExitSuccess;
    if (modal_result == ui::IDCANCEL_RESULT) code = kExitFailure;
  }
  if (state.mode == kModeRemoval) code = state.removalSuccess ? kExitSuccess : kExitFailure;
  return code;
}

}  // namespace qvk::setup
