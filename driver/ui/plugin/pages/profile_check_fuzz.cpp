// Fuzzes the advance page's check of a chosen colour profile: the input is
// the file a person picked; Little CMS reads it, and the check answers
// whether it is an RGB profile without crashing, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "driver/ui/plugin/pages/advance_page.h"
#include "platform/files/paths.h"

namespace {

constexpr char16_t kChosen[] = u"C:\\Users\\Public\\Documents\\chosen.icm";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto host = qvk::files::HostPath(kChosen);
  if (!host) return 0;
  std::filesystem::create_directories(host->parent_path());
  std::ofstream(*host, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  qvk::driver::advance::IsRgbProfileFile(kChosen);
  return 0;
}
