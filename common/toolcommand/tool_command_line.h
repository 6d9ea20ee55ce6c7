#pragma once
// The command line of the package's tools in the Windows dialect: one text
// after the program path, as the UI plug-in builds it ("-printer", a blank,
// the printer name in double quotes, a blank, "-langid", a blank, the
// language id in double quotes). The maintenance utility, the card-encoding
// tool and the stand-ins read their lines with this splitter and parser.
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

namespace qvk::toolcommand {

std::vector<std::u16string> SplitCommandLine(std::u16string_view arguments);

// Which option a token names, in any letter case.
enum class ToolOption { kNone, kPrinter, kLanguage };
ToolOption ToolOptionOf(std::u16string_view token);

struct ParsedCommandLine {
  int32_t languageId = 0;  // 0: the user's default language
  std::u16string printerName;
};
ParsedCommandLine ParseWindowsCommandLine(std::u16string_view arguments);

// What a tool starts with: an empty parsed printer name makes the whole
// argument text the printer name and the language 1033.
ParsedCommandLine StartupCommandLine(std::u16string_view arguments);

}  // namespace qvk::toolcommand
