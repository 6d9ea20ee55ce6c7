#pragma once
// A simulated machine for the removal's steps: the spooler fixture's queue,
// the installer's state, and a record of what the TCP/IP port monitor was
// asked ("DeletePort", "PortDeleted") with the statuses it answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/spool/ports.h"
#include "platform/spool/printers.h"
#include "platform/ui/core/window.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/ui_testing.h"
#include "silentinstall/setupwizard/removal/removal_engine.h"
#include "silentinstall/setupwizard/spooler/spooler_fixture.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

// One XcvData command the monitor received.
struct PortCommandCall {
  std::u16string command;
  std::u16string port;  // the handle's port
  std::vector<uint8_t> input;
  bool operator==(const PortCommandCall&) const = default;
};

// Stands in for the TCP/IP port monitor's two removal commands in this
// process: records each and answers the status set for it (0 unless set);
// the port itself stays. The monitor's own commands come back when the
// recorder goes, so that later tests of the process delete ports again.
class PortMonitorRecorder {
 public:
  PortMonitorRecorder() : record_(std::make_shared<Record>()) {
    for (const char16_t* command : kCommands) {
      replaced_.push_back(spool::RegisterXcvHandler(
          spool::kTcpPortMonitorName, command,
          [record = record_, command = std::u16string(command)](const spool::XcvRequest& request) {
            return record->Answer(command, request);
          }));
    }
  }
  ~PortMonitorRecorder() {
    for (size_t i = 0; i < replaced_.size(); ++i)
      spool::RegisterXcvHandler(spool::kTcpPortMonitorName, kCommands[i], std::move(replaced_[i]));
  }
  PortMonitorRecorder(const PortMonitorRecorder&) = delete;
  PortMonitorRecorder& operator=(const PortMonitorRecorder&) = delete;
  void SetStatus(const std::u16string& command, uint32_t status) {
    std::lock_guard lock(record_->mutex);
    record_->statuses[command] = status;
  }
  std::vector<PortCommandCall> Calls() const {
    std::lock_guard lock(record_->mutex);
    return record_->calls;
  }

 private:
  struct Record {
    uint32_t Answer(const std::u16string& command, const spool::XcvRequest& request) {
      std::lock_guard lock(mutex);
      calls.push_back({command, std::u16string(request.port),
                       std::vector<uint8_t>(request.input.begin(), request.input.end())});
      *request.needed = 0;
      return statuses[command];
    }
    std::mutex mutex;
    std::map<std::u16string, uint32_t> statuses;
    std::vector<PortCommandCall> calls;
  };
  static constexpr const char16_t* kCommands[] = {u"DeletePort", u"PortDeleted"};
  std::shared_ptr<Record> record_;
  std::vector<spool::XcvHandler> replaced_;
};

// A stand-in of the installer's sheet on a window thread of its own, as the
// version check and the rollback see it: the buttons Next and Cancel by
// their ids; on the posted WM_USER+1004 it shows a wait dialog (a window of
// its own, told to the state's slot) and runs a loop until the dialog has
// gone, as a modal dialog does; WM_CLOSE ends it. It records those messages.
class SheetStandIn {
 public:
  explicit SheetStandIn(InstallerState& state) : state_(state) {
    thread_ = std::thread([this] { Run(); });
    EXPECT_TRUE(ui::WaitUntil([&] { return sheet_.load() != nullptr; }));
  }
  ~SheetStandIn() {
    if (!closed_) ui::PostMessageW(sheet_, ui::WM_CLOSE, 0, 0);
    thread_.join();
  }
  ui::HWND window() const { return sheet_; }
  bool ButtonEnabled(int id) const { return ui::IsWindowEnabled(ui::GetDlgItem(sheet_, id)); }
  void SetButtons(bool enabled) {
    for (int id : {ui::ID_WIZNEXT, ui::IDCANCEL}) ui::EnableWindow(ui::GetDlgItem(sheet_, id), enabled);
  }
  int waitDialogsShown() const { return wait_dialogs_shown_; }
  bool waitDialogOpen() const { return wait_dialog_open_; }
  bool closed() const { return closed_; }

 private:
  static constexpr char16_t kSheetClass[] = u"RemovalSheetStandIn";
  static constexpr char16_t kPlainClass[] = u"RemovalPlainWindow";

  static ui::LRESULT Procedure(ui::HWND w, ui::UINT m, ui::WPARAM wp, ui::LPARAM lp) {
    auto* self = reinterpret_cast<SheetStandIn*>(ui::GetWindowLongPtrW(w, ui::GWLP_USERDATA));
    if (self && m == WM_SHOW_WAIT_DIALOG) {
      self->ShowWaitDialog();
      return 0;
    }
    if (self && m == ui::WM_CLOSE) {
      self->closed_ = true;
      ui::DestroyWindow(w);
      ui::PostQuitMessage(0);
      return 0;
    }
    return ui::DefWindowProcW(w, m, wp, lp);
  }
  // The buttons, and the wait dialog: a close wakes the sheet's loop.
  static ui::LRESULT PlainProcedure(ui::HWND w, ui::UINT m, ui::WPARAM wp, ui::LPARAM lp) {
    if (m == ui::WM_CLOSE) {
      const auto sheet = reinterpret_cast<ui::HWND>(ui::GetWindowLongPtrW(w, ui::GWLP_USERDATA));
      ui::DestroyWindow(w);
      if (sheet) ui::PostMessageW(sheet, ui::WM_NULL, 0, 0);
      return 0;
    }
    return ui::DefWindowProcW(w, m, wp, lp);
  }
  void Run() {
    static const bool registered =
        ui::RegisterClassW(kSheetClass, Procedure) && ui::RegisterClassW(kPlainClass, PlainProcedure);
    (void)registered;
    ui::HWND sheet = ui::CreateWindowExW(0, kSheetClass, u"Installer", ui::WS_POPUP, 0, 0, 100, 100, nullptr, 0);
    ui::SetWindowLongPtrW(sheet, ui::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
    for (int id : {ui::ID_WIZNEXT, ui::IDCANCEL}) {
      ui::CreateWindowExW(0, kPlainClass, u"", ui::WS_CHILD | ui::WS_DISABLED, 0, 0, 10, 10, sheet,
                          static_cast<uint16_t>(id));
    }
    sheet_ = sheet;
    ui::MSG msg;
    while (ui::GetMessageW(&msg)) ui::DispatchMessageW(msg);
  }
  // As the modal wait dialog: a loop of its own until the dialog has gone.
  void ShowWaitDialog() {
    ++wait_dialogs_shown_;
    ui::HWND dialog = ui::CreateWindowExW(0, kPlainClass, u"Please wait", ui::WS_POPUP, 0, 0, 10, 10,
                                          nullptr, 0);
    ui::SetWindowLongPtrW(dialog, ui::GWLP_USERDATA, reinterpret_cast<intptr_t>(sheet_.load()));
    wait_dialog_open_ = true;
    state_.waitDialog.Opened(dialog);
    ui::MSG msg;
    while (ui::IsWindow(dialog) && ui::GetMessageW(&msg)) ui::DispatchMessageW(msg);
    state_.waitDialog.Closed();
    wait_dialog_open_ = false;
  }

  InstallerState& state_;
  std::atomic<ui::HWND> sheet_{nullptr};
  std::atomic<int> wait_dialogs_shown_{0};
  std::atomic<bool> wait_dialog_open_{false};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

// The spooler has a printer of that name (it opens).
inline bool PrinterThere(std::u16string_view name) {
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(name, &printer)) return false;
  spool::ClosePrinter(printer);
  return true;
}

class RemovalFixture : public SpoolerFixture {
 protected:
  static void AddTcpPort(std::u16string_view name) {
    ASSERT_TRUE(spool::AddPort({std::u16string(name), spool::kTcpPortMonitorName,
                                spool::kTcpPortDescription, 0, 0}));
  }
  std::vector<std::string> LogLines() const { return state_.log.Lines(); }

  InstallerState state_;
};

}  // namespace qvk::setup
