#pragma once
// The removal's steps, as the quiet removal, the removal wizard and the
// version check run them on the installer's state: the user's per-printer
// settings, the package's printers, its drivers and what follows them (the
// driver store's copies of the INF, the own TCP/IP ports and their monitor,
// the monitor files). Each step logs with the prefix "Uninstall: ".
#include <string_view>

#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

// The per-user settings of the printers below HKU\<the process user's
// SID>\Printers\DevModes2, one value per printer name: the values of
// printers that no longer exist go; those of local printers and of printer
// connections stay. No key, no printers: nothing happens.
void RemoveUserDevModes();

// Deletes each printer of the state's package printer list (jobs cancelled,
// queue purged); a failure is logged with its error, kept in the state's
// last error, and the next printer is tried. The outcome of the last printer
// (true for none).
bool RemovePrinters(InstallerState& state);

// What the removal made of one of its TCP/IP ports.
enum class PortDeletion {
  Deleted,   // its monitor deleted it
  NotThere,  // the spooler has no such port: nothing to delete
  Failed,    // the spooler or the monitor did not delete it: it stays
};

// Deletes the TCP/IP port `port_name` through its port monitor ("DeletePort",
// then "PortDeleted"). A port the spooler says it does not have logs "Fail to
// find printer" (last error ERROR_CAN_NOT_COMPLETE); one the spooler cannot
// open for another reason (a stopped spooler) or the monitor refuses ends
// with "Uninstall: Removing - Fail to remove TCP/IP port: <name>" and the
// error, which the last error keeps.
PortDeletion RemoveTcpIpPort(InstallerState& state, std::u16string_view port_name);
// RemoveTcpIpPort's answer as the pages' Cancel takes it: true when deleted.
bool DeleteTcpIpPort(InstallerState& state, std::u16string_view port_name);

}  // namespace qvk::setup
