// Fuzzes the print-area editor's command-line reader with the input as the
// line's UTF-16 text (little-endian pairs). Reading is deterministic and no
// token keeps a double quote.
#include <cstdint>
#include <string>

#include "platform/testing/fuzz_check.h"
#include "utilitytool/area/editing/area_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string line(size / 2, u'\0');
  for (size_t i = 0; i < line.size(); ++i)
    line[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const auto parsed = qvk::area::ParseAreaEditorCommandLine(line);
  qvk::test::Check(parsed == qvk::area::ParseAreaEditorCommandLine(line));
  for (const std::u16string& token : qvk::area::SplitAreaEditorTokens(line))
    qvk::test::Check(token.find(u'"') == std::u16string::npos);
  return 0;
}
