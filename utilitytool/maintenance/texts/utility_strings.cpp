/*
 * Builds the bilingual table from the generated rows on first use and answers each lookup from it.
 * LoadUiString and GetStatusIniSection also depend on one process-wide dialog language, so
 * SetDialogLanguage has to run before them for the chosen language to count.
 */
#include "utilitytool/maintenance/texts/utility_strings.h"

#include <atomic>

#include "platform/system/system.h"

namespace qvk::utility {
namespace {

struct TextRow {
  int32_t id;
  const char16_t* chinese;
  const char16_t* english;
};

// Made at build time from english_texts.txt (the texts as given) and
// chinese_texts.txt (fifteen texts as given, the others translated).
constexpr TextRow kTextRows[] = {
#include "utilitytool/maintenance/texts/utility_texts.inc"
};
// Counts rows only; that the ids run 0, 1, 2 without gaps is enforced by make_text_table.
static_assert(std::size(kTextRows) == kUtilityTextCount);

std::atomic<uint32_t> g_dialog_language{0};

}  // namespace

UiStringTable BuildUiStringTable() {
  UiStringTable table;
  // Rows hold the Chinese text first, but the call takes the English one first.
  for (const TextRow& row : kTextRows)
    uistrings::AddBilingualText(table, row.id, row.english, row.chinese);
  return table;
}

const UiStringTable& UtilityStringTable() {
  static const UiStringTable table = BuildUiStringTable();
  return table;
}

const char16_t* FindUiString(int32_t id, uint32_t language) {
  return uistrings::FindUiString(UtilityStringTable(), id, language);
}

std::u16string CopyUiString(int32_t id, uint32_t language, size_t buffer_chars) {
  const char16_t* text = FindUiString(id, language);
  if (!text || buffer_chars == 0) return {};
  std::u16string copy(text);
  // One place is left for the terminator: a buffer of 6 keeps 5 UTF-16 units.
  if (copy.size() >= buffer_chars) copy.resize(buffer_chars - 1);
  return copy;
}

void SetDialogLanguage(uint32_t language) { g_dialog_language.store(language); }
uint32_t DialogLanguage() { return g_dialog_language.load(); }

std::u16string LoadUiString(int32_t id) {
  return CopyUiString(id, DialogLanguage(), kLoadUiStringBufferChars);
}

std::u16string GetStatusIniSection() {
  uint32_t language = DialogLanguage();
  if (language == 0) language = sys::GetUserDefaultLangID();
  return language == kLangChinese ? u"Chinese" : u"English";
}

}  // namespace qvk::utility
