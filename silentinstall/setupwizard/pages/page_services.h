#pragma once
// What the install wizard's pages ask of the rest of the installer, one
// entry each: the sheet's thread starts and its record of the outcome, the
// package's models, the ports, the USB printers' match, the port deletion.
// The sheet fills it (BuiltInPageServices for the pieces the pages call
// directly, its workers for the rest); tests give their own. An empty entry
// is a piece this program does not hold: the page goes on as if it had
// failed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

struct PageServices {
  // StartInstallThread and StartVersionCheckThread of the sheet: 1 when started.
  std::function<int()> startInstallThread;
  std::function<int()> startVersionCheckThread;
  // The installing page's failed flag, which the sheet's exit code follows.
  std::function<void(bool failed)> installFailed;
  // The INF's model names.
  std::function<bool(InstallerState&, std::vector<std::u16string>* models)> readInfModels;
  // The own TCP/IP port monitor's ports, and every port of the system.
  std::function<bool(std::vector<std::u16string>* ports)> listTcpIpPorts;
  std::function<bool(std::vector<std::u16string>* ports)> listPorts;
  // Sets the state's driver model when an INF model matches the device ID.
  std::function<bool(InstallerState&, std::u16string_view device_id)> matchInfModel;
  std::function<bool(std::u16string* port, std::u16string_view interface_path)> getUsbPortName;
  std::function<bool(InstallerState&, std::u16string_view port)> deleteTcpIpPort;
};

// ListPorts, MatchInfModel and DeleteTcpIpPort; the rest left empty.
PageServices BuiltInPageServices();

// A cancel after the add-port dialog made a TCP/IP port (Ethernet, the
// state's copy of the port name set) deletes that port again: up to
// kPortDeleteTries calls, kPortDeleteWaitMs apart (a failure is logged by
// the deletion). Then the copy is emptied: every page made hears the cancel,
// and the second must not try all over again.
inline constexpr int kPortDeleteTries = 7;
inline constexpr uint32_t kPortDeleteWaitMs = 500;
void DeleteAddedTcpIpPort(InstallerState& state, const PageServices& services);

}  // namespace qvk::setup
