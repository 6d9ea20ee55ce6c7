#pragma once
// The maintenance utility's text table: 701 ids (0..700), each with a
// Chinese (2052) and an English (1033) text, built once before the first
// lookup and never changed, so any thread reads it without a lock. Lookups
// take the shared FindUiString rule: a missing language falls back
// to English, a missing id gives no text (common/uistrings).
//
// Results: FindUiString gives null for an id the table does not hold; the
// copying lookups give an empty text then. Texts are handed out exactly as
// stored: placeholders ("%d", "%s", "%%") are never interpreted here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/uistrings/ui_string_table.h"

namespace qvk::utility {

using uistrings::kLangChinese;
using uistrings::kLangEnglish;
using uistrings::UiStringTable;

inline constexpr int32_t kUtilityTextCount = 701;
// The buffer, terminator included, that LoadUiString copies through.
inline constexpr size_t kLoadUiStringBufferChars = 1024;

// A fresh table: for each id the Chinese text, then the English one.
UiStringTable BuildUiStringTable();
// The program's table, built on first use.
const UiStringTable& UtilityStringTable();

// The text of `id` in `language` from the program's table, or null.
const char16_t* FindUiString(int32_t id, uint32_t language);
// The same copied through a buffer of `buffer_chars` characters, terminator
// included, as the callers' fixed buffers hold it; "" for a missing id.
std::u16string CopyUiString(int32_t id, uint32_t language, size_t buffer_chars);

// The main dialog's display language (2052 or 1033 once the dialog's
// language is set; 0 before, standing for the user's default language).
void SetDialogLanguage(uint32_t language);
uint32_t DialogLanguage();

// The text of `id` in the main dialog's language, through a buffer of
// kLoadUiStringBufferChars; "" for an id the table does not hold.
std::u16string LoadUiString(int32_t id);

// The section of the status-text ini file for the main dialog's language:
// "Chinese" for 2052, "English" for any other (0 first becomes the user's
// default language).
std::u16string GetStatusIniSection();

}  // namespace qvk::utility
