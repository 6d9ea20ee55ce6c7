#pragma once
// The removal's whole runs on the installer's state: the quiet removal, the
// version check before an installation, the driver removal the removal
// wizard shares, and the rollback of a TCP/IP port monitor whose add-port
// dialog failed. Threads are the caller's; each routine here runs on one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/core/window.h"
#include "silentinstall/setupwizard/state/installer_state.h"
#include "silentinstall/setupwizard/state/sheet_messages.h"

namespace qvk::setup {

// The pause after the leftovers of a package without drivers are removed.
inline constexpr uint32_t kLeftoverRemovalPauseMs = 500;

// Deletes the installed package drivers one by one (a driver that cannot be
// deleted ends the step: false, and nothing after it is removed), then the
// driver store's copies of the package INF, the own TCP/IP ports, their
// monitor and its files, the language monitor and its files. True, with
// "Uninstall: Result - Complete", when the spooler took every port and both
// monitors off; otherwise each one left is logged by name, a port left keeps
// its monitor, a monitor left keeps its files, and the result is false.
bool RemoveDriverPrograms(InstallerState& state);
// The driver store's copies of the package INF (RemoveOemInfCopies over the
// INF folder's list); false when the list cannot be had.
bool RemoveDriverPackage(InstallerState& state);
// Walks `inf_files` (the INF folder's file names): each "oem..." copy whose
// original name is the package INF's, with a version the INF gives, is
// uninstalled. An information that cannot be read ends the walk (false).
// The outcome of the last OEM copy handled; false when there was none.
bool RemoveOemInfCopies(InstallerState& state, const std::vector<std::u16string>& inf_files);

// Before an installation: false when the package's driver files are missing
// (an "Error" box) or the user declines the removal of another installed
// version; otherwise that version is removed (after asking, when
// `interactive`), or without any package driver the leftovers of an earlier
// installation go. True: the installation may go on.
// Its boxes are owned by the state's sheet.
bool CheckInstalledVersion(InstallerState& state, bool interactive);

// Lists what a removal takes off into the state: the package's installed
// drivers, the printers on them, the own TCP/IP ports. A listing the spooler
// cannot give is named in a level-2 line with its error and ends the
// listing: false, and the state's removalTargetsListed says so.
bool ListRemovalTargets(InstallerState& state);
// The quiet removal: lists what the package installed, removes it in order,
// and sets the success flags and the removal mark before the done event.
uint32_t UninstallThread(InstallerState& state);
// CheckInstalledVersion for the wizard: the state's sheet is closed when the
// installation must not go on; Next and Cancel are enabled again (not in a
// quiet run).
uint32_t VersionCheckThread(InstallerState& state);
// Takes the TCP/IP port monitor and its files off again, Cancel and Next
// disabled meanwhile.
uint32_t PortMonitorRollbackThread(InstallerState& state);
// Before a quiet install: the driver store's copies of the package INF.
void NotePackageCopies(InstallerState& state);
// After a failed quiet install: the TCP/IP port and the port monitor (with
// its files) that this run's port set-up added go again, and so does a copy
// of the package INF it staged that no installed driver was made from; what
// was there before the run stays.
void RemoveFailedRunsPortSetUp(InstallerState& state);
// Fills the state's rollback entry: it runs PortMonitorRollbackThread on a
// thread of its own.
void SetPortMonitorRollback(InstallerState& state);

}  // namespace qvk::setup
