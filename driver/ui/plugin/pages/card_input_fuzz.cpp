// Fuzzes what the printer sends back to the card input exchange: the reply
// to the read of its card setup block (the first input byte the card input
// chosen, the rest the reply) and the reply to the write made from it. A
// write is made only from a whole block that answers the read, is always 56
// bytes long with the block's byte 1 the value chosen, and counts only when
// its own reply answers it.
#include <cstdint>
#include <span>

#include "driver/ui/plugin/pages/card_page.h"
#include "platform/testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk::driver;
  using qvk::test::Check;
  if (size < 1) return 0;
  const uint32_t value = data[0];
  const std::span<const uint8_t> reply(data + 1, size - 1);
  const auto read = CardInputReadRequest();
  const auto write = CardInputWriteRequest(read, reply, reply.size(), value);
  if (!write) return 0;
  Check(reply.size() >= 56 && write->size() == 56 && (*write)[21] == static_cast<uint8_t>(value));
  Check((*write)[20] == reply[22]);
  CardInputWriteAnswered(*write, reply, reply.size());
  return 0;
}
