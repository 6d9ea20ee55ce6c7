/*
 * Checks the utility's pipe server from both ends: message parsing and text formatting as plain
 * functions, then a live server thread that is reached through real pipe connections. The server
 * acts on a recording dialog, whose ordered event log is what most server tests compare. Messages
 * mostly come from a separate sender process, and tests that need a silent or half-finished peer
 * open the pipe themselves. Each live test starts the server, waits for its pipe, and must have
 * the thread stopped and joined before the recording dialog goes away.
 */
#include "utilitytool/maintenance/pipe/utility_pipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_pipe.h"
#include "platform/ipc/named_pipe_testing.h"
#include "platform/process/spawn.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "utilitytool/maintenance/pipe/utility_message.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

namespace qvk::utility {
namespace {

// Upper bound for waits that should succeed. It has to stay well above the 5000 ms message wait,
// which one test sits out in real time.
constexpr uint32_t kWaitMs = 20'000;
constexpr char16_t kPrinter[] = u"Card Printer";
// Has to match kPrinter plus the server's suffix, without the pipe prefix, or the sender process
// looks for another pipe.
constexpr char kBarePipeName[] = "Card PrinterUTnamedpipe";

// --- the message as the server reads it ---------------------------------------

std::vector<uint8_t> Bytes(std::u16string_view text) { return text::Utf16LeBytes(text); }

// An empty optional means that the message did not close that field, which differs from a field
// read as 0. The fourth and seventh fields count towards complete but have no member here:
// "1/2/3/4/5/6/7" gives head 5 and heater 6.
struct ScanCase {
  std::u16string message;
  UtilityWord word;
  int complete;
  std::optional<uint32_t> mainStatus, errorCode, warningCode, head, heater;
};

TEST(UtilityMessageTest, WordsAndStatusFieldsAreReadAsTheServerActsOnThem) {
  // The length is given because a constructor from the bare literal would stop at the zero unit.
  // The 18 units are 13 for "UpdateStatus/", 3 for the zero unit, "x" and "/", and 2 for "2/".
  const std::u16string nul_in_field = std::u16string(u"UpdateStatus/\0x/2/", 18);
  const ScanCase cases[] = {
      {u"UpdateStatus/0x4D000201/0x4500A008/0/0/2500/0/0/", UtilityWord::kUpdateStatus, 7,
       0x4D000201, 0x4500A008, 0, 2500, 0},
      {u"UpdateStatus/1/", UtilityWord::kUpdateStatus, 1, 1, {}, {}, {}, {}},
      // a field without its "/" ends the reading: what came before counts
      {u"UpdateStatus/1/2/3/4/5/6/7", UtilityWord::kUpdateStatus, 6, 1, 2, 3, 5, 6},
      {u"UpdateStatus/1/2/3/4/5/6", UtilityWord::kUpdateStatus, 5, 1, 2, 3, 5, {}},
      {u"UpdateStatus/1/2", UtilityWord::kUpdateStatus, 1, 1, {}, {}, {}, {}},
      // any one unit separates the word from its fields; C notation, 32 bits
      {u"UpdateStatus|010/0x10/-1/0/0x1FFFFFFFF/",
       UtilityWord::kUpdateStatus,
       5,
       8,
       16,
       0xFFFFFFFF,
       0xFFFFFFFF,
       {}},
      {u"UpdateStatus", UtilityWord::kUpdateStatus, 0, {}, {}, {}, {}, {}},
      {u"UpdateStatus/", UtilityWord::kUpdateStatus, 0, {}, {}, {}, {}, {}},
      // the message is read by its length: a zero unit is a unit like others
      {nul_in_field, UtilityWord::kUpdateStatus, 2, 0, 2, {}, {}, {}},
      {u"EndPrintJob", UtilityWord::kEndPrintJob, 0, {}, {}, {}, {}, {}},
      {u"EndPrintJobs/whatever", UtilityWord::kEndPrintJob, 0, {}, {}, {}, {}, {}},
      {u"StartPrintJob", UtilityWord::kStartPrintJob, 0, {}, {}, {}, {}, {}},
      {u"Exit/", UtilityWord::kExit, 0, {}, {}, {}, {}, {}},
      {u"Exit", UtilityWord::kExit, 0, {}, {}, {}, {}, {}},
      {u"exit/", UtilityWord::kNone, 0, {}, {}, {}, {}, {}},
      {u"Exi", UtilityWord::kNone, 0, {}, {}, {}, {}, {}},
      {u"UpdateStatu/1/", UtilityWord::kNone, 0, {}, {}, {}, {}, {}},
      {std::u16string(u"\0Exit", 5), UtilityWord::kNone, 0, {}, {}, {}, {}, {}},
  };
  for (const ScanCase& c : cases) {
    // Names the failing message in the output, since all cases share the same expectations.
    SCOPED_TRACE(text::ToUtf8(c.message));
    const UtilityMessage message = ParseUtilityMessage(Bytes(c.message));
    EXPECT_EQ(message.word, c.word);
    EXPECT_EQ(message.status.complete, c.complete);
    EXPECT_EQ(message.status.mainStatus, c.mainStatus);
    EXPECT_EQ(message.status.errorCode, c.errorCode);
    EXPECT_EQ(message.status.warningCode, c.warningCode);
    EXPECT_EQ(message.status.headTemperature, c.head);
    EXPECT_EQ(message.status.heaterTemperature, c.heater);
  }
}

TEST(UtilityMessageTest, AnOddLastByteIsNoUnit) {
  std::vector<uint8_t> bytes = Bytes(u"UpdateStatus/7/");
  // The text is 15 units, so 30 bytes. The 31st byte is half a unit and must neither appear in the
  // text nor close a further field.
  bytes.push_back(u'/');
  EXPECT_EQ(UtilityMessageText(bytes), u"UpdateStatus/7/");
  EXPECT_EQ(ParseUtilityMessage(bytes).status.complete, 1);
}

TEST(UtilityMessageTest, TemperaturesAreHundredthsAsUnsigned32BitValues) {
  EXPECT_EQ(TemperatureText(2500), u"25.00");
  EXPECT_EQ(TemperatureText(0), u"0.00");
  // The last two digits are the decimals and keep their zeros: 4530 splits into 45 and 30.
  EXPECT_EQ(TemperatureText(4530), u"45.30");
  EXPECT_EQ(TemperatureText(17825), u"178.25");
  EXPECT_EQ(TemperatureText(0xFFFFFFFF), u"42949672.95");  // "-1" as the field gives it
}

TEST(UtilityPipeNameTest, IsThePrinterNameBetweenThePipePrefixAndUTnamedpipe) {
  EXPECT_EQ(UtilityPipeName(u"Card Printer"), u"\\\\.\\pipe\\Card PrinterUTnamedpipe");
  EXPECT_EQ(UtilityPipeName(u"P"), u"\\\\.\\pipe\\PUTnamedpipe");
}

// --- the server and its dialog ---------------------------------------------------

// Stands in for the main dialog: its flags, and a log of what the server did
// to it, in order.
class RecordingHost final : public UtilityPipeHost {
 public:
  std::u16string printer = kPrinter;
  ipc::Event ready{ipc::Event::ResetMode::Manual, false};
  ipc::Event ended{ipc::Event::ResetMode::Manual, false};
  // Declared after the two events because it keeps references to them.
  UtilityPipeState state{ready, ended};
  // The flags are atomic because the test thread sets and reads them while the server thread uses
  // them.
  std::atomic<bool> initialised{true};
  std::atomic<bool> shuttingDown{false};
  std::atomic<bool> jobRunning{false};
  std::atomic<bool> recordValid{true};

  std::u16string PrinterName() const override { return printer; }
  UtilityPipeState& PipeState() override { return state; }
  uint32_t Language() const override { return 1033; }
  bool Initialised() const override { return initialised; }
  bool ShuttingDown() const override { return shuttingDown; }
  bool JobRunning() const override {
    // Counted instead of logged: the server polls this flag, and the number of looks would make
    // the event log depend on timing.
    Log("looked at the job flag", false);
    return jobRunning;
  }
  void SendJobRunning() override {
    // The flag changes before the event is logged, so a test woken by the event already sees the
    // new value. The other notices keep the same order.
    jobRunning = true;
    Log("WM_JOB_RUNNING");
  }
  void SendJobIdle() override {
    jobRunning = false;
    Log("WM_JOB_IDLE");
  }
  void ClearRecordValid() override {
    recordValid = false;
    Log("record invalid");
  }
  void EndJobAtExit() override {
    jobRunning = false;
    Log("idle at exit");
  }
  void SetBoundText(int control, std::u16string text) override {
    Log(std::to_string(control) + "=" + text::ToUtf8(text));
  }

  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The events after the first `skip`, once there are at least `count` of them.
  std::vector<std::string> EventsAfter(size_t skip, size_t count) const {
    // Returns everything after skip, not just count events, so surplus events fail the comparison.
    // EventsAfter(5, 2) waits for seven events and returns from the sixth on. When the wait runs
    // out it returns what is there, and the min keeps the start within the list if fewer than skip
    // arrived.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                      [&] { return events_.size() >= skip + count; });
    return {events_.begin() + std::ptrdiff_t(std::min(skip, events_.size())), events_.end()};
  }
  bool WaitForJobFlagLook() const {
    std::unique_lock lock(mutex_);
    // The count is never reset, so this also returns at once when the look came before the call.
    return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return looks_ > 0; });
  }

 private:
  // Const, with mutable members behind it, because the const JobRunning logs as well.
  void Log(std::string event, bool kept = true) const {
    {
      std::lock_guard lock(mutex_);
      if (kept) {
        events_.push_back(std::move(event));
      } else {
        ++looks_;
      }
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::string> events_;
  mutable int looks_ = 0;
};

struct SenderRun {
  // Stays -1 when the sender could not be started or did not exit normally, so it cannot pass for
  // one of the sender's own exit codes.
  int exitCode = -1;
  std::string output;
};

// popen hands the command to a shell, and the pipe name contains a space. Inside single quotes
// only the quote itself needs care: it closes the string, adds an escaped quote and reopens it, so
// a'b becomes 'a'\''b'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class UtilityPipeServerTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(files::KnownFolderPath(files::KnownFolder::System)));
    // The section is the one for the dialog's language 1033, and the keys are the codes as eight
    // lower-case hex digits. Codes without an entry, such as 0 and 1, give an empty text, which
    // the tests see as "1029=".
    const std::u16string ini = statusmonitor::StatusStringIniPath();
    ASSERT_TRUE(files::WritePrivateProfileStringW(u"English", u"4d000201", u"Printer ready", ini));
    ASSERT_TRUE(files::WritePrivateProfileStringW(u"English", u"4500a008", u"No ribbon", ini));
    ASSERT_TRUE(files::WritePrivateProfileStringW(u"English", u"4500a005", u"Ribbon pairing", ini));
  }
  void TearDown() override {
    // Covers tests that leave the server running, also after a failed assertion: destroying a
    // joinable std::thread would end the whole test program. The shutting-down flag must be set
    // before ShutDownUtilityPipe.
    if (server_.joinable()) {
      host_.shuttingDown = true;
      ShutDownUtilityPipe(host_);
      server_.join();
    }
    HostRootTest::TearDown();
  }

  void StartServer() {
    server_ = std::thread([this] { UtilityPipeThread(host_); });
    // Without this wait a sender could try to open the pipe before it exists. It needs a printer
    // name, as the server never signals ready for an empty one.
    ASSERT_TRUE(host_.state.ready.Wait(kWaitMs));
  }

  // qvk_status_send as its own process, with its output.
  SenderRun Send(const std::vector<std::string>& args) {
    std::string command = ShellQuoted((test::BinDir() / "qvk_status_send").string());
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    SenderRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return run;
    char chunk[256];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, out)) > 0) run.output.append(chunk, n);
    // Waits for the sender to end, so when Send returns the process is gone. Only its standard
    // output was collected.
    const int status = ::pclose(out);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  SenderRun SendToUtility(const std::string& message) {
    return Send({"--pipe", kBarePipeName, message});
  }

  RecordingHost host_;
  std::thread server_;
};

TEST_F(UtilityPipeServerTest, UpdateStatusSetsTheTextsOfTheFieldsItCarries) {
  StartServer();
  const SenderRun run = SendToUtility("UpdateStatus/0x4D000201/0x4500A008/0/0/2500/0/0/");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "no reply\n");
  // The error code is not the "no error" one, so 1030 shows its text and the warning 0 is ignored.
  // The fifth field, 2500, becomes 25.00 in 1025 and the sixth 0.00 in 1027; the fourth and
  // seventh set nothing.
  EXPECT_EQ(host_.EventsAfter(0, 5),
            (std::vector<std::string>{"WM_JOB_RUNNING", "1029=Printer ready", "1030=No ribbon",
                                      "1025=25.00", "1027=0.00"}));

  // Only the fields that the message closes change.
  EXPECT_EQ(SendToUtility("UpdateStatus/1/").exitCode, 0);
  // The log keeps growing over the test, so the first five events are skipped. No 1030 event may
  // follow, because the error field was not closed.
  EXPECT_EQ(host_.EventsAfter(5, 2), (std::vector<std::string>{"WM_JOB_RUNNING", "1029="}));

  // With the error code of "no error" the second text is the warning's.
  EXPECT_EQ(SendToUtility("UpdateStatus/0/0x45000000/0x4500A005/").exitCode, 0);
  EXPECT_EQ(host_.EventsAfter(7, 3),
            (std::vector<std::string>{"WM_JOB_RUNNING", "1029=", "1030=Ribbon pairing"}));
  EXPECT_TRUE(host_.jobRunning);  // status notices leave the job running
}

TEST_F(UtilityPipeServerTest, StartPrintJobGetsItsWholeBufferBackAndEndPrintJobEndsTheJob) {
  StartServer();
  const SenderRun start = SendToUtility("StartPrintJob");
  EXPECT_EQ(start.exitCode, 0);
  // The reply has the size of the buffer, not of the message: 13 units take 26 bytes, and 2048 -
  // 26 = 2022.
  EXPECT_EQ(start.output, "reply of 2048 bytes: \"StartPrintJob\", then 2022 zero bytes\n");
  EXPECT_TRUE(host_.jobRunning);

  const SenderRun end = SendToUtility("EndPrintJob");
  EXPECT_EQ(end.output, "no reply\n");
  // Each of the two connections marks the job first, even the one that is about to end it. The
  // record is made invalid before the dialog is released.
  EXPECT_EQ(host_.EventsAfter(0, 4), (std::vector<std::string>{"WM_JOB_RUNNING", "WM_JOB_RUNNING",
                                                               "record invalid", "WM_JOB_IDLE"}));
  EXPECT_FALSE(host_.jobRunning);
  EXPECT_FALSE(host_.recordValid);  // Write and Export wait for the next read
}

TEST_F(UtilityPipeServerTest, AMessageOfExactlyTheBufferIsHandledAndALongerOneEndsTheJob) {
  StartServer();
  const std::string head = "UpdateStatus/0x4D000201/";
  // The limit is in bytes and a UTF-16 unit takes two. The x padding stays in an unclosed second
  // field, so only the main status is acted on.
  const size_t units = kUtilityMessageMaxBytes / 2;
  EXPECT_EQ(SendToUtility(head + std::string(units - head.size(), 'x')).exitCode, 0);
  EXPECT_EQ(host_.EventsAfter(0, 2),
            (std::vector<std::string>{"WM_JOB_RUNNING", "1029=Printer ready"}));

  // One unit more does not fit: the read fails and is taken as the job's end.
  EXPECT_EQ(SendToUtility(head + std::string(units + 1 - head.size(), 'x')).exitCode, 0);
  // No 1029 event appears although the first field was closed: nothing of an oversized message is
  // used.
  EXPECT_EQ(host_.EventsAfter(2, 2), (std::vector<std::string>{"WM_JOB_RUNNING", "WM_JOB_IDLE"}));
}

TEST_F(UtilityPipeServerTest,
       AConnectionWithoutAWordLeavesTheJobRunningAndOneWithoutAMessageEndsIt) {
  StartServer();
  EXPECT_EQ(SendToUtility("PageEnd/1/").output, "no reply\n");
  EXPECT_EQ(host_.EventsAfter(0, 1), (std::vector<std::string>{"WM_JOB_RUNNING"}));
  EXPECT_TRUE(host_.jobRunning);

  // The server listens again only once it has ended the sender's connection.
  ASSERT_TRUE(ipc::WaitNamedPipe(UtilityPipeName(kPrinter), kWaitMs));
  auto unsaid = ipc::PipeClient::Open(UtilityPipeName(kPrinter));
  ASSERT_TRUE(unsaid);
  unsaid.reset();  // connected, closes unsaid
  // A failed read ends the job like "EndPrintJob" does, but leaves the record valid, so "record
  // invalid" is absent.
  EXPECT_EQ(host_.EventsAfter(1, 2), (std::vector<std::string>{"WM_JOB_RUNNING", "WM_JOB_IDLE"}));
  EXPECT_FALSE(host_.jobRunning);
}

// A peer of the utility's own user that connects and says nothing holds
// the one instance and the job mark only until the message wait is up.
TEST_F(UtilityPipeServerTest, ASilentPeerIsDroppedAndItsJobEndedOnceTheMessageWaitIsUp) {
  StartServer();
  // Taken before the connection is opened, so the measured time cannot come out shorter than the
  // server's own wait.
  const auto started = std::chrono::steady_clock::now();
  auto silent = ipc::PipeClient::Open(UtilityPipeName(kPrinter));
  ASSERT_TRUE(silent) << sys::GetLastError();
  ASSERT_EQ(host_.EventsAfter(0, 2), (std::vector<std::string>{"WM_JOB_RUNNING", "WM_JOB_IDLE"}));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kMessageWaitMs));
  EXPECT_FALSE(host_.jobRunning);
  uint8_t byte = 0;
  uint32_t n = 0;
  EXPECT_FALSE(silent->Read({&byte, 1}, &n));  // the server dropped it
  EXPECT_EQ(sys::GetLastError(), ERROR_BROKEN_PIPE);
  // The next sender is served.
  EXPECT_EQ(SendToUtility("StartPrintJob").output,
            "reply of 2048 bytes: \"StartPrintJob\", then 2022 zero bytes\n");
}

// At the dialog's end a server busy with a silent peer is not waited for:
// "Exit/" finds it busy once, and its waits are ended at once.
TEST_F(UtilityPipeServerTest, ShutDownDoesNotWaitBehindASilentPeer) {
  StartServer();
  auto silent = ipc::PipeClient::Open(UtilityPipeName(kPrinter));
  ASSERT_TRUE(silent) << sys::GetLastError();
  // Waits until the server has taken the connection; otherwise the shutdown could meet an idle
  // server and the busy case would go untested.
  EXPECT_EQ(host_.EventsAfter(0, 1), (std::vector<std::string>{"WM_JOB_RUNNING"}));
  // Created after the silent peer's own open, so the single attempt expected below is the one made
  // for "Exit/".
  ipc::OpenRecorder recorder;
  host_.shuttingDown = true;
  ShutDownUtilityPipe(host_);
  server_.join();
  const auto attempts = recorder.Attempts();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].error, ERROR_PIPE_BUSY);
  // The job ends through EndJobAtExit and not through WM_JOB_IDLE: the server's end sends the
  // dialog no message.
  EXPECT_EQ(host_.Events(), (std::vector<std::string>{"WM_JOB_RUNNING", "idle at exit"}));
  EXPECT_FALSE(host_.jobRunning);
  EXPECT_FALSE(host_.state.HasPipe());
  uint8_t byte = 0;
  uint32_t n = 0;
  EXPECT_FALSE(silent->Read({&byte, 1}, &n));
  EXPECT_EQ(sys::GetLastError(), ERROR_BROKEN_PIPE);
}

TEST_F(UtilityPipeServerTest, BeforeTheDialogIsInitialisedNoConnectionMarksAJob) {
  host_.initialised = false;
  StartServer();
  EXPECT_EQ(SendToUtility("UpdateStatus/1/").exitCode, 0);
  // The status text is still set; only the job mark depends on the dialog being initialised.
  EXPECT_EQ(host_.EventsAfter(0, 1), (std::vector<std::string>{"1029="}));
  EXPECT_FALSE(host_.jobRunning);
}

TEST_F(UtilityPipeServerTest, AStartPrintJobThatIsNeverMarkedGivesUpAfterFiveSecondsUnanswered) {
  // Has to exist before the server starts, so that all of the server's pauses go through it.
  sys::TestClock clock;  // the server's pauses pass at once
  host_.initialised = false;
  StartServer();
  EXPECT_EQ(SendToUtility("StartPrintJob").output, "no reply\n");
  // 5000 / 200 gives 25 pauses of 200 ms each. Comparing the whole list also rules out any other
  // pause.
  const std::vector<uint32_t> pauses(kStartPrintJobGiveUpMs / kJobRunningPollMs, kJobRunningPollMs);
  EXPECT_EQ(clock.Sleeps(), pauses);
  EXPECT_FALSE(host_.jobRunning);
}

TEST_F(UtilityPipeServerTest, ClosingWhileAStartPrintJobWaitsDoesNotHang) {
  host_.initialised = false;
  StartServer();
  // Started without waiting for its end, unlike Send, because the shutdown has to happen while
  // this sender is still connected.
  auto sender = process::SpawnedProcess::Start(test::BinDir() / "qvk_status_send",
                                               {"--pipe", kBarePipeName, "StartPrintJob"});
  ASSERT_TRUE(sender);
  ASSERT_TRUE(host_.WaitForJobFlagLook());  // the server waits for the flag

  host_.shuttingDown = true;
  ShutDownUtilityPipe(host_);
  server_.join();
  // The sender exits with 0 although "StartPrintJob" got no answer, since a missing reply is no
  // error to it.
  EXPECT_EQ(sender->Wait(kWaitMs), 0);
  EXPECT_FALSE(host_.state.HasPipe());
  EXPECT_EQ(host_.Events(), (std::vector<std::string>{"idle at exit"}));
}

TEST_F(UtilityPipeServerTest, ExitEndsTheServerAndASecondStopFindsNone) {
  StartServer();
  EXPECT_EQ(SendToUtility("StartPrintJob").exitCode, 0);
  EXPECT_TRUE(host_.jobRunning);

  host_.shuttingDown = true;
  // Uses the default busy wait, as the server may still be finishing the previous sender's
  // connection; with 0 the call could return without having delivered "Exit/".
  EXPECT_EQ(StopUtilityPipe(host_), 1);
  ASSERT_TRUE(host_.state.ended.Wait(kWaitMs));
  server_.join();
  EXPECT_FALSE(host_.jobRunning);
  // The connection that brings "Exit/" adds no WM_JOB_RUNNING, because the shutting-down flag was
  // set before it.
  EXPECT_EQ(host_.Events(), (std::vector<std::string>{"WM_JOB_RUNNING", "idle at exit"}));

  host_.state.ClosePipe();  // as the dialog does once the server has ended
  EXPECT_EQ(StopUtilityPipe(host_), 0);
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(UtilityPipeServerTest, ShutDownStopsTheServerThroughExit) {
  StartServer();
  host_.shuttingDown = true;
  ShutDownUtilityPipe(host_);
  server_.join();
  EXPECT_FALSE(host_.state.HasPipe());
  EXPECT_FALSE(host_.state.ended.IsSet());  // reset once waited for
  EXPECT_EQ(host_.Events(), (std::vector<std::string>{"idle at exit"}));
}

TEST_F(UtilityPipeServerTest, AnEmptyPrinterNameServesNoPipe) {
  host_.printer.clear();
  // Runs on the test's own thread, which works only because the call returns at once. server_
  // stays unused, so TearDown has nothing to stop.
  EXPECT_EQ(UtilityPipeThread(host_), 0);
  EXPECT_FALSE(host_.state.HasPipe());
  EXPECT_FALSE(host_.state.ready.IsSet());
  ShutDownUtilityPipe(host_);  // nothing to stop
}

TEST_F(UtilityPipeServerTest, SendersOfAnotherUserAreTurnedAway) {
  // Only root can start the sender under another user id.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
  const std::string nobody = "65534";
  // Let the other user reach the socket, so that the server's check is what
  // turns it away.
  ASSERT_EQ(::chmod(root().c_str(), 0711), 0);
  StartServer();
  const auto endpoint = ipc::PipeEndpoint(UtilityPipeName(kPrinter));
  ASSERT_TRUE(endpoint);
  ASSERT_EQ(::chmod(endpoint->parent_path().c_str(), 0711), 0);

  // With --open-only the sender's exit code is the error of the open itself, so the refusal shows
  // up as access denied.
  EXPECT_EQ(Send({"--as-uid", nobody, "--pipe", kBarePipeName, "--open-only"}).exitCode,
            static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Send({"--as-uid", nobody, "--pipe", kBarePipeName, "StartPrintJob"}).exitCode, 1);
  EXPECT_EQ(Send({"--as-uid", nobody, "--pipe", kBarePipeName, "Exit/"}).exitCode, 1);
  EXPECT_EQ(Send({"--pipe", kBarePipeName, "--open-only"}).exitCode, 0);
  // These two events come from the admitted sender, which connected and said nothing. An event
  // from a refused sender would stand before them and break the comparison.
  EXPECT_EQ(host_.EventsAfter(0, 2), (std::vector<std::string>{"WM_JOB_RUNNING", "WM_JOB_IDLE"}));
  // The other user's "Exit/" must not have ended the server.
  EXPECT_TRUE(host_.state.HasPipe());
}

}  // namespace
}  // namespace qvk::utility
