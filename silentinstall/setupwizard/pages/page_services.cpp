/*
 * Binds three of the page services to the installer's own functions and takes back the port of a
 * cancelled wizard. The deletion goes through the services table, so a replaced or empty entry
 * governs it too.
 */
#include "silentinstall/setupwizard/pages/page_services.h"

#include "platform/system/system.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"
#include "silentinstall/setupwizard/package/usb_printers.h"
#include "silentinstall/setupwizard/removal/removal_steps.h"

namespace qvk::setup {

PageServices BuiltInPageServices() {
  PageServices services;
  services.listPorts = ListPorts;
  services.matchInfModel = MatchInfModel;
  services.deleteTcpIpPort = DeleteTcpIpPort;
  return services;
}

void DeleteAddedTcpIpPort(InstallerState& state, const PageServices& services) {
  if (state.connectionType != kConnectionEthernet || state.portNameCopy.empty() ||
      !services.deleteTcpIpPort)
    return;
  for (int attempt = 1; attempt <= kPortDeleteTries; ++attempt) {
    if (services.deleteTcpIpPort(state, state.portNameCopy)) break;
    // No wait follows the last try: seven failures cost six waits, 3000 ms in all.
    if (attempt < kPortDeleteTries) sys::Sleep(kPortDeleteWaitMs);
  }
  state.portNameCopy.clear();
}

}  // namespace qvk::setup
