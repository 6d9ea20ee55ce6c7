#include "platform/gdi/text_prefix.h"

#include <gtest/gtest.h>

namespace qvk::gdi {
namespace {

TEST(TextPrefix, PrefixesResolveAsTheControlsDrawThem) {
  const struct {
    std::u16string_view text;
    std::u16string_view shown;
    size_t underlined;
    char16_t mnemonic;
  } cases[] = {
      {u"Card && Ribbon", u"Card & Ribbon", kNoUnderline, 0},
      {u"Unit Setting(&U)", u"Unit Setting(U)", 13, u'U'},
      {u"&", u"", kNoUnderline, 0},
      {u"a&&&b", u"a&b", 2, u'b'},
      {u"", u"", kNoUnderline, 0},
      {u"&&x", u"&x", kNoUnderline, 0},
      {u"ab&", u"ab", kNoUnderline, 0},
      {u"&Save &As", u"Save As", 5, u'S'},  // the last is underlined, the first is the mnemonic
      {u"&&&&", u"&&", kNoUnderline, 0},
      {u"&卡片", u"卡片", 0, u'卡'},
  };
  for (const auto& c : cases) {
    const PrefixedText resolved = ResolvePrefixes(c.text);
    EXPECT_EQ(resolved.shown, c.shown) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(resolved.underlined, c.underlined) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(MnemonicOf(c.text), c.mnemonic) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
}  // namespace qvk::gdi
