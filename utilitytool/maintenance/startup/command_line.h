#pragma once
// The maintenance utility's command line: the text after its program path,
// as the UI plug-in builds it ("-printer", a blank, the printer name in
// double quotes, a blank, "-langid", a blank, the language id in double
// quotes). The card-encoding tool reads its line with the same splitter and
// parser.
//
// Splitting keeps a quoted value's opening double quote and drops its
// closing one, does not split at a blank inside double quotes, and gives an
// empty token for two blanks in a row (the rules are beside the code).
// Parsing reads "/printer", "-printer", "/langid" and "-langid" in any letter
// case; a value that is missing stops the parse with what was found.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::utility {

std::vector<std::u16string> SplitCommandLine(std::u16string_view arguments);

struct ParsedCommandLine {
  int32_t languageId = 0;  // 0: the user's default language
  std::u16string printerName;
};
ParsedCommandLine ParseCommandLine(std::u16string_view arguments);

// What the program starts with: an empty parsed printer name makes the whole
// argument text the printer name and the language 1033.
ParsedCommandLine StartupCommandLine(std::u16string_view arguments);

// The display language of a language id: 0 is first the user's default
// language; 2052 stays 2052, every other id gives 1033.
uint32_t DisplayLanguageOf(int32_t language_id);

}  // namespace qvk::utility
