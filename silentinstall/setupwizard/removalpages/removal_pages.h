#pragma once
// The removal wizard's pages ("SetupWizard /U"): CRemovePage (what is about
// to happen), CDeleteSelectPage (the package's drivers and printers that
// will go) and CRemovingPage (the removal and its end), and the worker that
// removes.
//
// CRemovePage, when its dialog is first made, lists the package's installed
// drivers, their printers and the own TCP/IP ports into the state once
// (going Back to it restarts the spooler but keeps the lists) and sends
// WM_APPEND_REMOVAL_PAGES to the sheet, which appends CDeleteSelectPage when
// a package driver is installed, then CRemovingPage. CRemovingPage starts
// WizardRemovalThread 500 ms after it is shown; Finish and Cancel stay
// disabled (and the sheet cannot be closed) until the worker ends. The
// worker's outcome is the state's removal success flag: the page ends with
// "Unistalled success. ..." (as written) or with the failure text, and the
// program's exit code follows the flag (0 success, 1 failure).
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/ui/dialogs/sheet_classes.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr uint16_t kRemovePageTemplate = 144;
inline constexpr uint16_t kDeleteSelectPageTemplate = 146;
inline constexpr uint16_t kRemovingPageTemplate = 155;
// The pictures every removal page shows at one place on its left.
inline constexpr uint16_t kRemovalPictures[] = {138, 139, 146};

// CRemovePage's texts.
inline constexpr int kRemoveTitleText = 1016;
inline constexpr int kRemoveJobsText = 1017;
inline constexpr int kRemoveNextText = 1018;
// CDeleteSelectPage's labels and lists.
inline constexpr int kDriverModelList = 1021;
inline constexpr int kPrinterNameList = 1022;  // disabled: it only shows
inline constexpr int kDriverModelLabel = 1023;
inline constexpr int kPrinterNameLabel = 1024;
inline constexpr int kReconfirmText = 1025;
// CRemovingPage's progress and end text.
inline constexpr int kRemovingText = 1007;

inline constexpr char16_t kUninstallingText[] = u"Uninstalling\u2026";
inline constexpr char16_t kUninstalledText[] =
    u"Unistalled success. Click [Finish] button to exit.";
inline constexpr char16_t kUninstallFailedText[] =
    u"Uninstall failed. The details are in the setup log. Click [Finish] button to exit.";

// CRemovingPage's timer: the worker starts when it first fires.
inline constexpr uintptr_t kRemovalStartTimer = 1;
inline constexpr uint32_t kRemovalStartDelayMs = 500;

class CRemovePage : public ui::PropertyPage {
 public:
  explicit CRemovePage(InstallerState& state);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;

 private:
  InstallerState& state_;
};

class CDeleteSelectPage : public ui::PropertyPage {
 public:
  explicit CDeleteSelectPage(InstallerState& state);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;

 private:
  InstallerState& state_;
};

class CRemovingPage : public ui::PropertyPage {
 public:
  explicit CRemovingPage(InstallerState& state);
  ~CRemovingPage() override;

  // Waits for the worker, when one was started; the sheet calls it before
  // it saves the log.
  void JoinWorker();
  bool worker_started() const { return worker_.joinable(); }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnWizardFinish() override;
  bool OnQueryCancel() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;

 private:
  void StartWorker();

  InstallerState& state_;
  std::thread worker_;
  std::atomic<bool> worker_ended_{false};
};

// The wizard's removal on the page `page` of the sheet: the package's
// printers, then (when the last of them went) its drivers and what follows
// them, then a device rescan; the removal mark (bit 50) whatever the
// outcome. Sets the state's removal success flag from the outcome, shows the
// end text in the page's 1007 and enables Finish and Cancel. 0.
uint32_t WizardRemovalThread(InstallerState& state, ui::HWND page);

}  // namespace qvk::setup
