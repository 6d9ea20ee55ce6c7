#pragma once
// CPageInstalling (template 115): the installation's progress and outcome.
// Each activation shows "Installing..." (or the longer text for a chosen USB
// printer), with Back and Next gone, Finish disabled and Cancel disabled,
// and starts InstallingPageWaiter on a thread of its own: it shows the wait
// cursor, starts the install thread, waits for its report, then posts the
// sheet its buttons (Back and Finish; Finish labelled "Retry" after a
// failure) and shows the arrow cursor. The install thread reports with
// kInstallFailedMessage (lParam the printer name) or kInstallSucceededMessage,
// sent to this page. Retry (Finish after a failure) activates the page again
// 100 ms later (timer 1); Finish after a success ends the sheet with IDOK.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/ipc/event.h"
#include "platform/ui/core/input.h"
#include "silentinstall/setupwizard/pages/page_look.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

inline constexpr uint16_t kInstallingTemplate = 115;
inline constexpr int kInstallStatus = 1023;
inline constexpr uintptr_t kRetryTimer = 1;
inline constexpr uint32_t kRetryDelayMs = 100;

inline constexpr char16_t kInstallingText[] = u"Installing...";
inline constexpr char16_t kInstallingUsbText[] =
    u"Installing the printer driver. Please do not turn off the printer or disconnect the "
    u"communications cable. ";
inline constexpr char16_t kInstalledText[] =
    u"Successful installation. Click [Finish] button to exit.";
// The failure text around the printer's name.
std::u16string InstallFailedText(std::u16string_view printer_name);

class CPageInstalling : public BackgroundPage {
 public:
  CPageInstalling(InstallerState& state, const PageServices& services);
  ~CPageInstalling() override;
  bool failed() const { return failed_; }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnWizardFinish() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  gdi::HBRUSH ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) override;

 private:
  void InstallingPageWaiter();
  void OnWaiterEnded();
  void OnInstallFailed(const char16_t* printer_name);
  void OnInstallSucceeded();
  void RecordFailed(bool failed);
  void JoinWaiter();

  InstallerState& state_;
  const PageServices& services_;
  ui::HWND sheet_ = nullptr;
  std::atomic<ui::HCURSOR> cursor_{nullptr};
  std::atomic<bool> failed_{false};
  // The install thread has reported (or the page goes).
  ipc::Event result_{ipc::Event::ResetMode::Manual, false};
  std::atomic<bool> closing_{false};
  std::thread waiter_;
};

}  // namespace qvk::setup
