#pragma once
// The pages the installer's sheet holds beside the install pages: the
// removal wizard's three, and three it constructs with itself and never
// adds. `OnAddRemovalPages` answers the sheet's WM_APPEND_REMOVAL_PAGES.
#include <string>
#include <vector>

#include "platform/ui/dialogs/sheet_classes.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/removalpages/removal_pages.h"
#include "silentinstall/setupwizard/removalpages/unused_pages.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

class RemovalSheetPages {
 public:
  // `services`: the sheet's, which outlive the pages.
  RemovalSheetPages(InstallerState& state, ui::PropertySheet& sheet,
                    const PageServices& services);

  // After CRemovePage: CDeleteSelectPage when a package driver is
  // installed, then CRemovingPage. 0.
  ui::LRESULT OnAddRemovalPages();

  CRemovePage removePage;
  CDeleteSelectPage deleteSelectPage;
  CRemovingPage removingPage;

  // Never added.
  CPageWelcomeDL welcomePage;
  CDelWarnPage delWarnPage;
  // The printer names CDelInfoPage would list; nothing fills it.
  std::vector<std::u16string> summaryPrinterNames;
  CDelInfoPage delInfoPage;

 private:
  InstallerState& state_;
  ui::PropertySheet& sheet_;
};

}  // namespace qvk::setup
