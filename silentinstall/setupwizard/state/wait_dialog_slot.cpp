#include "silentinstall/setupwizard/state/wait_dialog_slot.h"

namespace qvk::setup {

void WaitDialogSlot::Expect() {
  std::lock_guard lock(mutex_);
  dialog_ = nullptr;  // an earlier dialog has ended, told or not
  close_pending_ = false;
}

void WaitDialogSlot::Opened(ui::HWND dialog) {
  bool close_now = false;
  {
    std::lock_guard lock(mutex_);
    dialog_ = dialog;
    close_now = close_pending_;
    close_pending_ = false;
  }
  if (close_now) ui::PostMessageW(dialog, ui::WM_CLOSE, 0, 0);
}

void WaitDialogSlot::Closed() {
  std::lock_guard lock(mutex_);
  dialog_ = nullptr;
}

void WaitDialogSlot::Close() {
  ui::HWND dialog = nullptr;
  {
    std::lock_guard lock(mutex_);
    dialog = dialog_;
    close_pending_ = dialog == nullptr;
  }
  // Sent outside the lock: the window thread may be opening the dialog.
  if (dialog) ui::SendMessageW(dialog, ui::WM_CLOSE, 0, 0);
}

}  // namespace qvk::setup
