#pragma once
// The wait dialog a removal worker asks the sheet's window thread to show
// (the sheet shows it modally on the posted WM_USER+1004) and closes again
// with a sent WM_CLOSE once its work is done. The worker may be done before
// the window thread has shown the dialog: the close is then remembered and
// the dialog closes as soon as it exists.
#include <mutex>

#include "platform/ui/core/window.h"

namespace qvk::setup {

class WaitDialogSlot {
 public:
  // Worker, before it asks for the dialog: no close is pending, and an
  // earlier dialog, which has ended, is forgotten.
  void Expect();
  // Window thread, once the dialog exists (its initialisation): a close
  // that came first is posted to it at once.
  void Opened(ui::HWND dialog);
  // Window thread, when the dialog has ended.
  void Closed();
  // Worker: WM_CLOSE sent to the dialog, or remembered until it opens.
  void Close();

 private:
  std::mutex mutex_;
  ui::HWND dialog_ = nullptr;
  bool close_pending_ = false;
};

}  // namespace qvk::setup
