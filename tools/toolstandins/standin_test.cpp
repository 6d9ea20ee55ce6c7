// The stand-ins answer like the package's other programs: --help, and a bad
// option refused with the usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/window.h"
#include "tools/toolstandins/standin_window.h"

namespace qvk::tools {
namespace {

// The cases cover both prefixes, mixed letter case, an empty line and the two error messages.
// Error texts are compared whole, so a change of their wording has to be made here too.
TEST(StandInOptionError, OnlyPrinterAndLanguageEachWithItsValuePass) {
  const struct {
    std::u16string_view arguments;
    std::string error;
  } cases[] = {
      {u"-printer \"P 1\" -langid \"2052\"", ""},
      {u"/PRINTER \"P1\" /LangID \"1033\"", ""},
      {u"", ""},
      {u"-printer \"-langid\"", ""},  // a value is never an option
      {u"-printer \"P1\" -force", "unknown option: -force"},
      {u"--verbose", "unknown option: --verbose"},
      {u"P1", "unknown option: P1"},
      {u"-printer \"P1\" -langid", "option without its value: -langid"},
  };
  // The failing case is named by its arguments, narrowed character by character, which works
  // because they are plain ASCII.
  for (const auto& c : cases) {
    EXPECT_EQ(StandInOptionError(c.arguments), c.error)
        << std::string(c.arguments.begin(), c.arguments.end());
  }
}

// The window's controls: where each stands, its id, style and text.
struct PlacedItem {
  int16_t x, y, cx, cy;
  uint16_t id;
  uint32_t style;
  std::u16string text;
  // The defaulted comparison lets whole vectors be compared, so the order of the controls counts
  // as well as their values.
  friend bool operator==(const PlacedItem&, const PlacedItem&) = default;
};
std::vector<PlacedItem> Placed(const ui::DialogTemplate& dialog) {
  std::vector<PlacedItem> placed;
  for (const auto& item : dialog.items)
    placed.push_back({item.x, item.y, item.cx, item.cy, item.id, item.style, item.text});
  return placed;
}

// With one button the row starts at 140; with two the first moves left to 140 - 56 = 84 and the
// last stays at 140. The default style goes with the first button, so Close loses it in the second
// dialog.
TEST(StandInTemplate, TheButtonsStandInARowAtTheBottomRightTheFirstTheDefault) {
  constexpr uint32_t kButton = ui::WS_VISIBLE | ui::WS_TABSTOP;
  const ui::DialogTemplate alone = StandInTemplate(u"T", u"A test double.");
  EXPECT_EQ(alone.title, u"T");
  EXPECT_EQ(alone.cx, 200);
  EXPECT_EQ(alone.cy, 60);
  EXPECT_EQ(Placed(alone), (std::vector<PlacedItem>{
                               {8, 8, 184, 20, 100, ui::WS_VISIBLE, u"A test double."},
                               {140, 36, 52, 16, 2, kButton | ui::BS_DEFPUSHBUTTON, u"Close"},
                           }));
  const ui::DialogTemplate two =
      StandInTemplate(u"T", u"Two buttons.", {{1016, u"OK"}, {ui::IDCANCEL_COMMAND, u"Close"}});
  EXPECT_EQ(Placed(two), (std::vector<PlacedItem>{
                             {8, 8, 184, 20, 100, ui::WS_VISIBLE, u"Two buttons."},
                             {84, 36, 52, 16, 1016, kButton | ui::BS_DEFPUSHBUTTON, u"OK"},
                             {140, 36, 52, 16, 2, kButton, u"Close"},
                         }));
}

// In the first refused line "-printer" and "P1" pass as a pair and "-unknown" fails; in the second
// the option ends the line without its value.
TEST(FirmwareStandIn, AnswersHelpAndRefusesABadOptionWithExitTwo) {
  const auto help = test::RunChild({"QVK7100 FWUpdate", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 tests for a prefix: it can match only at the start of the output.
  EXPECT_EQ(help.output.rfind("usage: \"QVK7100 FWUpdate\" -printer", 0), 0u) << help.output;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"QVK7100 FWUpdate", "-printer", "P1", "-unknown", "x"},
        std::vector<std::string>{"QVK7100 FWUpdate", "-printer"}}) {
    const auto refused = test::RunChild(argv);
    EXPECT_EQ(refused.exitCode, 2) << argv.back();
    EXPECT_EQ(refused.output, "");  // the usage goes to the error output
  }
}

}  // namespace
}  // namespace qvk::tools
