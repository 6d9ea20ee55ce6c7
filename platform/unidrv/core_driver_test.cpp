#include "platform/unidrv/core_driver.h"

#include <gtest/gtest.h>

#include "platform/process/module.h"
#include "platform/spool/devmode.h"
#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"

namespace qvk::unidrv {
namespace {

class CoreDriverTest : public test::PrintQueueTest {
 protected:
  // The recording plug-in, held here as well so that its record outlives the
  // core driver's unload; `take` empties the record it gives.
  struct Recorder {
    process::Module module;
    const char* (*take)() = nullptr;
  };
  static Recorder LoadRecorder() {
    Recorder recorder{process::LoadLibraryFrom(u"qvk_recording_plugin.dll", qvk::test::BinDir())};
    if (recorder.module) recorder.take = recorder.module.Proc<const char*()>("TakeRecordedCalls");
    if (recorder.take) recorder.take();
    return recorder;
  }
  PrintOptions Options() const {
    PrintOptions options;
    options.pluginFolder = qvk::test::BinDir();
    options.bandLines = 500;
    return options;
  }
  // Two cards in portrait: a DEVMODE without an orientation gives the
  // plug-in no card to place the sides on, and such a job fails.
  Document TwoSides() const {
    Document document;
    document.printer = kQueueName;
    spool::DevMode portrait{};
    portrait.dmSize = sizeof(portrait);
    portrait.dmOrientation = spool::DMORIENT_PORTRAIT;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&portrait);
    document.devMode.assign(bytes, bytes + sizeof(portrait));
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
  EXPECT_TRUE(result.error.empty());
  ASSERT_NE(result.jobId, 0u);
  // One job holds both sides.
  const auto jobs = spool::EnumJobs(printer_, 0, 10);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].jobId, result.jobId);
  EXPECT_EQ(jobs[0].document, u"C:\\cards\\badge.card");
  const auto data = spool::ReadJobData(kQueueName, result.jobId);
  ASSERT_TRUE(data.has_value());
  EXPECT_FALSE(data->empty());
}

TEST_F(CoreDriverTest, CallsThePluginInTheCoreDriversOrder) {
  const Recorder recorder = LoadRecorder();
  auto* const take = recorder.take;
  ASSERT_NE(take, nullptr);

  Document document;
  document.printer = kQueueName;
  Page portrait, landscape;
  portrait.items.emplace_back(DrawRect{0, 1500, 10, 10, 0});
  spool::DevMode dm{};
  dm.dmOrientation = spool::DMORIENT_LANDSCAPE;
  const auto* p = reinterpret_cast<const uint8_t*>(&dm);
  landscape.devMode.assign(p, p + sizeof(dm));
  document.pages = {portrait, landscape};
  PrintOptions options = Options();
  options.pluginFile = u"qvk_recording_plugin.dll";
  options.bandLines = 1000;
  const PrintResult result = PrintDocument(document, options);
  ASSERT_TRUE(result.ok) << result.error;

  const std::string band = std::to_string(1324 * 3 * 1000),
                    wide_band = std::to_string(2112 * 3 * 1000);
  EXPECT_EQ(std::string(take()),
            "DllMain(1);DllGetClassObject;CreateInstance;PublishDriverInterface;GetInfo(1);GetInfo("
            "3);DevMode(1);"
            "EnableDriver;DevMode(2);EnablePDEV;DrvStartDoc;"
            // page 1, portrait 1324 x 2112: three bands; the first goes to the spool
            "DrvStartPage;DrvStartBanding;DrvNextBand;ImageProcessing(0+1000);FilterGraphics(" +
                band +
                ");"
                "DrvBitBlt(500);DrvNextBand;ImageProcessing(1000+1000);DrvNextBand;ImageProcessing("
                "2000+112);DrvSendPage;"
                // new settings: a new device takes over
                "DevMode(2);EnablePDEV;ResetPDEV;DisablePDEV;DrvStartDoc;"
                // page 2, landscape 2112 x 1324: two bands
                "DrvStartPage;DrvStartBanding;DrvNextBand;ImageProcessing(0+1000);FilterGraphics(" +
                wide_band +
                ");"
                "DrvNextBand;ImageProcessing(1000+324);DrvSendPage;"
                "DrvEndDoc;DisablePDEV;DisableDriver;Release;DllMain(0);");
  const auto data = spool::ReadJobData(kQueueName, result.jobId);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->size(),
            1324u * 3 * 1000 + 2112u * 3 * 1000);  // the bands the plug-in left to the core driver
  EXPECT_EQ((*data)[0], 0xFF);                     // white raster
}

// A side is flushed when the next one starts, or at the document's end: a
// picture no later side shows is let go before that, so its memory can serve
// the flush.
TEST_F(CoreDriverTest, APictureGoesOnceNoLaterSideShowsItBeforeItsSideIsFlushed) {
  const Recorder recorder = LoadRecorder();
  auto* const take = recorder.take;
  ASSERT_NE(take, nullptr);
  std::vector<std::string> calls_before;  // per picture let go, the calls since the one before
  const auto picture = [&](uint8_t value) {
    return SharedImage(new gdi::Image{4, 4, 3, std::vector<uint8_t>(48, value)},
                       [&](const gdi::Image* image) {
                         calls_before.push_back(std::string(1, char('0' + image->pixels[0])) +
                                                ":" + take());
                         delete image;
                       });
  };
  Document document = TwoSides();
  Page third;
  document.pages.push_back(third);
  document.pages[0].background = picture(1);
  document.pages[1].items.emplace_back(DrawImage{document.pages[0].background, 0, 0, 4, 4});
  document.pages[2].background = picture(2);
  PrintOptions options = Options();
  options.pluginFile = u"qvk_recording_plugin.dll";
  const PrintResult result = PrintDocument(std::move(document), options);
  ASSERT_TRUE(result.ok) << result.error;
  const auto count = [](const std::string& calls, const std::string& call) {
    size_t n = 0;
    for (size_t at = calls.find(call); at != std::string::npos; at = calls.find(call, at + 1)) ++n;
    return n;
  };
  ASSERT_EQ(calls_before.size(), 2u);
  // The first picture, on sides 1 and 2, goes before side 3 starts.
  EXPECT_EQ(calls_before[0].substr(0, 2), "1:");
  EXPECT_EQ(count(calls_before[0], "DrvStartPage;"), 2u) << calls_before[0];
  EXPECT_TRUE(calls_before[0].ends_with("DrvSendPage;")) << calls_before[0];
  // The second, on side 3, goes before the document ends.
  EXPECT_EQ(calls_before[1].substr(0, 2), "2:");
  EXPECT_EQ(count(calls_before[1], "DrvStartPage;"), 1u) << calls_before[1];
  EXPECT_TRUE(calls_before[1].ends_with("DrvSendPage;")) << calls_before[1];
  EXPECT_EQ(count(take(), "DrvEndDoc;"), 1u);
}

TEST_F(CoreDriverTest, ADrawingCallThatFailsFailsTheJobWithTheItemsPlace) {
  constexpr uint32_t kFailingFillColor = 0x0BAD0B;  // the recording plug-in refuses its fills
  Document document = TwoSides();
  document.pages[1].items.emplace_back(DrawRect{20, 20, 50, 50, 0x00FF00});
  document.pages[1].items.emplace_back(DrawRect{20, 900, 50, 50, kFailingFillColor});
  PrintOptions options = Options();
  options.pluginFile = u"qvk_recording_plugin.dll";
  const PrintResult result = PrintDocument(document, options);
  EXPECT_FALSE(result.ok);
  ASSERT_TRUE(result.failedItem);
  EXPECT_EQ(result.failedItem->page, 1u);
  EXPECT_EQ(result.failedItem->item, std::optional<size_t>(2));
  EXPECT_TRUE(spool::EnumJobs(printer_, 0, 10).empty());  // the job was aborted

  // A text the core driver cannot lay out fails as its call would.
  Document text = TwoSides();
  text.pages[0].items.emplace_back(DrawText{u"W", 10, 10, u"Arial", 20000, 0});
  const PrintResult text_result = PrintDocument(text, options);
  EXPECT_FALSE(text_result.ok);
  ASSERT_TRUE(text_result.failedItem);
  EXPECT_EQ(text_result.failedItem->page, 0u);
  EXPECT_EQ(text_result.failedItem->item, std::optional<size_t>(1));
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
