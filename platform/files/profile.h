#pragma once
// Ini files with the Windows profile semantics, on Windows paths of the
// simulated machine ("x.ini" without a folder is in C:\Windows).
//
// The format: "[section]" lines, "key=value" lines below them, ";" comment
// lines. Sections and keys match without regard to case; the first section
// and the first key of a name count. Blanks around names and values are
// dropped (also around the names callers give), and a value read back loses a pair of quotes (' or
// ") that are its first and last characters. A file is UTF-16LE or UTF-16BE when it starts with the
// byte-order mark, else UTF-8 (with or without its mark, the ANSI code page here); it is written
// back in the encoding found, byte for byte where nothing changed. A new file is UTF-16LE with the
// mark.
//
// Processes sharing the host root may read and write one file at once: a
// write holds an exclusive lock (flock) across its read-modify-write, a read
// a shared one.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::files {

// Copies the value of `key` in `section` into `buffer` (`size` characters
// with the terminator); a missing file, section or key gives the default
// (trailing blanks dropped; null is empty) and ERROR_FILE_NOT_FOUND. Returns
// the characters copied without the terminator; text that does not fit is cut
// to size - 1 and the result is size - 1 (ERROR_MORE_DATA).
// A null `key` lists the keys of the section, a null `section` the section
// names: each name zero-terminated, then one more zero. A list that does not
// fit is cut to size - 2 characters, ends with two zeros and gives size - 2.
uint32_t GetPrivateProfileStringW(const char16_t* section, const char16_t* key,
                                  const char16_t* default_value, char16_t* buffer, uint32_t size,
                                  std::u16string_view file);

// The value as a number: an optional sign, decimal digits or "0x" and
// hexadecimal digits, up to the first other character (none: 0), in 32 bits.
// A missing or empty value gives the default.
uint32_t GetPrivateProfileIntW(const char16_t* section, const char16_t* key, int32_t default_value,
                               std::u16string_view file);

// Sets `key` in `section` (both made when missing, the file too). A null
// value deletes the key, a null key the whole section. All three null only
// flushes (nothing is cached): TRUE. A missing folder gives
// ERROR_PATH_NOT_FOUND. What a read could not give back as written is refused
// with ERROR_INVALID_PARAMETER and nothing changes: a line break in a name or
// value, "]" in a section name, "=" in a key, a key starting with ";" or "[".
bool WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                std::u16string_view file);

// The "key=value" entries of a section, as a zero-separated list like the
// key list above.
uint32_t GetPrivateProfileSectionW(const char16_t* section, char16_t* buffer, uint32_t size,
                                   std::u16string_view file);

// Replaces the entries of a section with `entries`: "key=value" strings, each
// zero-terminated, then one more zero. The section is made when missing.
// Section names as above; an entry with a line break or starting with "[" is
// refused (ERROR_INVALID_PARAMETER) and nothing changes.
bool WritePrivateProfileSectionW(const char16_t* section, const char16_t* entries,
                                 std::u16string_view file);

// The text lines of a file's bytes, decoded as the profile functions read
// them (the encoding by the byte-order mark, line ends dropped), for other
// readers of ini-like files.
std::vector<std::u16string> ProfileTextLines(std::span<const uint8_t> bytes);

}  // namespace qvk::files
