// The wait dialog closes when its worker is done, also when the worker is
// done before the dialog exists.
#include "silentinstall/setupwizard/state/wait_dialog_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ui/directory/ui_testing.h"

namespace qvk::setup {
namespace {

// A stand-in of the wait dialog on a window thread of its own: it tells the
// slot once it exists and ends on WM_CLOSE.
class WaitDialogThread {
 public:
  explicit WaitDialogThread(WaitDialogSlot& slot) : slot_(slot) {
    thread_ = std::thread([this] {
      static const bool registered = ui::RegisterClassW(
          u"WaitDialogStandIn", [](ui::HWND w, ui::UINT m, ui::WPARAM wp, ui::LPARAM lp) {
            auto* self =
                reinterpret_cast<WaitDialogThread*>(ui::GetWindowLongPtrW(w, ui::GWLP_USERDATA));
            if (m == ui::WM_CLOSE && self) {
              self->slot_.Closed();
              ui::DestroyWindow(w);
              self->closed_ = true;
              ui::PostQuitMessage(0);
              return ui::LRESULT{0};
            }
            return ui::DefWindowProcW(w, m, wp, lp);
          });
      (void)registered;
      ui::HWND dialog = ui::CreateWindowExW(0, u"WaitDialogStandIn", u"Please wait", ui::WS_POPUP,
                                            0, 0, 10, 10, nullptr, 0);
      ui::SetWindowLongPtrW(dialog, ui::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
      dialog_ = dialog;
      slot_.Opened(dialog);
      ui::MSG msg;
      while (ui::GetMessageW(&msg)) ui::DispatchMessageW(msg);
    });
    EXPECT_TRUE(ui::WaitUntil([&] { return dialog_.load() != nullptr; }));
  }
  ~WaitDialogThread() {
    if (!closed_) ui::PostMessageW(dialog_, ui::WM_CLOSE, 0, 0);
    thread_.join();
  }
  bool closed() const { return closed_; }
  ui::HWND dialog() const { return dialog_; }

 private:
  WaitDialogSlot& slot_;
  std::atomic<ui::HWND> dialog_{nullptr};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

TEST(WaitDialogSlotTest, AWorkerDoneBeforeTheDialogExistsClosesItOnceItOpens) {
  WaitDialogSlot slot;
  slot.Expect();
  slot.Close();
  WaitDialogThread dialog(slot);
  EXPECT_TRUE(ui::WaitUntil([&] { return dialog.closed(); }));
}

TEST(WaitDialogSlotTest, AnOpenDialogIsClosedByTheWorkersSentClose) {
  WaitDialogSlot slot;
  slot.Expect();
  WaitDialogThread dialog(slot);
  EXPECT_FALSE(dialog.closed());
  slot.Close();
  EXPECT_TRUE(dialog.closed());  // the close was sent: handled before Close returned
}

TEST(WaitDialogSlotTest, AnEarlierRunsCloseDoesNotCloseTheNextRunsDialog) {
  WaitDialogSlot slot;
  slot.Close();
  slot.Expect();
  WaitDialogThread dialog(slot);
  EXPECT_TRUE(ui::SyncWithWindow(dialog.dialog()));
  EXPECT_FALSE(dialog.closed());
  slot.Close();
  EXPECT_TRUE(dialog.closed());
}

// The window thread tells the slot that a dialog has ended only after its
// window went: a run that begins meanwhile must not send its close to it.
TEST(WaitDialogSlotTest, TheNextRunsCloseIsKeptWhileTheLastDialogIsGoneButNotYetToldSo) {
  WaitDialogSlot slot;
  static const bool registered = ui::RegisterClassW(
      u"GoneWaitDialog", [](ui::HWND w, ui::UINT m, ui::WPARAM wp, ui::LPARAM lp) {
        return ui::DefWindowProcW(w, m, wp, lp);
      });
  ASSERT_TRUE(registered);
  ui::HWND last = ui::CreateWindowExW(0, u"GoneWaitDialog", u"Please wait", ui::WS_POPUP, 0, 0, 10,
                                      10, nullptr, 0);
  slot.Expect();
  slot.Opened(last);
  ui::DestroyWindow(last);
  slot.Expect();
  slot.Close();  // the next run's worker is done before its dialog opens
  slot.Closed();
  WaitDialogThread dialog(slot);
  EXPECT_TRUE(ui::WaitUntil([&] { return dialog.closed(); }));
}

}  // namespace
}  // namespace qvk::setup
