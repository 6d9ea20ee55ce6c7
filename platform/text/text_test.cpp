#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace qvk::text {
namespace {

TEST(Utf, RoundTripsAcrossPlanes) {
  const std::u16string wide = u"A\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(ToUtf8(wide), "A\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
  EXPECT_EQ(ToUtf16(ToUtf8(wide)), wide);
}

TEST(Utf, MalformedInputBecomesReplacement) {
  EXPECT_EQ(ToUtf16("a\xff"
                    "b"),
            u"a\uFFFDb");
  EXPECT_EQ(ToUtf16("\xe4\xb8"), u"\uFFFD");
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(CopyBoundedTest, TruncatesAndTerminates) {
  char16_t field[4];
  EXPECT_FALSE(CopyBounded(field, u"abcdef"));
  EXPECT_EQ(View(field), u"abc");
  EXPECT_TRUE(CopyBounded(field, u"x"));
  EXPECT_EQ(field[1], 0);
  EXPECT_EQ(field[3], 0);
  char narrow[3];
  EXPECT_FALSE(CopyBounded(narrow, "xyz"));
  EXPECT_STREQ(narrow, "xy");
}

TEST(CaseFolding, ComparesIgnoringCase) {
  EXPECT_TRUE(EqualsIgnoreCase(u"Monitor", u"MONITOR"));
  EXPECT_FALSE(EqualsIgnoreCase(u"Monitor", u"Monitors"));
  EXPECT_LT(CompareIgnoreCase(u"abc", u"ABD"), 0);
}

}  // namespace
}  // namespace qvk::text
