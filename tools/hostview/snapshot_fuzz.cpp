// Fuzzes the reading of a hostview snapshot file: a file read either gives
// entries that write back to the same text and show no change against
// themselves, or is refused with a reason.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/testing/fuzz_check.h"
#include "tools/hostview/machine_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto snapshot = qvk::hostview::ParseSnapshot(text, &error);
  if (!snapshot) {
    qvk::test::Check(!error.empty());
    return 0;
  }
  const auto again = qvk::hostview::ParseSnapshot(qvk::hostview::FormatSnapshot(*snapshot), &error);
  qvk::test::Check(again.has_value() && *again == *snapshot);
  qvk::test::Check(qvk::hostview::DiffSnapshots(*snapshot, *snapshot).empty());
  return 0;
}
