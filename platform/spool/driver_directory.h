#pragma once
// Where the spooler keeps printer drivers: one folder per environment below
// C:\Windows\System32\spool\drivers, as GetPrinterDriverDirectoryW reports it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvk::spool {

// The environments the spooler knows; an empty one is the machine's own.
inline constexpr std::u16string_view kEnvironmentX86 = u"Windows NT x86";
inline constexpr std::u16string_view kEnvironmentX64 = u"Windows x64";
inline constexpr std::u16string_view kEnvironmentIa64 = u"Windows IA64";
inline constexpr std::array<std::u16string_view, 3> kEnvironments = {kEnvironmentX86, kEnvironmentX64,
                                                                     kEnvironmentIa64};

// The driver model's folder below an environment's driver folder.
inline constexpr char16_t kVersion3Folder[] = u"3";

// The driver folder of `environment` (case-insensitive; empty: this
// machine's, x64), or nullopt for an environment the spooler does not know.
std::optional<std::u16string> PrinterDriverDirectory(std::u16string_view environment);

// Level 1 only (ERROR_INVALID_LEVEL otherwise); `server` and `environment`
// may be null (this machine, its own environment); a server other than this
// machine gives ERROR_INVALID_NAME, an unknown environment
// ERROR_INVALID_ENVIRONMENT. The folder, terminated, goes into `buffer`
// (`size` in bytes); a buffer too small (or null) gives
// ERROR_INSUFFICIENT_BUFFER with the size in *needed.
bool GetPrinterDriverDirectoryW(const char16_t* server, const char16_t* environment, uint32_t level,
                                uint8_t* buffer, uint32_t size, uint32_t* needed);

}  // namespace qvk::spool
