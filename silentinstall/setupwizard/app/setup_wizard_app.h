#pragma once
// CSetupWizardApp, the installer's application object: it starts the
// sockets, reads the command line, builds the sheet (which starts a quiet
// run's worker), runs the wizard or waits for the worker, and keeps the exit
// code: 0 success, 1 failure.
//
// The exit code after the sheet has run: a quiet run waits for the done
// event at most 180000 ms (the test clock's when one is installed), then 1
// unless the success flag is set; an interactive run gives 1 after a failed
// installation, then IDOK gives 0, IDCANCEL 1, Finish keeps it; a removal
// (quiet or not) gives 1 unless the removal succeeded. A failed socket start
// shows string 103 and gives 1. After a quiet run's time-out the log is
// saved and the sheet is left to its worker, never destroyed: the process
// ends with the code.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/core/application.h"
#include "silentinstall/setupwizard/app/installer_sheet.h"
#include "silentinstall/setupwizard/app/installer_workers.h"

namespace qvk::setup {

inline constexpr uint32_t kQuietWaitMs = 180000;
inline constexpr char16_t kProgramName[] = u"SetupWizard";
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// The quiet run's wait for its worker: true when the event was set in time.
// `waiting` is told once the wait's end is fixed.
bool WaitForWorker(ipc::Event& done, uint32_t timeout_ms, const std::function<void()>& waiting = {});

class CSetupWizardApp : public ui::Application {
 public:
  // `arguments`: the command line after the program's path.
  explicit CSetupWizardApp(std::u16string arguments, InstallerWorkers workers = BuiltInWorkers());

  // Runs the whole program; false always, so that ExitInstance's code ends it.
  bool InitInstance() override;
  int ExitInstance() override { return exit_code_; }

  // The sheet of an interactive run while it is shown.
  CInstallerSheet* main_sheet() const { return main_sheet_; }
  // True when a quiet run's worker did not end in time.
  bool timed_out() const { return timed_out_; }
  // True once a quiet run waits for its worker.
  bool waiting_for_worker() const { return waiting_for_worker_; }

 private:
  int ExitCodeAfterRun(CInstallerSheet& sheet, intptr_t modal_result);

  std::u16string arguments_;
  InstallerWorkers workers_;
  int exit_code_ = kExitSuccess;
  CInstallerSheet* main_sheet_ = nullptr;
  bool timed_out_ = false;
  std::atomic<bool> waiting_for_worker_{false};
};

}  // namespace qvk::setup
