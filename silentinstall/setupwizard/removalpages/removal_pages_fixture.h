#pragma once
// A simulated machine with the driver package beside the installer, and a
// wizard that runs pages as the installer's sheet does (the sheet's removal
// pages, WM_APPEND_REMOVAL_PAGES answered, WM_CONNECTION_TYPE_CHOSEN
// recorded), modally on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/process/module.h"
#include "platform/spool/drivers.h"
#include "platform/spool/installed_drivers.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/sheet_classes.h"
#include "platform/ui/directory/ui_testing.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/removal/removal_fixture.h"
#include "silentinstall/setupwizard/removalpages/sheet_pages.h"
#include "silentinstall/setupwizard/removalpages/sheet_pages_testing.h"
#include "silentinstall/setupwizard/state/sheet_messages.h"

namespace qvk::setup {

inline constexpr char16_t kPackageModel[] = u"ORBANE QVK7100";
inline constexpr uint64_t kPackageVersion = spool::DriverVersion(1, 2, 3, 4);

class RemovalWizard : public ui::PropertySheet {
 public:
  explicit RemovalWizard(InstallerState& state, std::u16string caption = kUninstallCaption)
      : ui::PropertySheet(std::move(caption)), pages(state, *this, services) {
    services.startVersionCheckThread = [this] {
      ++versionChecksStarted;
      return 0;  // none started: Next and Cancel stay enabled
    };
    header().dwFlags = ui::PSH_WIZARD97 | ui::PSH_WATERMARK;
    header().hInstance = process::OwnModuleHandle();
    header().pszbmWatermark = 132;
  }
  PageServices services;
  RemovalSheetPages pages;
  std::atomic<int> connectionTypeChosen{0};
  std::atomic<int> versionChecksStarted{0};  // the last WM_CONNECTION_TYPE_CHOSEN's lParam

 protected:
  bool OnMessage(ui::UINT message, ui::WPARAM, ui::LPARAM lparam, ui::LRESULT* result) override {
    if (message == WM_APPEND_REMOVAL_PAGES) {
      *result = pages.OnAddRemovalPages();
      return true;
    }
    if (message == WM_CONNECTION_TYPE_CHOSEN) {
      connectionTypeChosen = static_cast<int>(lparam);
      *result = 0;
      return true;
    }
    return false;
  }
};

inline constexpr char16_t kPackageInstallerFolder[] = u"C:\\QVK7100Setup\\";
inline constexpr char16_t kPackageInf[] = u"C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf";

// The package's INF where the installer finds it beside itself, of the
// version kPackageVersion with the one model kPackageModel.
inline void WritePackageInf() {
  const std::string inf =
      "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=ORBANE\r\n"
      "DriverVer=12/01/2026,1.2.3.4\r\n\r\n[Manufacturer]\r\nORBANE=ORB\r\n\r\n[ORB]\r\n"
      "\"ORBANE QVK7100\" = QVK7100.Install,ORBANEQVK7100ABCD,USBPRINT\\ORBANEQVK7100ABCD\r\n";
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\QVK7100Setup\\Printer Driver"));
  ASSERT_TRUE(files::WriteFileBytes(
      kPackageInf, {reinterpret_cast<const uint8_t*>(inf.data()), inf.size()}));
}
// The package's driver for `environment`, as an installation leaves it.
inline void InstallPackageDriver(std::u16string_view environment = spool::kEnvironmentX64) {
  spool::DriverInfo6 driver;
  driver.name = kPackageModel;
  driver.environment = std::u16string(environment);
  driver.driverPath = u"UNIDRV.DLL";
  driver.provider = u"ORBANE";
  driver.driverVersion = kPackageVersion;
  ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
}
inline void AddPackagePrinter(std::u16string name) {
  spool::PrinterInfo2 printer;
  printer.printerName = std::move(name);
  printer.portName = u"USB001";
  printer.driverName = kPackageModel;
  ASSERT_TRUE(spool::AddPrinter(printer));
}

class RemovalPagesFixture : public RemovalFixture {
 protected:
  void SetUp() override {
    RemovalFixture::SetUp();
    WritePackageInf();
    Prepare(state_);
  }
  void TearDown() override {
    if (thread_.joinable()) {
      ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
      thread_.join();
    }
    wizard_.reset();
    RemovalFixture::TearDown();
  }
  static void Prepare(InstallerState& state) {
    state.installerFolder = kPackageInstallerFolder;
    state.infPath = kPackageInf;
    state.packageDriverVersion = kPackageVersion;
  }
  // Runs `wizard_` (made by the test, its first page added) and waits until
  // its first page shows.
  void Run() {
    thread_ = std::thread([this] { result_ = wizard_->DoModal(); });
    window_ = ui::WaitForWindow(wizard_->caption());
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(ui::WaitUntil([this] { return PageShown(); }));
    ASSERT_TRUE(ui::SyncWithWindow(window_));  // the first page's posted buttons
  }
  void StartRemoval() {
    wizard_ = std::make_unique<RemovalWizard>(state_);
    wizard_->AddPage(&wizard_->pages.removePage);
    Run();
  }
  bool PageShown() const {
    const int current = ui::PropertySheetCurrentPage(window_);
    return current >= 0 && ui::IsWindowVisible(ui::PropertySheetPageWindow(window_, current));
  }
  // The result of DoModal once the wizard has ended.
  intptr_t Ended() {
    thread_.join();
    return result_;
  }
  // The wizard's button, and it pressed as a person would.
  ui::HWND Button(int id) const { return ui::GetDlgItem(window_, id); }
  std::u16string Label(int id) const { return ui::GetWindowTextW(Button(id)); }
  bool Click(int id) {
    return ui::UiDriver(window_).click(id) && ui::WaitUntil([this] { return PageShown(); }) &&
           ui::SyncWithWindow(window_);
  }
  ui::HWND Page() const {
    return ui::PropertySheetPageWindow(window_, ui::PropertySheetCurrentPage(window_));
  }
  ui::UiDriver OnPage() const { return ui::UiDriver(Page()); }
  std::vector<uintptr_t> PageTemplates() const { return WizardPageTemplates(window_); }
  // A snapshot of the page shown, for a person to look at: into the folder
  // QVK_REMOVAL_PAGES_PNG_DIR names, else the test's root.
  void Snapshot(const char* name) const {
    const char* folder = std::getenv("QVK_REMOVAL_PAGES_PNG_DIR");
    const auto png = (folder ? std::filesystem::path(folder) : root()) / name;
    std::string error;
    EXPECT_TRUE(ui::SnapshotWindow(window_, png, &error)) << error;
  }

  std::unique_ptr<RemovalWizard> wizard_;
  std::thread thread_;
  std::atomic<intptr_t> result_{0};
  ui::HWND window_ = nullptr;
};

}  // namespace qvk::setup
