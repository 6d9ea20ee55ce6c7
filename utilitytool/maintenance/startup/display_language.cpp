/*
 * Reduces a language id to one of two display languages, asking the system for the user's default
 * when it is 0.
 */
#include "utilitytool/maintenance/startup/display_language.h"

#include "platform/system/system.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility {

uint32_t DisplayLanguageOf(int32_t language_id) {
  const int32_t id = language_id == 0 ? int32_t{sys::GetUserDefaultLangID()} : language_id;
  return id == int32_t{kLangChinese} ? kLangChinese : kLangEnglish;
}

}  // namespace qvk::utility
