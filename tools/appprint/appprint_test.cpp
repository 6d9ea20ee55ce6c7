// appprint as a program: a two-sided description prints into a job; a
// malformed one fails with exit code 1.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gdi/image_io.h"
#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/testing/child_process.h"

namespace qvk::appprint {
namespace {

constexpr int kExitKeptInQueue = 3;  // appprint's exit code for a job the queue keeps unprinted

class AppPrintTest : public test::PrintQueueTest {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path goes to the child process.
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const auto path = root() / name;
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(AppPrintTest, TwoSidedDescriptionPrintsIntoAJob) {
  // The buffer holds width times height times channels, 4 * 2 * 3 = 24 bytes.
  gdi::Image logo{4, 2, 3, std::vector<uint8_t>(24, 0x40)};
  std::string error;
  ASSERT_TRUE(gdi::WritePng(root() / "logo.png", logo, &error)) << error;
  const auto card = Write("card.json", R"({"printer": "Card Printer",
    "settings": {"orientation": "landscape", "duplex": true, "private": {"IsSmEnable": 0}},
    "sides": [{"background": "logo.png",
               "items": [{"rect": [100, 100, 400, 200], "color": "#000000"},
                         {"line": [0, 0, 2111, 1323], "width": 3},
                         {"image": "logo.png", "at": [10, 10], "size": [40, 20]},
                         {"text": "~%ABC123?", "at": [100, 1100], "size": 12}]},
              {"settings": {"orientation": "portrait"}, "items": [{"line": [5, 5, 50, 5]}]}]})");
  const auto out = root() / "card.prn";
  const auto result = qvk::test::RunChild({"appprint", card.string(), "--out", out.string()});
  // No printer answers on the queue's USB port here: the job stays in the queue.
  EXPECT_EQ(result.exitCode, kExitKeptInQueue) << result.output;
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // output begins with the job number.
  EXPECT_EQ(result.output.rfind("job 1: ", 0), 0u) << result.output;
  EXPECT_NE(result.output.find("kept in the queue"), std::string::npos) << result.output;
  EXPECT_TRUE(std::filesystem::exists(out));
  const auto jobs = spool::EnumJobs(printer_, 0, 10);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"card.json");
}

TEST_F(AppPrintTest, MalformedDescriptionExitsWithOne) {
  // This text is valid JSON whose rectangle has three numbers where four are needed, so it gets
  // past the JSON parser and fails in the reading of the item. The text below stops in the middle
  // of an array and fails in the parser itself.
  const auto card = Write("bad.json", R"({"sides": [{"items": [{"rect": [1, 2, 3]}]}]})");
  EXPECT_EQ(qvk::test::RunChild({"appprint", card.string(), "--printer", "Card Printer"}).exitCode,
            1);
  const auto broken = Write("broken.json", "{\"sides\": [");
  EXPECT_EQ(
      qvk::test::RunChild({"appprint", broken.string(), "--printer", "Card Printer"}).exitCode, 1);
  // Both failures must come before a job is started, so the queue is still empty.
  EXPECT_TRUE(spool::EnumJobs(printer_, 0, 10).empty());
}

TEST_F(AppPrintTest, UnknownPrinterExitsWithOne) {
  // A side without any keys is a valid description, which leaves the printer name as the reason
  // for the failure.
  const auto card = Write("card.json", R"({"sides": [{}]})");
  EXPECT_EQ(qvk::test::RunChild({"appprint", card.string(), "--printer", "Nobody"}).exitCode, 1);
}

}  // namespace
}  // namespace qvk::appprint
