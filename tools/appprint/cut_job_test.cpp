// A job of two cards through the core driver, zp380 and the format engine
// whose writes into the print job fail: a job cut anywhere is aborted, never
// ended as if it were whole.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "driver/render/document_flow.h"
#include "platform/spool/jobs.h"
#include "platform/services/services.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printers_testing.h"
#include "platform/text/text.h"
#include "platform/unidrv/core_driver.h"
#include "tools/appprint/card_description.h"
#include "tools/printersim/decoder/stream_decoder.h"

namespace qvk::appprint {
namespace {

// More writes than two cards of a rectangle each make.
constexpr int kMostWrites = 64;

class CutJobTest : public test::PrintQueueTest {
 protected:
  unidrv::Document TwoCards() const {
    unidrv::Document document;
    document.printer = kQueueName;
    document.devMode = QueueDevMode(printer_);
    unidrv::Page first, second;
    first.items.emplace_back(unidrv::DrawRect{100, 100, 300, 200, 0x2040C0});
    second.items.emplace_back(unidrv::DrawRect{50, 50, 100, 100, 0x000000});
    document.pages = {first, second};
    return document;
  }
  unidrv::PrintOptions Options() const {
    unidrv::PrintOptions options;
    options.pluginFolder = test::BinDir();
    return options;
  }
};

// Each write of the job fails in turn, up to its last one, the closing card
// mark of the last side: every time the document fails with the plug-in's
// reason and the job is gone from the queue. The count of writes is the
// count of the blocks a whole job carries. (The queue's settings are the
// driver's, as appprint takes them: with none, no side can be placed on the
// card, and such a job fails as well.)
TEST_F(CutJobTest, AJobIsAbortedWhicheverOfItsWritesFails) {
  const unidrv::Document document = TwoCards();
  int writes = 0;
  for (;; ++writes) {
    ASSERT_LT(writes, kMostWrites);
    spool::FailNextCall("WritePrinter", ERROR_WRITE_FAULT, 1, writes);
    unidrv::PrintOptions options = Options();
    options.jobCopy = root() / "whole.prn";
    const unidrv::PrintResult result = unidrv::PrintDocument(document, options);
    spool::ClearInjectedFailures();
    if (result.ok) break;  // every write of the job went through
    EXPECT_EQ(result.endDocError, driver::kSideNotSentRefused) << "write " << writes + 1;
    EXPECT_TRUE(spool::EnumJobs(printer_, 0, 10).empty()) << "write " << writes + 1;
  }
  std::ifstream file(root() / "whole.prn", std::ios::binary);
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(file), {}};
  const printersim::DecodeResult decoded = printersim::DecodeStream(stream);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(static_cast<size_t>(writes), decoded.items.size());
  ASSERT_FALSE(decoded.items.empty());
  const auto& last = decoded.items.back();
  EXPECT_TRUE(printersim::ClosesCard(last.code, last.payload));
  EXPECT_EQ(last.card, 2);
}

// The spooler stops before the job's end: the document fails, and the job,
// never ended, is kept in error and blocked with the reason once its handle
// is gone, to be deleted, never sent nor taken for a printed one.
TEST_F(CutJobTest, AJobWhoseEndTheSpoolerDidNotTakeFailsAndIsKeptInError) {
  spool::FailNextCall("EndDocPrinter", svc::RPC_S_SERVER_UNAVAILABLE);
  const unidrv::PrintResult result = unidrv::PrintDocument(TwoCards(), Options());
  spool::ClearInjectedFailures();
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("the spooler did not take the end of job "), std::string::npos)
      << result.error;
  EXPECT_NE(result.error.find("(error 1722: the print spooler does not run)"), std::string::npos)
      << result.error;
  const auto jobs = spool::EnumJobs(printer_, 0, 10);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, spool::JOB_STATUS_ERROR | spool::JOB_STATUS_BLOCKED_DEVQ);
  ASSERT_GT(jobs[0].size, 0u);
  EXPECT_EQ(text::ToUtf8(jobs[0].statusText),
            "the job's data was cut: its spooling never ended (the process that spooled it ended "
            "after " +
                std::to_string(jobs[0].size) + " bytes)");
}

}  // namespace
}  // namespace qvk::appprint
