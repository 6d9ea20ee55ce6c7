#pragma once
// The install thread: turns the choices held in the installer's state into
// an installed printer. It stages the driver package with pnputil (a second
// run when a USB printer's queue has not come up yet), takes the queue Plug
// and Play made for the USB printer on the wanted port or makes the queue
// itself with the print UI's entry point, names and shares it, switches the
// language monitor on ("/ENABLELM"), updates the USB device's driver,
// rescans the devices, starts the status monitor, makes the printer the
// default one and restarts the spooler. A quiet run first looks for a
// printer of the wanted name already installed, and hands a run without
// PRINTER= and IP= to the driver-only run.
//
// It reports once: in a wizard run to the installing page
// (kInstallFailedMessage with the printer name, or kInstallSucceededMessage, both
// sent), in a quiet run through the success flag and the done event. Every
// printer it opens is opened with PRINTER_ALL_ACCESS. Its failures, each
// logged at level 2 before "Install: Finish time: ...":
//   pnputil cannot start      "Install: Adding - Fail to add package by PnPutil"
//                             (the start error)
//   rundll32 cannot start     "Install: Adding - Fail to add printer device via
//                             PrintUIEntry" (the start error; 87 when a value
//                             of the line holds a double quote)
//   no driver afterwards      the same text (the enumeration's error, else
//                             kCodeDriverMissingAfterInstall)
//   no new printer afterwards the same text (kCodeNoNewPrinterAfterInstall, or
//                             the open's error); on the network road the new
//                             printer is the one on the chosen port, made
//                             under a name no package printer has
// The first two also turn the wizard's Finish button into "Retry". A refused
// SetPrinter or SetPrinterDataEx is logged at level 1 and the run goes on.
#include <cstdint>

#include "platform/ui/core/window.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {


// How long the spooler is given to show the queue PrintUIEntry made, and
// how often it is asked meanwhile.
inline constexpr uint32_t kNewQueueWaitMs = 5000;
inline constexpr uint32_t kNewQueuePollMs = 250;
// The pause after the device rescan, before the status monitor starts.
inline constexpr uint32_t kRescanSettleMs = 1000;

// The thread procedure; answers 0.
uint32_t InstallThread(InstallerState& state);

}  // namespace qvk::setup
