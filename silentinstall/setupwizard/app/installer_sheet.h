#pragma once
// CInstallerSheet, the installer's sheet: it owns the run's InstallerState,
// chooses one of four start paths when it is built (the interactive wizard,
// or, quietly, the removal, the USB install or the install from DRIVER=,
// PORT= and IP=), starts the worker threads and answers the sheet's own
// messages. A quiet run never shows it: its worker signals the done event.
// Destroyed, it saves the log and sets the done event.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialogs/sheet_classes.h"
#include "silentinstall/setupwizard/app/installer_workers.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/removalpages/sheet_pages.h"
#include "silentinstall/setupwizard/state/installer_state.h"
#include "silentinstall/setupwizard/state/sheet_messages.h"

namespace qvk::setup {

// The install wizard's pages that the connection type adds after the first,
// and the first.
enum class InstallPage { DriverSel, PtrSel, PtrConfig, Installing, DriverTypeSel };
inline constexpr size_t kInstallPageCount = 5;

struct InstallWizardPages;

class CInstallerSheet : public ui::PropertySheet {
 public:
  CInstallerSheet(const InstallerOptions& options, std::u16string caption,
                  InstallerWorkers workers, ui::HWND parent = nullptr, int first_page = 0);
  ~CInstallerSheet() override;

  InstallerState& state() { return state_; }
  // Which start path the dispatch chose ("interactive", "quiet removal",
  // "quiet USB install", "quiet parameter install"), and whether it started.
  const char* start_path() const { return start_path_; }

  // Start InstallThread and VersionCheckThread on the sheet: 1 when started.
  int StartInstallThread();
  int StartVersionCheckThread();
  // The installing page's record of a failed installation.
  void RecordInstallFailure() { install_failed_ = true; }
  bool install_failed() const { return install_failed_; }
  // A quiet run that timed out leaves its workers running: the sheet must
  // outlive them, so it is never destroyed after this.
  void AbandonWorkers();
  // Ends the run: waits for the workers and saves the log, once (the
  // destructor does it when nobody did); false when the log asked for could
  // not be written whole.
  bool FinishRun();

  // The page objects of the install wizard (null: not part of this program).
  void SetInstallPage(InstallPage which, ui::PropertyPage* page);
  // The removal pages, and the three pages never added.
  RemovalSheetPages& removal_pages() { return removal_pages_; }
  // What the last connection type asked to add, in order.
  const std::vector<InstallPage>& requested_pages() const { return requested_pages_; }
  // What the wizard's pages call out to (tests change entries before the sheet runs).
  PageServices& page_services() { return page_services_; }

  bool StartInteractiveWizard();
  bool StartQuietUsbInstall();
  bool StartQuietParameterInstall();
  bool StartQuietUninstall();

 protected:
  bool OnInitDialog() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;

 private:
  void Dispatch();
  void MakeInstallPages();
  void OnConnectionTypeChosen(uint32_t type);
  void AddInstallPages(std::vector<InstallPage> pages);
  void OnClose();
  void OnShowWaitDialog();
  void PrepareRun(const char16_t* what);
  bool StartWorker(const std::function<uint32_t(InstallerState&)>& worker, const char16_t* what);
  bool Missing(const char16_t* what);
  // A quiet install's first step: the spooler runs, or the run ends here.
  bool SpoolerRunsForInstall();
  // A quiet install that ends before its worker: the reason, the finish
  // line, and what its port set-up added taken off again; false.
  bool EndFailedInstall(std::u16string_view reason, uint32_t code);

  InstallerState state_;
  InstallerWorkers workers_;
  const char* start_path_ = "";
  bool install_failed_ = false;
  std::optional<bool> log_saved_;  // set once the run has ended
  // Until the wizard's pages exist, the wizard shows one empty page.
  std::unique_ptr<ui::PropertyPage> first_page_;
  std::array<ui::PropertyPage*, kInstallPageCount> install_pages_{};
  std::vector<InstallPage> requested_pages_;
  PageServices page_services_;
  std::unique_ptr<InstallWizardPages> wizard_pages_;
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
  RemovalSheetPages removal_pages_{state_, *this, page_services_};
};

}  // namespace qvk::setup
