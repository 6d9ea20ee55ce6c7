// Fuzzes the reading of an INF's DriverVer: the input is the INF file as
// found on disk. Checks that a read succeeds or fails without harm, reads the
// same twice, and that CheckInfVersion answers whether a version was read.
#include <cstdint>
#include <span>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/testing/fuzz_check.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"

namespace {

constexpr char16_t kInf[] = u"C:\\Windows\\INF\\fuzz.inf";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool folder_made = qvk::files::EnsureWindowsFolder(u"C:\\Windows\\INF");
  if (!folder_made || !qvk::files::WriteFileBytes(kInf, std::span<const uint8_t>(data, size)))
    return 0;
  uint64_t version = 0;
  qvk::setup::ReadInfDriverVersion(kInf, &version);
  uint64_t again = 0;
  const bool known = qvk::setup::CheckInfVersion(kInf, &again);
  qvk::test::Check(known == (again != 0));
  qvk::test::Check(again == version);
  return 0;
}
