// Feeds arbitrary bytes to the job-number reader of printqueue's command
// line: it must answer with a number or none, never crash, and a number it
// gives is the text's decimal value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/printqueue/queue_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto number = qvk::printqueue::ParseJobNumber(text);
  if (number && std::to_string(*number) != text.substr(text.find_first_not_of('0'))) {
    __builtin_trap();
  }
  return 0;
}
