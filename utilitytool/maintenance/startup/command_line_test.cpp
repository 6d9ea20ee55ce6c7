/*
 * Feeds whole argument texts to the splitter and the start-up parse, and language ids to the
 * display-language choice, from tables of inputs and expected results. StartupCommandLine replaces
 * a parse that found no printer, so one test calls ParseCommandLine directly to see the result
 * before that fallback. A failed row prints its input, which tells which row it was.
 */
#include "utilitytool/maintenance/startup/command_line.h"

#include <gtest/gtest.h>

#include "utilitytool/maintenance/texts/user_language_fixture.h"

namespace qvk::utility {
namespace {

using Tokens = std::vector<std::u16string>;

TEST(SplitCommandLine, SplitsAsTheRulesSay) {
  struct Case {
    std::u16string_view arguments;
    Tokens tokens;
  };
  // A closing quote is dropped before a blank but kept at the end of the text: "Card Printer A"
  // loses it, the final "2052" keeps it. Text before an opening quote is lost, so ab"c d" yields
  // only "c d.
  const Case cases[] = {
      {u"-printer \"Card Printer A\" -langid \"2052\"",
       {u"-printer", u"\"Card Printer A", u"-langid", u"\"2052\""}},
      {u"ab\"c d\" e", {u"\"c d", u"e"}},
      {u"", {}},
      {u"-printer  Name", {u"-printer", u"", u"Name"}},
      {u"\"a b\" c", {u"\"a", u"b\"", u"c"}},  // a quote at the very start is no opening quote
      {u"x ", {u"x"}},
      {u"  ", {u""}},
      {u"\"\" x", {u"\"\"", u"x"}},
      {u"a \"\" b", {u"a", u"\"", u"b"}},
      {u"a\t\"b c\"", {u"\"b c"}},
      {u"a \"unclosed b", {u"a", u"\"unclosed", u"b"}},
      {u"\u3000x\u3000 y", {u"x", u"y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.arguments), c.tokens)
        << std::string(c.arguments.begin(), c.arguments.end());
  }
}

TEST(StartupCommandLine, ReadsPrinterAndLanguageAsTheProgramStartsWithThem) {
  struct Case {
    std::u16string_view arguments;
    std::u16string_view printer;
    int32_t language;
  };
  // An empty printer value triggers the fallback even when a language was read: -langid "2052"
  // alone gives 1033. The token after -printer is its value whatever it looks like, hence the
  // printer -langid in the last row. A number ends at the first character that cannot belong to it
  // (-5x gives -5), and one too large becomes INT32_MAX.
  const Case cases[] = {
      {u"-printer \"Card Printer A\" -langid \"2052\"", u"Card Printer A", 2052},
      {u"", u"", 1033},
      {u"-langid \"2052\"", u"-langid \"2052\"", 1033},
      {u"/PRINTER X /LangID 1041", u"X", 1041},
      {u"-printer  Name", u"-printer  Name", 1033},
      {u"-printer A -printer B", u"B", 0},
      {u"-printer P -langid \"abc\"", u"P", 0},
      {u"-printer", u"-printer", 1033},
      {u"-printer P -langid", u"P", 0},
      {u"-printer P -langid -5x", u"P", -5},
      {u"-printer P -langid 99999999999", u"P", INT32_MAX},
      {u"-printer \"\"\"Q\"\"", u"Q", 0},
      {u"-printerX P", u"-printerX P", 1033},
      {u"-printer -langid -langid 2052", u"-langid", 2052},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = StartupCommandLine(c.arguments);
    const std::string shown(c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(parsed.printerName, c.printer) << shown;
    EXPECT_EQ(parsed.languageId, c.language) << shown;
  }
}

TEST(ParseCommandLine, LeavesAnEmptyPrinterToTheStartup) {
  // The language stays 2052 here, while StartupCommandLine turns the same text into 1033.
  const ParsedCommandLine parsed = ParseCommandLine(u"-langid \"2052\"");
  EXPECT_EQ(parsed.printerName, u"");
  EXPECT_EQ(parsed.languageId, 2052);
}

TEST(DisplayLanguage, ChineseStaysEverythingElseIsEnglishAndZeroAsksTheUser) {
  struct Case {
    int32_t id;
    uint16_t userDefault;
    uint32_t language;
  };
  const Case cases[] = {{2052, 1033, 2052}, {1033, 2052, 1033}, {1041, 2052, 1033},
                        {3082, 2052, 1033}, {-1, 2052, 1033},   {0, 2052, 2052},
                        {0, 1033, 1033},    {0, 1041, 1033}};
  for (const Case& c : cases) {
    ScopedUserLanguage user(c.userDefault);
    EXPECT_EQ(DisplayLanguageOf(c.id), c.language) << c.id << " " << c.userDefault;
  }
}

}  // namespace
}  // namespace qvk::utility
