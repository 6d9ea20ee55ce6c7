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

#include "platform/process/resources.h"

namespace qvk::uistrings {

// Text index -> language id -> text. Built once, then only read: a pointer
// to a text stays valid for the life of the table.
using UiStringTable = std::map<int32_t, std::map<uint32_t, std::u16string>>;

inline constexpr uint32_t kLangEnglish = process::LANG_EN_US;
inline constexpr uint32_t kLangChinese = process::LANG_ZH_CN;

// One text of a two-language table: its English and its Chinese form.
inline void AddBilingualText(UiStringTable& table, int32_t index, const char16_t* english,
                             const char16_t* chinese) {
  auto& texts = table[index];
  texts[kLangEnglish] = english;
  texts[kLangChinese] = chinese;
}

const char16_t* FindUiString(const UiStringTable& table, int32_t index, uint32_t language);

}  // namespace qvk::uistrings
