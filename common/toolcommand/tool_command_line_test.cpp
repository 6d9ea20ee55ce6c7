#include "common/toolcommand/tool_command_line.h"

#include <gtest/gtest.h>

namespace qvk::toolcommand {
namespace {

using Tokens = std::vector<std::u16string>;

struct Read {
  std::u16string_view printer;
  int32_t language;
};

// One command line: its tokens, what the parser reads from them and what a
// tool starts with.
struct Case {
  std::u16string_view arguments;
  Tokens tokens;
  Read parsed;
  Read started;
};

const Case kCases[] = {
    // The UI plug-in's own line.
    {u"-printer \"Card Printer A\" -langid \"2052\"",
     {u"-printer", u"\"Card Printer A", u"-langid", u"\"2052\""},
     {u"Card Printer A", 2052},
     {u"Card Printer A", 2052}},
    // Without a printer a tool takes the whole text as the printer's name.
    {u"", {}, {u"", 0}, {u"", 1033}},
    {u"-langid \"2052\"", {u"-langid", u"\"2052\""}, {u"", 2052}, {u"-langid \"2052\"", 1033}},
    // Options in any case and either lead character, values without quotes.
    {u"/PRINTER X /LangID 1041",
     {u"/PRINTER", u"X", u"/LangID", u"1041"},
     {u"X", 1041},
     {u"X", 1041}},
    // Text before an opening quote inside a token is dropped.
    {u"ab\"c d\" e", {u"\"c d", u"e"}, {u"", 0}, {u"ab\"c d\" e", 1033}},
    // A quote at the very start is no opening quote.
    {u"\"a b\" c", {u"\"a", u"b\"", u"c"}, {u"", 0}, {u"\"a b\" c", 1033}},
    {u"\"\" x", {u"\"\"", u"x"}, {u"", 0}, {u"\"\" x", 1033}},
    {u"a \"\" b", {u"a", u"\"", u"b"}, {u"", 0}, {u"a \"\" b", 1033}},
    {u"a \"unclosed b", {u"a", u"\"unclosed", u"b"}, {u"", 0}, {u"a \"unclosed b", 1033}},
    // Blanks: two in a row give an empty token, a last blank none; other
    // white space only trims.
    {u"-printer  Name", {u"-printer", u"", u"Name"}, {u"", 0}, {u"-printer  Name", 1033}},
    {u"x ", {u"x"}, {u"", 0}, {u"x ", 1033}},
    {u"  ", {u""}, {u"", 0}, {u"  ", 1033}},
    {u"a\t\"b c\"", {u"\"b c"}, {u"", 0}, {u"a\t\"b c\"", 1033}},
    {u"\u3000x\u3000 y", {u"x", u"y"}, {u"", 0}, {u"\u3000x\u3000 y", 1033}},
    // A missing value: the next option is taken as the value.
    {u"-printer -langid -langid 2052",
     {u"-printer", u"-langid", u"-langid", u"2052"},
     {u"-langid", 2052},
     {u"-langid", 2052}},
    // A last option without its value ends the parse with what was found.
    {u"-printer", {u"-printer"}, {u"", 0}, {u"-printer", 1033}},
    {u"-printer P -langid", {u"-printer", u"P", u"-langid"}, {u"P", 0}, {u"P", 0}},
    // A printer name with a quote in it: a value loses its outer quotes
    // only, and a quoted token ends at the next quote (the text between the
    // name's inner quotes is lost).
    {u"-printer \"\"\"Q\"\"", {u"-printer", u"\"\"\"Q\"\""}, {u"Q", 0}, {u"Q", 0}},
    {u"-printer \"Card \"A\" Printer\"",
     {u"-printer", u"\"Card", u"\" Printer"},
     {u"Card", 0},
     {u"Card", 0}},
    {u"-printer Card\"A -langid 2052",
     {u"-printer", u"Card\"A", u"-langid", u"2052"},
     {u"Card\"A", 2052},
     {u"Card\"A", 2052}},
    // The last option given wins; a language that is no number reads as far
    // as its digits go.
    {u"-printer A -printer B", {u"-printer", u"A", u"-printer", u"B"}, {u"B", 0}, {u"B", 0}},
    {u"-printer P -langid \"abc\"",
     {u"-printer", u"P", u"-langid", u"\"abc\""},
     {u"P", 0},
     {u"P", 0}},
    {u"-printer P -langid -5x", {u"-printer", u"P", u"-langid", u"-5x"}, {u"P", -5}, {u"P", -5}},
    {u"-printer P -langid 99999999999",
     {u"-printer", u"P", u"-langid", u"99999999999"},
     {u"P", INT32_MAX},
     {u"P", INT32_MAX}},
    // An option name is whole or nothing.
    {u"-printerX P", {u"-printerX", u"P"}, {u"", 0}, {u"-printerX P", 1033}},
};

void ExpectRead(const ParsedCommandLine& got, const Read& want, const char* what,
                const std::string& shown) {
  EXPECT_EQ(got.printerName, want.printer) << what << " " << shown;
  EXPECT_EQ(got.languageId, want.language) << what << " " << shown;
}

TEST(ToolCommandLine, SplitsParsesAndStartsAsTheRulesSay) {
  for (const Case& c : kCases) {
    const std::string shown(c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(SplitCommandLine(c.arguments), c.tokens) << shown;
    ExpectRead(ParseWindowsCommandLine(c.arguments), c.parsed, "parsed", shown);
    ExpectRead(StartupCommandLine(c.arguments), c.started, "started", shown);
  }
}

TEST(ToolCommandLine, NamesTheTwoOptionsInAnyCaseAndNothingElse) {
  struct OptionCase {
    std::u16string_view token;
    ToolOption option;
  };
  const OptionCase cases[] = {
      {u"-printer", ToolOption::kPrinter}, {u"/Printer", ToolOption::kPrinter},
      {u"-LANGID", ToolOption::kLanguage}, {u"/langid", ToolOption::kLanguage},
      {u"--printer", ToolOption::kNone},   {u"printer", ToolOption::kNone},
      {u"\"-printer", ToolOption::kNone},  {u"", ToolOption::kNone}};
  for (const OptionCase& c : cases) {
    EXPECT_EQ(ToolOptionOf(c.token), c.option) << std::string(c.token.begin(), c.token.end());
  }
}

}  // namespace
}  // namespace qvk::toolcommand
