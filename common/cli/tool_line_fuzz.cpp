// A tool's line in the Windows dialect: any text is looked at for an unknown
// option without harm, and the word found starts with "--" and stands in
// the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/cli/program_conventions.h"
#include "platform/testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string arguments(size / 2, u'\0');
  for (size_t i = 0; i < arguments.size(); ++i) {
    arguments[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const std::u16string unknown = qvk::cli::UnknownToolLineOption(arguments);
  qvk::test::Check(unknown.empty() ||
                   (unknown.starts_with(u"--") && arguments.find(unknown) != std::u16string::npos));
  return 0;
}
