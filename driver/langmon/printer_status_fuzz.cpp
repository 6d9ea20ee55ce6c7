// The printer's status reply: any bytes are read without harm. The input's
// first 20 bytes stand for the request, so that a reply that echoes them is
// read as the printer's answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/langmon/printer_status.h"
#include "platform/testing/fuzz_check.h"

namespace {
constexpr size_t kRequestBytes = 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const auto request = input.first(std::min(size, kRequestBytes));
  const auto status = qvk::langmon::StatusOfReply(request, input);
  qvk::test::Check(!status || size >= 50);
  qvk::test::Check(!status || status->error != 0);
  return 0;
}
