// The print-area editor taken as a person takes it, every step its own
// program: docprops opens the printing preferences, uiview opens the
// black-data dialog of the Graphics page and its print-area button starts
// the editor, which a drag and OK hand back to the dialog; the sheet's OK
// stores the record that docprops then reads.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/directory/ui_testing.h"
#include "tools/docprops/sheet_road_fixture.h"

namespace qvk {
namespace {

constexpr char kPreferences[] = "P1 Printing Preferences";
constexpr char kEditor[] = "P1_BlackValidArea";
constexpr size_t kGraphicsPage = 1;

using test::Has;
using test::RoadProgram;
using test::UiDump;

class AreaEditorRoadTest : public test::SheetRoadTest {
 protected:
  void SetUp() override {
    SheetRoadTest::SetUp();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    EndEditor();  // a failed step may leave the editor the sheet started
    SheetRoadTest::TearDown();
  }
  static void Act(const std::string& title, std::vector<std::string> verb_and_args) {
    std::vector<std::string> argv = {"uiview", verb_and_args[0], title};
    argv.insert(argv.end(), verb_and_args.begin() + 1, verb_and_args.end());
    const auto result = RoadProgram(argv);
    ASSERT_EQ(result.exitCode, 0) << verb_and_args[0] << "\n" << result.output;
  }
  static bool WaitFor(const std::string& title, bool gone = false) {
    std::vector<std::string> argv = {"uiview", "wait", title, "--timeout",
                                     std::to_string(test::kProgramWindowWaitMs)};
    if (gone) argv.push_back("--gone");
    return RoadProgram(argv).exitCode == 0;
  }
  static void EndEditor() {
    std::istringstream list(RoadProgram({"uiview", "list"}).output);
    for (std::string line; std::getline(list, line);) {
      if (line.rfind(std::string(kEditor) + "\t", 0) == 0)
        ::kill(static_cast<pid_t>(std::stol(line.substr(line.rfind('\t') + 1))), SIGKILL);
    }
  }
  // Whether the dump's select radio (1020) is checked: the editor's start is done.
  static bool SelectRadioChecked(const std::string& dump) {
    const size_t at = dump.find("\n1020\t");
    if (at == std::string::npos) return false;
    const size_t next = dump.find("\n10", at + 1);
    return dump.substr(at, next - at).find("check: checked") != std::string::npos;
  }
  // The titles of the top-level dialogs of the host root.
  static std::vector<std::string> Dialogs() {
    std::vector<std::string> titles;
    std::istringstream list(RoadProgram({"uiview", "list"}).output);
    for (std::string line; std::getline(list, line);) {
      if (Has(line, "\t#32770\t")) titles.push_back(line.substr(0, line.find('\t')));
    }
    return titles;
  }
};

TEST_F(AreaEditorRoadTest, AnAreaDrawnInTheEditorIsStoredWithTheSheetsOk) {
  ASSERT_NO_FATAL_FAILURE(OpenSheet(kPreferences));
  ASSERT_TRUE(ui::WaitUntil([] { return test::ShowsSideBarButton(kPreferences, kGraphicsPage); },
                            test::kProgramWindowWaitMs))
      << UiDump(kPreferences);
  Act(kPreferences, {"click", test::SideBarButton(kGraphicsPage)});
  ASSERT_TRUE(ui::WaitUntil([] { return Has(UiDump(kPreferences), "/1414\tBUTTON\tenabled\t"); },
                            test::kProgramWindowWaitMs))
      << UiDump(kPreferences);
  const std::vector<std::string> before = Dialogs();
  Act(kPreferences, {"click", "1414"});
  std::string black;
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        for (const std::string& title : Dialogs()) {
          if (std::find(before.begin(), before.end(), title) == before.end()) black = title;
        }
        return !black.empty() && Has(UiDump(black), "\n1557\tBUTTON\tenabled\t");
      },
      test::kProgramWindowWaitMs));
  Act(black, {"click", "1557"});
  ASSERT_TRUE(WaitFor(kEditor));
  // The title comes early in the editor's start: its last step checks the select radio.
  ASSERT_TRUE(ui::WaitUntil([] { return SelectRadioChecked(UiDump(kEditor)); },
                            test::kProgramWindowWaitMs))
      << UiDump(kEditor);
  EXPECT_TRUE(Has(RoadProgram({"uiview", "list"}).output, std::string(kEditor) + "\t#32770\t"));
  Act(kEditor, {"choose", "1007", "1"});
  Act(kEditor, {"click", "1021"});
  Act(kEditor, {"drag", "1001", "20", "30", "120", "90"});
  const std::string dump = UiDump(kEditor);
  for (const char* label :
       {"X Offset: 4.32 mm", "Y Offset: 5.76 mm", "Width: 21.93 mm", "Height: 11.51 mm"})
    EXPECT_TRUE(Has(dump, label)) << label << "\n" << dump;
  Act(black, {"click", "1557"});  // a second press brings the running editor to the front
  EXPECT_EQ(Dialogs().size(), before.size() + 2);
  Act(kEditor, {"click", "1016"});
  ASSERT_TRUE(WaitFor(kEditor, true));
  Act(black, {"click", "1"});
  ASSERT_TRUE(WaitFor(black, true));
  Act(kPreferences, {"click", "1"});
  EXPECT_EQ(sheet_->Wait().exitCode, 0);
  sheet_.reset();
  // The front side's record: inside the areas (mode 1), the drawn area and the
  // card rectangle of the pane (count 2).
  const auto shown = RoadProgram({"docprops", "P1", "--bytes", "7620:1048"});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  std::vector<uint8_t> record;
  std::istringstream hex(shown.output.substr(0, shown.output.find('\n')));
  for (std::string byte; hex >> byte;)
    record.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  ASSERT_EQ(record.size(), 1048u);
  const auto field = [&](size_t offset) {
    int32_t value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
  };
  constexpr size_t kRects = 532, kRectBytes = 16, kCount = 1044;
  EXPECT_EQ(field(0), 1);
  EXPECT_EQ(field(kCount), 2);
  const std::vector<int32_t> area = {field(kRects), field(kRects + 4), field(kRects + 8),
                                     field(kRects + 12)};
  EXPECT_EQ(area, (std::vector<int32_t>{20, 30, 120, 90}));
  const std::vector<int32_t> card = {field(kRects + kRectBytes), field(kRects + kRectBytes + 4),
                                     field(kRects + kRectBytes + 8),
                                     field(kRects + kRectBytes + 12)};
  EXPECT_EQ(card, (std::vector<int32_t>{0, 0, 390, 280}));
}

}  // namespace
}  // namespace qvk
