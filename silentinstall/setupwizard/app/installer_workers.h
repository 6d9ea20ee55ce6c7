#pragma once
// What the installer's sheet starts and asks, one entry each: the worker
// threads and the package, USB and port steps of the start paths. The
// program takes BuiltInWorkers(); tests give their own. An entry left empty
// is a piece this program does not hold: the start path that needs it logs
// so and starts nothing, and a quiet run ends with exit code 1.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/window.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

struct InstallerWorkers {
  // Thread procedures, each run on a thread of its own with the sheet's state;
  // their answer is the thread's exit code.
  std::function<uint32_t(InstallerState&)> installThread;
  std::function<uint32_t(InstallerState&)> driverOnlyInstallThread;
  std::function<uint32_t(InstallerState&)> uninstallThread;
  std::function<uint32_t(InstallerState&)> versionCheckThread;
  // Sets the INF path and the installer folder; 1.
  std::function<int(InstallerState&)> locateDriverPackage;
  // The INF's model names.
  std::function<bool(InstallerState&, std::vector<std::u16string>* models)> readInfModels;
  // Fills the USB device table and its count (and the matched model).
  std::function<void(InstallerState&)> enumerateUsbPrinters;
  std::function<bool(std::u16string* port, std::u16string_view interface_path)> getUsbPortName;
  // The own TCP/IP port monitor and the port: the add-port dialog over
  // `window` in the wizard form, PORT= and IP= in the quiet form.
  std::function<bool(InstallerState&, ui::HWND window, bool wizard_form)> installTcpPortMonitor;
  std::function<bool(std::vector<std::u16string>* ports)> listTcpIpPorts;
};

// The pieces this program holds.
InstallerWorkers BuiltInWorkers();

}  // namespace qvk::setup
