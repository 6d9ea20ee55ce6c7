// Feeds arbitrary bytes to the card description reader: it must answer with
// a description or an error, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/appprint/card_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto description = qvk::appprint::ParseCardDescription(
      std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!description && error.empty()) __builtin_trap();  // a refusal always says why
  return 0;
}
