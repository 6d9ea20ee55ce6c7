#pragma once
// The bilingual text tables of the desktop programs and the UI plug-in: a
// text by its index and a Windows language id, falling back to English
// (1033). Each program builds a table of its own in this form; the lookup
// is shared.
//
// Results: FindUiString gives null for an index not in the table, or one
// with neither the language nor English.
#include <cstdint>
#include <map>
#include <string>

namespace qvk::uistrings {

// Text index -> language id -> text. Built once, then only read: a pointer
// to a text stays valid for the life of the table.
using UiStringTable = std::map<int32_t, std::map<uint32_t, std::u16string>>;

inline constexpr uint32_t kLangEnglish = 1033;
inline constexpr uint32_t kLangChinese = 2052;

const char16_t* FindUiString(const UiStringTable& table, int32_t index, uint32_t language);

}  // namespace qvk::uistrings
