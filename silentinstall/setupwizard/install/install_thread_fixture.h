#pragma once
// What the install thread's tests share: a simulated machine with the
// package beside the installer and the built pnputil and rundll32 in its
// system directory, both recorded; the installer's state for one run; and a
// stand-in of the wizard (the sheet with its buttons and the installing
// page) on a window thread of its own, recording what the thread tells it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/setup/inf_fixture.h"
#include "platform/setup/pnp/pnp.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/system_testing.h"
#include "platform/testing/child_process.h"
#include "platform/ui/core/window.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/ui_testing.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"
#include "silentinstall/setupwizard/install/install_thread.h"

namespace qvk::setup::test {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// The variables naming the files the recording stand-ins write.
inline constexpr char kRunLogVariable[] = "QVK_INSTALL_TEST_RUNS";
inline constexpr char kMonitorLogVariable[] = "QVK_INSTALL_TEST_MONITOR";

// A stand-in of the wizard: a sheet window with Finish (titled "Finish")
// and Cancel, both disabled, and the installing page, a child of the sheet.
// The page records kInstallFailedMessage (with the printer name) and
// kInstallSucceededMessage; the sheet records the PSM_SETWIZBUTTONS it gets.
class WizardStandIn {
 public:
  struct PageMessage {
    ui::UINT message = 0;
    std::u16string printer;
    bool operator==(const PageMessage&) const = default;
  };

  explicit WizardStandIn(InstallerState& state) {
    thread_ = std::thread([this] { Run(); });
    EXPECT_TRUE(ui::WaitUntil([&] { return page_.load() != nullptr; }));
    state.sheet = sheet_;
    state.installingPage = page_;
  }
  ~WizardStandIn() {
    ui::PostMessageW(sheet_, ui::WM_CLOSE, 0, 0);
    thread_.join();
  }
  std::vector<PageMessage> PageMessages() const {
    std::lock_guard lock(mutex_);
    return page_messages_;
  }
  std::vector<ui::LPARAM> ButtonSettings() const {
    std::lock_guard lock(mutex_);
    return button_settings_;
  }
  // True once the sheet has handled everything posted to it so far: a
  // marker posted now comes after it.
  bool Settle() {
    const int marker = ++markers_posted_;
    ui::PostMessageW(sheet_, kMarkerMessage, static_cast<ui::WPARAM>(marker), 0);
    return ui::WaitUntil([&] { return markers_handled_.load() >= marker; });
  }
  std::u16string FinishText() const {
    return ui::GetWindowTextW(ui::GetDlgItem(sheet_, ui::ID_WIZFINISH));
  }
  bool Enabled(int id) const { return ui::IsWindowEnabled(ui::GetDlgItem(sheet_, id)); }

 private:
  static constexpr char16_t kSheetClass[] = u"InstallSheetStandIn";
  static constexpr char16_t kPageClass[] = u"InstallingPageStandIn";
  static constexpr char16_t kButtonClass[] = u"InstallButtonStandIn";
  static constexpr ui::UINT kMarkerMessage = ui::WM_USER + 1;

  static WizardStandIn* Self(ui::HWND window) {
    return reinterpret_cast<WizardStandIn*>(ui::GetWindowLongPtrW(window, ui::GWLP_USERDATA));
  }
  static ui::LRESULT SheetProcedure(ui::HWND w, ui::UINT m, ui::WPARAM wp, ui::LPARAM lp) {
    WizardStandIn* self = Self(w);
    if (self && m == ui::PSM_SETWIZBUTTONS) {
      std::lock_guard lock(self->mutex_);
      self->button_settings_.push_back(lp);
      return 0;
    }
    if (self && m == kMarkerMessage) {
      self->markers_handled_ = static_cast<int>(wp);
      return 0;
    }
    if (m == ui::WM_CLOSE) {
      ui::DestroyWindow(w);
      ui::PostQuitMessage(0);
      return 0;
    }
    return ui::DefWindowProcW(w, m, wp, lp);
  }
  static ui::LRESULT PageProcedure(ui::HWND w, ui::UINT m, ui::WPARAM wp, ui::LPARAM lp) {
    WizardStandIn* self = Self(w);
    if (self && (m == kInstallFailedMessage || m == kInstallSucceededMessage)) {
      std::lock_guard lock(self->mutex_);
      self->page_messages_.push_back(
          {m, lp ? std::u16string(reinterpret_cast<const char16_t*>(lp)) : u""});
      return 0;
    }
    return ui::DefWindowProcW(w, m, wp, lp);
  }
  void Run() {
    static const bool registered = ui::RegisterClassW(kSheetClass, SheetProcedure) &&
                                   ui::RegisterClassW(kPageClass, PageProcedure) &&
                                   ui::RegisterClassW(kButtonClass, ui::DefWindowProcW);
    (void)registered;
    const ui::HWND sheet = ui::CreateWindowExW(0, kSheetClass, u"Orbane Printer Installer",
                                               ui::WS_POPUP, 0, 0, 500, 400, nullptr, 0);
    ui::SetWindowLongPtrW(sheet, ui::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
    ui::CreateWindowExW(0, kButtonClass, u"Finish", ui::WS_CHILD | ui::WS_DISABLED, 0, 0, 10, 10,
                        sheet, static_cast<uint16_t>(ui::ID_WIZFINISH));
    ui::CreateWindowExW(0, kButtonClass, u"Cancel", ui::WS_CHILD | ui::WS_DISABLED, 0, 0, 10, 10,
                        sheet, static_cast<uint16_t>(ui::IDCANCEL));
    const ui::HWND page =
        ui::CreateWindowExW(0, kPageClass, u"", ui::WS_CHILD, 0, 0, 500, 350, sheet, 0);
    ui::SetWindowLongPtrW(page, ui::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
    sheet_ = sheet;
    page_ = page;
    ui::MSG msg;
    while (ui::GetMessageW(&msg)) ui::DispatchMessageW(msg);
  }

  std::thread thread_;
  ui::HWND sheet_ = nullptr;
  std::atomic<ui::HWND> page_{nullptr};
  int markers_posted_ = 0;
  std::atomic<int> markers_handled_{0};
  mutable std::mutex mutex_;
  std::vector<PageMessage> page_messages_;
  std::vector<ui::LPARAM> button_settings_;
};

class InstallThreadTest : public PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    run_log_ = root() / "runs.txt";
    monitor_log_ = root() / "monitor.txt";
    ::setenv(kRunLogVariable, run_log_.c_str(), 1);
    ::setenv(kMonitorLogVariable, monitor_log_.c_str(), 1);
    state_.installerFolder = kInstallerFolder;
    state_.infPath = kInstallerInf;
    ASSERT_TRUE(files::EnsureWindowsFolder(SystemFolder()));
  }
  void TearDown() override {
    // A status monitor the thread started writes its log before its machine goes.
    if (StatusMonitorStarted()) WaitForMonitorStart();
    spool::ClearInjectedFailures();
    ::unsetenv(kRunLogVariable);
    ::unsetenv(kMonitorLogVariable);
    PackageTest::TearDown();
  }

  static std::u16string SystemFolder() {
    return files::KnownFolderPath(files::KnownFolder::System);
  }
  static fs::path HostSystemFolder() { return *files::HostPath(SystemFolder()); }

  // The package beside the installer; its status monitor writes its command
  // line and its current folder to the monitor log.
  void PutInstallerPackage(const std::string& inf = PackageInfText()) {
    PutPackage(inf, kInstallerPackageFolder);
    PutScript(std::u16string(kInstallerPackageFolder) + u"\\QVK7100SM",
              std::string("{ printf '%s\\n' \"$QVK_COMMAND_LINE\"; pwd; } > \"$") +
                  kMonitorLogVariable + "\"\n");
  }
  // The built program under its own name in the system directory, behind a
  // script that first appends its command line to the run log.
  static void PutRecordedSystemProgram(const std::string& host_name) {
    const fs::path built = HostSystemFolder() / (host_name + "-built");
    fs::copy_file(qvk::test::BinDir() / host_name, built, fs::copy_options::overwrite_existing);
    PutScript(SystemFolder() + u"\\" + text::ToUtf16(host_name),
              std::string("printf '%s\\n' \"$QVK_COMMAND_LINE\" >> \"$") + kRunLogVariable +
                  "\"\nexec \"" + built.string() + "\" \"$@\"\n");
  }
  static void PutScript(const std::u16string& path, const std::string& body) {
    Write(path, "#!/bin/sh\n" + body);
    fs::permissions(*files::HostPath(path), fs::perms::owner_exec, fs::perm_options::add);
  }
  // The system programs every installation runs.
  void PutSystemPrograms() {
    PutRecordedSystemProgram("pnputil");
    PutRecordedSystemProgram("rundll32");
  }

  // The command lines the recorded programs were started with, in order.
  Lines Runs() const { return FileLines(run_log_); }
  Lines MonitorStart() const { return FileLines(monitor_log_); }
  // The status monitor's two lines once it has written them (bounded: the
  // thread does not wait for the program it starts).
  Lines WaitForMonitorStart() const {
    ui::WaitUntil([&] { return MonitorStart().size() >= 2; }, qvk::test::kProcessWaitMs);
    return MonitorStart();
  }
  // The thread starts the status monitor right after its rescan.
  static bool StatusMonitorStarted() { return RescanCount() > 0; }
  Lines RunsOf(const std::string& program) const {
    Lines found;
    for (const std::string& line : Runs()) {
      if (line.find(program + ".exe") != std::string::npos) found.push_back(line);
    }
    return found;
  }
  static Lines FileLines(const fs::path& file) {
    std::ifstream in(file);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  Lines LogLines() const { return state_.log.Lines(); }
  Lines LogLinesWith(const std::string& part) const {
    Lines found;
    for (const std::string& line : state_.log.Lines()) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }
  // The last `count` lines of the log.
  Lines LastLogLines(size_t count) const {
    const Lines lines = LogLines();
    return Lines(lines.end() - static_cast<ptrdiff_t>(std::min(count, lines.size())), lines.end());
  }
  static bool IsFinishLine(const std::string& line, char level = '0') {
    return line.rfind(std::string(1, level) + ">Install: Finish time: ", 0) == 0;
  }

  void ExpectCompleted() const {
    const Lines last = LastLogLines(2);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0], "0>Install: Result - Complete\n");
    EXPECT_TRUE(IsFinishLine(last[1])) << last[1];
  }

  // The package's version read as the start paths read it.
  void ReadPackageVersion() {
    ASSERT_TRUE(ReadInfDriverVersion(state_.infPath, &state_.packageDriverVersion));
  }
  // A network installation of "ORBANE QVK7100" as "Card" on `port`.
  void NetworkRun(std::u16string port = u"P1") {
    state_.connectionType = kConnectionEthernet;
    state_.portName = std::move(port);
    state_.driverModel = u"ORBANE QVK7100";
    state_.printerName = u"Card";
    ReadPackageVersion();
  }
  static void AddPortOf(std::u16string_view monitor, std::u16string_view port) {
    ASSERT_TRUE(spool::AddPort({std::u16string(port), std::u16string(monitor), u"",
                                spool::PORT_TYPE_WRITE | spool::PORT_TYPE_READ}));
  }

  // The queue's language-monitor switch: its type and bytes.
  static std::pair<uint32_t, std::vector<uint8_t>> MonitorSwitch(std::u16string_view queue) {
    spool::PrinterHandle printer = nullptr;
    if (!spool::OpenPrinter(queue, &printer)) return {0, {}};
    uint32_t type = 0, needed = 0;
    std::vector<uint8_t> data(64);
    const uint32_t status =
        spool::GetPrinterDataEx(printer, u"ObUser", u"LM", &type, data.data(),
                                static_cast<uint32_t>(data.size()), &needed);
    spool::ClosePrinter(printer);
    if (status != ERROR_SUCCESS) return {0, {}};
    data.resize(needed);
    return {type, data};
  }
  static std::vector<uint8_t> SwitchOnBytes() {
    const std::u16string text = u"ENABLELM";
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(0);
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
  }

  size_t SleepsOf(uint32_t ms) const {
    const auto sleeps = clock_.Sleeps();
    return static_cast<size_t>(std::count(sleeps.begin(), sleeps.end(), ms));
  }

  sys::TestClock clock_;
  InstallerState state_;
  fs::path run_log_;
  fs::path monitor_log_;
};

}  // namespace qvk::setup::test
