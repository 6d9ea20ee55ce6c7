// Fuzzes the settings-record handler in every mode with a record in of the
// driver's own, a foreign or a short kind, in a buffer exactly as long as its
// stated size, and fuzzed public DEVMODEs. The record out is whole, as the
// caller allocates it from OEMDM_SIZE; it comes back a current record.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/settings/oem_devmode.h"
#include "driver/settings/private_devmode.h"
#include "driver/settings/settings.h"
#include "platform/testing/fuzz_check.h"

namespace {

using namespace qvk::settings;
using qvk::spool::DevMode;

using qvk::test::Check;

template <typename T>
void Fill(FuzzedDataProvider& in, T& target) {
  const auto bytes = in.ConsumeBytes<uint8_t>(sizeof(T));
  std::memset(&target, 0, sizeof(T));
  if (!bytes.empty()) std::memcpy(&target, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint32_t mode = in.ConsumeIntegralInRange<uint32_t>(0, 5);
  // The record in: a short, whole or longer-stated size; ours or another's.
  const uint32_t stated = in.PickValueInArray<uint32_t>(
      {4, 8, 12, 16, 100, 17316, kPrivateDevmodeSize - 4, kPrivateDevmodeSize,
       in.ConsumeIntegralInRange<uint32_t>(4, kPrivateDevmodeSize) & ~3u});
  const bool ours = in.ConsumeBool();
  const bool with_public = in.ConsumeBool();
  const bool with_in = in.ConsumeBool();
  PrivateDevmode whole;
  SetPrivateDefaults(nullptr, &whole);
  // Fuzzed fields over the defaults, at fuzzed places.
  for (int i = 0; i < 8 && in.remaining_bytes() > 4; ++i) {
    const size_t at = in.ConsumeIntegralInRange<size_t>(sizeof(whole.header), sizeof(whole) - 4);
    const uint32_t value = in.ConsumeIntegral<uint32_t>();
    std::memcpy(reinterpret_cast<uint8_t*>(&whole) + at, &value, sizeof value);
  }
  whole.header.dwSize = stated;
  if (!ours) whole.header.dwSignature = in.ConsumeIntegral<uint32_t>();
  // A buffer exactly as long as the record states (4-aligned as records are).
  const size_t length = std::min<size_t>(stated, sizeof(whole)) / 4;
  std::vector<uint32_t> record_in(length);
  std::memcpy(record_in.data(), &whole, length * 4);

  PrivateDevmode out;
  SetPrivateDefaults(nullptr, &out);
  DevMode pub_in, pub_out;
  Fill(in, pub_in);
  Fill(in, pub_out);
  qvk::spool::OemDmParam param;
  param.oemIn = with_in ? record_in.data() : nullptr;
  param.oemOut = &out;
  param.publicIn = with_public ? &pub_in : nullptr;
  param.publicOut = with_public ? &pub_out : nullptr;
  const qvk::HRESULT result = OemDevMode(mode, &param);
  if (mode >= qvk::spool::OEMDM_SIZE && mode <= qvk::spool::OEMDM_MERGE) {
    Check(result == qvk::S_OK);
    Check(IsCurrentRecord(out));
  }
  return 0;
}
