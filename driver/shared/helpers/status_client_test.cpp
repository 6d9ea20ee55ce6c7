/*
 * Tests the status client over the real named pipe, with either no server or a scripted monitor
 * running on a worker thread of the same process. The monitor stores the bytes of each message
 * before it answers, so a test that has its reply can check what arrived. For the retry rules a
 * test clock records the pauses and a recorder lists each attempt to open the pipe with its error.
 * The monitor has to exist before the client is called, otherwise the client runs into its
 * retries.
 */
#include "driver/shared/helpers/status_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "platform/ipc/event.h"
#include "platform/ipc/named_pipe.h"
#include "platform/ipc/named_pipe_testing.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::driver {
namespace {

using Bytes = std::vector<uint8_t>;

// A stand-in monitor on the real pipe: takes one message per connection and
// answers it with the given bytes (nothing when there is no reply).
class ScriptedMonitor {
 public:
  // `reply` is sent as raw bytes on every connection. `hold_first` is borrowed; until it is set,
  // the first connection stays open and unread, which keeps the pipe busy.
  explicit ScriptedMonitor(std::optional<Bytes> reply, ipc::Event* hold_first = nullptr)
      : pipe_(ipc::PipeServer::Create(kStatusPipeName, {})) {
    EXPECT_TRUE(pipe_);
    worker_ = std::async(std::launch::async, [this, reply, hold_first] {
      // Serves one client at a time and ends when Connect() fails, which the destructor brings
      // about.
      for (int connection = 0; pipe_->Connect(); ++connection) {
        if (connection == 0 && hold_first) hold_first->Wait(ipc::INFINITE);
        Bytes buffer(4096);
        uint32_t n = 0;
        if (pipe_->Read(buffer, &n)) {
          buffer.resize(n);
          // Stored before the reply goes out, under the lock because the test's thread reads the
          // list while this one is running.
          std::lock_guard lock(mutex_);
          received_.push_back(buffer);
        }
        if (reply) pipe_->Write(*reply, &n);
        // Flushing waits until the client has taken the reply; disconnecting at once could throw
        // away bytes it has not yet read.
        pipe_->Flush();
        pipe_->Disconnect();
      }
    });
  }
  ~ScriptedMonitor() {
    // Wakes the worker from its wait for a client, then waits for it to finish, because it uses
    // the pipe, the mutex and the list until its last step.
    pipe_->CancelWaits();
    worker_.wait();
  }
  std::vector<Bytes> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  std::unique_ptr<ipc::PipeServer> pipe_;
  std::mutex mutex_;
  std::vector<Bytes> received_;
  std::future<void> worker_;
};

class StatusClientTest : public test::HostRootTest {};

TEST_F(StatusClientTest, WithoutAMonitorSixOpensFivePauses) {
  sys::TestClock clock;
  ipc::OpenRecorder recorder;
  EXPECT_FALSE(SendStatusMonitorMessage(u"ShowSM/P1/", true));
  const auto attempts = recorder.Attempts();
  ASSERT_EQ(attempts.size(), 6u);
  for (const auto& attempt : attempts) {
    EXPECT_EQ(attempt.name, u"\\\\.\\pipe\\QVK7100namedpipe");
    EXPECT_EQ(attempt.error, ERROR_FILE_NOT_FOUND);
  }
  // The sixth failure returns without pausing, so six opens have only five pauses between them.
  // The test clock moves on by 5 * 100 = 500 without real waiting.
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{100, 100, 100, 100, 100}));
  EXPECT_EQ(clock.Now(), 1'000'000u + 500u);
}

TEST_F(StatusClientTest, OnlyAnExactIdokIsConsent) {
  struct Case {
    const char* what;
    std::optional<Bytes> reply;
    bool expected;
  };
  // 205 characters are 410 bytes, more than the 256 the client reads. The reply begins with a
  // valid consent, so it is refused only because a message cut short counts as a failed read.
  Bytes long_reply = text::Utf16LeBytes(std::u16string(u"IDOK\0", 5) + std::u16string(200, u'x'));
  // The client compares the first five characters up to a NUL: a bare IDOK passes because its
  // buffer is zero-filled, while IDOKAY is seen as IDOKA and fails.
  const Case cases[] = {
      {"IDOK", text::Utf16LeBytes(u"IDOK"), true},
      {"IDOK with its terminator", text::Utf16LeBytes(std::u16string(u"IDOK\0", 5)), true},
      {"longer reply", text::Utf16LeBytes(u"IDOKAY"), false},
      {"lower case", text::Utf16LeBytes(u"idok"), false},
      {"FAIL", text::Utf16LeBytes(u"FAIL"), false},
      {"no reply", std::nullopt, false},
      {"reply over 256 bytes", long_reply, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new monitor for each case; the old one is gone at the end of the round, which frees the
    // pipe name.
    ScriptedMonitor monitor(c.reply);
    EXPECT_EQ(SendStatusMonitorMessage(u"ShowError/P1/", true), c.expected);
    ASSERT_EQ(monitor.Received().size(), 1u);
    EXPECT_EQ(monitor.Received()[0], text::Utf16LeBytes(std::u16string(u"ShowError/P1/\0", 14)));
  }
}

TEST_F(StatusClientTest, NotWaitingIsFalseThoughTheMessageArrives) {
  ScriptedMonitor monitor(text::Utf16LeBytes(u"IDOK"));
  // 300 characters and the terminator make the 602 bytes expected below.
  const std::u16string message(300, u'm');
  EXPECT_FALSE(SendStatusMonitorMessage(message, false));
  // The next round trip orders us behind the first connection.
  EXPECT_TRUE(SendStatusMonitorMessage(u"ShowSM/P1/", true));
  const auto received = monitor.Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].size(), 602u);
  EXPECT_EQ(received[0], text::Utf16LeBytes(message + u'\0'));
}

TEST_F(StatusClientTest, ABusyMonitorIsWaitedForWithoutCounting) {
  sys::TestClock clock;
  ipc::Event release(ipc::Event::ResetMode::Manual, false);
  ScriptedMonitor monitor(text::Utf16LeBytes(u"IDOK"), &release);
  ipc::OpenRecorder recorder;
  auto first = ipc::PipeClient::Open(kStatusPipeName);  // holds the only instance
  ASSERT_TRUE(first);
  auto second =
      std::async(std::launch::async, [] { return SendStatusMonitorMessage(u"ShowSM/P2/", true); });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the second client's open has been recorded, so the pipe is released only after
  // that client has met it busy. The deadline uses real time, which the test clock does not move.
  while (recorder.Attempts().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  release.Set();
  first.reset();
  EXPECT_TRUE(second.get());
  const auto attempts = recorder.Attempts();
  // The holder's open, the second client's busy one and its success after the wait. No sleep is
  // recorded, since a busy pipe is waited for and uses up no retry.
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[1].error, ERROR_PIPE_BUSY);
  EXPECT_EQ(attempts[2].error, ERROR_SUCCESS);
  EXPECT_TRUE(clock.Sleeps().empty());
}

}  // namespace
}  // namespace qvk::driver
