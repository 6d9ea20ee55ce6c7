#pragma once
// The install wizard's five pages, made together for the installer's sheet,
// which adds the first and, when the connection type is chosen, the pages
// of that type:
//
//   CPageDriverTypeSel ─USB, one printer and its port────────> CPagePtrConfig
//     ─USB, one printer without a port, or none; Ethernet──> CPageDriverSel ─> CPagePtrConfig
//     ─USB, several printers───────────────────────────────> CPagePtrSel ─> CPagePtrConfig
//   CPagePtrConfig ─"Start"─> CPageInstalling
//
// Each page reads and writes the sheet's state and calls out through the
// services, which must outlive the pages.
#include "silentinstall/setupwizard/pages/page_driver_sel.h"
#include "silentinstall/setupwizard/pages/page_driver_type_sel.h"
#include "silentinstall/setupwizard/pages/page_installing.h"
#include "silentinstall/setupwizard/pages/page_ptr_config.h"
#include "silentinstall/setupwizard/pages/page_ptr_sel.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

struct InstallWizardPages {
  InstallWizardPages(InstallerState& state, const PageServices& services)
      : driverTypeSel(state, services),
        driverSel(state, services),
        ptrSel(state, services),
        ptrConfig(state, services),
        installing(state, services) {}

  CPageDriverTypeSel driverTypeSel;
  CPageDriverSel driverSel;
  CPagePtrSel ptrSel;
  CPagePtrConfig ptrConfig;
  CPageInstalling installing;
};

}  // namespace qvk::setup
