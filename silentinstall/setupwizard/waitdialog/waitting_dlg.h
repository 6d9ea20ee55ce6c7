#pragma once
// CWaittingDlg: the small wait dialog (template 101) that plays the
// animation "gif" 1042 in its picture control 1042 while another version of
// the package is removed. WM_CLOSE ends it with IDCANCEL.
#include "platform/ui/dialogs/dialog.h"
#include "silentinstall/setupwizard/waitdialog/picture_ex.h"

namespace qvk::setup {

class CWaittingDlg : public ui::Dialog {
 public:
  CWaittingDlg();
  const CPictureEx& picture() const { return picture_; }

 protected:
  // Loads the animation and starts it; an animation that does not load
  // leaves the control empty. Always TRUE.
  bool OnInitDialog() override;

 private:
  CPictureEx picture_;
};

}  // namespace qvk::setup
