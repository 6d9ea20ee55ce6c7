#pragma once
// The installer's shared state: what its workers (install, driver-only and
// removal threads, the version check, the wizard pages) read and write. One
// object lives for the whole run, owned by the installer's sheet; the workers
// never run two at a time, so only the log takes a lock. In quiet runs the
// done event tells the main thread that the worker has ended (the success
// flag is set before it is signalled).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ipc/event.h"
#include "platform/process/module.h"
#include "platform/ui/core/window.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"
#include "silentinstall/setupwizard/log/installer_log.h"
#include "silentinstall/setupwizard/spooler/spooler_control.h"
#include "silentinstall/setupwizard/state/wait_dialog_slot.h"

namespace qvk::setup {

// The command-line options, in their table's order.
enum class Option : size_t {
  Mode,        // "/U": "/u" removes, anything else installs ("/i")
  Quiet,       // "/Q"
  Driver,      // DRIVER="..."
  Printer,     // PRINTER="..."
  Port,        // PORT="..."
  Ip,          // IP="..."
  EnableLm,    // "/ENABLELM"
  Dir,         // /DIR="..."
  LogConsole,  // "/LOGCONSOLE"
  Mark,        // "/MARK"
};
inline constexpr size_t kOptionCount = 10;
inline constexpr char16_t kInstallMode[] = u"/i";

struct InstallerOptions {
  std::array<std::u16string, kOptionCount> values{kInstallMode};
  const std::u16string& operator[](Option option) const {
    return values[static_cast<size_t>(option)];
  }
  std::u16string& operator[](Option option) { return values[static_cast<size_t>(option)]; }
};

inline constexpr uint32_t kConnectionUsb = 1;
inline constexpr uint32_t kConnectionEthernet = 2;
inline constexpr uint32_t kModeInstall = 0;
inline constexpr uint32_t kModeRemoval = 2;
inline constexpr int32_t kNoUsbPrinterSelected = -1;

// What the install thread sends the installing page: the installation
// failed (lParam the printer name), or it succeeded.
inline constexpr ui::UINT kInstallFailedMessage = ui::WM_USER + 1001;
inline constexpr ui::UINT kInstallSucceededMessage = ui::WM_USER + 1002;
static_assert(kInstallFailedMessage == 0x7E9 && kInstallSucceededMessage == 0x7EA);
// The Finish button's text after a failure the user may try again.
inline constexpr char16_t kRetryLabel[] = u"Retry";

// One row of the USB device table: 1540 bytes, strings cut to 255 characters.
inline constexpr size_t kUsbTextChars = 256;
struct UsbPrinterEntry {
  uint32_t index;  // the row's own position
  char16_t interfacePath[kUsbTextChars];
  char16_t deviceId[kUsbTextChars];  // the IEEE 1284 device ID text
  char16_t instanceId[kUsbTextChars];
};
static_assert(sizeof(UsbPrinterEntry) == 1540);
static_assert(offsetof(UsbPrinterEntry, interfacePath) == 4);
static_assert(offsetof(UsbPrinterEntry, deviceId) == 516);
static_assert(offsetof(UsbPrinterEntry, instanceId) == 1028);
inline constexpr size_t kUsbPrinterRows = 20;

struct InstallerState {
  SpoolerControl spooler;

  uint32_t connectionType = kConnectionUsb;
  std::u16string portName;
  std::u16string portNameCopy;
  std::u16string driverModel;
  std::u16string printerName;
  std::u16string infPath;
  std::u16string installerFolder;  // with its trailing backslash
  std::u16string shareName;
  std::u16string location;
  std::u16string comment;

  uint32_t mode = kModeInstall;
  int32_t selectedUsbPrinter = kNoUsbPrinterSelected;
  bool shareFlag = false;        // share the queue with its share name, comment, location
  bool setDefaultFlag = false;   // make the queue the default printer
  bool usbDetectedFlag = false;  // the port came from USB discovery: update the PnP driver
  uint32_t lastError = 0;        // of the status monitor's start and of printer removal

  // Filled by the removal side.
  std::vector<std::u16string> removalPorts;  // the own TCP/IP ports
  DriverList installedDrivers;               // pairs, as ListInstalledPackageDrivers gives
  std::vector<std::u16string> packagePrinters;
  // The three lists were had whole; a removal without them removes nothing.
  bool removalTargetsListed = false;

  InstallerOptions options;

  bool quiet = false;
  bool success = false;
  ipc::Event done{ipc::Event::ResetMode::Manual, false};

  std::array<UsbPrinterEntry, kUsbPrinterRows> usbPrinters{};
  uint32_t usbPrinterCount = 0;

  bool removalSuccess = false;
  uint64_t packageDriverVersion = 0;  // from the INF's DriverVer; 0 unknown
  // The wait dialog shown while the version check removes (WM_USER+1004).
  WaitDialogSlot waitDialog;

  bool enableLm = false;
  bool logConsole = false;
  std::u16string dir;  // the "/DIR=" folder of the log and the marks
  bool mark = false;
  InstallerLog log;

  // The TCP/IP port monitor's UI library while it is loaded.
  process::Module tcpMonitorUi;
  // What this run's TCP/IP port set-up added (neither was there before it):
  // a quiet run that fails takes them off again.
  bool tcpPortMonitorAdded = false;
  bool tcpPortAdded = false;
  // The driver store's copies of the package INF before a quiet install
  // (their published names), once they were listed: a copy the failed run
  // staged is not among them.
  std::vector<std::u16string> packageCopiesBefore;
  bool packageCopiesListed = false;

  // The installer's sheet while it runs (the owner of the removal's boxes,
  // the window of its wait dialog and buttons); null in quiet runs.
  ui::HWND sheet = nullptr;
  // The installing page of a wizard run, which the install thread tells how
  // the installation went (kInstallFailedMessage, kInstallSucceededMessage);
  // null in quiet runs.
  ui::HWND installingPage = nullptr;
  // Starts the removal's rollback of the TCP/IP port monitor (the monitor and
  // its files go again) after its add-port dialog failed other than by a
  // cancel. The removal side fills it; empty, nothing is rolled back.
  std::function<void(InstallerState&)> startPortMonitorRollback;

  // Takes the log and marks switches of the options: the log is echoed with
  // "/LOGCONSOLE" and saved into "/DIR="; the marks file is made only with
  // both "/MARK" and "/DIR=".
  void ApplyLogOptions();
  bool SetMarkIfEnabled(uint32_t bit) const;
  void WriteLog(std::u16string_view text, int level, uint32_t code = 0) {
    log.WriteLog(text, level, code);
  }
};

}  // namespace qvk::setup
