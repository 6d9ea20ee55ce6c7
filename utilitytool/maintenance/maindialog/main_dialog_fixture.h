#pragma once
// The main dialog on a thread of its own against the simulated printer,
// for the dialog's tests and its workers' tests: the queue, the printer's
// log by connection, a person's clicks and the waits for the threads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/controls/tree_view.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/testing/port_fixture.h"
#include "utilitytool/maintenance/maindialog/main_dialog.h"
#include "utilitytool/maintenance/texts/utility_strings.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

namespace qvk::utility {

using Bytes = std::vector<uint8_t>;

constexpr char16_t kQueue[] = u"P1";
constexpr char16_t kTitle[] = u"P1_UtilityTool";
constexpr uint32_t kWaitMs = 20'000;
constexpr uint32_t kUsbPort = 3;

// The read codes of the groups in exchange order, and their sizes.
struct GroupCode {
  const char* read;
  size_t size;
};
constexpr GroupCode kGroups[] = {
    {"1C010500", 32},  {"1C010400", 16}, {"1C010800", 196}, {"1C010700", 32}, {"1C010100", 32},
    {"1C010600", 32},  {"1C020100", 31}, {"1C020200", 36},  {"1C020300", 10}, {"1C020400", 32},
    {"1C020500", 156}, {"1C020600", 36}, {"1C020700", 40},  {"1C020900", 32}, {"1C020A00", 32},
    {"1C020801", 31},  {"1C020802", 31}, {"1C020803", 31},  {"1C020804", 31},
};
constexpr char kStatusCode[] = "1C010200";

inline std::string CodeHex(const Bytes& request) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = 4; i < 8 && i < request.size(); ++i) {
    hex += kDigits[request[i] >> 4];
    hex += kDigits[request[i] & 0xF];
  }
  return hex;
}

// The dialog on a thread of its own against the simulated printer, as the
// program opens it: on the queue's USB port, whose waits run on the real
// clock, so that the pauses can run on the test clock; on its TCP/IP port
// (MainDialogOverTcp), where the port's own waits follow the platform clock.
class MainDialogTest : public test::PortTest {
 protected:
  virtual bool OverTcp() const { return false; }
  void SetUp() override {
    PortTest::SetUp();
    directory_ = std::make_unique<ui::WindowDirectoryServer>();
    log_path_ = root() / "printersim.log";
    printersim::SimOptions options{.logPath = log_path_};
    if (!OverTcp()) options.usbPortNumber = kUsbPort;
    sim_ = StartSim(options);
    ASSERT_TRUE(sim_);
    if (OverTcp()) {
      ASSERT_TRUE(
          printersim::InstallTcpQueue(kQueue, u"QVK_NET", test::Utf16(sim_->addressText())));
    } else {
      ASSERT_TRUE(printersim::InstallUsbQueue(kQueue, kUsbPort));
    }
    Bytes info(40, 0);
    info[33] = 1;
    State().SetInfo(info);
    for (const GroupCode& group : kGroups)
      ASSERT_TRUE(State().SetBlock(group.read, Bytes(group.size)));
    State().SetCleaning(Bytes(72, 0));
    ASSERT_TRUE(State().SetBlock(kStatusCode, Bytes(32)));
    ASSERT_TRUE(State().SetPassword("123456"));
    statusmonitor::InstallStatusStringIni();
  }
  void TearDown() override {
    Close();
    if (printer_) spool::ClosePrinter(printer_);
    directory_.reset();
    PortTest::TearDown();
  }
  printersim::SimState& State() { return sim_->printer().state(); }

  // The port's waits: the network ones long enough for a loaded machine; the
  // USB ones short, as the tests of a printer that goes quiet wait them out.
  static printerport::PortSettings Patient() {
    printerport::PortSettings settings = test::SilentPrinterSettings();
    settings.tcpReplyTimeoutMs = 5000;
    settings.connectWaitMs = 3000;
    settings.queryReplyWaitMs = 3000;
    return settings;
  }
  void Open(uint32_t language = 1033, printerport::PortSettings settings = Patient()) {
    opened_ = false;
    ui_thread_ = std::thread([this, language, settings] {
      VE930DaduvarErudEve dialog(kQueue, nullptr, settings);
      SetUiLanguage(dialog, static_cast<int32_t>(language));
      dialog_ = &dialog;
      opened_ = true;
      dialog.DoModal();
      closing_ = true;
      dialog_ = nullptr;
    });
    ASSERT_TRUE(ui::WaitUntil([&] { return opened_.load(); }));
    window_ = ui::WaitForWindow(kTitle, kWaitMs);
    ASSERT_NE(window_, nullptr);
  }
  void Close() {
    if (!ui_thread_.joinable()) return;
    if (window_) ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
    ui_thread_.join();
    SetDialogLanguage(0);
  }
  UtilityShared& Shared() { return dialog_.load()->shared(); }
  // Once the status poll and the customer-characters read of this
  // dialog's start have ended and enabled the controls.
  bool Settled() {
    ui::UiDriver driver = Driver();
    return ui::WaitUntil(
        [&] {
          return Shared().pollsDone > 0 && !Shared().charsReaderRunning &&
                 driver.enabled(kImportButton) && driver.enabled(kTreeId);
        },
        kWaitMs);
  }
  // Until the operation's worker ended (the status poller runs on) and
  // what it posted reached the dialog.
  bool WorkerEnded() {
    return ui::WaitUntil([&] { return dialog_.load()->running_workers() == 1; }, kWaitMs) &&
           Driver().sync();
  }
  ui::UiDriver Driver() { return ui::UiDriver(window_); }
  ui::HWND Tree() { return ui::GetDlgItem(window_, kTreeId); }

  std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    for (const ui::TreeLine& line : ui::TreeView_ShownLines(Tree())) {
      lines.push_back(std::string(2 * static_cast<size_t>(line.depth), ' ') +
                      text::ToUtf8(line.text) + (line.selected ? " *" : ""));
    }
    return lines;
  }
  // A person's click on a tree item by its path.
  bool Select(const std::u16string& path) {
    std::string error;
    const bool done = ui::ActOnHostWindow(kTitle, u"select", {u"1000", path}, &error);
    EXPECT_TRUE(done) << error;
    return done;
  }
  // Until no read runs and the reader's last switch reached the controls.
  bool ReadDone() {
    return ui::WaitUntil(
               [&] {
                 return dialog_.load() && Shared().readDone && Shared().readDone->IsSet() &&
                        !Shared().reading;
               },
               kWaitMs) &&
           Driver().sync();
  }
  // Until `count` more settings connections than `before` were opened and
  // the last read ended.
  bool ReadsAfter(size_t before, size_t count = 1) {
    return ui::WaitUntil([&] { return SettingsConnections().size() >= before + count; }, kWaitMs) &&
           ReadDone();
  }
  // The requests of each TCP connection of the log, the status requests
  // left out: {connection, request codes}.
  std::map<int, std::vector<std::string>> SettingsConnections() {
    std::map<int, std::vector<std::string>> connections;
    std::ifstream log(log_path_);
    std::string channel, what, hex;
    int number = 0;
    for (std::string line; std::getline(log, line);) {
      std::istringstream words(line);
      if (!(words >> channel >> number >> what) || what != "request") continue;
      if (channel != "tcp" && channel != "usb") continue;
      hex.clear();
      for (std::string part; words >> part;) hex += part;
      if (hex.size() < 16 && hex.substr(0, 6) != "1D5288") continue;
      const std::string code = hex.substr(0, 6) == "1D5288" ? "1D5288" : hex.substr(8, 8);
      if (code == kStatusCode) continue;
      connections[number].push_back(code);
    }
    return connections;
  }
  size_t StatusRequests() const {
    size_t count = 0;
    for (const Bytes& request : sim_->Requests()) count += CodeHex(request) == kStatusCode;
    return count;
  }
  // A job of the queue that the spooler shows as printing (its document
  // stays open until the test ends).
  void AddPrintingJob() {
    ASSERT_TRUE(spool::OpenPrinter(kQueue, &printer_));
    const uint32_t id = spool::StartDocPrinter(printer_, {u"card", u"", u"RAW"});
    ASSERT_NE(id, 0u);
    reg::Key key;
    ASSERT_EQ(
        reg::OpenKey(
            reg::Hive::LocalMachine,
            spool::PrinterKey(kQueue).path + u"\\Jobs\\" + text::ToUtf16(std::to_string(id)), &key),
        ERROR_SUCCESS);
    reg::SetDword(key, u"Status", spool::JOB_STATUS_PRINTING);
  }
  void SetStatusBlock(Bytes area) { ASSERT_TRUE(State().SetBlock(kStatusCode, std::move(area))); }

  std::filesystem::path log_path_;
  std::unique_ptr<printersim::SimServer> sim_;
  std::unique_ptr<ui::WindowDirectoryServer> directory_;
  ui::MessageBoxStandIn boxes_;
  std::thread ui_thread_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> closing_{false};
  std::atomic<VE930DaduvarErudEve*> dialog_{nullptr};
  ui::HWND window_ = nullptr;
  spool::PrinterHandle printer_{};
};

class MainDialogOverTcp : public MainDialogTest {
 protected:
  bool OverTcp() const override { return true; }
};

}  // namespace qvk::utility
