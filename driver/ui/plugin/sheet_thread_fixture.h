#pragma once
// What the page tests share: a queue's property sheet opened through the
// core-driver stand-in on a thread of its own, as a program's would be (the
// UI plug-in stays loaded for the fixture's life, so that what it keeps for
// the process outlives one sheet, as in a program that opens several); and a
// page's modal dialog run on a thread of its own.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/process/module.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box_testing.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/ui_testing.h"
#include "platform/unidrv/ui/core_ui.h"

namespace qvk::test {

// Where a test keeps a window's snapshot for a person to look at (the
// build's snapshot folder, made when missing).
inline std::filesystem::path SnapshotPath(const char* name) {
  const std::filesystem::path folder = QVK_SNAPSHOT_DIR;
  std::filesystem::create_directories(folder);
  return folder / name;
}

// Opens the dialog modally on a thread of its own, runs `act` on it once it
// is shown, and gives the dialog's result (-100 when it never showed).
template <typename Act>
intptr_t RunModalDialog(const ui::DialogTemplate& dialog, ui::DialogProc proc, ui::LPARAM param,
                        Act act) {
  std::atomic<ui::HWND> opened{nullptr};
  const uint64_t token = ui::WatchDialogOpens([&](ui::HWND shown) { opened = shown; });
  std::atomic<intptr_t> result{-100};
  std::thread thread(
      [&] { result = ui::DialogBoxIndirectParamW(dialog, nullptr, std::move(proc), param); });
  ui::WaitUntil([&] { return opened.load() != nullptr; });
  ui::UnwatchDialogOpens(token);
  if (opened.load()) act(ui::UiDriver(opened.load()));
  thread.join();
  return result;
}

class SheetThread {
 public:
  SheetThread() : plugin_(process::LoadLibraryFrom(unidrv::kUiPluginFile, BinDir())) {}
  ~SheetThread() { Close(); }
  SheetThread(const SheetThread&) = delete;
  SheetThread& operator=(const SheetThread&) = delete;

  // Opens the sheet of `queue` and shows page `index`; the sheet's window,
  // null when it could not be opened.
  ui::HWND Open(std::u16string_view queue, unidrv::SheetKind kind, int index = 0) {
    Close();
    opened_ = false;
    const std::u16string name(queue);
    thread_ = std::thread([this, name, kind] {
      unidrv::UiPluginSession session;
      std::string error;
      if (session.Open(BinDir(), unidrv::kUiPluginFile, unidrv::DefaultCoreFeatures(), &error)) {
        if (auto run = unidrv::PropertySheetRun::Open(session, name, kind, &error)) {
          sheet_ = run->sheet();
          opened_ = true;
          ui::MSG msg;
          while (!run->Closed() && ui::GetMessageW(&msg)) {
            if (!ui::IsDialogMessageW(run->sheet(), msg)) ui::DispatchMessageW(msg);
          }
          run->Close();
        }
      }
      opened_ = true;  // also when the sheet could not be opened
    });
    if (!ui::WaitUntil([&] { return opened_.load(); }) || !sheet_) return nullptr;
    if (index != 0) ui::SendMessageW(sheet_, ui::PSM_SETCURSEL, index, 0);
    page_ = ui::PropertySheetPageWindow(sheet_, index);
    if (!page_ || !ui::SyncWithWindow(page_)) return nullptr;
    return sheet_;
  }

  // Ends the sheet with OK or Cancel and waits for its thread.
  void Close(int button = ui::IDCANCEL_COMMAND) {
    if (!thread_.joinable()) return;
    if (sheet_ && ui::IsWindow(sheet_)) {
      ui::PostMessageW(sheet_, ui::WM_COMMAND, ui::MAKEWPARAM(static_cast<uint16_t>(button), 0), 0);
      ui::PostMessageW(sheet_, ui::WM_NULL, 0, 0);
    }
    thread_.join();
    sheet_ = page_ = nullptr;
  }

  ui::HWND sheet() const { return sheet_; }
  ui::HWND page() const { return page_; }
  // A button clicked as a modal window it opens needs: posted to the page.
  void PostClick(int id) const {
    ui::PostMessageW(page_, ui::WM_COMMAND,
                     ui::MAKEWPARAM(static_cast<uint16_t>(id), ui::BN_CLICKED),
                     reinterpret_cast<ui::LPARAM>(ui::GetDlgItem(page_, id)));
  }

 private:
  process::Module plugin_;
  ui::MessageBoxStandIn boxes_;  // the card page's reports
  std::thread thread_;
  std::atomic<bool> opened_{false};
  ui::HWND sheet_ = nullptr;
  ui::HWND page_ = nullptr;
};

}  // namespace qvk::test
