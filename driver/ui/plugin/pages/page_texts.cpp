/*
 * Holds the process's one table of page texts and settles the language they are looked up in.
 * BuildUiStringTable fills the table, LoadUiString copies a text out of it, and GetPageTitle turns
 * a page id into a text id first. SettleUiLanguage supplies the language, asking GetUiLanguage for
 * the queue's value while the field is 0.
 */
#include "driver/ui/plugin/pages/page_texts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/registry/registry.h"
#include "platform/spool/printer_data.h"
#include "platform/system/win32_errors.h"

namespace qvk::driver {
namespace {

struct PageText {
  int32_t id;
  const char16_t* english;
  const char16_t* chinese;
};
constexpr PageText kPageTexts[] = {
#include "driver/ui/plugin/pages/page_texts.inc"
};
// Adding or removing a row must go with a change of kPageTextCount; the ids themselves are not
// checked.
static_assert(std::size(kPageTexts) == kPageTextCount);

struct PageTitle {
  uint16_t pageId;
  int32_t textId;
};
// Page 149, for example, takes text 18.
constexpr PageTitle kPageTitles[] = {
    {147, 16}, {148, 17}, {149, 18}, {150, 19}, {152, 20}, {1140, 14}, {1157, 15},
};

// Built before any page exists and released at unload; only read between.
std::unique_ptr<uistrings::UiStringTable>& Table() {
  static std::unique_ptr<uistrings::UiStringTable> table;
  return table;
}

void Clear(char16_t* buffer, uint32_t capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
}

}  // namespace

void BuildUiStringTable() {
  if (Table()) return;
  auto table = std::make_unique<uistrings::UiStringTable>();
  for (const PageText& text : kPageTexts)
    uistrings::AddBilingualText(*table, text.id, text.english, text.chinese);
  // Published only once filled, so readers never meet a partly built table.
  Table() = std::move(table);
}

// References obtained from PageTextTable end here; later calls get the empty table.
void ReleaseUiStringTable() { Table().reset(); }

const uistrings::UiStringTable& PageTextTable() {
  static const uistrings::UiStringTable empty;
  return Table() ? *Table() : empty;
}

void LoadUiString(int32_t text_id, uint32_t language, char16_t* buffer, uint32_t capacity) {
  // Cleared first, so the early returns below leave an empty text.
  Clear(buffer, capacity);
  if (!buffer || capacity == 0) return;
  const char16_t* found = uistrings::FindUiString(PageTextTable(), text_id, language);
  if (!found) return;
  const std::u16string_view text = found;
  // The terminating zero needs room too: capacity 128 takes 127 characters, not 128.
  if (text.size() + 1 > capacity) return;  // never a cut text
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
}

void GetPageTitle(char16_t* buffer, uint32_t capacity, uint32_t language, uint16_t page_id) {
  Clear(buffer, capacity);
  for (const PageTitle& title : kPageTitles) {
    if (title.pageId == page_id) LoadUiString(title.textId, language, buffer, capacity);
  }
}

uint32_t GetUiLanguage(const spool::PrinterHandle* printer, uint32_t* value) {
  if (!printer || *printer == spool::InvalidPrinterHandle()) return ERROR_INVALID_HANDLE;
  uint32_t type = 0, needed = 0;
  const uint32_t probe = spool::GetPrinterDataEx(*printer, kPresetLanguageKey, kPresetLanguageValue,
                                                 &type, nullptr, 0, &needed);
  // A size-0 read of a present value reports ERROR_MORE_DATA; any other status is returned with
  // *value untouched.
  if (probe != ERROR_MORE_DATA) return probe;
  uint8_t bytes[sizeof(uint32_t)] = {};
  const uint32_t read = spool::GetPrinterDataEx(*printer, kPresetLanguageKey, kPresetLanguageValue,
                                                &type, bytes, sizeof(bytes), &needed);
  // A value of another type is refused, also one too long for the buffer.
  if ((read == ERROR_SUCCESS || read == ERROR_MORE_DATA) && type != reg::REG_DWORD)
    return ERROR_INVALID_DATA;
  // A value shorter than 4 bytes overwrites only that many bytes of *value, so callers should
  // start it at 0.
  if (read == ERROR_SUCCESS && value)
    std::memcpy(value, bytes, std::min<uint32_t>(needed, sizeof(bytes)));
  return read;
}

bool SettleUiLanguage(uint32_t* field, spool::PrinterHandle printer) {
  if (!field || *field != 0) return false;
  uint32_t language = 0;
  if (GetUiLanguage(&printer, &language) == ERROR_SUCCESS) *field = language;
  // Covers a failed read and a stored 0 alike. The field is nonzero afterwards, so a second call
  // returns false.
  if (*field == 0) *field = kLanguageEnglish;
  return true;
}

}  // namespace qvk::driver
