#pragma once
// Status texts: the printer's 32-bit codes as display texts, from the ini
// file "QVK7100StatusStr.ini" in the system directory. One section per
// language, named by the language's name in English (entry 27 of the UI text
// table: "Chinese", "English", ...), one key per code as "%08x".
//
// The package's copy of the file is UTF-16LE with its byte-order mark, the
// form the profile functions read as Unicode; InstallStatusStringIni writes
// it when the system directory has none.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::statusmonitor {

inline constexpr std::u16string_view kStatusStringIniName = u"QVK7100StatusStr.ini";
inline constexpr size_t kMaxStatusTextChars = 259;

// "<system directory>\QVK7100StatusStr.ini".
std::u16string StatusStringIniPath();

// True and `text` set when the language's section holds a non-empty value
// for `code` (cut to kMaxStatusTextChars); false and `text` unchanged for a
// missing file, section or key.
bool GetStatusText(uint32_t language, uint32_t code, std::u16string* text);

// The texts of the set bits of `warning`, least significant first, joined
// by "|". A bit without a text shows its own code ("0x%04x"), never another
// bit's text. False and `text` unchanged when `warning` is 0.
bool GetWarningText(uint32_t language, uint32_t warning, std::u16string* text);

// Writes the package's status texts into the system directory unless the
// file is there already (a person's edits are kept). False when it could
// not be written.
bool InstallStatusStringIni();

}  // namespace qvk::statusmonitor
