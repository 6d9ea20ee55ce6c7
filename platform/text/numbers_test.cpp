#include "platform/text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/text/text.h"

namespace qvk::text {
namespace {

template <typename T>
struct IntCase {
  const char16_t* text;
  int base;
  T value;
  size_t end;
  bool outOfRange;
};

// Runs each case through the wide and the narrow form.
template <typename T, typename Convert>
void Check(const IntCase<T>& c, Convert convert) {
  const std::u16string wide = c.text;
  const std::string narrow = ToUtf8(wide);
  size_t end = 99;
  bool range = !c.outOfRange;
  EXPECT_EQ(convert(std::u16string_view(wide), &end, c.base, &range), c.value) << narrow;
  EXPECT_EQ(end, c.end) << narrow;
  EXPECT_EQ(range, c.outOfRange) << narrow;
  end = 99;
  range = !c.outOfRange;
  EXPECT_EQ(convert(std::string_view(narrow), &end, c.base, &range), c.value) << narrow;
  EXPECT_EQ(end, c.end) << narrow;
  EXPECT_EQ(range, c.outOfRange) << narrow;
}

TEST(Numbers, StrToLWithThirtyTwoBitLong) {
  const IntCase<int32_t> cases[] = {
      {u"123", 10, 123, 3, false},
      {u"  -42xyz", 10, -42, 5, false},
      {u"\t\r\n+7", 10, 7, 5, false},
      {u"0x1A", 0, 26, 4, false},
      {u"0X1a", 16, 26, 4, false},
      {u"1A", 16, 26, 2, false},
      {u"017", 0, 15, 3, false},
      {u"019", 0, 1, 2, false},
      {u"0", 0, 0, 1, false},
      {u"0x", 0, 0, 1, false},
      {u"0xg", 16, 0, 1, false},
      {u"0x10", 8, 0, 1, false},
      {u"0x10", 10, 0, 1, false},
      {u"", 0, 0, 0, false},
      {u"abc", 10, 0, 0, false},
      {u"   ", 10, 0, 0, false},
      {u"-", 10, 0, 0, false},
      {u"+ 5", 10, 0, 0, false},
      {u"2147483647", 10, INT32_MAX, 10, false},
      {u"2147483648", 10, INT32_MAX, 10, true},
      {u"-2147483648", 10, INT32_MIN, 11, false},
      {u"-2147483649", 10, INT32_MIN, 11, true},
      {u"99999999999999999999 ", 10, INT32_MAX, 20, true},
      {u"0xFFFFFFFF", 0, INT32_MAX, 10, true},
      {u"zZ", 36, 1295, 2, false},
      {u"101", 2, 5, 3, false},
      {u"102", 2, 2, 2, false},
      {u"12", 1, 0, 0, false},
      {u"12", 37, 0, 0, false},
      {u"12", -2, 0, 0, false},
  };
  for (const auto& c : cases) {
    Check(c, [](auto text, size_t* end, int base, bool* range) {
      return StrToL(text, end, base, range);
    });
  }
}

TEST(Numbers, StrToULNegatesAndClampsInThirtyTwoBits) {
  const IntCase<uint32_t> cases[] = {
      {u"-1", 10, 0xFFFFFFFFu, 2, false},
      {u"4294967295", 10, 0xFFFFFFFFu, 10, false},
      {u"3000000000", 10, 3000000000u, 10, false},
      {u"4294967296", 10, 0xFFFFFFFFu, 10, true},
      {u"-4294967295", 10, 1u, 11, false},
      {u"-4294967296", 10, 0xFFFFFFFFu, 11, true},
      {u"0x45000000", 0, 0x45000000u, 10, false},
      {u"  0777/", 0, 511u, 6, false},
      {u"/255", 0, 0u, 0, false},
  };
  for (const auto& c : cases) {
    Check(c, [](auto text, size_t* end, int base, bool* range) {
      return StrToUL(text, end, base, range);
    });
  }
  EXPECT_EQ(StrToUL(u"12", nullptr, 10), 12u);  // the reports are optional
}

TEST(Numbers, AToIIsDecimalAndClamps) {
  const struct {
    const char16_t* text;
    int32_t value;
  } cases[] = {
      {u"42abc", 42},
      {u" -17", -17},
      {u"abc", 0},
      {u"99999999999", INT32_MAX},
      {u"-99999999999", INT32_MIN},
      {u"0x10", 0},
      {u"010", 10},
      {u"+3", 3},
      {u"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AToI(std::u16string_view(c.text)), c.value) << ToUtf8(c.text);
    EXPECT_EQ(AToI(std::string_view(ToUtf8(c.text))), c.value) << ToUtf8(c.text);
  }
}

TEST(Numbers, WcsToDReadsTheCLocale) {
  const struct {
    const char16_t* text;
    double value;
    size_t end;
    bool outOfRange;
  } cases[] = {
      {u"3.5", 3.5, 3, false},       {u"  -1.25e2x", -125.0, 9, false},
      {u"1e", 1.0, 1, false},        {u".5", 0.5, 2, false},
      {u"0x1.8p1", 3.0, 7, false},   {u"1,5", 1.0, 1, false},
      {u"2.5\u00b0", 2.5, 3, false}, {u"abc", 0.0, 0, false},
      {u"inf", HUGE_VAL, 3, false},  {u"-Infinity", -HUGE_VAL, 9, false},
      {u"1e999", HUGE_VAL, 5, true},
  };
  for (const auto& c : cases) {
    size_t end = 99;
    bool range = !c.outOfRange;
    EXPECT_EQ(WcsToD(c.text, &end, &range), c.value) << ToUtf8(c.text);
    EXPECT_EQ(end, c.end) << ToUtf8(c.text);
    EXPECT_EQ(range, c.outOfRange) << ToUtf8(c.text);
    end = 99;
    EXPECT_EQ(StrToD(ToUtf8(c.text), &end), c.value) << ToUtf8(c.text);
    EXPECT_EQ(end, c.end) << ToUtf8(c.text);
  }
  size_t end = 0;
  EXPECT_TRUE(std::isnan(WcsToD(u"nan", &end)));
  EXPECT_EQ(end, 3u);
  EXPECT_EQ(AToF(u"53.98mm"), 53.98);
  EXPECT_EQ(AToF("-0.5"), -0.5);
  EXPECT_EQ(AToF(u"x"), 0.0);
}

}  // namespace
}  // namespace qvk::text
