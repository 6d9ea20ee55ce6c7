#include "common/uistrings/ui_string_table.h"

namespace qvk::uistrings {

const char16_t* FindUiString(const UiStringTable& table, int32_t index, uint32_t language) {
  const auto entry = table.find(index);
  if (entry == table.end()) return nullptr;
  auto text = entry->second.find(language);
  if (text == entry->second.end()) text = entry->second.find(kLangEnglish);
  return text == entry->second.end() ? nullptr : text->second.c_str();
}

}  // namespace qvk::uistrings
