#pragma once
// Small operations the driver plug-ins and their pages share: what Windows
// the host runs, printer information, path and text conversions, a digit
// parser, the layer bitmap check and the debug log.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/spool/printers.h"

namespace qvk::driver {

// 0 for x86 (and anything unknown), 1 for AMD64, 2 for IA64.
int GetOsArchitecture();
// 0 for Windows 5.x and older, 1 for 6.0, 2 for every other 6.x, 3 for 7 and
// later, as a program without a compatibility manifest is told the version
// (never above 6.2).
int GetOsVersionLevel();
int OsVersionLevelOf(uint32_t major, uint32_t minor);

// The printer's level-2 information, or null (the failure is logged).
std::unique_ptr<spool::PrinterInfo2> GetPrinterInfo2(spool::PrinterHandle printer, uint32_t level);
bool LoadPrinterInfo2(spool::PrinterHandle printer, std::unique_ptr<spool::PrinterInfo2>& info);

// Cuts everything after the last '\' or '/' (which stays); a path without
// one becomes empty.
void StripFileName(std::u16string& path);

// Converts to the OEM code page (UTF-8 here): at most dest.size() - 1 bytes,
// never half a character, always terminated when dest is not empty.
bool WideToAnsi(std::span<char> dest, std::u16string_view source);

// Reads `length` characters of `text` as decimal digits into `value`
// (unsigned 32-bit, wrapping); false at the first non-digit, with the digits
// before it counted. A length below 1 gives true with 0.
bool ParseDecimalDigits(std::u16string_view text, int32_t length, uint32_t* value);

// True for a 1-bit BMP of 2112 x 1324 stored bottom-up; a file that cannot be
// opened counts as one only when the path is empty.
bool IsLayerBitmapFile(std::u16string_view path);

// "<public folder>\ORBANE\Config" (the common documents folder before
// Windows 6.0), where the driver keeps its log and configuration files.
std::optional<std::u16string> DriverConfigFolder();
// "<public folder>\ORBANE\Config\log.txt", or nullopt when it does not fit.
std::optional<std::u16string> DebugLogPath();
// Appends to the log; nothing when its folder is missing. Neither function
// follows a link planted on the way to the file or in its place.
void AppendDebugLog(std::string_view bytes);
void DeleteDebugLog();

// printf-style formatting with the Windows C library's rules into a buffer of
// 1024 bytes, doubled while the text does not fit, at most 10 sizes (then the
// text is cut to the last size); nullopt for a format the library refuses.
struct FormattedDebugText {
  std::string text;
  size_t bufferSize = 0;
  int attempts = 0;
};
std::optional<FormattedDebugText> FormatDebugText(const char* format, va_list args);

// Formats, sends the text with CR LF to the debugger and appends it (with a
// second CR LF while the entry stays within 1024 bytes) to the log. False for
// no format or a format that fails.
// (No printf format attribute: the compiler would check glibc's rules, where
// "%ld" is 64-bit and "%ls" takes wchar_t.)
bool DebugPrintArgsA(const char* format, ...);
bool VDebugPrintArgsA(const char* format, va_list args);

}  // namespace qvk::driver
