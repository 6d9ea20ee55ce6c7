#pragma once
// The package's TCP/IP port monitor and the port a network printer is
// reached through. InstallTcpPortMonitor copies the monitor's two files from
// the package ("Printer Driver\TcpPortMon\<i386|x64>") into the system
// directory and registers the monitor when it is missing, loads the
// monitor's UI library from the system directory, and makes the port: in a
// wizard run through the monitor's own add-port dialog (RunAddPortUI), in a
// quiet run from PORT= and IP= through the monitor's XcvData (AddTcpIpPort).
// Every failure is logged at level 2 and answered false.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/spool/scoped_printer_handle.h"
#include "platform/ui/core/window.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

using spool::ScopedPrinterHandle;

// The port of a quiet run without PORT=.
inline constexpr char16_t kDefaultTcpPortName[] = u"QVK7100DCP";
// The port's XcvData name ",XcvPort NAME" is built in 40 characters.
inline constexpr size_t kMaxTcpPortNameChars = 30;
// The printer's address fills at most its field of the port's record.
inline constexpr size_t kMaxPrinterAddressChars = 259;

// With `wizard_form` the add-port dialog is shown over `window`; otherwise
// the port of PORT= (or kDefaultTcpPortName) is made for the host IP=.
bool InstallTcpPortMonitor(InstallerState& state, ui::HWND window, bool wizard_form);
// The loaded UI library's add-port dialog over `window`: the new port
// becomes the state's port name (and its copy). A cancel answers false; any
// other failure also starts the monitor's rollback
// (state.startPortMonitorRollback). The library is unloaded in every case.
bool RunAddPortUI(InstallerState& state, ui::HWND window);
// Makes (or keeps) the port of PORT= and gives it the host of IP=; the
// state's port name becomes that port.
bool AddTcpIpPort(InstallerState& state);
// A monitor named exactly "QVK7100 TCP/IP Port Monitor" is registered.
bool IsTcpPortMonitorInstalled();
// Appends the ports of that monitor; false only when the ports cannot be listed.
bool ListTcpIpPorts(std::vector<std::u16string>* list);

}  // namespace qvk::setup
