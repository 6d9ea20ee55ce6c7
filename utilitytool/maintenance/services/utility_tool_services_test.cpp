// The main dialog with the program's services, against the simulated
// printer: job notices sent to its pipe by qvk_status_send as a process of
// its own, and the configuration files through the file dialogs as windows.
#include "utilitytool/maintenance/services/utility_tool_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/printerport/packets/command_packet.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "tools/printersim/testing/port_fixture.h"
#include "utilitytool/maintenance/maindialog/main_dialog.h"
#include "utilitytool/maintenance/maindialog/worker_threads.h"
#include "utilitytool/maintenance/password/password_dialogs.h"
#include "utilitytool/maintenance/pipe/utility_message.h"
#include "utilitytool/maintenance/pipe/utility_pipe.h"
#include "utilitytool/maintenance/resources/utility_resources.h"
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
      printerport::PortSettings settings = test::SilentPrinterSettings();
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

  static bool IsStatusRequest(const Bytes& request) {
    return request.size() >= 8 &&
           std::equal(std::begin(kStatusRead), std::end(kStatusRead), request.begin() + 4);
  }
  size_t StatusRequests() const {
    size_t count = 0;
    for (const Bytes& request : sim_->Requests()) count += IsStatusRequest(request);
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
  // Read (1005), until the list shows what it read. With `again`, a
  // person clicks again while no read runs and the button is enabled (a
  // status poll may have had it disabled at the click; a second read may
  // follow).
  bool Read(bool again = false) {
    ui::UiDriver driver = Driver();
    Shared().readDone->Reset();
    // A status poll may disable the controls between a look at the button
    // and the click, which the button then ignores: a click is made again
    // until one started the reader (a worker beside the poller, on the
    // dialog's thread before the click's sync returns) or the read ended.
    if (!again && !ui::WaitUntil(
                      [&] {
                        return driver.enabled(kReadButton) && driver.click(kReadButton) &&
                               (dialog_.load()->running_workers() > 1 ||
                                Shared().readDone->IsSet());
                      },
                      kWaitMs))
      return false;
    return ui::WaitUntil(
               [&] {
                 if (Shared().readDone->IsSet() && !Shared().reading) return true;
                 if (again && !Shared().reading && driver.enabled(kReadButton))
                   driver.click(kReadButton);
                 return false;
               },
               kWaitMs) &&
           driver.sync();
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
  void EnterServerMode() {
    const uint64_t watch = ui::WatchDialogOpens([](ui::HWND dialog) {
      if (!ui::GetDlgItem(dialog, kPasswordEdit)) return;
      ui::SetDlgItemTextW(dialog, kPasswordEdit, u"123456");
      ui::PostMessageW(dialog, ui::WM_COMMAND, ui::IDOK_COMMAND, 0);
    });
    Shared().readDone->Reset();
    ASSERT_TRUE(Driver().click(kServerModeRadio));
    ui::UnwatchDialogOpens(watch);
    ASSERT_TRUE(
        ui::WaitUntil([&] { return Shared().readDone->IsSet() && !Shared().reading; }, kWaitMs));
    ASSERT_EQ(Shared().serverMode.load(), 1u);
  }
  bool SelectNode(const std::u16string& path) {
    std::string error;
    const bool done = ui::ActOnHostWindow(kTitle, u"select", {u"1000", path}, &error);
    EXPECT_TRUE(done) << error;
    return done && Driver().sync();
  }
  // Until the read that the last action started has ended.
  bool ReadEnded() {
    return ui::WaitUntil([&] { return Shared().readDone->IsSet() && !Shared().reading; },
                         kWaitMs) &&
           Driver().sync();
  }
  // Until the operation's worker ended (the status poller runs on) and
  // what it sent reached the dialog.
  bool WorkerEnded() {
    return ui::WaitUntil([&] { return dialog_.load()->running_workers() == 1; }, kWaitMs) &&
           Driver().sync();
  }
  // The dialog on the server node "Option" with "Factory EDS" chosen, so
  // that Write shows the warning box first; Write is enabled.
  void OpenAtAWarnedWrite() {
    Open();
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(Read());  // server mode needs a valid record
    EnterServerMode();
    ASSERT_TRUE(SelectNode(u"Option"));
    ASSERT_TRUE(ReadEnded());
    // The EDS group is never shown: its button's command, as a click sends it.
    Shared().readDone->Reset();
    ui::PostMessageW(window_, ui::WM_COMMAND, kFactoryEdsRadio, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return Shared().factoryEds.load() == 1; }, kWaitMs));
    ASSERT_TRUE(ReadEnded());
    ASSERT_TRUE(Driver().enabled(kWriteButton));
  }
  // `work` on the dialog's thread while the write's warning box is open,
  // after the write's WM_JOB_RUNNING and before its first byte; then OK
  // lets the write go on.
  void AtTheWarningBox(std::function<void()> work) {
    boxes_.SetHandler([work = std::move(work)](const ui::MessageBoxCall& box) {
      if (box.text == LoadUiString(kTextFactoryEdsWarning)) work();
      return ui::IDOK;
    });
  }
  size_t Writes() const {
    size_t count = 0;
    for (const Bytes& request : sim_->Requests())
      count += request.size() >= 8 && request[4] == 0x1C && request[5] == 0x03;
    return count;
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
  EXPECT_EQ(sent.exitCode, 0);
  EXPECT_EQ(sent.output, kNoReply);
  ASSERT_TRUE(Shows(clock, kMainStatusEdit, ready));
  ui::UiDriver driver = Driver();
  EXPECT_EQ(driver.text(kErrorEdit), ribbon);
  EXPECT_EQ(driver.text(kHeadTemperatureEdit), u"25.00");
  EXPECT_EQ(driver.text(kHeaterTemperatureEdit), u"0.00");
  ExpectJobHoldsTheControls("after UpdateStatus");

  EXPECT_EQ(Send("UpdateStatus/1/").exitCode, 0);
  ASSERT_TRUE(Shows(clock, kMainStatusEdit, StatusTextOf(1)));
  EXPECT_EQ(driver.text(kErrorEdit), ribbon);
  EXPECT_EQ(driver.text(kHeadTemperatureEdit), u"25.00");
  EXPECT_EQ(driver.text(kHeaterTemperatureEdit), u"0.00");

  // A message of exactly the pipe's 2048 bytes.
  const std::string head = "UpdateStatus/0x4D000201/";
  EXPECT_EQ(Send(head + std::string(kUtilityMessageMaxBytes / 2 - head.size(), 'x')).exitCode, 0);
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
  EXPECT_EQ(start.exitCode, 0);
  EXPECT_EQ(start.output, kStartReply);
  ExpectJobHoldsTheControls("after StartPrintJob");
  // Time passes and status notices come: the job still holds the controls,
  // and the poller leaves the printer alone.
  EXPECT_EQ(Send("UpdateStatus/0x4D000201/").exitCode, 0);
  // The poller's wait ran out: it keeps off the printer until the job ends.
  // (Its wait looks at the test clock between slices of real time, so it
  // is watched until it has settled there.)
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        return driver.advance(clock, kStatusPollWaitMs) && Shared().pollerHeldByJob.load() == 1;
      },
      kWaitMs));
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
  EXPECT_EQ(late.exitCode, static_cast<int>(ERROR_FILE_NOT_FOUND));  // no server has the pipe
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
  // The sender is connected but may not have written yet when the server
  // closes: then its write is refused (exit 1). Either way it is never answered.
  if (waited.exitCode == 0) {
    EXPECT_EQ(waited.output, kNoReply);  // never answered before the job was marked
  } else {
    EXPECT_EQ(waited.exitCode, 1);
    EXPECT_EQ(waited.output, "");
  }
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
  EXPECT_EQ(other.exitCode, 1);
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(driver.sync());
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(driver.enabled(kReadButton));
  EXPECT_EQ(Send("StartPrintJob").output, kStartReply);  // the utility's own user is served
}

// One job notice as a sender in this process sends it: the reply's size (0
// for none), or -1 when the pipe could not be reached.
int Notify(const std::u16string& message) {
  const std::u16string name = UtilityPipeName(kQueue);
  auto pipe = ipc::PipeClient::Open(name);
  while (!pipe && sys::GetLastError() == ERROR_PIPE_BUSY && ipc::WaitNamedPipe(name, kWaitMs))
    pipe = ipc::PipeClient::Open(name);
  if (!pipe || !pipe->SetReadMode(ipc::ReadMode::Message)) return -1;
  const Bytes bytes = text::Utf16LeBytes(message);
  uint32_t written = 0;
  if (!pipe->Write(bytes, &written) || written != bytes.size()) return -1;
  Bytes reply(2 * kUtilityMessageMaxBytes);
  uint32_t read = 0;
  return pipe->Read(reply, &read) ? int(read) : 0;
}

// The same from the dialog's thread while a box of it is open: the
// messages the pipe server sends to the dialog are handled meanwhile.
int NotifyFromDialogThread(const std::u16string& message) {
  std::atomic<int> reply{-2};
  std::thread sender([&] { reply = Notify(message); });
  ui::WaitHandlingSends([&] { return reply.load() != -2; }, kWaitMs);
  sender.join();
  return reply.load();
}

// Print jobs announced by several senders at once while a person reads and
// writes the settings and asks for the status again and again.
TEST_F(ServicesDialogTest, JobNoticesDuringReadsWritesAndPollsLoseNothingAndNeverDeadlock) {
  constexpr int kSenders = 3;
  constexpr int kJobs = 30;
  // A write starts only between jobs: every few jobs a sender waits until
  // the person has started one, and its next jobs come while it runs.
  constexpr int kJobsPerWrite = 10;
  sys::TestClock clock;  // the reads' and writes' pauses pass at once
  Open();
  ASSERT_TRUE(Settled());
  ASSERT_TRUE(SelectNode(u"Basic Mode/Function Setup"));  // a node the printer takes back
  ASSERT_TRUE(ReadEnded());
  std::atomic<bool> stop{false};
  std::atomic<int> clicks{0};
  std::thread person([&] {
    ui::UiDriver driver = Driver();
    while (!stop) {
      // Each acts only while its control is enabled, as for a person.
      driver.click(kReadButton);
      driver.click(kWriteButton);
      driver.click(kRefreshButton);
      ++clicks;
    }
  });
  std::atomic<int> paused{0};  // pauses that a write ended
  std::atomic<int> answered{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int sender = 0; sender < kSenders; ++sender) {
    senders.emplace_back([&, sender] {
      for (int job = 0; job < kJobs; ++job) {
        if (job % kJobsPerWrite == kJobsPerWrite - 1) {
          const size_t writes = Writes();
          paused += ui::WaitUntil([&] { return Writes() > writes; }, kWaitMs);
        }
        answered += Notify(u"StartPrintJob") == int(kUtilityMessageMaxBytes);
        const std::u16string hundredths = text::ToUtf16(std::to_string(100 * sender + job));
        failures += Notify(u"UpdateStatus/0x4D000201/0x4500A008/0/0/" + hundredths + u"/0/0/") != 0;
        failures += Notify(u"EndPrintJob") != 0;
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  stop = true;
  person.join();
  ASSERT_TRUE(WorkerEnded());                    // a write the person began has ended
  EXPECT_EQ(answered.load(), kSenders * kJobs);  // every job was marked and answered
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(clicks.load(), 0);
  EXPECT_EQ(paused.load(), kSenders * (kJobs / kJobsPerWrite));  // and jobs met writes

  // The last notice ended the last job: the dialog is idle and whole (a
  // status poll asked for last may still hold the controls a moment).
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(driver.sync());
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(Shared().idle->IsSet());
  ASSERT_TRUE(Read(true));
  EXPECT_TRUE(ui::WaitUntil(
      [&] {
        return Shared().recordValid && driver.enabled(kWriteButton) &&
               driver.enabled(kExportButton) && driver.enabled(kTreeId);
      },
      kWaitMs));
  // Status notices still reach the texts (a poll that was under way when
  // the job began may write its own once more).
  EXPECT_TRUE(ui::WaitUntil(
      [&] {
        return Notify(u"UpdateStatus/0/0/0/0/1234/") == 0 &&
               dialog_.load()->status_texts().headTemperature == u"12.34";
      },
      kWaitMs));
  EXPECT_EQ(Notify(u"EndPrintJob"), 0);
  ASSERT_TRUE(Close());
  EXPECT_EQ(second_stop_.load(), 0);
}

// A print job announced while a write runs outlasts the write: the write's
// own end leaves the job's hold on the controls and the poller, and only
// the job's end releases them.
TEST_F(ServicesDialogTest, AJobAnnouncedDuringAWriteHoldsUntilEndPrintJob) {
  sys::TestClock clock;
  ASSERT_NO_FATAL_FAILURE(OpenAtAWarnedWrite());
  ui::UiDriver driver = Driver();

  // The job is announced and answered at the write's warning box.
  std::atomic<int> reply{-2};
  AtTheWarningBox([&] { reply = NotifyFromDialogThread(u"StartPrintJob"); });
  const size_t writes = Writes();
  ASSERT_TRUE(driver.click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());
  EXPECT_EQ(reply.load(), int(kUtilityMessageMaxBytes));
  EXPECT_EQ(Writes(), writes + 1);  // the write of the node's one group went on
  ExpectJobHoldsTheControls("after the write");
  EXPECT_FALSE(Shared().idle->IsSet());
  const size_t polls = StatusRequests();
  ASSERT_TRUE(driver.advance(clock, kStatusPollWaitMs));
  ASSERT_TRUE(driver.advance(clock, kStatusPollWaitMs));
  ExpectJobHoldsTheControls("after the poll's wait");
  EXPECT_EQ(StatusRequests(), polls);  // the poller leaves the printer alone

  EXPECT_EQ(Notify(u"EndPrintJob"), 0);
  ASSERT_TRUE(driver.sync());
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(Shared().idle->IsSet());
  for (int id : kJobIdleSet) EXPECT_TRUE(driver.enabled(id)) << id;
  EXPECT_FALSE(driver.enabled(kWriteButton));  // until the next read
  EXPECT_FALSE(driver.enabled(kExportButton));
}

// A print job announced and ended while a write runs: the job's end leaves
// the write's hold on the controls and the poller, and only the write's own
// end, after its read-back, releases them.
TEST_F(ServicesDialogTest, AJobEndedDuringAWriteHoldsUntilTheWriteEnds) {
  sys::TestClock clock;
  ASSERT_NO_FATAL_FAILURE(OpenAtAWarnedWrite());
  ui::UiDriver driver = Driver();

  // Both notices come at the write's warning box; what the job's end left
  // is looked at there, before the write goes on.
  std::atomic<int> started{-2};
  std::atomic<int> ended{-2};
  std::atomic<size_t> ended_at{0};  // the printer's requests then
  AtTheWarningBox([&] {
    started = NotifyFromDialogThread(u"StartPrintJob");
    ended = NotifyFromDialogThread(u"EndPrintJob");
    EXPECT_EQ(Shared().jobRunning.load(), 1u);
    EXPECT_FALSE(Shared().idle->IsSet());
    for (int id : kJobRunningSet)
      EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(window_, id))) << "at the box " << id;
    ended_at = sim_->Requests().size();
  });
  const size_t writes = Writes();
  ASSERT_TRUE(driver.click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());
  EXPECT_EQ(started.load(), int(kUtilityMessageMaxBytes));
  EXPECT_EQ(ended.load(), 0);
  EXPECT_EQ(Writes(), writes + 1);  // the write of the node's one group went on

  // The poller stayed off the printer from the job's end until the write
  // and its read-back were done: a status request comes only after them.
  const std::vector<Bytes> requests = sim_->Requests();
  size_t last_of_the_write = ended_at;
  for (size_t i = ended_at; i < requests.size(); ++i)
    if (!IsStatusRequest(requests[i])) last_of_the_write = i;
  for (size_t i = ended_at; i < last_of_the_write; ++i)
    EXPECT_FALSE(IsStatusRequest(requests[i])) << "request " << i << " within the write";

  // The write's end released the dialog; its read-back read the record
  // again, so Write and Export follow it.
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(Shared().idle->IsSet());
  for (int id : kJobIdleSet) EXPECT_TRUE(driver.enabled(id)) << id;
  ASSERT_EQ(Shared().recordValid.load(), 1u);
  EXPECT_TRUE(driver.enabled(kWriteButton));
  EXPECT_TRUE(driver.enabled(kExportButton));
  const size_t polls = StatusRequests();
  EXPECT_TRUE(ui::WaitUntil(
      [&] { return driver.advance(clock, kStatusPollWaitMs) && StatusRequests() > polls; },
      kWaitMs));  // and the poller asks again
}

// --- the configuration files through their dialogs ---------------------------

constexpr char16_t kFolder[] = u"C:\\Users\\Public";

// A group's block as the simulated printer holds it, and as a file holds it.
Bytes SimBlock(printersim::SimState& state, uint64_t group) {
  return state.Block(printersim::GroupReadCode(group)).value_or(Bytes());
}

Bytes FileBlock(const ConfigFileKind& kind, const Bytes& file, uint64_t group) {
  const std::span<const uint8_t> block = ConfigGroupBlock(kind, file, group);
  return Bytes(block.begin(), block.end());
}

class ConfigFileDialogTest : public ServicesDialogTest {
 protected:
  void SetUp() override {
    ServicesDialogTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(kFolder));
    ASSERT_TRUE(ui::HostMessageBoxes::Enable());  // the file dialogs are windows
  }
  void OpenAndRead() {
    Open();
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(Read());
  }
  // The button clicked as a person clicks it, its file dialog (a window of
  // `title`) given `path` and OK; the dialog's call as the host recorded it.
  ui::FileDialogCall Choose(int button, std::u16string_view title, std::u16string_view path) {
    const size_t before = ui::HostFileDialogs::Calls().size();
    EXPECT_TRUE(ui::PostMessageW(ui::GetDlgItem(window_, button), ui::BM_CLICK, 0, 0));
    ui::HWND dialog = ui::WaitForWindow(title, kWaitMs);
    EXPECT_TRUE(dialog);
    if (!dialog) return {};
    ui::UiDriver chooser(dialog);
    EXPECT_TRUE(chooser.type(ui::kFileNameEdit, path));
    EXPECT_TRUE(chooser.click(ui::IDOK));
    EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(dialog); }, kWaitMs));
    EXPECT_TRUE(Driver().sync());
    const std::vector<ui::FileDialogCall> calls = ui::HostFileDialogs::Calls();
    EXPECT_EQ(calls.size(), before + 1);
    return calls.empty() ? ui::FileDialogCall{} : calls.back();
  }
  Bytes ExportClientFile(const std::u16string& path) {
    Choose(kExportButton, u"Save As", path);
    return files::ReadFileBytes(path).value_or(Bytes());
  }
  // The value column of the list, row by row.
  std::vector<std::u16string> Values() {
    std::vector<std::u16string> values;
    for (const auto& row : Driver().items(kListId)) values.push_back(row.size() > 1 ? row[1] : u"");
    return values;
  }

  sys::TestClock clock_;  // the reads' pauses pass at once
};

TEST_F(ConfigFileDialogTest, ExportWritesWhatThePrinterHoldsThroughTheSaveDialog) {
  printersim::SimState& state = sim_->printer().state();
  Bytes function = SimBlock(state, 0x80);
  ASSERT_EQ(function.size(), 31u);
  function[0] = 0x01;
  function[1] = 0x02;
  ASSERT_TRUE(state.SetBlock(printersim::GroupReadCode(0x80), function));
  OpenAndRead();

  const std::u16string path = u"C:\\Users\\Public\\card.ccfg";
  const ui::FileDialogCall call = Choose(kExportButton, u"Save As", path);
  EXPECT_TRUE(call.save);
  EXPECT_EQ(call.initialName, u"Card P.ccfg");
  EXPECT_EQ(call.defaultExt, u"ccfg");
  EXPECT_EQ(call.filter, u"Config File (*.ccfg)|*.ccfg");
  EXPECT_EQ(call.flags & kConfigFileDialogFlags, kConfigFileDialogFlags);
  const Bytes file = files::ReadFileBytes(path).value_or(Bytes());
  ASSERT_EQ(file.size(), 794u);
  EXPECT_EQ(file[0], 0x43);
  EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 12), "ORBANE 5170");
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 17), Bytes(5, 0));
  EXPECT_EQ(file[17], 0x01);
  EXPECT_EQ(file[18], 0x02);
  for (const uint64_t group : kClientConfigGroups)
    EXPECT_EQ(FileBlock(kClientConfigKind, file, group), SimBlock(state, group)) << group;
  EXPECT_EQ(Bytes(file.begin() + 282, file.end()), Bytes(512, 0));
  struct stat st {};
  ASSERT_EQ(::stat(files::HostPath(path)->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777u, 0600u);  // it carries the WiFi password in the clear
  EXPECT_TRUE(boxes_.Calls().empty());

  // In server mode the server file.
  EnterServerMode();
  const std::u16string server_path = u"C:\\Users\\Public\\card.scfg";
  const ui::FileDialogCall server_call = Choose(kExportButton, u"Save As", server_path);
  EXPECT_EQ(server_call.initialName, u"Card P.scfg");
  EXPECT_EQ(server_call.defaultExt, u"scfg");
  EXPECT_EQ(server_call.filter, u"Config File (*.scfg)|*.scfg");
  const Bytes server = files::ReadFileBytes(server_path).value_or(Bytes());
  ASSERT_EQ(server.size(), 793u);
  EXPECT_EQ(server[0], 0x53);
  for (const uint64_t group : kServerConfigGroups)
    EXPECT_EQ(FileBlock(kServerConfigKind, server, group), SimBlock(state, group)) << group;
  EXPECT_TRUE(boxes_.Calls().empty());
}

TEST_F(ConfigFileDialogTest, AnExportThatCannotBeWrittenShowsText691) {
  OpenAndRead();
  const std::u16string path = u"C:\\Users\\Public\\missing\\card.ccfg";
  Choose(kExportButton, u"Save As", path);
  ASSERT_EQ(boxes_.Calls().size(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, LoadUiString(691));
  EXPECT_EQ(boxes_.Calls()[0].caption, kProgramName);
  EXPECT_FALSE(files::ReadFileBytes(path));
  EXPECT_TRUE(Driver().enabled(kExportButton));  // nothing else changed
}

TEST_F(ConfigFileDialogTest, FilesOfAnotherShapeOrValueAreRefusedWithText690) {
  OpenAndRead();
  const Bytes good = ExportClientFile(u"C:\\Users\\Public\\good.ccfg");
  ASSERT_EQ(good.size(), 794u);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  const Case cases[] = {
      {"795 bytes", [](Bytes& file) { file.push_back(0); }},
      {"byte 12 not zero", [](Bytes& file) { file[12] = 1; }},
      {"SleepMode 121", [](Bytes& file) { file[17 + 5] = 121; }},
  };
  const items::SettingsRecord before = dialog_.load()->items().record;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = good;
    c.change(file);
    const std::u16string path = u"C:\\Users\\Public\\refused.ccfg";
    ASSERT_TRUE(files::WriteFileBytes(path, file));
    const size_t boxes = boxes_.Calls().size();
    const ui::FileDialogCall call = Choose(kImportButton, u"Open", path);
    EXPECT_FALSE(call.save);
    EXPECT_EQ(call.initialName, u"Card P.ccfg");
    ASSERT_EQ(boxes_.Calls().size(), boxes + 1);
    EXPECT_EQ(boxes_.Calls().back().text, LoadUiString(690));
    EXPECT_EQ(boxes_.Calls().back().caption, kProgramName);
    EXPECT_EQ(Shared().importPending.load(), 0u);
    EXPECT_EQ(Shared().importGroups.load(), 0u);
    EXPECT_EQ(dialog_.load()->items().record.blocks, before.blocks);
    EXPECT_FALSE(Driver().enabled(kWritePresentRadio));
    EXPECT_FALSE(Driver().enabled(kWriteAllRadio));
    EXPECT_EQ(Driver().text(kImportedFileEdit), path);  // the name is kept
  }
}

TEST_F(ConfigFileDialogTest, AnImportFillsTheListsRecordAndWaitsForWrite) {
  std::filesystem::create_directories(QVK_SNAPSHOT_DIR);
  OpenAndRead();
  ASSERT_TRUE(SelectNode(u"Basic Mode/Function Setup"));
  ASSERT_TRUE(
      ui::WaitUntil([&] { return Shared().readDone->IsSet() && !Shared().reading; }, kWaitMs));
  ASSERT_TRUE(Driver().sync());
  Bytes file = ExportClientFile(u"C:\\Users\\Public\\card.ccfg");
  ASSERT_EQ(file.size(), 794u);
  const std::vector<std::u16string> function_before = Values();
  ASSERT_TRUE(SelectNode(u"Basic Mode/Image Setup"));
  ASSERT_TRUE(
      ui::WaitUntil([&] { return Shared().readDone->IsSet() && !Shared().reading; }, kWaitMs));
  ASSERT_TRUE(Driver().sync());
  const std::vector<std::u16string> image_before = Values();
  ASSERT_TRUE(SelectNode(u"Basic Mode/Function Setup"));
  ASSERT_TRUE(
      ui::WaitUntil([&] { return Shared().readDone->IsSet() && !Shared().reading; }, kWaitMs));
  ASSERT_TRUE(Driver().sync());

  // One item of Function Setup and one of Image Setup (file bytes 94 on)
  // differ from the printer's, the marker's free bytes are FF, and the name
  // is no configuration file's.
  ASSERT_NE(file[17 + 5], 120);
  file[17 + 5] = 120;  // SleepMode at its upper end
  ASSERT_NE(file[94 + 3], 0xC0);
  file[94 + 3] = 0xC0;  // Yellow Balance at its lower end
  std::fill(file.begin() + 13, file.begin() + 17, uint8_t{0xFF});
  const std::u16string path = u"C:\\Users\\Public\\settings.bin";
  ASSERT_TRUE(files::WriteFileBytes(path, file));
  const items::SettingsRecord exchanged = Shared().host.record;
  const size_t requests = sim_->Requests().size();
  Choose(kImportButton, u"Open", path);
  EXPECT_TRUE(boxes_.Calls().empty());
  EXPECT_EQ(Shared().importPending.load(), 1u);
  EXPECT_EQ(Shared().importGroups.load(), 0xF80u);  // the groups of the five nodes' rows
  ui::UiDriver driver = Driver();
  EXPECT_TRUE(driver.enabled(kWritePresentRadio));
  EXPECT_TRUE(driver.enabled(kWriteAllRadio));
  EXPECT_EQ(driver.text(kImportedFileEdit), path);
  // The list's copy took the file; the exchange's waits for the write.
  EXPECT_EQ(dialog_.load()->items().record.Block(0x80)[5], 120);
  EXPECT_EQ(Shared().host.record.blocks, exchanged.blocks);
  // The list shows the imported value of that one row.
  const std::vector<std::u16string> function_after = Values();
  ASSERT_EQ(function_after.size(), function_before.size());
  int changed = 0;
  for (size_t row = 0; row < function_after.size(); ++row)
    changed += function_after[row] != function_before[row];
  EXPECT_EQ(changed, 1);
  std::string error;
  ASSERT_TRUE(ui::SnapshotWindow(
      window_, std::filesystem::path(QVK_SNAPSHOT_DIR) / "main_dialog_import_pending.png", &error))
      << error;

  // While it is pending, another node shows the imported values unread.
  ASSERT_TRUE(SelectNode(u"Basic Mode/Image Setup"));
  const std::vector<std::u16string> image_after = Values();
  ASSERT_EQ(image_after.size(), image_before.size());
  changed = 0;
  for (size_t row = 0; row < image_after.size(); ++row)
    changed += image_after[row] != image_before[row];
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(sim_->Requests().size(), requests);  // no read, no write

  // Read undoes the pending import.
  ASSERT_TRUE(Read());
  EXPECT_EQ(Shared().importPending.load(), 0u);
  EXPECT_EQ(driver.text(kImportedFileEdit), u"");
  EXPECT_FALSE(driver.enabled(kWriteAllRadio));
}

TEST_F(ConfigFileDialogTest, WriteAllConfigSendsExactlyTheImportedGroupsThenTheMaskIsEmpty) {
  OpenAndRead();
  Bytes file = ExportClientFile(u"C:\\Users\\Public\\card.ccfg");
  ASSERT_EQ(file.size(), 794u);
  file[17 + 5] = 120;  // SleepMode
  const std::u16string path = u"C:\\Users\\Public\\edited.ccfg";
  ASSERT_TRUE(files::WriteFileBytes(path, file));
  Choose(kImportButton, u"Open", path);
  ASSERT_EQ(Shared().importPending.load(), 1u);
  const uint64_t imported = Shared().importGroups;
  ASSERT_NE(imported, 0u);
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(driver.click(kWriteAllRadio));
  ASSERT_EQ(Shared().writePresent.load(), 0u);

  const size_t from = sim_->Requests().size();
  ASSERT_TRUE(driver.click(kWriteButton));
  // Written and read back: only the status poller still runs.
  ASSERT_TRUE(ui::WaitUntil([&] { return dialog_.load()->running_workers() == 1; }, kWaitMs));
  ASSERT_TRUE(driver.sync());
  std::multiset<std::string> written;
  const std::vector<Bytes> requests = sim_->Requests();
  for (size_t i = from; i < requests.size(); ++i) {
    if (requests[i].size() >= 8 && requests[i][4] == 0x1C && requests[i][5] == 0x03)
      written.insert(printersim::FormatHex(std::span(requests[i]).subspan(4, 4)));
  }
  std::multiset<std::string> expected;
  for (const uint64_t group : kClientConfigGroups) {
    if (imported & group)
      expected.insert(
          printersim::FormatHex(printerport::MakeCommandCode(group, printerport::kGroupWrite)));
  }
  EXPECT_EQ(written, expected);
  EXPECT_EQ(Shared().importGroups.load(), 0u);
  EXPECT_EQ(Shared().importPending.load(), 0u);
  EXPECT_EQ(SimBlock(sim_->printer().state(), 0x80)[5], 120);  // the printer holds the file's value
  EXPECT_TRUE(boxes_.Calls().empty());
}

}  // namespace
}  // namespace qvk::utility
