// Fuzz target: a printer's reply to the customer-characters read, into the
// block and back out as the text 1038 shows, and a typed text into the
// block that the write sends.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "utilitytool/maintenance/maindialog/worker_threads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk::utility;
  const CustomerChars block = CustomerCharsOfReply(std::span<const uint8_t>(data, size));
  const std::u16string text = CustomerCharsText(block);
  if (text.size() > kCustomerCharsSize) __builtin_trap();
  std::u16string typed;
  for (size_t i = 0; i + 1 < size; i += 2) typed.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  const CustomerChars written = CustomerCharsBlock(block[0], block[1], typed);
  if (written.back() != 0) __builtin_trap();
  return 0;
}
