// printqueue's commands on a queue of this process, whose port (USB001, no
// such port here) keeps every job in error: what each says and its exit
// code where a job leaves the queue between two of its calls, where jobs of
// one command end differently, and for a job kept as sent.
#include "tools/printqueue/queue_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cli/command_line.h"
#include "platform/registry/registry.h"
#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::printqueue {
namespace {

// What a command wrote to each of its two streams.
class CapturedOutput {
 public:
  CapturedOutput() {
    output_.out = open_memstream(&out_, &out_size_);
    output_.err = open_memstream(&err_, &err_size_);
  }
  ~CapturedOutput() {
    Close();
    std::free(out_);
    std::free(err_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  Output output() const { return output_; }
  std::string Out() {
    Close();
    return std::string(out_, out_size_);
  }
  std::string Err() {
    Close();
    return std::string(err_, err_size_);
  }

 private:
  void Close() {
    if (output_.out) std::fclose(output_.out);
    if (output_.err) std::fclose(output_.err);
    output_ = {nullptr, nullptr};
  }
  Output output_;
  char* out_ = nullptr;
  char* err_ = nullptr;
  size_t out_size_ = 0, err_size_ = 0;
};

class QueueCommandsTest : public test::PrintQueueTest {
 protected:
  void SetUp() override {
    PrintQueueTest::SetUp();
    ASSERT_FALSE(queue_.Open());
  }
  // A job of `size` bytes, ended and kept in error.
  uint32_t KeptJob(size_t size = 4000) {
    const std::vector<uint8_t> bytes(size, 0x5A);
    const uint32_t id = spool::StartDocPrinter(printer_, {u"card.json"});
    uint32_t written = 0;
    EXPECT_TRUE(spool::WritePrinter(printer_, bytes.data(), uint32_t(size), &written));
    EXPECT_TRUE(spool::EndDocPrinter(printer_));
    EXPECT_EQ(spool::EndedJobStatus(printer_), spool::JOB_STATUS_ERROR);
    return id;
  }
  // A kept job whose process ended after the printer had every byte.
  uint32_t KeptAsSentJob() {
    const uint32_t id = KeptJob();
    reg::Key key;
    EXPECT_EQ(reg::OpenKey(reg::Hive::LocalMachine,
                           spool::PrinterKey(kQueueName).path + u"\\Jobs\\" +
                               text::ToUtf16(std::to_string(id)),
                           &key),
              ERROR_SUCCESS);
    reg::SetDword(key, u"Status", spool::JOB_STATUS_PRINTING | spool::JOB_STATUS_COMPLETE);
    EXPECT_EQ(Listed(id).status, spool::JOB_STATUS_ERROR | spool::JOB_STATUS_COMPLETE);
    return id;
  }
  spool::JobInfo2 Listed(uint32_t id) {
    for (const auto& job : spool::EnumJobs(printer_, 0, 100)) {
      if (job.jobId == id) return job;
    }
    ADD_FAILURE() << "job " << id << " is not listed";
    return {};
  }
  std::vector<spool::JobInfo2> AllKept() {
    std::string error;
    auto jobs = ChosenJobs(queue_, std::nullopt, spool::JOB_STATUS_ERROR | spool::JOB_STATUS_PAUSED,
                           &error);
    EXPECT_TRUE(jobs) << error;
    return jobs.value_or(std::vector<spool::JobInfo2>{});
  }
  std::string Job(uint32_t id) const { return "job " + std::to_string(id); }

  Queue queue_{"Card Printer"};
};

// Resumed, kept again, and cancelled from elsewhere before the command looks
// at it: it was not printed, whatever the resume's end said.
TEST_F(QueueCommandsTest, AResumedJobThatLeftTheQueueUnprintedIsNotCalledSent) {
  const uint32_t id = KeptJob();
  // The resume's own look at the job is the first GetJob; its report's the next.
  spool::RunBeforeNextCall(
      "GetJob", [&] { ASSERT_TRUE(spool::SetJob(printer_, id, spool::JOB_CONTROL_CANCEL)); }, 1);
  CapturedOutput said;
  EXPECT_EQ(Resume(queue_, {Listed(id)}, false, said.output()), cli::kExitFailed);
  EXPECT_EQ(said.Out(), "");
  EXPECT_EQ(said.Err(),
            "printqueue: " + Job(id) + " in \"Card Printer\" left the queue; it was not printed\n");
}

// One job cannot be sent (its data was cut), another stays kept: in either
// order the command failed (1), not merely kept (3).
TEST_F(QueueCommandsTest, AFailedJobWinsOverAKeptOneInEitherOrder) {
  const uint32_t kept = KeptJob();
  const uint32_t cut = KeptJob(5000);
  std::filesystem::resize_file(spool::JobDataPath(cut), 1000);
  const std::string cut_says = "printqueue: " + Job(cut) +
                               " in \"Card Printer\" cannot be sent: the job's data was cut: 1000 "
                               "of 5000 bytes\n";
  const std::string kept_says =
      Job(kept) + "  error  4000 bytes  \"card.json\": the port USB001 is unknown\n";
  for (const bool cut_first : {true, false}) {
    SCOPED_TRACE(cut_first ? "the cut job first" : "the kept job first");
    std::vector<spool::JobInfo2> jobs{Listed(kept), Listed(cut)};
    if (cut_first) std::swap(jobs[0], jobs[1]);
    CapturedOutput said;
    EXPECT_EQ(Resume(queue_, jobs, false, said.output()), cli::kExitFailed);
    EXPECT_EQ(said.Out(), kept_says);
    EXPECT_EQ(said.Err(), cut_says);
  }
  EXPECT_EQ(Listed(cut).status, spool::JOB_STATUS_ERROR | spool::JOB_STATUS_BLOCKED_DEVQ);
  CapturedOutput listed;
  EXPECT_EQ(List(queue_, listed.output()), cli::kExitOk);
  EXPECT_EQ(listed.Out(), kept_says + Job(cut) +
                              "  error,blocked  5000 bytes  \"card.json\": the job's data was cut: "
                              "1000 of 5000 bytes\n");
  CapturedOutput cancelled;
  EXPECT_EQ(Cancel(queue_, {Listed(cut)}, cancelled.output()), cli::kExitOk);
  EXPECT_EQ(cancelled.Out(), Job(cut) + ": cancelled\n");
  EXPECT_FALSE(spool::GetJob(printer_, cut));
  EXPECT_FALSE(std::filesystem::exists(spool::JobDataPath(cut)));
}

// The card may be printed: resuming every kept job leaves it out with the
// word; a resume that names it sends it.
TEST_F(QueueCommandsTest, AJobKeptAsSentIsSkippedByResumeAllAndSentWhenNamed) {
  const uint32_t sent = KeptAsSentJob();
  const uint32_t kept = KeptJob();
  CapturedOutput all;
  EXPECT_EQ(Resume(queue_, AllKept(), true, all.output()), kExitKeptInQueue);
  EXPECT_EQ(all.Out(), Job(sent) +
                           ": skipped: sent; its end was not confirmed (printqueue resume \"Card "
                           "Printer\" " +
                           std::to_string(sent) + " sends it again)\n" + Job(kept) +
                           "  error  4000 bytes  \"card.json\": the port USB001 is unknown\n");
  EXPECT_EQ(Listed(sent).status, spool::JOB_STATUS_ERROR | spool::JOB_STATUS_COMPLETE);

  CapturedOutput named;
  EXPECT_EQ(Resume(queue_, {Listed(sent)}, false, named.output()), kExitKeptInQueue);
  EXPECT_EQ(named.Out(), Job(sent) +
                             "  error  4000 bytes  \"card.json\": the port USB001 is "
                             "unknown\n");  // sent to its port again
}

TEST_F(QueueCommandsTest, ACancelledJobKeptAsSentIsRemovedAndSaidToHaveBeenSent) {
  const uint32_t sent = KeptAsSentJob();
  CapturedOutput said;
  EXPECT_EQ(Cancel(queue_, {Listed(sent)}, said.output()), cli::kExitOk);
  EXPECT_EQ(said.Out(), Job(sent) + ": removed from the queue; it had been sent to the printer\n");
  EXPECT_FALSE(spool::GetJob(printer_, sent));
}

TEST(JobNumberTest, IsDecimalDigitsOnly) {
  const struct {
    const char* text;
    std::optional<uint32_t> number;
  } cases[] = {
      {"1", 1u},
      {"01", 1u},
      {"2147483647", 2147483647u},
      {"0x1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"0", std::nullopt},
      {"1e3", std::nullopt},
      {"", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseJobNumber(c.text), c.number) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace qvk::printqueue
