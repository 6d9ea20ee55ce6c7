/*
 * Checks the built table against the checked-in English list and against fixed samples, then the
 * lookups that copy, cut or follow the dialog language. The table tests pass a language explicitly
 * and need no set-up. Tests that call SetDialogLanguage use the fixture, because that language is
 * shared by the whole process.
 */
#include "utilitytool/maintenance/texts/utility_strings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/text/text.h"
#include "utilitytool/maintenance/texts/user_language_fixture.h"

namespace qvk::utility {
namespace {

class DialogLanguageFixture : public ::testing::Test {
 protected:
  // Back to 0, the value before any dialog sets a language, so that no later test in the process
  // inherits the last row's language.
  ~DialogLanguageFixture() override { SetDialogLanguage(0); }
};

using UtilityTextLookup = DialogLanguageFixture;

TEST(UtilityTextTable, HoldsEveryIdInBothLanguagesAndNothingElse) {
  const UiStringTable& table = UtilityStringTable();
  ASSERT_EQ(table.size(), size_t(kUtilityTextCount));
  for (int32_t id = 0; id < kUtilityTextCount; ++id) {
    const auto entry = table.find(id);
    ASSERT_NE(entry, table.end()) << id;
    ASSERT_EQ(entry->second.size(), 2u) << id;
    for (const uint32_t language : {kLangChinese, kLangEnglish}) {
      // Looks in the entry itself, since FindUiString would fall back to English and hide a
      // missing Chinese text.
      const auto text = entry->second.find(language);
      ASSERT_NE(text, entry->second.end()) << id;
      EXPECT_GE(text->second.size(), 1u) << id;
      // The longest text has 513 UTF-16 units, so the 1024-character buffer of LoadUiString cuts
      // none of them.
      EXPECT_LE(text->second.size(), 513u) << id;
    }
  }
}

// The English list as checked in, read here by a parser of the test's own.
std::vector<std::u16string> EnglishList() {
  std::ifstream in(QVK_UTILITY_TEXTS_DIR "/english_texts.txt", std::ios::binary);
  std::vector<std::u16string> texts;
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find('"');
    // The first quote opens the text and the line's last character closes it: for - 7 "Open" the
    // quote is at 4 and the size is 10, so 4 characters are taken from position 5.
    std::string body = line.substr(open + 1, line.size() - open - 2), text;
    for (size_t i = 0; i < body.size(); ++i) {
      // The list spells a line break as the four characters \r\n; adding 3 here and 1 in the loop
      // steps past all of them.
      if (body[i] == '\\' && body[i + 1] == 'r') {
        text += "\r\n";
        i += 3;
      } else if (body[i] == '\\') {
        // For any other escape the character after the backslash is taken as it stands, which
        // turns \" into a plain quote.
        text += body[++i];
      } else {
        text += body[i];
      }
    }
    texts.push_back(text::ToUtf16(text));
  }
  return texts;
}

TEST(UtilityTextTable, EnglishTextsAreTheListCharacterForCharacter) {
  const auto list = EnglishList();
  // Must stop the test on a mismatch, because the loop below indexes the list by id.
  ASSERT_EQ(list.size(), size_t(kUtilityTextCount));
  std::set<std::u16string> distinct;
  int with_breaks = 0;
  for (int32_t id = 0; id < kUtilityTextCount; ++id) {
    const std::u16string text = FindUiString(id, kLangEnglish);
    EXPECT_EQ(text, list[size_t(id)]) << id;
    distinct.insert(text);
    if (text.find(u"\r\n") != std::u16string::npos) ++with_breaks;
  }
  // 701 ids share 572 texts, so an English text does not identify its id.
  EXPECT_EQ(distinct.size(), 572u);
  EXPECT_EQ(with_breaks, 24);
  EXPECT_EQ(std::u16string(FindUiString(64, kLangEnglish)).size(), 513u);
  EXPECT_EQ(std::u16string(FindUiString(408, kLangEnglish)).size(), 513u);
}

TEST(UtilityTextTable, ChineseTextsBreakLinesOnlyIn697AndNodeDescriptionsAreBareNames) {
  // Both checks work in two directions: 697 must contain a break and every other id must not. The
  // second also catches a lone \n that the search for \r\n would miss.
  for (int32_t id = 0; id < kUtilityTextCount; ++id) {
    const std::u16string_view text = FindUiString(id, kLangChinese);
    EXPECT_EQ(text.find(u"\r\n") != std::u16string_view::npos, id == 697) << id;
    EXPECT_EQ(text.find(u'\n') != std::u16string_view::npos, id == 697) << id;
  }
  // The English text of 603 continues with a description after two line breaks; the Chinese one is
  // the name alone.
  EXPECT_EQ(std::u16string(FindUiString(603, kLangChinese)), u"功能设定");
  EXPECT_EQ(std::u16string(FindUiString(625, kLangChinese)), u"WiFi信息");
}

TEST(UtilityTextTable, PlaceholdersAreKeptInBothLanguages) {
  struct Case {
    int32_t id;
    std::u16string_view placeholder;
  };
  // The %% of 697 has to remain two characters, as the table hands out texts without formatting
  // them.
  const Case cases[] = {{26, u"%d"},  {73, u"%s"},  {75, u"%s"},  {272, u"%d"},
                        {273, u"%d"}, {685, u"%s"}, {686, u"%s"}, {697, u"%%"}};
  for (const Case& c : cases) {
    for (const uint32_t language : {kLangChinese, kLangEnglish}) {
      EXPECT_NE(std::u16string_view(FindUiString(c.id, language)).find(c.placeholder),
                std::u16string_view::npos)
          << c.id << " " << language;
    }
  }
}

TEST(UtilityTextTable, GivenChineseTextsAreExact) {
  struct Case {
    int32_t id;
    std::u16string_view text;
  };
  const Case cases[] = {
      {0, u"设备信息"},
      {39, u"打开"},
      {40, u"关闭"},
      {81, u"参数名"},
      {82, u"设定值"},
      {86, u"脱机"},
      {89, u"打印机连接已断开，请检查后再重试！"},
      {194, u"打印机端口正忙。"},
      {586, u"写入"},
      {587, u"读取"},
      {626, u"密码验证"},
      {630, u"修改密码"},
      {631, u"请输入长度为6位的密码"},
      {692, u"输入了错误的密码，请重新输入"},
      {693, u"密码不能为空"},
  };
  // The string_view operand makes this compare characters, not pointers.
  for (const Case& c : cases) EXPECT_EQ(FindUiString(c.id, kLangChinese), c.text) << c.id;
}

TEST_F(UtilityTextLookup, LoadUiStringUsesTheDialogLanguageAndGivesEmptyForUnknownIds) {
  struct Case {
    uint32_t language;
    int32_t id;
    std::u16string_view text;
  };
  // Ids 701 and -1 lie just outside the table on either side. The leading blanks of 354 and the
  // unpaired closing quote of 36 belong to the stored texts and must come through unchanged.
  const Case cases[] = {
      {kLangChinese, 89, u"打印机连接已断开，请检查后再重试！"},
      {kLangEnglish, 89,
       u"The connection is interrupted. Check the cable and printer, then try again later."},
      {kLangEnglish, 701, u""},
      {kLangChinese, -1, u""},
      {kLangEnglish, 26, u"Option%d"},
      {kLangEnglish, 603, u"Function Setup:\r\n\r\n Advanced option settings."},
      {kLangEnglish, 354, u"  The percentage of ribbon remainder."},
      {kLangEnglish, 697,
       u"Password only support for English letters, number and some symbols: "
       u"\r\n!@#$%%^&()_+-=[]{};`~,.'"},
      {kLangEnglish, 694, u"New Password:"},
      {kLangEnglish, 36,
       u"If the Buzzer's status is \"ON\". Buzzer will beep when printer occur error or "
       u"warning. Otherwise, the buzzer will keep quiet always.\""},
  };
  for (const Case& c : cases) {
    SetDialogLanguage(c.language);
    EXPECT_EQ(LoadUiString(c.id), c.text) << c.id;
  }
}

TEST(UtilityTextTable, CopyUiStringCutsToTheBufferLessItsTerminator) {
  // Six places hold the five letters of Input and the terminator.
  EXPECT_EQ(CopyUiString(631, kLangEnglish, 6), u"Input");
  // A zero size returns before the cut, where buffer_chars - 1 would wrap around to a huge value.
  EXPECT_EQ(CopyUiString(631, kLangEnglish, 0), u"");
  EXPECT_EQ(CopyUiString(64, kLangEnglish, kLoadUiStringBufferChars).size(), 513u);
}

TEST_F(UtilityTextLookup, StatusIniSectionFollowsTheLanguageAndTheUserDefaultForZero) {
  struct Case {
    uint32_t language;
    uint16_t userDefault;
    std::u16string_view section;
  };
  // Rows with a nonzero language carry a default that would select the other section, so only the
  // 0 rows may follow the default. The last row shows a default that is neither language ending in
  // English.
  const Case cases[] = {
      {2052, 1033, u"Chinese"}, {1033, 2052, u"English"}, {1041, 2052, u"English"},
      {3082, 2052, u"English"}, {0, 2052, u"Chinese"},    {0, 1033, u"English"},
      {0, 1041, u"English"},
  };
  for (const Case& c : cases) {
    // The default is asked for inside GetStatusIniSection, so the simulated one must still be in
    // place at that call.
    ScopedUserLanguage user(c.userDefault);
    SetDialogLanguage(c.language);
    EXPECT_EQ(GetStatusIniSection(), c.section) << c.language << " " << c.userDefault;
  }
}

}  // namespace
}  // namespace qvk::utility
