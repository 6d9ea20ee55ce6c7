// The stand-ins answer like the package's other programs: --help, and a bad
// option refused with the usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "tools/toolstandins/standin_window.h"

namespace qvk::tools {
namespace {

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
  for (const auto& c : cases) {
    EXPECT_EQ(StandInOptionError(c.arguments), c.error)
        << std::string(c.arguments.begin(), c.arguments.end());
  }
}

TEST(FirmwareStandIn, AnswersHelpAndRefusesABadOptionWithExitTwo) {
  const auto help = test::RunChild({"QVK7100 FWUpdate", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.output.rfind("usage: \"QVK7100 FWUpdate\" -printer", 0), 0u) << help.output;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"QVK7100 FWUpdate", "-printer", "P1", "-unknown", "x"},
        std::vector<std::string>{"QVK7100 FWUpdate", "-printer"}}) {
    const auto refused = test::RunChild(argv);
    EXPECT_EQ(refused.exit_code, 2) << argv.back();
    EXPECT_EQ(refused.output, "");  // the usage goes to the error output
  }
}

}  // namespace
}  // namespace qvk::tools
