#pragma once
// Wide-character and code-page services. The ANSI code page of the simulated
// machine is UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::text {

// Unpaired surrogates and invalid UTF-8 become U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view utf8);

// UTF-16 little-endian bytes, the order of text on the wire and in stored
// values whatever the host's order. Units are copied as they are (unpaired
// surrogates included); no terminator is added.
void AppendUtf16Le(std::vector<uint8_t>& bytes, std::u16string_view text);
std::vector<uint8_t> Utf16LeBytes(std::u16string_view text);

// Where decoding stops: at the first NUL unit (a terminated string) or after
// the last whole unit (NULs kept as text).
enum class Utf16End { AtNul, AllUnits };
// Reads whole units only: an odd last byte is no unit and is dropped.
std::u16string TextFromUtf16Le(std::span<const uint8_t> bytes, Utf16End end);

// Length of a zero-terminated UTF-16 string inside a fixed array (the array
// length when no terminator is present).
size_t BoundedLength(const char16_t* text, size_t capacity);
template <size_t N>
std::u16string_view View(const char16_t (&field)[N]) {
  return {field, BoundedLength(field, N)};
}

// Copies into a fixed array, truncating so that a terminator always fits; the
// rest of the array is zero-filled. Returns false when the text was cut.
bool CopyBounded(char16_t* dest, size_t capacity, std::u16string_view source);
template <size_t N>
bool CopyBounded(char16_t (&dest)[N], std::u16string_view source) {
  return CopyBounded(dest, N, source);
}
bool CopyBounded(char* dest, size_t capacity, std::string_view source);
template <size_t N>
bool CopyBounded(char (&dest)[N], std::string_view source) {
  return CopyBounded(dest, N, source);
}

// Case-insensitive comparison and folding (ASCII and Latin-1 letters, as the
// profile and registry functions need).
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
int CompareIgnoreCase(std::u16string_view a, std::u16string_view b);

// iswspace of the Windows C library: tab, line feed, vertical tab, form feed,
// carriage return, the blank and the other Unicode spaces (U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsWideSpace(char16_t c);
// The text without wide spaces at either end.
std::u16string_view TrimWideSpace(std::u16string_view text);

}  // namespace qvk::text
