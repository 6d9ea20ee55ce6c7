#pragma once
// printf-style trace routines of the format engine for the driver's debug
// log: the text goes to the debugger output and is appended to the driver
// log (the debug log of driver/shared/helpers), the log the other driver modules
// write. Formats follow the Windows C library's rules (platform/text).
#include <cstdarg>
#include <cstdint>

namespace qvk::cardfm {

// The wide trace's longest text, in characters.
inline constexpr std::uint32_t kWideTraceMaximum = 260;
// The narrow copy of a wide trace lives in 1024 bytes: with two bytes a
// character at most 511 characters fit with the terminator; a larger maximum
// is taken as this one.
inline constexpr std::size_t kNarrowTraceBytes = 1024;
inline constexpr std::uint32_t kLargestWideTraceMaximum = (kNarrowTraceBytes - 2) / 2;

// 1 when the text was formatted whole, else 0 (also for no format or one the
// library refuses, which output nothing).
int DebugPrintA(const char* format, ...);
int DebugPrintW(const char16_t* format, ...);

// Formats at most `maximum` characters (a longer text is cut, still output,
// and gives 0), adds CR LF as far as it fits within maximum + 1 characters,
// sends the wide text to the debugger, and appends its narrow form with a
// second CR LF (within 1024 bytes) and its terminating zero byte to the log.
// 0 for no format or a maximum of 0, with nothing output.
int DebugPrintArgsW(std::uint32_t maximum, const char16_t* format, va_list args);

// The file name of a path: the text behind its last backslash, or the whole
// path when it holds none; null for null.
const char* PathFileName(const char* path);

}  // namespace qvk::cardfm
