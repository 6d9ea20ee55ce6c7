#pragma once
// The property pages' text table: every caption, label, list entry and
// message of the pages, in English (1033) and Simplified Chinese (2052), by
// text id 0 to 189; and the display language a sheet shows them in.
//
// Results: LoadUiString leaves an empty text for an id the table does not
// hold or a text that does not fit the buffer (never a cut text); another
// language than 2052 gives the English text. GetPageTitle does the same for
// a page id without a title.
#include <cstdint>

#include "common/uistrings/ui_string_table.h"
#include "platform/spool/printers.h"

namespace qvk::driver {

inline constexpr int32_t kPageTextCount = 191;
inline constexpr uint32_t kLanguageEnglish = uistrings::kLangEnglish;
inline constexpr uint32_t kLanguageChinese = uistrings::kLangChinese;

// Text ids the frame and the unit dialog use.
inline constexpr int32_t kTextOk = 0;
inline constexpr int32_t kTextCancel = 1;
inline constexpr int32_t kTextUnitSetting = 53;
inline constexpr int32_t kTextUnit = 54;

// Fills the process's table; runs when the plug-in is loaded (again: no
// change). ReleaseUiStringTable runs when it is unloaded.
void BuildUiStringTable();
void ReleaseUiStringTable();
// The table as built (empty before BuildUiStringTable).
const uistrings::UiStringTable& PageTextTable();

// The text of `text_id` in `language` into `buffer` of `capacity`
// characters, terminating zero included.
void LoadUiString(int32_t text_id, uint32_t language, char16_t* buffer, uint32_t capacity);

// The title of page `page_id` (147-150 and 152 the layer pages, 1140 the
// device page, 1157 the system information page) into `buffer` of
// `capacity` characters.
void GetPageTitle(char16_t* buffer, uint32_t capacity, uint32_t language, uint16_t page_id);

// Where a queue keeps the display language of its pages (REG_DWORD).
inline constexpr char16_t kPresetLanguageKey[] = u"Monitor";
inline constexpr char16_t kPresetLanguageValue[] = u"PresetLangID";

// "Monitor"/"PresetLangID" of the queue: 0 with the language in *value, 6
// for the invalid handle, 13 for a value that is not REG_DWORD, else the
// spooler's status (2 when there is none). At most 4 bytes are stored; the
// buffer is left alone on a failure.
uint32_t GetUiLanguage(const spool::PrinterHandle* printer, uint32_t* value);

// A sheet's display language settled: a `field` of 0 takes the queue's
// stored language, and 1033 when there is none (or it is 0). A field already
// set is left. True when the field was changed.
bool SettleUiLanguage(uint32_t* field, spool::PrinterHandle printer);

}  // namespace qvk::driver
