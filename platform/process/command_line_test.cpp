/*
 * Checks how a command line is passed on, joined and split. Some tests start the echo program and
 * read back from a temporary file the line it saw and whether the passed-line variable was still
 * set; the others call the functions directly on fixed lines. The echo is steered through this
 * process's own environment, set just before the start and cleared right after it.
 */
#include "platform/process/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/process/spawn.h"
#include "platform/testing/probe_dir.h"
#include "platform/text/text.h"

namespace qvk::process {
namespace {

// Both strings stay empty when the echo did not start or did not exit with 0, so a test's
// comparison then fails.
struct Echo {
  std::string line;
  std::string variable;
};

// Starts the echo program with `arguments`, the passed line set when given.
Echo RunEcho(const std::vector<std::string>& arguments, const char* passed_line) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("qvk_command_line_" + std::to_string(::getpid()) + ".txt");
  ::setenv("QVK_ECHO_FILE", file.c_str(), 1);
  if (passed_line) ::setenv(kCommandLineVariable, passed_line, 1);
  const std::filesystem::path program = test::ProbeDir() / "qvk_command_line_echo";
  auto child = SpawnedProcess::Start(program, arguments);
  ::unsetenv(kCommandLineVariable);
  ::unsetenv("QVK_ECHO_FILE");
  Echo echo;
  if (!child || child->Wait(10'000) != 0) return echo;
  std::ifstream in(file, std::ios::binary);
  std::getline(in, echo.line);
  std::getline(in, echo.variable);
  std::filesystem::remove(file);
  return echo;
}

TEST(CommandLine, APassedLineIsReadBackExactlyAndNotInherited) {
  const char* line =
      "\"C:\\Program Files\\QVK7100 UtilityTool.exe\" -printer \"Card Printer A\"  "
      "-langid \"2052\"";
  // The argument "ignored" must not appear: a passed line wins over the real arguments. The two
  // blanks before -langid would be lost if the line were rebuilt from its parts.
  const Echo echo = RunEcho({"ignored"}, line);
  EXPECT_EQ(echo.line, line);
  EXPECT_EQ(echo.variable, "taken");
}

TEST(CommandLine, AStartWithArgumentsJoinsThemQuotingThoseWithBlanks) {
  const std::string program = (test::ProbeDir() / "qvk_command_line_echo").string();
  const Echo echo = RunEcho({"-printer", "Card Printer A", "", "tab\there"}, nullptr);
  // The program is expected without quotes, so the probe folder's path must hold no blank or tab.
  EXPECT_EQ(echo.line, program + " -printer \"Card Printer A\" \"\" \"tab\there\"");
}

TEST(CommandLine, ArgumentsFollowTheProgramPath) {
  struct Case {
    std::u16string_view line, program, arguments;
  };
  // A closing quote ends the program even with no blank after it, so "-x" is still an argument; an
  // unclosed quote takes the whole rest as the program.
  const Case cases[] = {
      {u"\"C:\\a b\\p.exe\"  -printer X", u"C:\\a b\\p.exe", u"-printer X"},
      {u"p.exe\t -a \"b\"", u"p.exe", u"-a \"b\""},
      {u"\"C:\\a b\\p.exe\"-x", u"C:\\a b\\p.exe", u"-x"},
      {u"p.exe", u"p.exe", u""},
      {u"\"unterminated path", u"unterminated path", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineArguments(c.line), c.arguments);
    EXPECT_EQ(CommandLineProgram(c.line), c.program);
  }
}

TEST(CommandLine, JoinQuotesEmptyArgumentsAndThoseWithBlanksOrTabs) {
  EXPECT_EQ(JoinCommandLine({"p", "a b", "", "c\td", "e"}), u"p \"a b\" \"\" \"c\td\" e");
  EXPECT_EQ(JoinCommandLine({}), u"");
}

TEST(CommandLine, TheOwnLineIsTheTestProgramsArguments) {
  EXPECT_NE(std::u16string_view(GetCommandLineW()).find(u"qvk_process_test"),
            std::u16string_view::npos);
}

}  // namespace
}  // namespace qvk::process

namespace qvk::process {
namespace {

TEST(CommandLine, ArgumentsSplitAsTheRuntimeSplitsThem) {
  using List = std::vector<std::u16string>;
  // In the third line, three backslashes and a quote give one backslash and a literal quote, two
  // give one backslash and an opening quote, and a doubled quote inside quotes gives one quote.
  // Backslashes before other characters stay as they are.
  const std::pair<std::u16string_view, List> cases[] = {
      {u" -i -a \"C:\\My Setup\\Printer Driver\\QVK7100.inf\"",
       {u"-i", u"-a", u"C:\\My Setup\\Printer Driver\\QVK7100.inf"}},
      {u"PRINTUI.DLL,PrintUIEntry /ia /m \"ORBANE QVK7100\"\t/f x",
       {u"PRINTUI.DLL,PrintUIEntry", u"/ia", u"/m", u"ORBANE QVK7100", u"/f", u"x"}},
      {u"a\\\\\\\"b \"c\"\"d\" \\\\\"e f\" g\\h \"\"", {u"a\\\"b", u"c\"d", u"\\e f", u"g\\h", u""}},
      {u"", {}},
      {u"   ", {}},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(SplitArguments(line), expected) << text::ToUtf8(line);
  }
}

}  // namespace
}  // namespace qvk::process
