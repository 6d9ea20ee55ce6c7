#pragma once
// What the tests of the print-area editor's dialog share: a host root, the
// dialog run modally on a thread of its own over a record, a hand-back
// channel that records what OK sent, and the mouse on its panes as a person
// would move it (messages sent to the pane, handled on the dialog's thread).
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/core/input.h"
#include "platform/ui/directory/ui_testing.h"
#include "utilitytool/area/dialog/black_valid_area_dlg.h"

namespace qvk::area {

struct HandBack {
  HandBackTarget target;
  settings::BlackAreaRecord record;
};

class RecordingChannel : public HandBackChannel {
 public:
  void Send(const HandBackTarget& target, const settings::BlackAreaRecord& record) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({target, record});
  }
  std::vector<HandBack> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<HandBack> sent_;
};

// A record of the caller: areas as stored, then the card rectangle.
inline settings::BlackAreaRecord CallerRecord(int32_t mode, int32_t orientation,
                                              std::vector<settings::AreaRect> areas,
                                              settings::AreaRect card = {0, 0, 390, 280}) {
  settings::BlackAreaRecord record{};
  record.mode = mode;
  record.orientation = orientation;
  size_t i = 0;
  for (const auto& area : areas) record.rects[i++] = area;
  record.rects[i] = card;
  record.count = static_cast<int32_t>(areas.size() + 1);
  return record;
}

class AreaDialogTest : public test::HostRootTest {
 protected:
  void TearDown() override {
    if (window_ && ui::IsWindow(window_)) ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
    test::HostRootTest::TearDown();
  }

  // Opens the dialog as the application does; false when it did not show.
  bool Open(const settings::BlackAreaRecord& record, std::u16string printer = u"P1",
            std::u16string untitled = u"Black Valid Area Setting") {
    const std::u16string title = printer.empty() ? untitled : printer + u"_BlackValidArea";
    thread_ = std::thread([this, record, printer] {
      CBlackValidAreaDlg dialog(record, printer, {7, 99}, channel_);
      result_ = dialog.DoModal();
    });
    window_ = ui::WaitForWindow(title);
    return window_ != nullptr;
  }
  // Waits for the dialog's end; its result.
  intptr_t Ended() {
    thread_.join();
    return result_;
  }

  ui::HWND pane(int id = kPreviewPane) const { return ui::GetDlgItem(window_, id); }
  static ui::LPARAM At(int32_t x, int32_t y) {
    return static_cast<ui::LPARAM>(
        ui::MAKEWPARAM(static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
  }
  void Press(POINT p) {
    ui::SendMessageW(pane(), ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, At(p.x, p.y));
  }
  void MoveHeld(POINT p) {
    ui::SendMessageW(pane(), ui::WM_MOUSEMOVE, ui::MK_LBUTTON, At(p.x, p.y));
  }
  void Hover(POINT p) { ui::SendMessageW(pane(), ui::WM_MOUSEMOVE, 0, At(p.x, p.y)); }
  void Release(POINT p) { ui::SendMessageW(pane(), ui::WM_LBUTTONUP, 0, At(p.x, p.y)); }
  void Drag(POINT from, POINT to) {
    Press(from);
    MoveHeld(to);
    Release(to);
  }
  // A person's choice in a drop-down list: the selection, then its notice.
  void Choose(int id, int index) {
    ui::HWND combo = ui::GetDlgItem(window_, id);
    ui::SendMessageW(combo, ui::CB_SETCURSEL, static_cast<ui::WPARAM>(index), 0);
    ui::SendMessageW(window_, ui::WM_COMMAND,
                     ui::MAKEWPARAM(static_cast<uint16_t>(id), ui::CBN_SELCHANGE),
                     reinterpret_cast<ui::LPARAM>(combo));
  }
  // OK and the record it handed back.
  // (`dialog_result`: the thread's result is the dialog's own.)
  settings::BlackAreaRecord HandedBack(bool dialog_result = true) {
    ui::UiDriver(window_).click(kOkButton);
    const intptr_t ended = Ended();
    if (dialog_result) {
      EXPECT_EQ(ended, ui::IDOK_COMMAND);
    }
    const auto sent = channel_.sent();
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? settings::BlackAreaRecord{} : sent.back().record;
  }

  RecordingChannel channel_;
  std::thread thread_;
  ui::HWND window_ = nullptr;
  intptr_t result_ = 0;
};

inline std::array<int32_t, 4> Sides(const settings::AreaRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace qvk::area
