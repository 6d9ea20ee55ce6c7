/*
 * Checks the status texts against an ini file in the fixture's system directory. The lookup tests
 * fill that file through Put and read it back with GetStatusText or GetWarningText; the last test
 * lets InstallStatusStringIni write it and compares the result by language and byte for byte.
 * Output strings start as "unchanged" where a failed lookup must leave them alone.
 */
#include "utilitytool/statusmonitor/texts/status_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

// Prepares the system folder and lets tests write single entries. A failed assertion in SetUp
// keeps the test body from running.
class StatusTextTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Windows\\System32"));
  }
  // A failed ASSERT_TRUE here ends only Put and marks the test as failed; the test body goes on.
  void Put(const char16_t* section, const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(files::WritePrivateProfileStringW(section, key, value, StatusStringIniPath()));
  }
};

TEST_F(StatusTextTest, PathIsInTheSystemDirectory) {
  EXPECT_EQ(StatusStringIniPath(), u"C:\\Windows\\System32\\QVK7100StatusStr.ini");
}

// The cases keep two situations apart: language 1042 has no name of its own and so reads the
// English section, while German without 00450001 is not found, although English has that key.
// 0x450001 is the same number as 0x00450001; the zeros in the key come from padding.
TEST_F(StatusTextTest, KeysAreEightLowerCaseHexDigitsInTheLanguagesSection) {
  Put(u"English", u"45000000", u"Ready");
  Put(u"English", u"00450001", u"Cable");
  Put(u"English", u"4500a008", u"No ribbon");
  Put(u"German", u"45000000", u"Bereit");
  struct Case {
    uint32_t language, code;
    const char16_t* text;  // null: not found
  } cases[] = {
      {kLangEnglish, 0x45000000, u"Ready"},
      {kLangEnglish, 0x00450001, u"Cable"},
      {kLangEnglish, 0x4500A008, u"No ribbon"},
      {kLangGerman, 0x45000000, u"Bereit"},
      {1042, 0x45000000, u"Ready"},  // a language outside the seven reads "English"
      {kLangGerman, 0x00450001, nullptr},
      {kLangEnglish, 0x450001, u"Cable"},
      {kLangEnglish, 0x12345678, nullptr},
      {kLangChinese, 0x45000000, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string text = u"unchanged";
    EXPECT_EQ(GetStatusText(c.language, c.code, &text), c.text != nullptr) << std::hex << c.code;
    EXPECT_EQ(text, c.text ? c.text : u"unchanged");
  }
}

// Relies on the fixture starting without an ini file.
TEST_F(StatusTextTest, MissingFileGivesFalse) {
  std::u16string text = u"unchanged";
  EXPECT_FALSE(GetStatusText(kLangEnglish, 0x45000000, &text));
  EXPECT_EQ(text, u"unchanged");
}

// 300 characters exceed the 259 that fit beside the terminating null; the call still succeeds.
TEST_F(StatusTextTest, LongValueIsCutTo259) {
  const std::u16string long_text(300, u'x');
  Put(u"English", u"00000001", long_text.c_str());
  std::u16string text;
  ASSERT_TRUE(GetStatusText(kLangEnglish, 1, &text));
  EXPECT_EQ(text, std::u16string(259, u'x'));
}

// Of 0x401, bit 0 finds A and bit 10 has no entry, which gives 0x0400; 0x80000000 reaches the last
// bit of the loop.
TEST_F(StatusTextTest, WarningBitsJoinTheirTextsAndShowTheirOwnCodeWithoutOne) {
  Put(u"English", u"00000001", u"A");
  Put(u"English", u"00000004", u"B");
  struct Case {
    uint32_t warning;
    const char16_t* text;
  } cases[] = {
      {0x5, u"A|B"},    {0x7, u"A|0x0002|B"},  // bit 1 has no text: its code, not A again
      {0x2, u"0x0002"}, {0x401, u"A|0x0400"}, {0x80000000, u"0x80000000"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    EXPECT_TRUE(GetWarningText(kLangEnglish, c.warning, &text)) << c.warning;
    EXPECT_EQ(text, c.text) << c.warning;
  }
  std::u16string text = u"unchanged";
  EXPECT_FALSE(GetWarningText(kLangEnglish, 0, &text));
  EXPECT_EQ(text, u"unchanged");
}

TEST_F(StatusTextTest, InstalledCopyIsUtf16WithTheTextsOfEveryLanguage) {
  ASSERT_TRUE(InstallStatusStringIni());
  const auto bytes = files::ReadFileBytes(StatusStringIniPath());
  ASSERT_TRUE(bytes && bytes->size() > 2);
  EXPECT_EQ((*bytes)[0], 0xFF);
  EXPECT_EQ((*bytes)[1], 0xFE);
  for (uint32_t language : kUiLanguages) {
    std::u16string text;
    ASSERT_TRUE(GetStatusText(language, 0x00450001, &text)) << language;
    EXPECT_EQ(text, FindUiString(7, language));
    ASSERT_TRUE(GetStatusText(language, 0x45000301, &text)) << language;
    EXPECT_EQ(text, u"Out of ribbon");
    ASSERT_TRUE(GetStatusText(language, 0x45000000, &text)) << language;  // a ready printer
    EXPECT_EQ(text, u"Ready");
  }
  // The English section whole, as the package has always written it.
  const std::u16string english =
      u"[English]\r\n"
      u"00450001=Connect printer fail. Check the cable connection, and retry after restart "
      u"printer.\r\n"
      u"45000000=Ready\r\n"
      u"4500a008=No ribbon detected, please load ribbon\r\n"
      u"4500a005=Ribbon pairing abnormal\r\n"
      u"45000302=Invalid ribbon detected\r\n"
      u"45000301=Out of ribbon\r\n"
      u"4500a001=RFID verify error\r\n"
      u"\r\n";
  std::vector<uint8_t> english_bytes;
  text::AppendUtf16Le(english_bytes, english);
  // Searching for the whole section as bytes checks the order of its lines, the line ends and the
  // closing blank line, wherever the section stands in the file.
  EXPECT_NE(std::search(bytes->begin(), bytes->end(), english_bytes.begin(), english_bytes.end()),
            bytes->end());
  // A person's edits survive the next start.
  Put(u"English", u"45000301", u"Edited");
  // The file exists now, so this call returns true without writing; a rewrite would bring back
  // "Out of ribbon".
  ASSERT_TRUE(InstallStatusStringIni());
  std::u16string text;
  ASSERT_TRUE(GetStatusText(kLangEnglish, 0x45000301, &text));
  EXPECT_EQ(text, u"Edited");
}

}  // namespace
}  // namespace qvk::statusmonitor
