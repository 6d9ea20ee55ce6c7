// The main dialog with the program's services, against the simulated
// printer: job notices sent to its pipe by qvk_status_send as a process of
// its own, and the configuration files through the file dialogs as windows.
#include "utilitytool/maintenance/services/utility_tool_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/profile.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/message_box_testing.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/window_directory.h"
#include "tools/printersim/testing/port_fixture.h"
#include "utilitytool/maintenance/maindialog/main_dialog.h"
#include "utilitytool/maintenance/maindialog/worker_threads.h"
#include "utilitytool/maintenance/pipe/utility_message.h"
#include "utilitytool/maintenance/pipe/utility_pipe.h"
#include "utilitytool/maintenance/texts/utility_strings.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

namespace qvk::utility {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char16_t kQueue[] = u"Card P";
constexpr char16_t kTitle[] = u"Card P_UtilityTool";
constexpr char kPipe[] = "Card PUTnamedpipe";
constexpr uint32_t kWaitMs = 20'000;
constexpr uint32_t kUsbPort = 4;
constexpr char kStatusRead[] = {0x1C, 0x01, 0x02, 0x00};
constexpr char kStartReply[] = "reply of 2048 bytes: \"StartPrintJob\", then 2022 zero bytes\n";
constexpr char kNoReply[] = "no reply\n";

std::u16string StatusTextOf(uint32_t code) {
  std::u16string text;
  statusmonitor::GetStatusText(1033, code, &text);
  return text;
}

// The dialog on a thread of its own with the program's services, on the
// queue's USB port to the simulated printer.
class ServicesDialogTest : public test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    directory_ = std::make_unique<ui::WindowDirectoryServer>();
    sim_ = StartSim(printersim::SimOptions{.usbPortNumber = kUsbPort});
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallUsbQueue(kQueue, kUsbPort));
    Bytes info(40, 0);
    info[33] = 1;
    sim_->printer().state().SetInfo(info);
    ASSERT_TRUE(sim_->printer().state().SetPassword("123456"));
    ASSERT_TRUE(statusmonitor::InstallStatusStringIni());
    const std::u16string ini = statusmonitor::StatusStringIniPath();
    ASSERT_TRUE(files::WritePrivateProfileStringW(u"English", u"4d000201", u"Printer ready", ini));
    ASSERT_TRUE(files::WritePrivateProfileStringW(u"English", u"4500a008", u"No ribbon", ini));
  }
  void TearDown() override {
    Close();
    directory_.reset();
    PortTest::TearDown();
  }

  void Open() {
    ui_thread_ = std::thread([this] {
      printerport::PortSettings settings = test::FastSettings();
      settings.usbExchangeWaitMs = settings.usbReadWaitMs = 3000;
      VE930DaduvarErudEve dialog(kQueue, nullptr, settings);
      dialog.set_services(&services_);
      SetUiLanguage(dialog, 1033);
      dialog_ = &dialog;
      dialog.DoModal();
      // Once the dialog has stopped its server, nothing answers "Exit/".
      second_stop_ = services_.StopUtilityPipe(dialog) ? 1 : 0;
      dialog_ = nullptr;
      closed_ = true;
    });
    ASSERT_TRUE(ui::WaitUntil([&] { return dialog_.load() != nullptr; }, kWaitMs));
    window_ = ui::WaitForWindow(kTitle, kWaitMs);
    ASSERT_NE(window_, nullptr);
  }
  // True once the dialog has closed (within the bound).
  bool Close() {
    if (!ui_thread_.joinable()) return true;
    ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
    const bool closed = ui::WaitUntil([&] { return closed_.load(); }, kWaitMs);
    if (closed)
      ui_thread_.join();
    else
      ui_thread_.detach();
    SetDialogLanguage(0);
    return closed;
  }
  UtilityShared& Shared() { return dialog_.load()->shared(); }
  ui::UiDriver Driver() { return ui::UiDriver(window_); }

  size_t StatusRequests() const {
    size_t count = 0;
    for (const Bytes& request : sim_->Requests())
      count += request.size() >= 8 &&
               std::equal(std::begin(kStatusRead), std::end(kStatusRead), request.begin() + 4);
    return count;
  }
  // The first status poll has ended and released the controls.
  bool Settled() {
    ui::UiDriver driver = Driver();
    return ui::WaitUntil(
        [&] {
          return StatusRequests() >= 1 && driver.enabled(kImportButton) &&
                 driver.enabled(kTreeId) && Shared().pipeReady->IsSet();
        },
        kWaitMs);
  }
  // Read (1005), until the list shows what it read.
  bool Read() {
    Shared().readDone->Reset();
    if (!Driver().click(kReadButton)) return false;
    return ui::WaitUntil([&] { return Shared().readDone->IsSet() && !Shared().reading; },
                         kWaitMs) &&
           Driver().sync();
  }

  // qvk_status_send as a process of its own, sending `message` to the pipe.
  static test::ChildResult Send(const std::string& message) {
    return test::RunChild({"qvk_status_send", "--pipe", kPipe, message});
  }
  // Until the dialog's text timer has pushed `text` into `edit`.
  bool Shows(sys::TestClock& clock, int edit, const std::u16string& text) {
    ui::UiDriver driver = Driver();
    return ui::WaitUntil(
        [&] { return driver.advance(clock, kTextTimerStartMs) && driver.text(edit) == text; },
        kWaitMs);
  }
  void ExpectJobHoldsTheControls(const char* when) {
    ui::UiDriver driver = Driver();
    ASSERT_TRUE(driver.sync());
    EXPECT_EQ(Shared().jobRunning.load(), 1u) << when;
    for (int id : kJobRunningSet) EXPECT_FALSE(driver.enabled(id)) << when << " " << id;
  }

  UtilityToolServices services_;
  std::unique_ptr<ui::WindowDirectoryServer> directory_;
  std::unique_ptr<printersim::SimServer> sim_;
  ui::MessageBoxStandIn boxes_;
  std::thread ui_thread_;
  std::atomic<VE930DaduvarErudEve*> dialog_{nullptr};
  std::atomic<bool> closed_{false};
  std::atomic<int> second_stop_{-1};
  ui::HWND window_ = nullptr;
};

TEST_F(ServicesDialogTest, UpdateStatusShowsItsFieldsAndOneWithOnlyTheStatusChangesOnlyThat) {
  const std::u16string ready = StatusTextOf(0x4D000201);
  const std::u16string ribbon = StatusTextOf(0x4500A008);
  sys::TestClock clock;  // the poller polls only when asked
  Open();
  ASSERT_TRUE(Settled());

  const test::ChildResult sent = Send("UpdateStatus/0x4D000201/0x4500A008/0/0/2500/0/0/");
  EXPECT_EQ(sent.exit_code, 0);
  EXPECT_EQ(sent.output, kNoReply);
  ASSERT_TRUE(Shows(clock, kMainStatusEdit, ready));
  ui::UiDriver driver = Driver();
  EXPECT_EQ(driver.text(kErrorEdit), ribbon);
  EXPECT_EQ(driver.text(kHeadTemperatureEdit), u"25.00");
  EXPECT_EQ(driver.text(kHeaterTemperatureEdit), u"0.00");
  ExpectJobHoldsTheControls("after UpdateStatus");

  EXPECT_EQ(Send("UpdateStatus/1/").exit_code, 0);
  ASSERT_TRUE(Shows(clock, kMainStatusEdit, StatusTextOf(1)));
  EXPECT_EQ(driver.text(kErrorEdit), ribbon);
  EXPECT_EQ(driver.text(kHeadTemperatureEdit), u"25.00");
  EXPECT_EQ(driver.text(kHeaterTemperatureEdit), u"0.00");

  // A message of exactly the pipe's 2048 bytes.
  const std::string head = "UpdateStatus/0x4D000201/";
  EXPECT_EQ(Send(head + std::string(kUtilityMessageMaxBytes / 2 - head.size(), 'x')).exit_code, 0);
  ASSERT_TRUE(Shows(clock, kMainStatusEdit, ready));
  EXPECT_EQ(StatusRequests(), 1u);  // nobody asked the printer meanwhile
}

TEST_F(ServicesDialogTest, StartPrintJobIsAnsweredAtOnceAndHoldsTheControlsUntilEndPrintJob) {
  sys::TestClock clock;
  Open();
  ASSERT_TRUE(Settled());
  ASSERT_TRUE(Read());
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(driver.enabled(kWriteButton));
  ASSERT_TRUE(driver.enabled(kExportButton));

  const test::ChildResult start = Send("StartPrintJob");
  EXPECT_EQ(start.exit_code, 0);
  EXPECT_EQ(start.output, kStartReply);
  ExpectJobHoldsTheControls("after StartPrintJob");
  // Time passes and status notices come: the job still holds the controls,
  // and the poller leaves the printer alone.
  EXPECT_EQ(Send("UpdateStatus/0x4D000201/").exit_code, 0);
  ASSERT_TRUE(driver.advance(clock, kStatusPollWaitMs));
  ExpectJobHoldsTheControls("after a status notice");
  const size_t polls = StatusRequests();

  const test::ChildResult end = Send("EndPrintJob");
  EXPECT_EQ(end.output, kNoReply);
  ASSERT_TRUE(driver.sync());
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(Shared().idle->IsSet());
  for (int id : kJobIdleSet) EXPECT_TRUE(driver.enabled(id)) << id;
  // Write and Export wait for the next read: what the job printed may have
  // changed the printer.
  EXPECT_FALSE(driver.enabled(kWriteButton));
  EXPECT_FALSE(driver.enabled(kExportButton));
  EXPECT_EQ(StatusRequests(), polls);
  ASSERT_TRUE(Read());
  EXPECT_TRUE(driver.enabled(kWriteButton));
  EXPECT_TRUE(driver.enabled(kExportButton));
}

TEST_F(ServicesDialogTest, ClosingEndsTheServerAndASecondStopFindsNone) {
  Open();
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(services_.UtilityPipeExists(*dialog_.load()));
  ASSERT_TRUE(Close());
  EXPECT_EQ(second_stop_.load(), 0);
  const test::ChildResult late =
      test::RunChild({"qvk_status_send", "--pipe", kPipe, "--open-only"});
  EXPECT_NE(late.exit_code, 0);  // no server has the pipe
}

TEST_F(ServicesDialogTest, ClosingWhileAStartPrintJobWaitsDoesNotHang) {
  Open();
  ASSERT_TRUE(Settled());
  // A job announced while the dialog is not initialised is never marked:
  // its StartPrintJob waits for the flag.
  Shared().initialised = 0;
  test::ChildProcess sender({"qvk_status_send", "--pipe", kPipe, "StartPrintJob"});
  ASSERT_TRUE(sender.started());
  const std::u16string name = UtilityPipeName(kQueue);
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return !ipc::WaitNamedPipe(name, 1) && sys::GetLastError() == ERROR_SEM_TIMEOUT; },
      kWaitMs));  // the server is busy with the sender

  ASSERT_TRUE(Close());
  const test::ChildResult waited = sender.Wait();
  EXPECT_EQ(waited.exit_code, 0);
  EXPECT_EQ(waited.output, kNoReply);  // never answered before the job was marked
  EXPECT_EQ(second_stop_.load(), 0);
}

TEST_F(ServicesDialogTest, SendersOfAnotherUserAreTurnedAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
  ASSERT_EQ(::chmod(root().c_str(), 0711), 0);
  Open();
  ASSERT_TRUE(Settled());
  const auto endpoint = ipc::PipeEndpoint(UtilityPipeName(kQueue));
  ASSERT_TRUE(endpoint);
  ASSERT_EQ(::chmod(endpoint->parent_path().c_str(), 0711), 0);

  const test::ChildResult other =
      test::RunChild({"qvk_status_send", "--as-uid", "65534", "--pipe", kPipe, "StartPrintJob"});
  EXPECT_EQ(other.exit_code, 1);
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(driver.sync());
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(driver.enabled(kReadButton));
  EXPECT_EQ(Send("StartPrintJob").output, kStartReply);  // the utility's own user is served
}

}  // namespace
}  // namespace qvk::utility
