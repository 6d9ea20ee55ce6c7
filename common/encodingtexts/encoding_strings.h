#pragma once
// The card-encoding tool's text table, here because the UI plug-in's launcher
// looks for the tool's window by its title (text 0) too: ids 0 to 35, each in seven languages
// (2052, 1033, 1041, 1049, 1036, 3082, 1031), made from the checked-in
// encoding_texts.txt at build time and built once before the first lookup,
// so any thread reads it without a lock. Lookups take the shared
// FindUiString rule: a language the table lacks falls back to English, an
// unknown id gives no text (common/uistrings).
//
// Texts are handed out as stored: the formats (text 0 "%s" the printer
// name, texts 34 and 35 "%d" a track number and 34 "%hc" a byte) are filled
// by the dialog through platform/text.
//
// The tool's language rule: 1034 (Spanish as the command line may name it)
// is the table's 3082, and 0 the user's default language.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/uistrings/ui_string_table.h"

namespace qvk::encoding {

using uistrings::UiStringTable;

// The languages every text is given in, in the order the table is filled.
inline constexpr uint32_t kTextLanguages[] = {2052, 1033, 1041, 1049, 1036, 3082, 1031};
inline constexpr int32_t kEncodingTextCount = 36;
// The buffer, terminator included, that LoadUiString copies through.
inline constexpr size_t kLoadUiStringBufferChars = 256;

// The ids the tool shows.
inline constexpr int32_t kTitleText = 0;
inline constexpr int32_t kTypeLabelText = 1;
inline constexpr int32_t kLoCoText = 2;
inline constexpr int32_t kHiCoText = 3;
inline constexpr int32_t kTrack1LabelText = 4;  // 5, 6 tracks 2 and 3
inline constexpr int32_t kReadText = 7;
inline constexpr int32_t kWriteText = 8;
inline constexpr int32_t kEjectText = 9;
inline constexpr int32_t kCloseText = 10;
inline constexpr int32_t kUnknownErrorText = 28;
inline constexpr int32_t kOpenPrinterFailText = 29;
inline constexpr int32_t kEnumerateJobsFailText = 31;
inline constexpr int32_t kMallocFailText = 32;
inline constexpr int32_t kErrorText = 33;
inline constexpr int32_t kIllegalCharacterText = 34;
inline constexpr int32_t kTrackTooLongText = 35;

// A table from lines "ID<TAB>LANGUAGE<TAB>TEXT" (UTF-8; '#' lines are
// comments). Lines of another form are skipped.
UiStringTable ParseTextTable(std::string_view lines);
// A fresh table of the tool's texts.
UiStringTable BuildUiStringTable();
// The program's table, built on first use.
const UiStringTable& EncodingStringTable();

inline constexpr uint32_t kSpanishTraditional = 1034;
inline constexpr uint32_t kSpanishModern = 3082;
// The language the tool shows for the language its command line names.
uint32_t ToolLanguageOf(uint32_t named);
// The tool's window title for a printer in that language.
std::u16string EncodingToolTitle(std::u16string_view printer, uint32_t named_language);

// The text of `id` in `language` through a buffer of
// kLoadUiStringBufferChars; "" for an id the table does not hold.
std::u16string LoadUiString(int32_t id, uint32_t language);

}  // namespace qvk::encoding
