// Fuzzes the reading of one utility pipe message: any bytes, as many as a
// read can give, parsed by their length.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/testing/fuzz_check.h"
#include "utilitytool/maintenance/pipe/utility_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk::utility;
  if (size > kUtilityMessageMaxBytes) size = kUtilityMessageMaxBytes;
  const UtilityMessage message = ParseUtilityMessage(std::span(data, size));
  qvk::test::Check(message.status.complete >= 0 && message.status.complete <= kStatusFieldCount);
  qvk::test::Check(message.word == UtilityWord::kUpdateStatus || message.status.complete == 0);
  if (message.status.headTemperature) TemperatureText(*message.status.headTemperature);
  return 0;
}
