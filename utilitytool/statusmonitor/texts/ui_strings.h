#pragma once
// The UI text table and its lookup. A text is found by its table index and a
// Windows language id; a text missing in the wanted language falls back to
// English (1033). The status monitor's own table has the entries 0..29 in
// seven languages; the other desktop programs build tables of their own with
// the same form and use the same FindUiString.
//
// Results: FindUiString gives null for an index not in the table (or one
// with neither the language nor English); LoadUiString gives an empty text
// then, and entry 0 for an identifier it does not map.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/uistrings/ui_string_table.h"

namespace qvk::statusmonitor {

// Text index -> language id -> text (common/uistrings).
using uistrings::UiStringTable;

inline constexpr uint32_t kLangChinese = uistrings::kLangChinese;
inline constexpr uint32_t kLangEnglish = uistrings::kLangEnglish;
inline constexpr uint32_t kLangJapanese = 1041;
inline constexpr uint32_t kLangRussian = 1049;
inline constexpr uint32_t kLangFrench = 1036;
inline constexpr uint32_t kLangSpanish = 3082;
inline constexpr uint32_t kLangGerman = 1031;
inline constexpr uint32_t kUiLanguages[] = {kLangChinese, kLangEnglish, kLangJapanese, kLangRussian,
                                            kLangFrench,  kLangSpanish, kLangGerman};

// Identifiers of the monitor's texts, as LoadUiString takes them.
inline constexpr uint32_t kTextDeviceSerial = 1008;
inline constexpr uint32_t kTextDeviceId = 1009;
inline constexpr uint32_t kTextPortName = 1010;
inline constexpr uint32_t kTextJobListLabel = 1005;
inline constexpr uint32_t kTextPrinterStatus = 1004;
inline constexpr uint32_t kTextCancelJob = 1003;
inline constexpr uint32_t kTextConnectFailed = 0x450001;
inline constexpr uint32_t kTextDocumentName = 107;
inline constexpr uint32_t kTextStatus = 108;
inline constexpr uint32_t kTextSubmitted = 109;
inline constexpr uint32_t kTextOwner = 111;
inline constexpr uint32_t kTextPages = 122;
inline constexpr uint32_t kTextErrorStatus = 178;
inline constexpr uint32_t kTextWarningStatus = 179;
inline constexpr uint32_t kTextAccessoryStatus = 180;
inline constexpr uint32_t kTextMainStatus = 181;
inline constexpr uint32_t kTextLanguageName = 182;  // the section of the status text file

// Entries without an identifier: the texts of the pipe server's ribbon boxes.
inline constexpr int32_t kEntryRibbonMismatch = 28;
inline constexpr int32_t kEntryRibbonUnsupported = 29;

// The most characters LoadUiString hands out.
inline constexpr size_t kMaxUiStringChars = 255;

const UiStringTable& StatusMonitorStringTable();

using uistrings::FindUiString;
// The status monitor's table.
const char16_t* FindUiString(int32_t index, uint32_t language);

// The table index of a text identifier (0 for one not listed).
int32_t UiStringIndexOf(uint32_t id);

// The text of `id` in `language`, at most kMaxUiStringChars characters.
std::u16string LoadUiString(uint32_t language, uint32_t id);

// The language of a status window for the printer: the printer data value
// "PresetLangID" under "Monitor" when it is a REG_DWORD, else the user's
// default language (also when the printer cannot be opened).
uint32_t GetUiLanguage(std::u16string_view printer_name);

}  // namespace qvk::statusmonitor
