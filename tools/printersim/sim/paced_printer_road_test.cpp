// A long job through a printer that reads at a pace of its own: appprint
// prints 20 copies of a card (some 220 MB of print stream) as an
// application would; the same job, spooled again, reaches a printer that
// takes it at its read pace (the state's read.kbps) whole, though the
// transfer lasts many times the port's time-out, and a printer that stops
// taking it for longer than the time-out fails it, cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spool/jobs.h"
#include "platform/spool/port_output_testing.h"
#include "platform/spool/printer_double_fixture.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "tools/printersim/decoder/stream_decoder.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/sim/sim_state.h"

namespace qvk::printersim {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kQueue[] = u"Card Printer";
constexpr uint32_t kWaitMs = 60'000;
constexpr int kCopies = 20;
// The port's time-out of these tests: the paced transfer lasts many of them.
constexpr uint32_t kTestIdleMs = 1000;
// Fast enough for a short case, slow enough that the transfer lasts some
// eight seconds.
constexpr uint32_t kPaceKbps = 28'000;

// A card of a text and a colour field, `kCopies` copies.
constexpr char kCard[] = R"({"printer": "Card Printer",
 "settings": {"orientation": "landscape", "duplex": false, "copies": 20, "color": true},
 "sides": [{"items": [
   {"text": "Paced printer", "at": [90, 50], "font": "Liberation Sans", "size": 16,
    "color": "#000000"},
   {"rect": [90, 250, 900, 600], "color": "#3366CC"}]}]})";

// What reached the printer of each print job, compared byte for byte with
// the job's file as it arrives, so that a job of hundreds of MB is never
// held in memory.
class CheckedJobs {
 public:
  struct Ended {
    uint64_t size = 0;
    bool sameBytes = false;
    std::string cut;         // "" when the sender closed the connection
    std::string incomplete;  // "" for a whole print stream
  };
  void Expect(fs::path file) {
    std::lock_guard lock(mutex_);
    expected_ = std::move(file);
  }
  std::function<std::unique_ptr<IncomingJob>()> Receiver() {
    return [this] {
      std::lock_guard lock(mutex_);
      return std::make_unique<Arriving>(*this, expected_);
    };
  }
  // The `index`-th job to end (0 the first), once it did.
  std::optional<Ended> Await(size_t index) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                           [&] { return ended_.size() > index; })) {
      return std::nullopt;
    }
    return ended_[index];
  }

 private:
  class Arriving : public IncomingJob {
   public:
    // Without a file to compare with, the bytes are only counted.
    Arriving(CheckedJobs& owner, const fs::path& expected)
        : owner_(owner), expected_(expected, std::ios::binary) {}
    void Add(std::span<const uint8_t> bytes) override {
      tracker_.Add(bytes);
      std::vector<char> want(bytes.size());
      expected_.read(want.data(), std::streamsize(want.size()));
      same_ = same_ && expected_.gcount() == std::streamsize(want.size()) &&
              std::equal(bytes.begin(), bytes.end(), want.begin(),
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    }
    void End(std::string_view cut) override {
      const bool at_end = expected_.peek() == std::char_traits<char>::eof();
      std::lock_guard lock(owner_.mutex_);
      owner_.ended_.push_back(
          {tracker_.size(), same_ && at_end, std::string(cut), tracker_.Incomplete()});
      owner_.changed_.notify_all();
    }

   private:
    CheckedJobs& owner_;
    std::ifstream expected_;
    StreamEndTracker tracker_;
    bool same_ = true;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  fs::path expected_;
  std::vector<Ended> ended_;
};

class PacedPrinterRoadTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    SimOptions options;
    options.statePath = root() / "printer.state";
    options.onJob = jobs_.Receiver();
    std::string error;
    sim_ = SimServer::Start(options, &error);
    ASSERT_TRUE(sim_) << error;
    ASSERT_TRUE(InstallTcpQueue(kQueue, u"QVK_TCP_1", text::ToUtf16(sim_->addressText()), &error))
        << error;
  }
  void TearDown() override {
    spool::SetPortIdleTimeoutForTesting(spool::kPortIdleTimeoutMs);
    sim_.reset();
    HostRootTest::TearDown();
  }
  // Prints the job's file again as an application does, on the queue;
  // true when it was printed.
  static bool PrintFile(const std::u16string& queue, const fs::path& file) {
    spool::PrinterHandle printer = nullptr;
    if (!spool::OpenPrinter(queue, &printer)) return false;
    const uint32_t id = spool::StartDocPrinter(printer, {u"copies", u"", u"RAW"});
    std::ifstream in(file, std::ios::binary);
    std::vector<char> chunk(1u << 20);
    bool written = id != 0;
    while (written && in.read(chunk.data(), std::streamsize(chunk.size())).gcount() > 0) {
      uint32_t n = 0;
      written = spool::WritePrinter(printer, chunk.data(), uint32_t(in.gcount()), &n);
    }
    written = spool::EndDocPrinter(printer) && written;
    const bool printed = written && spool::EndedJobStatus(printer) == spool::JOB_STATUS_PRINTED;
    spool::ClosePrinter(printer);
    return printed;
  }

  CheckedJobs jobs_;
  std::unique_ptr<SimServer> sim_;
};

TEST_F(PacedPrinterRoadTest, ATwentyCopyJobReachesAPrinterReadingAtItsOwnPaceWhole) {
  const fs::path card = root() / "card.json";
  const fs::path job = root() / "copies.prn";
  std::ofstream(card) << kCard;
  // The job as appprint prints it, to a printer that takes it as it comes.
  const auto printed =
      test::RunChild({"appprint", card.string(), "--out", job.string()}, test::kRoadChildTimeout);
  ASSERT_EQ(printed.exitCode, 0) << printed.output;
  EXPECT_NE(printed.output.find("sent to the printer"), std::string::npos) << printed.output;
  const auto first = jobs_.Await(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cut, "");
  EXPECT_EQ(first->incomplete, "");
  const uint64_t size = fs::file_size(job);
  EXPECT_EQ(first->size, size);
  EXPECT_GT(size, kCopies * (10ull << 20));  // each copy's panels, some 11 MB

  // The same job to the printer reading at its pace: whole, and printed.
  std::string error;
  auto state = SimState::Load(root() / "printer.state", &error);
  ASSERT_TRUE(state) << error;
  ASSERT_TRUE(state->SetNamed(kReadPaceKey, std::to_string(kPaceKbps), &error)) << error;
  spool::SetPortIdleTimeoutForTesting(kTestIdleMs);
  jobs_.Expect(job);
  const uint64_t start = sys::GetTickCount64();
  EXPECT_TRUE(PrintFile(kQueue, job));
  const uint64_t took = sys::GetTickCount64() - start;
  const auto paced = jobs_.Await(1);
  ASSERT_TRUE(paced);
  EXPECT_TRUE(paced->sameBytes);
  EXPECT_EQ(paced->cut, "");
  EXPECT_EQ(paced->incomplete, "");
  EXPECT_EQ(paced->size, size);
  // At the printer's pace, and so many of the port's time-outs long.
  EXPECT_GE(took, size / kPaceKbps * 9 / 10);
  EXPECT_GE(took, 5 * kTestIdleMs);

  // A printer that stops taking the job for longer than the time-out, a
  // quarter into it, fails it: kept in error, the stream cut.
  test::PrinterDouble stopping(test::Behaviour::HoldPartWay, size / 4);
  ASSERT_TRUE(stopping.listening());
  ASSERT_TRUE(InstallTcpQueue(u"Stopping Printer", u"QVK_TCP_2",
                              text::ToUtf16(stopping.addressText()), &error))
      << error;
  EXPECT_FALSE(PrintFile(u"Stopping Printer", job));
  stopping.Release();
  EXPECT_TRUE(stopping.EndedInReset());
  EXPECT_LT(stopping.Received().size(), size);
}

}  // namespace
}  // namespace qvk::printersim
