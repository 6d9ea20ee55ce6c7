#include "utilitytool/statusmonitor/status_pipe_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/ipc/named_pipe.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/message_box_testing.h"

namespace qvk::statusmonitor {
namespace {

constexpr char16_t kPipeName[] = u"\\\\.\\pipe\\QVK7100namedpipe";
using Bytes = std::vector<uint8_t>;

// As the clients of this system write it: with the terminating NUL.
Bytes Message(std::u16string_view text) { return text::Utf16LeBytes(std::u16string(text) + u'\0'); }

// Print queues of the simulated spooler, the printers the monitor keeps records of.
void AddQueue(std::u16string_view name) {
  spool::PrinterInfo2 printer;
  printer.printerName = name;
  printer.portName = u"USB001";
  // ASSERT_TRUE needs a function returning void and leaves only this helper, so a caller goes on
  // after a failure and the test is still marked as failed.
  ASSERT_TRUE(spool::AddPrinter(printer)) << text::ToUtf8(name);
}
std::u16string Numbered(std::u16string_view prefix, size_t n) {
  return std::u16string(prefix) + text::ToUtf16(std::to_string(n));
}

// Stands in for the status windows: keeps the records handed over and
// answers the window lookups.
class RecordingWindows : public StatusWindows {
 public:
  void StartStatusWindowThread(PrintStatusRecord record) override {
    // The server calls in from its own thread while the test reads, so each access takes the mutex
    // and the getters below return copies.
    std::lock_guard lock(mutex_);
    started_.push_back(record);
  }
  bool StatusWindowExists(std::u16string_view title) override {
    std::lock_guard lock(mutex_);
    looked_for_.emplace_back(title);
    // The current look is already counted here. With window_appears_at_ at 3, the first two looks
    // answer false and the third answers true.
    return window_appears_at_ > 0 && looked_for_.size() >= window_appears_at_;
  }
  std::vector<PrintStatusRecord> Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<std::u16string> LookedFor() {
    std::lock_guard lock(mutex_);
    return looked_for_;
  }
  // The window "exists" from the n-th look on (0: never).
  void WindowAppearsAt(size_t n) {
    std::lock_guard lock(mutex_);
    window_appears_at_ = n;
    // Starts the count of looks afresh, so n is relative to this call and LookedFor afterwards
    // shows only the later looks.
    looked_for_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<PrintStatusRecord> started_;
  std::vector<std::u16string> looked_for_;
  size_t window_appears_at_ = 0;
};

// A status pipe server on its own thread, on the real pipe.
class StatusPipeServerTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    // P1 to P7 are installed because a name without a queue would leave no record to check. P8 is
    // not added here.
    for (size_t n = 1; n <= 7; ++n) AddQueue(Numbered(u"P", n));
    // The pipe is made before the thread starts, so a client can open it as soon as SetUp returns.
    pipe_ = ipc::PipeServer::Create(kPipeName, {.maxInstances = 255, .access = StatusPipeAccess()});
    ASSERT_TRUE(pipe_);
    thread_ = std::thread([this] { server_.Serve(*pipe_); });
  }
  void TearDown() override {
    // Serve may be blocked waiting for a client; cancelling its waits lets the loop end so that
    // the join returns. Both checks matter: pipe_ is null if SetUp stopped early, and a test may
    // already have joined the thread.
    if (pipe_) pipe_->CancelWaits();
    if (thread_.joinable()) thread_.join();
    HostRootTest::TearDown();
  }

  // Sends one message; the reply, or nullopt when the server closed the
  // connection without one. Returns once the server is done with it.
  std::optional<std::u16string> Send(const Bytes& message) {
    // Between two connections the instance is busy for a moment, as clients expect.
    auto client = ipc::PipeClient::Open(kPipeName);
    // Only a busy pipe is tried again, at most ten times; any other error falls through to the
    // failed expectation below.
    for (int tries = 0; !client && sys::GetLastError() == ERROR_PIPE_BUSY && tries < 10; ++tries) {
      if (ipc::WaitNamedPipe(kPipeName, 10'000)) client = ipc::PipeClient::Open(kPipeName);
    }
    EXPECT_TRUE(client) << sys::GetLastError();
    if (!client) return u"<no connection>";
    client->SetReadMode(ipc::ReadMode::Message);
    uint32_t n = 0;
    Bytes reply(256);
    bool got = false;
    // An empty message writes nothing and goes straight to closing the client. Left open, the
    // connection would keep the server reading until kMessageWaitMs had passed.
    if (!message.empty()) {  // else the client just closes, as a failed sender might
      EXPECT_TRUE(client->Write(message, &n));
      got = client->Read(reply, &n);
    }
    client.reset();
    // sent_ has to equal the number of connections made so far, since the server counts from its
    // start. A test that connects without Send must raise it too, or later calls would return too
    // early.
    EXPECT_TRUE(server_.WaitForConnections(++sent_, 10'000));
    if (!got) return std::nullopt;
    // Both replies, "IDOK" and "FAIL", are four UTF-16 units of two bytes each.
    EXPECT_EQ(n, 8u);  // four units, no terminator
    return text::TextFromUtf16Le(std::span(reply).first(n), text::Utf16End::AllUnits);
  }

  sys::TestClock clock_;
  ui::MessageBoxStandIn boxes_;
  RecordingWindows windows_;
  // Keeps a reference to windows_, which is therefore declared before it and destroyed after it.
  StatusPipeServer server_{windows_};
  std::unique_ptr<ipc::PipeServer> pipe_;
  // Must be joined before the fixture is destroyed, as destroying a joinable std::thread ends the
  // program; TearDown sees to it.
  std::thread thread_;
  uint64_t sent_ = 0;
};

// The server's own style and texts sit in its unnamed namespace and cannot be used here. A change
// there has to be repeated in these constants, down to the spaces around the line breaks.
constexpr uint32_t kStyle = ui::MB_ICONERROR | ui::MB_SYSTEMMODAL | ui::MB_TOPMOST;
const std::u16string kRibbonMismatch =
    u"The Ribbon Type of printer using is not the same with the driver's setting.\r\n  You can "
    u"change "
    u"the printer's ribbon, and then click the \"OK\" button to continue the print job. Or click "
    u"\"Cancel\" button to delete the print job.";
const std::u16string kUnknownRibbon =
    u"The Driver does not support the type of ribbon that the printer is using. \r\n Please "
    u"upgrade "
    u"the printer driver.";

// A peer that connects and says nothing holds the pipe only until the
// message wait is up; the senders behind it are served then.
TEST_F(StatusPipeServerTest, ASilentPeerIsDroppedOnceTheMessageWaitIsUp) {
  // Measured on the steady clock, because the message wait runs in real time and not on clock_.
  // The test therefore takes at least five seconds.
  const auto started = std::chrono::steady_clock::now();
  auto silent = ipc::PipeClient::Open(kPipeName);
  ASSERT_TRUE(silent) << sys::GetLastError();
  // A connection that delivered nothing is counted as well. The limit of 10,000 ms leaves about
  // five seconds beyond the message wait.
  ASSERT_TRUE(server_.WaitForConnections(++sent_, 10'000));  // the server dropped it
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kMessageWaitMs));
  uint8_t byte = 0;
  uint32_t n = 0;
  // The silent client still has its end open, so the broken pipe shows that the server was the one
  // to close the connection.
  EXPECT_FALSE(silent->Read({&byte, 1}, &n));
  EXPECT_EQ(sys::GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(Send(Message(u"ExitStatus")), std::nullopt);  // the next sender is served
  EXPECT_TRUE(server_.ExitRequested());
}

// Every word over the real pipe, in one run: records keep their values from
// row to row.
TEST_F(StatusPipeServerTest, EveryCommandWord) {
  AddQueue(std::u16string(127, u'N'));  // the longest name a record holds
  using Check = std::function<void(const PrintStatusRecord&)>;
  struct Row {
    const char* what;
    Bytes message;
    std::optional<std::u16string> reply;
    // Also used for the count check: RecordCount may grow by one only if this record is new, so a
    // record made under another name is noticed.
    std::u16string printer;  // the record to look at
    bool exists;             // whether it exists afterwards
    bool window;             // a window thread got a copy of it
    // Runs on the record as it stands after the message. It is left null where the reply, the
    // counts and the box say enough.
    Check check = nullptr;
    int boxAnswer = ui::IDOK;
    // When set, exactly one box must appear with this text, caption and type; when empty, none
    // may. boxAnswer is used only together with it.
    std::optional<ui::MessageBoxCall> box = std::nullopt;
  };
  // The units around the text are 17 for the word, 1 slash, 3 for "P7/", 2 for "6/", 1 closing
  // slash and 1 NUL, 25 in all. With 2023 letters that makes 2048 units, or 4096 bytes; the row
  // with one more letter has 4098.
  const std::u16string accessory_text(2048 - 25, u'a');  // makes a message of exactly 4096 bytes
  // The order of the rows matters. "ShowError cancelled" and "a word that is none" expect P1 to
  // exist only because the first row made it, and later rows rely on values left by earlier ones.
  const Row rows[] = {
      {"ShowSM creates the record", Message(u"ShowSM/P1/"), u"IDOK", u"P1", true, false,
       [](const PrintStatusRecord& r) {
         EXPECT_EQ(r.bShow, 1);
         // A new record starts zeroed, and ShowSM sets nothing but the name and bShow.
         EXPECT_EQ(r.dwErrCode, 0u);
         EXPECT_EQ(text::View(r.szPrinterName), u"P1");
       }},
      {"UnshowSM clears bShow", Message(u"UnshowSM/P1/"), u"IDOK", u"P1", true, false,
       [](const PrintStatusRecord& r) { EXPECT_EQ(r.bShow, 0); }},
      {"the word is compared over its own length", Message(u"ShowSMxyz/P2/"), u"IDOK", u"P2", true,
       false, [](const PrintStatusRecord& r) { EXPECT_EQ(r.bShow, 1); }},
      {"case counts", Message(u"showsm/P3/"), std::nullopt, u"P3", false, false},
      {"a word without a slash", Message(u"ShowSM"), std::nullopt, u"", false, false},
      {"an unclosed printer field", Message(u"ShowSM/P4"), std::nullopt, u"P4", false, false},
      {"no terminator needed", text::Utf16LeBytes(u"ShowSM/P5/"), u"IDOK", u"P5", true, false},
      {"ShowError answered OK", Message(u"ShowError/P6/"), u"IDOK", u"P6", false, false, nullptr,
       ui::IDOK,
       ui::MessageBoxCall{nullptr, kRibbonMismatch, u"P6", kStyle | ui::MB_OKCANCEL, ui::IDOK}},
      {"ShowError cancelled", Message(u"ShowError/P1/"), u"FAIL", u"P1", true, false, nullptr,
       ui::IDCANCEL,
       ui::MessageBoxCall{nullptr, kRibbonMismatch, u"P1", kStyle | ui::MB_OKCANCEL, ui::IDCANCEL}},
      {"ShowError unclosed", Message(u"ShowError/P6"), std::nullopt, u"P6", false, false},
      {"UnknowRbn", Message(u"UnknowRbn/P6/"), u"IDOK", u"P6", false, false, nullptr, ui::IDOK,
       ui::MessageBoxCall{nullptr, kUnknownRibbon, u"P6", kStyle | ui::MB_OK, ui::IDOK}},
      {"EncodingFailed, flag 0", Message(u"EncodingFailed/P1/0/"), u"IDOK", u"P1", true, true,
       [](const PrintStatusRecord& r) {
         EXPECT_EQ(r.nMessageKind, kStatusChanged);
         // These codes are set by the server itself; the message carries only the printer and the
         // flag.
         EXPECT_EQ(r.dwErrCode, 0x00450004u);
         EXPECT_EQ(r.dwStatus, 0x4D000201u);
         EXPECT_EQ(r.dwWrnCode, 0u);
       },
       ui::IDOK,
       ui::MessageBoxCall{nullptr, u"Encoding failed. Check the encoder's status please.", u"P1",
                          kStyle | ui::MB_OK, ui::IDOK}},
      {"EncodingFailed, flag 1", Message(u"EncodingFailed/P1/1/"), u"IDOK", u"P1", true, true,
       nullptr, ui::IDOK,
       ui::MessageBoxCall{nullptr, u"Encoding timeout. Check the encoder's status please.", u"P1",
                          kStyle | ui::MB_OK, ui::IDOK}},
      {"UpdateStatus", Message(u"UpdateStatus/P1/7/0x00450004/0x4D000201/2/0/"), std::nullopt,
       u"P1", true, true,
       [](const PrintStatusRecord& r) {
         EXPECT_EQ(r.dwJobId, 7u);
         EXPECT_EQ(r.dwErrCode, 0x00450004u);
         EXPECT_EQ(r.dwStatus, 0x4D000201u);
         EXPECT_EQ(r.dwWrnCode, 2u);
         EXPECT_EQ(r.dwExtCode, 0u);
         EXPECT_EQ(r.nMessageKind, kStatusChanged);
       }},
      {"UpdateStatus ending after the error field", Message(u"UpdateStatus/P1/8/0x12/"),
       std::nullopt, u"P1", true, false,
       [](const PrintStatusRecord& r) {
         // The two closed fields were stored before reading stopped. The row still expects no
         // window, as the handler does not report an incomplete message.
         EXPECT_EQ(r.dwJobId, 8u);
         EXPECT_EQ(r.dwErrCode, 0x12u);
         EXPECT_EQ(r.dwStatus, 0x4D000201u);  // unchanged
       }},
      {"numeric fields", Message(u"UpdateStatus/P1/010/0x1F/abc/99999999999/ -1/"), std::nullopt,
       u"P1", true, true,
       [](const PrintStatusRecord& r) {
         // The leading 0 makes "010" octal, hence 8. In the same message "abc" has no digits and
         // gives 0, 99999999999 is held at the 32-bit maximum, and " -1" skips the space and wraps
         // to the same value.
         EXPECT_EQ(r.dwJobId, 8u);
         EXPECT_EQ(r.dwErrCode, 31u);
         EXPECT_EQ(r.dwStatus, 0u);
         EXPECT_EQ(r.dwWrnCode, 0xFFFFFFFFu);
         EXPECT_EQ(r.dwExtCode, 0xFFFFFFFFu);
       }},
      {"PageEnd", Message(u"PageEnd/P1/9/12/"), std::nullopt, u"P1", true, true,
       [](const PrintStatusRecord& r) {
         EXPECT_EQ(r.dwJobId, 9u);
         EXPECT_EQ(text::View(r.szPages), u"12");
         EXPECT_EQ(r.nMessageKind, kPagePrinted);
       }},
      {"PageEnd writes signed text", Message(u"PageEnd/P1/9/0xFFFFFFFF/"), std::nullopt, u"P1",
       true, true, [](const PrintStatusRecord& r) { EXPECT_EQ(text::View(r.szPages), u"-1"); }},
      {"EndPrintJob", Message(u"EndPrintJob/P1/10/"), std::nullopt, u"P1", true, true,
       [](const PrintStatusRecord& r) {
         EXPECT_EQ(r.dwJobId, 10u);
         // The page text was "-1" after the row before, so this shows that the end of a job resets
         // it.
         EXPECT_EQ(text::View(r.szPages), u"0");
         EXPECT_EQ(r.nMessageKind, kJobEnded);
       }},
      {"SetPtrInfo",
       Message(u"SetPtrInfo/P1/11/SN0123456789ABCDEF/0x10/0x45000000/0x4D000100/0x400/5/"),
       std::nullopt, u"P1", true, true,
       [](const PrintStatusRecord& r) {
         EXPECT_EQ(r.dwJobId, 11u);
         // The name sent has 18 units: "SN", ten digits and six letters. The last three letters
         // are dropped and the fields after it are still read in place.
         EXPECT_EQ(text::View(r.szSerialNo), u"SN0123456789ABC");  // cut to 15 units
         EXPECT_EQ(r.dwDeviceId, 0x10u);
         EXPECT_EQ(r.dwErrCode, 0x45000000u);
         EXPECT_EQ(r.dwStatus, 0x4D000100u);
         EXPECT_EQ(r.dwWrnCode, 0x400u);
         EXPECT_EQ(r.dwExtCode, 5u);
         EXPECT_EQ(r.nMessageKind, kPrinterInfo);
       }},
      {"UpdataBKBoxStatus", Message(u"UpdataBKBoxStatus/P7/3/Ready!/"), std::nullopt, u"P7", true,
       true,
       [](const PrintStatusRecord& r) {
         EXPECT_EQ(r.dwAccessoryCode, 3u);
         EXPECT_EQ(text::View(r.szAccessoryText), u"Ready!");
         EXPECT_EQ(r.nMessageKind, kAccessoryStatus);
         // P7's record was made by this word, not by ShowStatus or ShowSM, so its flag stays at
         // the initial 0.
         EXPECT_EQ(r.bShow, 0);
       }},
      {"a shorter accessory text replaces the whole", Message(u"UpdataBKBoxStatus/P7/4/OK/"),
       std::nullopt, u"P7", true, true,
       [](const PrintStatusRecord& r) {
         EXPECT_EQ(text::View(r.szAccessoryText), u"OK");
         // The text before was "Ready!", whose unit 3 is 'd'. Finding 0 there shows that the units
         // behind the new terminator were cleared too.
         EXPECT_EQ(r.szAccessoryText[3], u'\0');
       }},
      {"UpdataBKBoxStatus unclosed text creates nothing", Message(u"UpdataBKBoxStatus/P8/4/OK"),
       std::nullopt, u"P8", false, false},
      {"a message of exactly 4096 bytes",
       Message(u"UpdataBKBoxStatus/P7/6/" + accessory_text + u"/"), std::nullopt, u"P7", true, true,
       [&](const PrintStatusRecord& r) {
         EXPECT_EQ(r.dwAccessoryCode, 6u);
         // The message is accepted whole, but of the 2023 letters the record keeps 1023 and a
         // terminator.
         EXPECT_EQ(text::View(r.szAccessoryText), accessory_text.substr(0, 1023));
       }},
      {"a message over 4096 bytes", Message(u"UpdataBKBoxStatus/P7/7/" + accessory_text + u"x/"),
       std::nullopt, u"P7", true, false,
       [](const PrintStatusRecord& r) { EXPECT_EQ(r.dwAccessoryCode, 6u); }},
      {"a printer name over 127 units", Message(u"ShowSM/" + std::u16string(128, u'N') + u"/"),
       std::nullopt, std::u16string(128, u'N'), false, false},
      {"a printer name of 127 units", Message(u"ShowSM/" + std::u16string(127, u'N') + u"/"),
       u"IDOK", std::u16string(127, u'N'), true, false},
      {"an empty message", Bytes{}, std::nullopt, u"", false, false},
      {"a word that is none", Message(u"Hello/P1/"), std::nullopt, u"P1", true, false},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Boxes, windows and records pile up over the whole run, so each row is judged by the
    // difference from these counts.
    const size_t boxes_before = boxes_.Calls().size();
    const size_t windows_before = windows_.Started().size();
    const size_t records_before = server_.RecordCount();
    const bool existed = server_.FindRecord(row.printer).has_value();
    if (row.box) boxes_.AnswerNext(row.boxAnswer);

    // Send returns after the server has counted the connection, so the handler has finished and
    // the checks below do not race with it.
    EXPECT_EQ(Send(row.message), row.reply);

    const auto record = server_.FindRecord(row.printer);
    EXPECT_EQ(record.has_value(), row.exists);
    EXPECT_EQ(server_.RecordCount(), records_before + (row.exists && !existed ? 1 : 0));
    if (record && row.check) row.check(*record);
    const auto started = windows_.Started();
    // An assertion rather than an expectation, because started.back() is read next and would be
    // invalid on an empty list.
    ASSERT_EQ(started.size(), windows_before + (row.window ? 1 : 0));
    if (row.window) {
      ASSERT_TRUE(record);
      // Compares the raw bytes, including the units behind each text's terminator, which a
      // field-by-field check would miss.
      EXPECT_EQ(std::memcmp(&started.back(), &*record, sizeof *record), 0);  // a copy as it stands
    }
    const auto calls = boxes_.Calls();
    ASSERT_EQ(calls.size(), boxes_before + (row.box ? 1 : 0));
    if (row.box) {
      EXPECT_EQ(calls.back().owner, nullptr);
      EXPECT_EQ(calls.back().text, row.box->text);
      EXPECT_EQ(calls.back().caption, row.box->caption);
      EXPECT_EQ(calls.back().type, row.box->type);
    }
  }
}

TEST_F(StatusPipeServerTest, ShowStatusFillsTheJobStartAndWaitsForTheWindow) {
  // Gives the record job 1, serial "OLD", device 2 and the codes 3, 4, 5 and 6, so that the checks
  // below can tell replaced and cleared fields from ones that were never set.
  ASSERT_EQ(Send(Message(u"SetPtrInfo/P1/1/OLD/2/3/4/5/6/")), std::nullopt);

  // P1's record came from SetPtrInfo: bShow stays 0, so there is no wait.
  const uint64_t before = clock_.Now();
  EXPECT_EQ(Send(Message(u"ShowStatus/P1/42/SN-7/77/")), std::nullopt);
  auto record = server_.FindRecord(u"P1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->dwJobId, 42u);
  EXPECT_EQ(text::View(record->szSerialNo), u"SN-7");
  EXPECT_EQ(record->dwDeviceId, 77u);
  EXPECT_EQ(text::View(record->szPortName), u"USB001");
  // ShowStatus carries no error code; the handler puts in this value and clears the other three
  // codes, replacing the 3, 4, 5 and 6 from before.
  EXPECT_EQ(record->dwErrCode, 0x45000000u);
  EXPECT_EQ(record->dwStatus, 0u);
  EXPECT_EQ(record->dwWrnCode, 0u);
  EXPECT_EQ(record->dwExtCode, 0u);
  EXPECT_EQ(record->nMessageKind, kJobStarted);
  EXPECT_EQ(record->bShow, 0);
  EXPECT_TRUE(windows_.LookedFor().empty());
  // An unmoved test clock shows that the server did not sleep at all.
  EXPECT_EQ(clock_.Now(), before);
  // One window thread came from SetPtrInfo and one from ShowStatus: bShow decides about the wait,
  // not about the start.
  ASSERT_EQ(windows_.Started().size(), 2u);

  // A printer first named by ShowStatus may show its window: the server looks
  // for it until 10,000 ms have passed on the tick count.
  const uint64_t start = clock_.Now();
  EXPECT_EQ(Send(Message(u"ShowStatus/P2/1/S/2/")), std::nullopt);
  record = server_.FindRecord(u"P2");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->bShow, 1);
  EXPECT_EQ(text::View(record->szPortName), u"USB001");
  // At 100 ms a poll, the limit is reached after 100 sleeps. The loop stops when the elapsed time
  // equals kWindowWaitMs, so there is no overshoot.
  EXPECT_EQ(clock_.Now() - start, 10'000u);
  const auto looked = windows_.LookedFor();
  ASSERT_FALSE(looked.empty());
  for (const auto& title : looked) EXPECT_EQ(title, u"P2 Status Monitor");

  // A window that turns up ends the wait.
  windows_.WindowAppearsAt(3);
  const uint64_t again = clock_.Now();
  // P2 already has a record, but its bShow is still 1 from the message before, so the server waits
  // again.
  EXPECT_EQ(Send(Message(u"ShowStatus/P2/2/S/2/")), std::nullopt);
  EXPECT_EQ(windows_.LookedFor().size(), 3u);
  // Looks one and two fail and are each followed by a sleep; the third succeeds, which makes 200
  // ms.
  EXPECT_EQ(clock_.Now() - again, 2 * kWindowPollMs);

  // A record made by UnshowSM keeps bShow 0 and is not waited for.
  windows_.WindowAppearsAt(0);
  // ShowSM and UnshowSM create a record when there is none, so ShowStatus finds P3 already present
  // and leaves its flag alone.
  EXPECT_EQ(Send(Message(u"UnshowSM/P3/")), u"IDOK");
  EXPECT_EQ(Send(Message(u"ShowStatus/P3/1/S/2/")), std::nullopt);
  record = server_.FindRecord(u"P3");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->bShow, 0);
  EXPECT_TRUE(windows_.LookedFor().empty());
}

TEST_F(StatusPipeServerTest, ExitStatusEndsTheLoopAndEmptiesTheMap) {
  EXPECT_EQ(Send(Message(u"ShowSM/P1/")), u"IDOK");
  EXPECT_EQ(server_.RecordCount(), 1u);
  EXPECT_EQ(Send(Message(u"ExitStatus")), std::nullopt);
  // Send returns when the connection is counted, which is before Serve empties the map. Only the
  // join makes the count of zero certain.
  thread_.join();
  EXPECT_TRUE(server_.ExitRequested());
  EXPECT_EQ(server_.RecordCount(), 0u);
}

TEST(StatusPipeMessageTest, ExitStatusFromAnotherUserIsRefused) {
  NoStatusWindows windows;
  StatusPipeServer server(windows);
  const Bytes exit = Message(u"ExitStatus");
  int replies = 0;
  const auto count = [&](std::u16string_view) { ++replies; };
  // Called directly because a client on the real pipe would carry this process's own uid; here the
  // sender can be chosen freely.
  server.HandleMessage(exit, ::geteuid() + 4242, count);
  EXPECT_FALSE(server.ExitRequested());
  server.HandleMessage(exit, 0, count);  // the system account
  EXPECT_TRUE(server.ExitRequested());
  // ExitStatus is not answered whether it is obeyed or refused, so a sender cannot tell the two
  // apart from a reply.
  EXPECT_EQ(replies, 0);
  EXPECT_TRUE(IsTrustedPeer(::geteuid()));
  EXPECT_EQ(StatusPipeAccess().allowedUids, (std::vector<uid_t>{::geteuid(), 0}));
}

// Windows exist for the printers named in `open`.
class OpenWindows final : public StatusWindows {
 public:
  std::vector<std::u16string> open;
  void StartStatusWindowThread(PrintStatusRecord) override {}
  bool StatusWindowExists(std::u16string_view title) override {
    // Compares whole titles, so an open window for P1 does not also protect P12.
    return std::find(open.begin(), open.end(), title) != open.end();
  }
};

using StatusRecordsTest = test::HostRootTest;

TEST_F(StatusRecordsTest, TheRecordMapIsBounded) {
  // Ten queues more than the map can hold, P0 to P265. They must be installed, since unknown names
  // would never take up room in the map.
  for (size_t n = 0; n < kMaxStatusRecords + 10; ++n) AddQueue(Numbered(u"P", n));
  // Installed as well, so that its refusal at the end can come only from the full map and not from
  // a missing queue.
  AddQueue(u"P99999");
  OpenWindows windows;
  StatusPipeServer server(windows);
  // Returns whether the message was consented to. A refused printer gets no reply at all, which
  // leaves the flag false.
  const auto show = [&](size_t n) {
    bool consented = false;
    server.HandleMessage(Message(u"ShowSM/P" + text::ToUtf16(std::to_string(n)) + u"/"),
                         ::geteuid(),
                         [&](std::u16string_view reply) { consented = reply == u"IDOK"; });
    return consented;
  };
  const auto has = [&](size_t n) {
    return server.FindRecord(u"P" + text::ToUtf16(std::to_string(n))).has_value();
  };
  windows.open = {u"P1 Status Monitor"};
  for (size_t n = 0; n < kMaxStatusRecords; ++n) ASSERT_TRUE(show(n));
  ASSERT_TRUE(show(0));  // P0 is used again: P2 is now the oldest without a window
  // P256 to P265 each push out one record. P1 is the oldest each time but is passed over for its
  // open window, so P2 to P11 go in turn.
  for (size_t n = kMaxStatusRecords; n < kMaxStatusRecords + 10; ++n) EXPECT_TRUE(show(n));
  EXPECT_EQ(server.RecordCount(), kMaxStatusRecords);
  EXPECT_TRUE(has(0));
  EXPECT_TRUE(has(1));  // its window is open
  for (size_t n = 2; n < 12; ++n) EXPECT_FALSE(has(n)) << n;
  EXPECT_TRUE(has(12));
  EXPECT_TRUE(has(kMaxStatusRecords + 9));

  // With a window for every printer a new one is refused.
  windows.open.clear();
  // After the evictions the map holds P0, P1 and P12 to P265, which is 2 + 254 = 256 records. Each
  // of them needs a window here, or that one would be evicted instead.
  for (size_t n : {0, 1})
    windows.open.push_back(u"P" + text::ToUtf16(std::to_string(n)) + u" Status Monitor");
  for (size_t n = 12; n < kMaxStatusRecords + 10; ++n) {
    windows.open.push_back(u"P" + text::ToUtf16(std::to_string(n)) + u" Status Monitor");
  }
  EXPECT_FALSE(show(99999));
  EXPECT_FALSE(has(99999));
  // The refused printer must not have cost an existing record its place.
  EXPECT_EQ(server.RecordCount(), kMaxStatusRecords);
}

// Senders may name any printer: a name that is no installed queue is
// answered as any other but keeps no record and opens no window, however
// many such names come; a queue installed later is kept as usual.
TEST_F(StatusRecordsTest, ANameThatIsNoInstalledQueueLeavesNothingBehind) {
  RecordingWindows windows;
  StatusPipeServer server(windows);
  sys::TestClock clock;  // a ShowStatus would wait on it
  std::vector<std::u16string> replies;
  const auto handle = [&](const std::u16string& message) {
    server.HandleMessage(Message(message), ::geteuid(),
                         [&](std::u16string_view reply) { replies.emplace_back(reply); });
  };
  // Sends three messages for each of 200 names. All three words would start a window thread for an
  // installed queue, and ShowStatus would also wait for its window.
  for (size_t n = 0; n < 200; ++n) {
    const std::u16string name = Numbered(u"Nobody", n);
    handle(u"UpdateStatus/" + name + u"/7/0x00450004/0x4D000201/0/0/");
    handle(u"ShowStatus/" + name + u"/7/SN/1/");
    handle(u"UpdataBKBoxStatus/" + name + u"/3/Ready/");
  }
  handle(u"ShowSM/Nobody0/");
  // The 600 messages before belong to words that have no reply, so the single answer is the one to
  // ShowSM.
  EXPECT_EQ(replies, std::vector<std::u16string>{u"IDOK"});  // answered as for any printer
  EXPECT_EQ(server.RecordCount(), 0u);
  EXPECT_FALSE(server.FindRecord(u"Nobody0"));
  EXPECT_TRUE(windows.Started().empty());
  EXPECT_TRUE(windows.LookedFor().empty());  // and no window was waited for
  EXPECT_TRUE(clock.Sleeps().empty());

  // Nothing about the unknown name was remembered: the spooler is asked again with the next
  // message, which now finds the queue.
  AddQueue(u"Nobody0");
  handle(u"UpdateStatus/Nobody0/7/0x00450004/0x4D000201/0/0/");
  EXPECT_EQ(server.RecordCount(), 1u);
  ASSERT_EQ(windows.Started().size(), 1u);
  EXPECT_EQ(text::View(windows.Started()[0].szPrinterName), u"Nobody0");
}

TEST(StatusPipeMessageTest, NumericFieldsReadAsTheCLibraryDoes) {
  // Some cases turn on details of the conversion: "089" is octal and stops before the 8,
  // "-4294967295" wraps to 1, and "4294967296", one past the maximum, is held at 0xFFFFFFFF
  // instead of wrapping to 0.
  const std::pair<std::u16string, uint32_t> cases[] = {
      {u"010", 8},
      {u"0x1F", 31},
      {u"0X1f", 31},
      {u"letters", 0},
      {u"99999999999", 0xFFFFFFFF},
      {u"4294967295", 0xFFFFFFFF},
      {u"4294967296", 0xFFFFFFFF},
      {u"  \t42", 42},
      {u"+7", 7},
      {u"-1", 0xFFFFFFFF},
      {u"-4294967295", 1},
      {u"12abc", 12},
      {u"089", 0},
      {u"0x", 0},
      {u"", 0},
  };
  for (const auto& [field, value] : cases) {
    // Prints the field on failure, since the loop would otherwise not show which case went wrong.
    EXPECT_EQ(ParseNumericField(field), value) << text::ToUtf8(field);
  }
}

}  // namespace
}  // namespace qvk::statusmonitor
