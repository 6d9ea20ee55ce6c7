/*
 * Calls the option scan, the answer built on it and the folder maker directly, without starting a
 * program. In the scan's cases an empty second text stands for a line with nothing to refuse.
 */
#include "common/cli/program_conventions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/cli/command_line.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::cli {
namespace {

TEST(ToolLineTest, OnlyAnUnquotedWordWithTwoDashesIsAnUnknownOption) {
  struct Case {
    std::u16string line;
    std::u16string unknown;
  };
  const Case cases[] = {
      {u"-printer \"P1\" -langid \"1033\"", u""},
      {u"P1 -printer \"P1\" -handleid \"7\" -blackarea \"16\" -processid \"9\" -langid \"0\"", u""},
      {u"Card Printer", u""},
      {u"-printer \"--odd name\"", u""},  // a quoted value is never an option
      {u"--help", u""},
      {u"-printer \"P1\" --help", u""},
      {u"--bogus", u"--bogus"},
      {u"P1 -printer \"P1\" --x -langid \"1\"", u"--x"},
      {u"-printer \"P1\" --", u"--"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    // Narrowing each char16_t to a char only labels a failure, and loses nothing because the lines
    // above are ASCII.
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    EXPECT_EQ(UnknownToolLineOption(c.line), c.unknown);
  }
}

TEST(ToolLineTest, HelpAloneAndUnknownOptionsAnswerOtherLinesRun) {
  EXPECT_EQ(AnswerToolLine("tool", u"--help", "usage: tool\n"), kExitOk);
  EXPECT_EQ(AnswerToolLine("tool", u"  --help ", "usage: tool\n"), kExitOk);
  EXPECT_EQ(AnswerToolLine("tool", u"--bogus", "usage: tool\n"), kExitUsage);
  EXPECT_EQ(AnswerToolLine("tool", u"-printer \"P1\" -langid \"1033\"", "usage: tool\n"),
            std::nullopt);
  // Help beside another word is neither help alone nor an unknown option, so both checks let the
  // line through.
  EXPECT_EQ(AnswerToolLine("tool", u"--help -printer \"P1\"", "usage: tool\n"), std::nullopt);
}

class OutputFolderTest : public test::HostRootTest {};

TEST_F(OutputFolderTest, MakesTheLastLevelOnly) {
  std::error_code error;
  EXPECT_TRUE(MakeOutputFolder(root() / "made", error)) << error.message();
  EXPECT_TRUE(std::filesystem::is_directory(root() / "made"));
  // The second call ends at the folder test and never tries to create anything.
  EXPECT_TRUE(MakeOutputFolder(root() / "made", error)) << "an existing folder is kept";

  EXPECT_FALSE(MakeOutputFolder(root() / "missing" / "out", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists(root() / "missing"));

  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // next call.
  std::ofstream(root() / "file") << "a file";
  EXPECT_FALSE(MakeOutputFolder(root() / "file", error));
  EXPECT_TRUE(error);
  // A parent that is a plain file gives another error than a missing parent, and it comes from the
  // file system, not from the file_exists fallback.
  EXPECT_FALSE(MakeOutputFolder(root() / "file" / "out", error));
  EXPECT_EQ(error, std::errc::not_a_directory);
}

}  // namespace
}  // namespace qvk::cli
