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

TEST(Utf16Le, EncodesUnitsLowByteFirst) {
  EXPECT_EQ(Utf16LeBytes(u"I\u4e2d"), (std::vector<uint8_t>{0x49, 0x00, 0x2D, 0x4E}));
  EXPECT_EQ(Utf16LeBytes(std::u16string(u"A\0", 2) + char16_t(0xD800)),
            (std::vector<uint8_t>{0x41, 0x00, 0x00, 0x00, 0x00, 0xD8}));
  EXPECT_TRUE(Utf16LeBytes(u"").empty());
  std::vector<uint8_t> bytes{0xFF};
  AppendUtf16Le(bytes, u"\u00e9");
  AppendUtf16Le(bytes, u"");
  AppendUtf16Le(bytes, u"\U0001F600");
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(Utf16Le, DecodesWholeUnitsUpToTheChosenEnd) {
  const std::vector<uint8_t> data{0x49, 0x00, 0x2D, 0x4E, 0x00, 0x00, 0x41, 0x00, 0x42};
  const std::span<const uint8_t> all(data);
  struct Case {
    size_t bytes;
    std::u16string atNul, allUnits;
  };
  const Case cases[] = {
      {0, u"", u""},
      {1, u"", u""},  // half a unit is no unit
      {2, u"I", u"I"},
      {3, u"I", u"I"},
      {4, u"I\u4e2d", u"I\u4e2d"},
      {6, u"I\u4e2d", std::u16string(u"I\u4e2d\0", 3)},
      {8, u"I\u4e2d", std::u16string(u"I\u4e2d\0A", 4)},
      {9, u"I\u4e2d", std::u16string(u"I\u4e2d\0A", 4)},  // the odd last byte is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(TextFromUtf16Le(all.first(c.bytes), Utf16End::AtNul), c.atNul);
    EXPECT_EQ(TextFromUtf16Le(all.first(c.bytes), Utf16End::AllUnits), c.allUnits);
  }
  const std::vector<uint8_t> leading_nul{0x00, 0x00, 0x41, 0x00};
  EXPECT_EQ(TextFromUtf16Le(leading_nul, Utf16End::AtNul), u"");
  EXPECT_EQ(TextFromUtf16Le(leading_nul, Utf16End::AllUnits), std::u16string(u"\0A", 2));
}

TEST(Utf16Le, RoundTripsEveryUnit) {
  std::u16string units;
  for (uint32_t u = 1; u <= 0xFFFF; ++u) units += static_cast<char16_t>(u);
  EXPECT_EQ(TextFromUtf16Le(Utf16LeBytes(units), Utf16End::AtNul), units);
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

TEST(WideSpace, TrimsTheLibrarysSpacesAndKeepsOthers) {
  EXPECT_EQ(TrimWideSpace(u"\t\r\n\v\f \u3000\u00A0x y\u2003 "), u"x y");
  EXPECT_EQ(TrimWideSpace(u"  "), u"");
  EXPECT_EQ(TrimWideSpace(u"\"a\""), u"\"a\"");
  EXPECT_FALSE(IsWideSpace(u'\u200B'));  // a zero-width space is no space to the library
  EXPECT_FALSE(IsWideSpace(u'"'));
}

}  // namespace
}  // namespace qvk::text
