/*
 * Checks the command-line reader on a full line, on token splitting alone, and on values that are
 * missing, repeated or out of range.
 */
#include "utilitytool/area/editing/area_command_line.h"

#include <gtest/gtest.h>

namespace qvk::area {
namespace {

TEST(AreaEditorCommandLine, ThePluginsLineGivesItsFiveValues) {
  // The window and record values are 2^47 and 2^32, so a reader that cut them to 32 bits would
  // give 0 for both and fail.
  const auto parsed = ParseAreaEditorCommandLine(
      u"\"C:\\Program Files\\QVK7100 BlackValidArea.exe\" My Printer -printer \"My Printer\" "
      u"-handleid \"140737488355328\" -blackarea \"4294967296\" -processid \"7\" -langid \"2052\"");
  EXPECT_EQ(parsed, (AreaEditorArguments{u"My Printer", 140737488355328u, 4294967296u, 7, 2052}));
}

TEST(AreaEditorCommandLine, TokensSplitAtBlanksOutsideQuotes) {
  // Quotes may open in the middle of a word, and the quoted stretch then joins the text on both
  // sides into one token.
  const struct {
    std::u16string_view line;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"", {}},
      {u"  a\tb  ", {u"a", u"b"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"x\"y z\"w", {u"xy zw"}},
      {u"-printer \"\" -langid", {u"-printer", u"", u"-langid"}},
      {u"\"open to the end", {u"open to the end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitAreaEditorTokens(c.line), c.tokens);
}

TEST(AreaEditorCommandLine, MissingEmptyRepeatedAndOddValues) {
  // One number lies past the 64-bit range and one is exactly its maximum; both must give
  // UINT64_MAX. A leading minus stops the digits at once, so -5 reads 0.
  const struct {
    std::u16string_view line;
    AreaEditorArguments parsed;
  } cases[] = {
      {u"editor.exe", {}},
      {u"editor.exe -processid", {}},
      {u"editor.exe -processid \"\" -handleid \"12ab\"", {u"", 12, 0, 0, 0}},
      {u"e -printer A -printer \"B C\"", {u"B C", 0, 0, 0, 0}},
      {u"e -blackarea 99999999999999999999999", {u"", 0, UINT64_MAX, 0, 0}},
      {u"e -blackarea 18446744073709551615", {u"", 0, UINT64_MAX, 0, 0}},
      {u"e -PRINTER x -printer:y -langid -5", {u"", 0, 0, 0, 0}},
      {u"e -printer -handleid 5", {u"-handleid", 0, 0, 0, 0}},  // a value is the next token
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseAreaEditorCommandLine(c.line), c.parsed)
        << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
}  // namespace qvk::area
