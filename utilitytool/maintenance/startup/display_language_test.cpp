/*
 * Checks the display-language choice against a simulated user default that is replaced for each
 * row.
 */
#include "utilitytool/maintenance/startup/display_language.h"

#include <gtest/gtest.h>

#include "utilitytool/maintenance/texts/user_language_fixture.h"

namespace qvk::utility {
namespace {

TEST(DisplayLanguage, ChineseStaysEverythingElseIsEnglishAndZeroAsksTheUser) {
  struct Case {
    int32_t id;
    uint16_t userDefault;
    uint32_t language;
  };
  // Each nonzero id is paired with a default that would give the other result, so wrongly
  // consulting the default fails the row.
  const Case cases[] = {{2052, 1033, 2052}, {1033, 2052, 1033}, {1041, 2052, 1033},
                        {3082, 2052, 1033}, {-1, 2052, 1033},   {0, 2052, 2052},
                        {0, 1033, 1033},    {0, 1041, 1033}};
  for (const Case& c : cases) {
    ScopedUserLanguage user(c.userDefault);
    EXPECT_EQ(DisplayLanguageOf(c.id), c.language) << c.id << " " << c.userDefault;
  }
}

}  // namespace
}  // namespace qvk::utility
