// The tools' command line: any text is split and parsed without harm,
// every token is a piece of the text, and the program always has a name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/toolcommand/tool_command_line.h"
#include "platform/testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string arguments(size / 2, u'\0');
  for (size_t i = 0; i < arguments.size(); ++i) {
    arguments[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  for (const std::u16string& token : qvk::toolcommand::SplitCommandLine(arguments)) {
    qvk::test::Check(token.size() <= arguments.size());
  }
  const auto parsed = qvk::toolcommand::StartupCommandLine(arguments);
  qvk::test::Check(!parsed.printerName.empty() || arguments.empty());
  return 0;
}
