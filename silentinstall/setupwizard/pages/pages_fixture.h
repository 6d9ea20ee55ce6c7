#pragma once
// A wizard sheet in the installer's form (Wizard97, the watermark 132, the
// installer's caption) run modally on a thread of its own, over a simulated
// machine with its spooler; the pages' services recorded or answered as a
// test sets. Snapshots go to QVK_SETUP_PAGES_PNG_DIR when it is set (the
// folder's committed pictures), else into the test's root.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/module.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/dialogs/sheet_classes.h"
#include "platform/ui/directory/ui_testing.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/pages/page_services.h"
#include "silentinstall/setupwizard/spooler/spooler_fixture.h"
#include "silentinstall/setupwizard/state/installer_state.h"
#include "silentinstall/setupwizard/state/sheet_messages.h"

namespace qvk::setup {

inline constexpr uint16_t kWatermark = 132;

// The sheet: it hears the connection type and hands it to `on_type`.
class PagesSheet : public ui::PropertySheet {
 public:
  PagesSheet() : ui::PropertySheet(kInstallerCaption) {
    header().dwFlags = ui::PSH_WIZARD97 | ui::PSH_WATERMARK;
    header().hInstance = process::OwnModuleHandle();
    header().pszbmWatermark = kWatermark;
  }
  std::function<void(uint32_t)> on_type;
  std::vector<uint32_t> types;

 protected:
  bool OnMessage(ui::UINT message, ui::WPARAM, ui::LPARAM lparam, ui::LRESULT* result) override {
    if (message != WM_CONNECTION_TYPE_CHOSEN) return false;
    types.push_back(static_cast<uint32_t>(lparam));
    if (on_type) on_type(static_cast<uint32_t>(lparam));
    *result = 0;
    return true;
  }
};

class PagesTest : public SpoolerFixture {
 protected:
  void TearDown() override {
    if (thread_.joinable()) {
      ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
      thread_.join();
    }
    SpoolerFixture::TearDown();
  }
  // Runs `sheet` until a page is shown.
  void Run(ui::PropertySheet& sheet) {
    ended_ = false;
    thread_ = std::thread([this, &sheet] {
      result_ = sheet.DoModal();
      ended_ = true;
    });
    window_ = ui::WaitForWindow(kInstallerCaption);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(ui::WaitUntil([this] { return PageWindow() != nullptr; }));
  }
  // The sheet's answer once it has ended; a sheet still open after the
  // driver's wait is a failure, and is closed.
  intptr_t Ended() {
    if (!ui::WaitUntil([this] { return ended_.load(); })) {
      ADD_FAILURE() << "the sheet did not end: on page " << ui::PropertySheetCurrentPage(window_)
                    << ", Cancel " << (Sheet().enabled(ui::IDCANCEL_COMMAND) ? "enabled" : "disabled");
      ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
    }
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  ui::HWND PageWindow() const {
    const int current = ui::PropertySheetCurrentPage(window_);
    ui::HWND page = ui::PropertySheetPageWindow(window_, current);
    return current >= 0 && ui::IsWindowVisible(page) ? page : nullptr;
  }
  // Waits until the page of template `id` is the one shown.
  ui::HWND WaitForPage(int index) {
    ui::HWND page = nullptr;
    ui::WaitUntil([&] {
      page = ui::PropertySheetCurrentPage(window_) == index ? PageWindow() : nullptr;
      return page != nullptr;
    });
    return page;
  }
  ui::UiDriver Sheet() const { return ui::UiDriver(window_); }
  ui::UiDriver Page() const { return ui::UiDriver(PageWindow()); }

  // The sheet's picture, for a person to look at.
  void Snapshot(const char* name) {
    const char* folder = std::getenv("QVK_SETUP_PAGES_PNG_DIR");
    const std::filesystem::path png = (folder ? std::filesystem::path(folder) : root()) / name;
    std::string error;
    ASSERT_TRUE(ui::SyncWithWindow(window_));
    EXPECT_TRUE(ui::SnapshotWindow(window_, png, &error)) << error;
  }

  InstallerState state_;
  PageServices services_;
  std::thread thread_;
  std::atomic<intptr_t> result_{-1};
  std::atomic<bool> ended_{false};
  ui::HWND window_ = nullptr;
};

}  // namespace qvk::setup
