/*
 * Fills the installer's table of workers with the functions of the install, package, port and
 * removal modules, so that the sheet reaches them through the table alone.
 */
#include "silentinstall/setupwizard/app/installer_workers.h"

#include "silentinstall/setupwizard/install/install_thread.h"
#include "silentinstall/setupwizard/package/driver_package.h"
#include "silentinstall/setupwizard/package/usb_printers.h"
#include "silentinstall/setupwizard/port/tcp_port_setup.h"
#include "silentinstall/setupwizard/removal/removal_engine.h"

namespace qvk::setup {

// An entry added to InstallerWorkers needs its line here too: a std::function left unset is empty
// and counts as missing.
InstallerWorkers BuiltInWorkers() {
  InstallerWorkers workers;
  workers.installThread = InstallThread;
  workers.driverOnlyInstallThread = DriverOnlyInstallThread;
  workers.uninstallThread = UninstallThread;
  workers.versionCheckThread = VersionCheckThread;
  workers.locateDriverPackage = LocateDriverPackage;
  workers.readInfModels = ReadInfModels;
  workers.enumerateUsbPrinters = EnumerateUsbPrinters;
  workers.getUsbPortName = GetUsbPortName;
  workers.installTcpPortMonitor = InstallTcpPortMonitor;
  workers.listTcpIpPorts = ListTcpIpPorts;
  return workers;
}

}  // namespace qvk::setup
