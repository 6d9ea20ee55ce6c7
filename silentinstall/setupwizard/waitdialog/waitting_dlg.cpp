/*
 * Builds the wait dialog from its template and, once the dialog's window exists, hooks up the
 * picture control and starts its animation.
 */
#include "silentinstall/setupwizard/waitdialog/waitting_dlg.h"

#include "silentinstall/setupwizard/resources/setupwizard_resources.h"

namespace qvk::setup {

// If no template is loaded, an empty one is passed to the base class instead.
CWaittingDlg::CWaittingDlg()
    : ui::Dialog(LoadSetupWizardTemplate(kWaitDialogTemplate).value_or(ui::DialogTemplate{})) {}

bool CWaittingDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // Attached before loading, so the picture has its control when playback starts.
  picture_.SubclassDlgItem(kWaitPictureControl, GetSafeHwnd());
  const auto name = process::ResourceName::Id(kWaitAnimation);
  const auto type = process::ResourceName::Text(kWaitAnimationType);
  if (picture_.LoadGifResource(&name, &type)) picture_.StartPlaying();
  return true;
}

}  // namespace qvk::setup
