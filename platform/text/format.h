#pragma once
// printf-style formatting with the rules of the Windows C library (UCRT),
// which differ from glibc's:
// - In a wide format "%s" and "%c" take wide text (const char16_t*, a char16_t
//   promoted to int); in a narrow format they take narrow text. "%hs"/"%hc"
//   are always narrow, "%ls"/"%ws"/"%lc"/"%wc" always wide, and "%S"/"%C"
//   take the other width. Narrow text is UTF-8 (the ANSI code page here).
// - "l" with an integer conversion is 32-bit; "ll", "I64", "I", "z", "j", "t"
//   are 64-bit; "I32" is 32-bit.
// - "%p" prints 16 upper-case hexadecimal digits without a prefix.
// - The 0 flag pads strings and characters with zeros as well.
// - Floating point as UCRT prints it: two exponent digits at least, exact
//   rounding, "inf", "nan", "-nan(ind)", "nan(snan)".
// A format the library refuses (an unknown conversion, "%n", a format ending
// in "%"), or a width or precision above 2^20 (refused here rather than
// allocated), fails: the string forms give empty text and set the last error to
// ERROR_INVALID_PARAMETER, the bounded forms return -1.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace qvk::text {

std::u16string FormatW(const char16_t* format, ...);
std::u16string VFormatW(const char16_t* format, va_list args);
std::string FormatA(const char* format, ...);
std::string VFormatA(const char* format, va_list args);

// Bounded forms, like _snwprintf_s with _TRUNCATE: write at most capacity
// units including the terminator, always terminate (when capacity > 0), and
// return the length written, or -1 when the text did not fit (it is then cut
// to capacity - 1 units) or the format was refused (dest is then empty).
int FormatIntoW(char16_t* dest, size_t capacity, const char16_t* format, ...);
int VFormatIntoW(char16_t* dest, size_t capacity, const char16_t* format, va_list args);
int FormatIntoA(char* dest, size_t capacity, const char* format, ...);
int VFormatIntoA(char* dest, size_t capacity, const char* format, va_list args);

template <size_t N, typename... Args>
int FormatInto(char16_t (&dest)[N], const char16_t* format, Args... args) {
  return FormatIntoW(dest, N, format, args...);
}
template <size_t N, typename... Args>
int FormatInto(char (&dest)[N], const char* format, Args... args) {
  return FormatIntoA(dest, N, format, args...);
}

}  // namespace qvk::text
