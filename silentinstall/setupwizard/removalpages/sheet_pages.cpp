/*
 * Builds the sheet's pages around one shared installer state and appends the removal pages on
 * request; the installed-driver list must be filled before that request for the delete-select page
 * to appear.
 */
#include "silentinstall/setupwizard/removalpages/sheet_pages.h"

namespace qvk::setup {

RemovalSheetPages::RemovalSheetPages(InstallerState& state, ui::PropertySheet& sheet,
                                     const PageServices& services)
    : removePage(state),
      deleteSelectPage(state),
      removingPage(state),
      welcomePage(state, services),
      delInfoPage(summaryPrinterNames),
      state_(state),
      sheet_(sheet) {}

ui::LRESULT RemovalSheetPages::OnAddRemovalPages() {
  if (!state_.installedDrivers.empty()) sheet_.AddPage(&deleteSelectPage);
  sheet_.AddPage(&removingPage);
  return 0;
}

}  // namespace qvk::setup
