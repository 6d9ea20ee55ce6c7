#pragma once
// A queue's property sheet opened through the core-driver stand-in on a
// thread of its own, as a program's would be: the thread runs the sheet's
// message loop until the sheet ends, while the test acts on its pages.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/module.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/unidrv/ui/core_ui.h"

namespace qvk::test {

class SheetThread {
 public:
  SheetThread() = default;
  ~SheetThread() { Close(); }
  SheetThread(const SheetThread&) = delete;
  SheetThread& operator=(const SheetThread&) = delete;

  // Opens the sheet of `queue` with the plug-in of `folder` (the build's by
  // default) and shows page `index`; the sheet's window, null when it could
  // not be opened or the page not shown. `param_flags` go into the page
  // parameters' dwFlags (com::DM_NOPERMISSION).
  ui::HWND Open(std::u16string_view queue, unidrv::SheetKind kind, int index = 0,
                const std::filesystem::path& folder = BinDir(), uint32_t param_flags = 0) {
    Close();
    opened_ = accepted_ = false;
    options_.clear();
    thread_ = std::thread([this, name = std::u16string(queue), kind, folder, param_flags] {
      unidrv::UiPluginSession session;
      std::string error;
      if (session.Open(folder, unidrv::kUiPluginFile, unidrv::DefaultCoreFeatures(), &error)) {
        if (auto run = unidrv::PropertySheetRun::Open(session, name, kind, &error, param_flags)) {
          sheet_ = run->sheet();
          opened_ = true;
          ui::MSG msg;
          while (!run->Closed() && ui::GetMessageW(&msg)) {
            if (!ui::IsDialogMessageW(run->sheet(), msg)) ui::DispatchMessageW(msg);
          }
          run->Close();
          accepted_ = run->Accepted();
        }
        options_ = session.SetOptionsCalls();
      }
      opened_ = true;  // also when the sheet could not be opened
    });
    if (!ui::WaitUntil([&] { return opened_.load(); }) || !sheet_) return nullptr;
    return ShowPage(index) ? sheet_.load() : nullptr;
  }

  // Shows page `index` as the navigation bar shows it; the page's window,
  // null when the sheet has no such page.
  ui::HWND ShowPage(int index) {
    if (ui::PropertySheetCurrentPage(sheet_) != index)
      ui::SendMessageW(sheet_, ui::PSM_SETCURSEL, static_cast<ui::WPARAM>(index), 0);
    page_ = ui::PropertySheetPageWindow(sheet_, index);
    if (!page_ || !ui::SyncWithWindow(page_)) page_ = nullptr;
    return page_;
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
  // Once the sheet is closed: whether it ended with its settings stored, and
  // the core options the plug-in set.
  bool Accepted() const { return accepted_; }
  const std::vector<unidrv::SetOptionsCall>& OptionsSet() const { return options_; }

  // A button clicked as a modal window it opens needs: posted to the page.
  void PostClick(int id) const {
    ui::PostMessageW(page_, ui::WM_COMMAND,
                     ui::MAKEWPARAM(static_cast<uint16_t>(id), ui::BN_CLICKED),
                     reinterpret_cast<ui::LPARAM>(ui::GetDlgItem(page_, id)));
  }

 private:
  std::thread thread_;
  std::atomic<bool> opened_{false};
  std::atomic<ui::HWND> sheet_{nullptr};
  ui::HWND page_ = nullptr;
  std::atomic<bool> accepted_{false};
  std::vector<unidrv::SetOptionsCall> options_;
};

// A sheet as a program opens it: the build's UI plug-in stays loaded for
// this object's life, so that what it keeps for the process outlives one
// sheet, as in a program that opens several; the card page's reports go to
// a message-box stand-in.
class ProgramSheet : public SheetThread {
 public:
  ProgramSheet() : plugin_(process::LoadLibraryFrom(unidrv::kUiPluginFile, BinDir())) {}
  ~ProgramSheet() { Close(); }  // before the plug-in goes

 private:
  process::Module plugin_;
  ui::MessageBoxStandIn boxes_;
};

}  // namespace qvk::test
