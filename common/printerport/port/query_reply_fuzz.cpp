// Fuzzes what the port takes from a UDP query's reply datagram: the first
// byte gives the size of the caller's buffer, the rest is the datagram.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/printerport/port/net_query_channel.h"
#include "platform/testing/fuzz_check.h"

namespace {

using qvk::test::Check;

constexpr uint8_t kUntouched = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> reply(data + 1, size - 1);
  // A guard byte behind the caller's buffer catches a copy past its end.
  std::vector<uint8_t> out(size_t{data[0]} + 1, kUntouched);
  const std::span<uint8_t> room(out.data(), data[0]);
  uint32_t length = 1;
  qvk::printerport::TakeQueryReply(reply, room, &length);
  Check(out.back() == kUntouched);
  if (reply.size() < 4) {
    Check(length == 0);
    return 0;
  }
  Check(length == reply.size() - 4);
  const size_t copied = std::min<size_t>(length, room.size());
  Check(std::equal(room.begin(), room.begin() + static_cast<ptrdiff_t>(copied), reply.begin() + 3));
  Check(std::all_of(room.begin() + static_cast<ptrdiff_t>(copied), room.end(),
                    [](uint8_t b) { return b == kUntouched; }));
  return 0;
}
