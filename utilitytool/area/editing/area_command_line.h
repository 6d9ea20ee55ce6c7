#pragma once
// The print-area editor's command line, as the UI plug-in writes it:
//   "FOLDER\QVK7100 BlackValidArea.exe" PRINTER -printer "P" -handleid "W"
//     -blackarea "ADDRESS" -processid "PID" -langid "LANG"
// Tokens are split at blanks; a stretch in double quotes is one token (the
// quotes are not part of it, and "" is an empty token). Each of the five
// switch names, as a whole token, takes the next token as its value; every
// other token (the program path and the unquoted printer name behind it
// included) is ignored, and a switch given twice keeps its last value.
// Numbers are the unsigned decimal digits up to the first other character
// (held at 2^64 - 1 past it); a missing or empty value reads 0, a missing
// printer name as empty.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::area {

struct AreaEditorArguments {
  std::u16string printer;
  uint64_t handleId = 0;   // the caller's window: where OK hands the record back
  uint64_t blackArea = 0;  // the record's address in the caller's memory
  uint64_t processId = 0;  // the caller's process
  uint64_t langId = 0;     // read and not used: the user's language picks the texts
  friend bool operator==(const AreaEditorArguments&, const AreaEditorArguments&) = default;
};

std::vector<std::u16string> SplitAreaEditorTokens(std::u16string_view line);
uint64_t ReadUnsignedDecimal(std::u16string_view digits);
AreaEditorArguments ParseAreaEditorCommandLine(std::u16string_view line);

}  // namespace qvk::area
