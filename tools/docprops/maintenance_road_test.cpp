// The Maintenance and Utility pages taken as a person takes them, every step
// its own program: printersim serves the printer and keeps what it receives,
// printersim queue installs the queue, docprops opens the sheet and uiview
// acts in it; the tools the pages start show their windows to uiview.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;

constexpr char kPreferences[] = "P1 Printing Preferences";
constexpr char kProperties[] = "P1 Properties";
constexpr char kUtilityTitle[] = "P1_UtilityTool";
constexpr char kFirmwareTitle[] = "P1_FW Update";
constexpr auto kLineWait = std::chrono::seconds(20);
constexpr char kMaintenanceNavButton[] = "1565";

test::ChildResult Program(const std::vector<std::string>& argv) {
  return test::RunChild(argv, test::kRoadChildTimeout);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<uint8_t> FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MaintenanceRoadTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    printer_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{
        "printersim", "serve", "--addr", "auto", "--keep", (root() / "received").string()});
    const std::string ready = printer_->ReadLine(kLineWait);
    ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
    const auto queue = Program(
        {"printersim", "queue", "P1", "--tcp", ready.substr(6), "--driver-version", "5.1.2600.0"});
    ASSERT_EQ(queue.exitCode, 0) << queue.output;
  }
  void TearDown() override {
    sheet_.reset();
    if (printer_) {
      printer_->Terminate();
      EXPECT_EQ(printer_->Wait().exitCode, 0);
    }
    HostRootTest::TearDown();
  }

  // The printing preferences on the Maintenance page, or the device sheet.
  void OpenPreferences() {
    sheet_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{"docprops", "P1"});
    ASSERT_EQ(WaitFor(kPreferences).exitCode, 0);
    ASSERT_TRUE(WaitUntilShown(kPreferences, "0/1630", "\tenabled\t")) << Dump(kPreferences);
    Act(kPreferences, {"click", kMaintenanceNavButton});
    // The page's initialisation enables its buttons.
    ASSERT_TRUE(WaitUntilShown(kPreferences, "5/1298", "\tenabled\t")) << Dump(kPreferences);
  }
  void OpenProperties() {
    sheet_ = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"docprops", "P1", "--device"});
    ASSERT_EQ(WaitFor(kProperties).exitCode, 0);
    // The Utility page's initialisation ends with its language list filled.
    ASSERT_TRUE(WaitUntilShown(kProperties, "0/1630", "combo: selected ")) << Dump(kProperties);
  }
  // Waits until the dump shows the control at `address` ("PAGE/ID") with
  // `shown` in its line or the indented lines below it: a state the page's
  // initialisation leaves, so that what a person does next meets the page
  // as it is once shown.
  static bool WaitUntilShown(const std::string& title, const std::string& address,
                             const std::string& shown) {
    return ui::WaitUntil(
        [&] {
          const std::string dump = Dump(title);
          size_t at = dump.find("\n" + address + "\t");
          if (at == std::string::npos) return false;
          size_t end = at + 1;
          do {
            end = dump.find('\n', end);
            if (end != std::string::npos) ++end;
          } while (end != std::string::npos && dump.compare(end, 2, "  ") == 0);
          return Has(dump.substr(at, end == std::string::npos ? end : end - at), shown);
        },
        test::kProgramWindowWaitMs);
  }
  void Act(const std::string& title, const std::vector<std::string>& verb_and_args) {
    std::vector<std::string> argv = {"uiview", verb_and_args[0], title};
    argv.insert(argv.end(), verb_and_args.begin() + 1, verb_and_args.end());
    const auto result = Program(argv);
    ASSERT_EQ(result.exitCode, 0) << verb_and_args[0] << "\n" << result.output;
  }
  // uiview's wait for a window to come (or go), as long as a program's start
  // (or end) takes on a loaded machine.
  static test::ChildResult WaitFor(const std::string& title, bool gone = false) {
    std::vector<std::string> argv = {"uiview", "wait", title, "--timeout",
                                     std::to_string(test::kProgramWindowWaitMs)};
    if (gone) argv.push_back("--gone");
    return Program(argv);
  }
  static std::string Dump(const std::string& title) {
    return Program({"uiview", "dump", title}).output;
  }
  // How many windows of the host root have this title.
  static int Windows(const std::string& title) {
    std::istringstream list(Program({"uiview", "list"}).output);
    int count = 0;
    for (std::string line; std::getline(list, line);) count += line.starts_with(title + "\t");
    return count;
  }
  std::string End(int button, const std::string& title) {
    Act(title, {"click", std::to_string(button)});
    auto result = sheet_->Wait();
    sheet_.reset();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }
  // The next "received" line of the printer and the file it names.
  fs::path NextReceived(std::string* line) {
    for (int i = 0; i < 100; ++i) {
      *line = printer_->ReadLine(kLineWait);
      if (line->empty() || line->starts_with("received ")) break;
    }
    const size_t end = line->find(" (");
    return line->starts_with("received ") && end != std::string::npos
               ? fs::path(line->substr(9, end - 9))
               : fs::path();
  }

  std::unique_ptr<test::ChildProcess> printer_, sheet_;
};

TEST_F(MaintenanceRoadTest, ThePageShowsThePrinterAndItsDriverVersion) {
  OpenPreferences();
  const std::string dump = Dump(kPreferences);
  EXPECT_TRUE(Has(dump, "\n5/113\tSTATIC\tenabled\tvisible\tP1\n")) << dump;
  EXPECT_TRUE(Has(dump, "\n5/1601\tSTATIC\tenabled\tvisible\tDriver Version: 5.1.2600.0\n"))
      << dump;
  End(2, kPreferences);
}

TEST_F(MaintenanceRoadTest, TestCardsReachTheServingPrinterAsTheirExactBytes) {
  OpenPreferences();
  const struct {
    const char* radio;
    std::vector<uint8_t> bytes;
    const char* card;
  } cases[] = {
      {"1522",
       {0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00, 0x54, 0x45, 0x53, 0x54, 0x50, 0x00, 0x00,
        0x00},
       "printed test card \"Test Card\""},
      {"1523", {0x1D, 0x54, 0x04, 0x00}, "printed test card \"Technological Test Card\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio);
    Act(kPreferences, {"click", "1295"});
    ASSERT_EQ(WaitFor("Print Test").exitCode, 0);
    const std::string dialog = Dump("Print Test");
    EXPECT_TRUE(Has(dialog,
                    "\n1522\tBUTTON\tenabled\tvisible\tTest Card\n  "
                    "rect: "))
        << dialog;
    EXPECT_FALSE(Has(dialog, "check: checked")) << dialog;
    Act("Print Test", {"check", c.radio});
    Act("Print Test", {"click", "1"});
    ASSERT_EQ(WaitFor("Print Test", true).exitCode, 0);
    std::string line;
    const fs::path file = NextReceived(&line);
    EXPECT_TRUE(Has(line, "bytes, raw)")) << line;
    EXPECT_EQ(FileBytes(file), c.bytes) << line;
    EXPECT_EQ(printer_->ReadLine(kLineWait), c.card);
  }
  End(2, kPreferences);
}

TEST_F(MaintenanceRoadTest, TheUtilityStartsOnceIsForgottenOnceClosedAndEndsWithTheSheet) {
  OpenPreferences();
  Act(kPreferences, {"click", "1298"});
  ASSERT_EQ(WaitFor(kUtilityTitle).exitCode, 0);
  Act(kPreferences, {"click", "1298"});  // to the front, no second one
  EXPECT_EQ(Windows(kUtilityTitle), 1);
  std::string error;
  ASSERT_TRUE(ui::CloseHostWindow(u"P1_UtilityTool", &error)) << error;
  ASSERT_EQ(WaitFor(kUtilityTitle, true).exitCode, 0);
  // Once the page's watcher has forgotten it, the next click starts another.
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        Act(kPreferences, {"click", "1298"});
        return Windows(kUtilityTitle) == 1;
      },
      test::kProgramWindowWaitMs));
  End(2, kPreferences);  // closing the sheet ends the utility
  EXPECT_EQ(WaitFor(kUtilityTitle, true).exitCode, 0);
}

TEST_F(MaintenanceRoadTest, TheFirmwareImageStartsTheStandInWhichTheSheetEnds) {
  OpenProperties();
  Act(kProperties, {"click", "1294"});
  ASSERT_EQ(WaitFor(kFirmwareTitle).exitCode, 0);
  Act(kProperties, {"click", "1294"});
  EXPECT_EQ(Windows(kFirmwareTitle), 1);
  End(2, kProperties);
  EXPECT_EQ(WaitFor(kFirmwareTitle, true).exitCode, 0);
}

}  // namespace
}  // namespace qvk
