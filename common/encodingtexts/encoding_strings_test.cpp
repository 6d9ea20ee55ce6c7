/*
 * Checks the embedded table for completeness and against its source file, then the lookups, the
 * formats and the parser. Expected texts are written out in full, so rewording one of them in the
 * data file means changing it here too.
 */
#include "common/encodingtexts/encoding_strings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::encoding {
namespace {

TEST(EncodingTexts, EveryIdHasAllSevenLanguages) {
  const UiStringTable& table = EncodingStringTable();
  // With the size fixed at 36 and each entry holding exactly seven languages, the contains checks
  // below also rule out a language outside the list.
  ASSERT_EQ(table.size(), size_t(kEncodingTextCount));
  for (const auto& [id, texts] : table) {
    EXPECT_EQ(texts.size(), std::size(kTextLanguages)) << id;
    for (const uint32_t language : kTextLanguages) {
      EXPECT_TRUE(texts.contains(language)) << id << " " << language;
    }
  }
}

// Reads the file at run time and parses it as the embedded copy was parsed, so a copy left behind
// by an edit shows up as a difference.
TEST(EncodingTexts, TheTableIsTheDataFileAsItIsNow) {
  std::ifstream in(QVK_ENCODING_TEXTS);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ParseTextTable(lines), BuildUiStringTable());
}

TEST(EncodingTexts, ALanguageTheTableLacksGetsEnglish) {
  EXPECT_EQ(LoadUiString(kReadText, 3082), u"Leer");
  EXPECT_EQ(LoadUiString(kReadText, 1028), u"Read");
  // LoadUiString does not read 0 as the user's default language; it is simply a language the table
  // lacks, so English comes back.
  EXPECT_EQ(LoadUiString(kErrorText, 0), u"Error");
  // Ids start at 0, so the count itself, 36, is the first id past the end.
  EXPECT_EQ(LoadUiString(kEncodingTextCount, 1033), u"");
}

TEST(EncodingTexts, FormatsTakeThePrinterTheTrackAndTheByte) {
  EXPECT_EQ(text::FormatW(LoadUiString(kTitleText, 2052).c_str(), u"P"), u"P 编码工具");
  EXPECT_EQ(text::FormatW(LoadUiString(kTitleText, 3082).c_str(), u"P1"),
            u"P1 Herramienta de codificación");
  EXPECT_EQ(text::FormatW(LoadUiString(kTitleText, 1033).c_str(), u"P1"), u"P1 Encoding Tool");
  // The byte goes in as a number and comes out as its character: 0x41 prints as A.
  EXPECT_EQ(text::FormatW(LoadUiString(kIllegalCharacterText, 1036).c_str(), 2, 0x41),
            u"La piste 2 contient un caractère non autorisé A");
  EXPECT_EQ(text::FormatW(LoadUiString(kIllegalCharacterText, 1033).c_str(), 1, 'a'),
            u"Track1 has illegal character a");
  EXPECT_EQ(text::FormatW(LoadUiString(kTrackTooLongText, 1033).c_str(), 3),
            u"Track3 is longer than 128 characters");
}

TEST(EncodingTexts, TheTitleFollowsTheToolsLanguageRule) {
  EXPECT_EQ(EncodingToolTitle(u"P1", 1034), u"P1 Herramienta de codificación");
  EXPECT_EQ(EncodingToolTitle(u"P1", 2052), u"P1 编码工具");
  // 1028 passes through the tool's rule unchanged, and the lookup then falls back to English.
  EXPECT_EQ(EncodingToolTitle(u"P1", 1028), u"P1 Encoding Tool");
  EXPECT_EQ(ToolLanguageOf(1041), 1041u);
}

TEST(EncodingTexts, LinesOfAnotherFormAreSkipped) {
  // Only the first line counts, and it keeps its second tab run as text. The others fail in turn
  // for having no tab, starting with '#', an id that is no number, and a missing second tab.
  UiStringTable table = ParseTextTable("7\t1033\tx\tand a tab\nbad line\n#8\t1\tc\nx\t1\tc\n9\t1033");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[7][1033], u"x\tand a tab");
}

}  // namespace
}  // namespace qvk::encoding
