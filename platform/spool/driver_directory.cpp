#include "platform/spool/driver_directory.h"

#include <cstring>

#include "platform/files/paths.h"
#include "platform/spool/fail.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

constexpr uint32_t kLevel1 = 1;

// The folder below the drivers folder for each environment.
struct EnvironmentFolder {
  std::u16string_view environment;
  std::u16string_view folder;
};
constexpr EnvironmentFolder kFolders[] = {
    {kEnvironmentX86, u"W32X86"}, {kEnvironmentX64, u"x64"}, {kEnvironmentIa64, u"IA64"}};

std::u16string_view ViewOf(const char16_t* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

// This machine: no name, or "\\" (and no more).
bool IsThisMachine(std::u16string_view server) { return server.empty() || server == u"\\\\"; }

}  // namespace

std::optional<std::u16string> PrinterDriverDirectory(std::u16string_view environment) {
  const std::u16string own = files::KnownFolderPath(files::KnownFolder::DriverDirectory);
  if (environment.empty()) return own;
  const std::u16string drivers = own.substr(0, own.rfind(u'\\') + 1);
  for (const EnvironmentFolder& entry : kFolders) {
    if (text::EqualsIgnoreCase(entry.environment, environment))
      return drivers + std::u16string(entry.folder);
  }
  return std::nullopt;
}

bool GetPrinterDriverDirectoryW(const char16_t* server, const char16_t* environment, uint32_t level,
                                uint8_t* buffer, uint32_t size, uint32_t* needed) {
  if (level != kLevel1) return Fail(ERROR_INVALID_LEVEL);
  if (!IsThisMachine(ViewOf(server))) return Fail(ERROR_INVALID_NAME);
  const auto folder = PrinterDriverDirectory(ViewOf(environment));
  if (!folder) return Fail(ERROR_INVALID_ENVIRONMENT);
  const auto bytes = static_cast<uint32_t>((folder->size() + 1) * sizeof(char16_t));
  if (needed) *needed = bytes;
  if (!buffer || size < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, folder->c_str(), bytes);
  return true;
}

}  // namespace qvk::spool
