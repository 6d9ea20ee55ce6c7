// The card-encoding tool taken as a person takes it from the printing
// preferences, every step its own program: printersim serves the printer,
// printersim queue installs the queue (its preset language Chinese, as an
// installer sets it), docprops opens the sheet and uiview presses the
// Encoding page's tool button, which starts the tool in the pages' language.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/ui/directory/ui_testing.h"
#include "tools/docprops/sheet_road_fixture.h"

namespace qvk {
namespace {

constexpr char kPreferences[] = "P1 Printing Preferences";
constexpr char kChineseToolTitle[] = "P1 编码工具";
constexpr size_t kEncodingPage = 4;
constexpr char kToolButton[] = "1635";
constexpr uint32_t kChinese = 2052;

using test::Has;
using test::RoadProgram;
using test::UiDump;

class EncodingToolRoadTest : public test::SheetRoadTest {
 protected:
  void SetUp() override {
    SheetRoadTest::SetUp();
    if (HasFatalFailure()) return;
    spool::PrinterHandle queue;
    ASSERT_TRUE(spool::OpenPrinter(u"P1", &queue));
    const uint32_t language = kChinese;
    EXPECT_EQ(spool::SetPrinterDataEx(
                  queue, u"Monitor", u"PresetLangID", reg::REG_DWORD,
                  std::span(reinterpret_cast<const uint8_t*>(&language), sizeof language)),
              0u);
    spool::ClosePrinter(queue);
  }
  void TearDown() override {
    for (uint32_t pid : ToolProcesses()) ::kill(static_cast<pid_t>(pid), SIGKILL);
    SheetRoadTest::TearDown();
  }
  static void Act(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"uiview"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = RoadProgram(argv);
    ASSERT_EQ(result.exitCode, 0) << args[0] << "\n" << result.output;
  }
  // The processes of the windows titled as the Chinese tool.
  static std::vector<uint32_t> ToolProcesses() {
    std::vector<uint32_t> pids;
    std::istringstream list(RoadProgram({"uiview", "list"}).output);
    for (std::string line; std::getline(list, line);) {
      if (line.rfind(std::string(kChineseToolTitle) + "\t", 0) == 0)
        pids.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.rfind('\t') + 1))));
    }
    return pids;
  }
};

TEST_F(EncodingToolRoadTest, TheEncodingPageStartsTheToolInChineseOnceAndASecondPressFindsIt) {
  ASSERT_NO_FATAL_FAILURE(OpenSheet(kPreferences));
  ASSERT_TRUE(ui::WaitUntil([] { return test::ShowsSideBarButton(kPreferences, kEncodingPage); },
                            test::kProgramWindowWaitMs))
      << UiDump(kPreferences);
  Act({"click", kPreferences, test::SideBarButton(kEncodingPage)});
  const std::string button =
      std::to_string(kEncodingPage) + "/" + kToolButton + "\tBUTTON\tenabled";
  ASSERT_TRUE(
      ui::WaitUntil([&] { return Has(UiDump(kPreferences), button); }, test::kProgramWindowWaitMs))
      << UiDump(kPreferences);
  Act({"click", kPreferences, kToolButton});
  ASSERT_EQ(RoadProgram({"uiview", "wait", kChineseToolTitle, "--timeout",
                         std::to_string(test::kProgramWindowWaitMs)})
                .exitCode,
            0);
  const std::vector<uint32_t> started = ToolProcesses();
  ASSERT_EQ(started.size(), 1u);

  Act({"click", kPreferences, kToolButton});  // brings the running tool to the front
  EXPECT_EQ(ToolProcesses(), started);
  Act({"click", kPreferences, "2"});
  EXPECT_EQ(sheet_->Wait().exitCode, 0);
  sheet_.reset();
  // The page's end ended its tool.
  EXPECT_TRUE(ui::WaitUntil([] { return ToolProcesses().empty(); }, test::kProgramWindowWaitMs));
}

}  // namespace
}  // namespace qvk
