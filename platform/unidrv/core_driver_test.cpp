#include "platform/unidrv/core_driver.h"

#include <gtest/gtest.h>

#include "platform/spool/devmode.h"
#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"

namespace qvk::unidrv {
namespace {

class CoreDriverTest : public spool::testing::PrintQueueTest {
 protected:
  PrintOptions Options() const {
    PrintOptions options;
    options.pluginFolder = qvk::testing::BinDir();
    options.bandLines = 500;
    return options;
  }
  Document TwoSides() const {
    Document document;
    document.printer = kQueueName;
    document.name = u"C:\\cards\\badge.card";
    Page front, back;
    front.items.emplace_back(DrawRect{10, 10, 200, 100, 0x000000});
    back.items.emplace_back(DrawLine{0, 0, 1000, 1000, 5, 0x0000FF});
    document.pages = {front, back};
    return document;
  }
};

TEST_F(CoreDriverTest, PrintsEverySideThroughThePluginIntoAJob) {
  const PrintResult result = PrintDocument(TwoSides(), Options());
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_NE(result.jobId, 0u);
  const auto job = spool::GetJob(printer_, result.jobId);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->document, u"C:\\cards\\badge.card");
  EXPECT_TRUE(spool::ReadJobData(kQueueName, result.jobId).has_value());
}

TEST_F(CoreDriverTest, NewSettingsBetweenPagesResetTheDevice) {
  Document document = TwoSides();
  spool::DevMode portrait{};
  portrait.dmSize = sizeof(portrait);
  portrait.dmOrientation = spool::DMORIENT_PORTRAIT;
  spool::DevMode landscape = portrait;
  landscape.dmOrientation = spool::DMORIENT_LANDSCAPE;
  const auto bytes = [](const spool::DevMode& dm) {
    const auto* p = reinterpret_cast<const uint8_t*>(&dm);
    return std::vector<uint8_t>(p, p + sizeof(dm));
  };
  document.pages[0].devMode = bytes(portrait);
  document.pages[1].devMode = bytes(landscape);
  const PrintResult result = PrintDocument(document, Options());
  ASSERT_TRUE(result.ok) << result.error;
}

TEST_F(CoreDriverTest, ReportsAMissingPrinterOrPlugin) {
  Document document = TwoSides();
  document.printer = u"Nobody";
  PrintResult result = PrintDocument(document, Options());
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("Nobody"), std::string::npos);

  PrintOptions options = Options();
  options.pluginFile = u"missing.dll";
  result = PrintDocument(TwoSides(), options);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("missing.dll"), std::string::npos);
  EXPECT_TRUE(spool::EnumJobs(printer_, 0, 10).empty());
}

}  // namespace
}  // namespace qvk::unidrv
