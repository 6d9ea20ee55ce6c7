/*
 * Checks the monitor's text table for completeness, the lookups by identifier and by index with
 * their fallbacks, and the choice of a window's language. The table tests need no set-up, as the
 * table is built on first use. The language tests run on the fixture's print queue and store
 * printer data on it; they steer the user's default language through the environment variable
 * QVK_USER_LANGID.
 */
#include "utilitytool/statusmonitor/texts/ui_strings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/registry/registry.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printer_data.h"

namespace qvk::statusmonitor {
namespace {

// A size of 30 and a hit for each index from 0 to 29 together rule out gaps and stray indexes; two
// rows with one index would leave the table short.
TEST(UiStringTable, EveryEntryHasAllSevenLanguages) {
  const UiStringTable& table = StatusMonitorStringTable();
  ASSERT_EQ(table.size(), 30u);
  for (int32_t index = 0; index < 30; ++index) {
    ASSERT_TRUE(table.count(index)) << index;
    for (uint32_t language : kUiLanguages) {
      const char16_t* text = FindUiString(index, language);
      ASSERT_NE(text, nullptr) << index << " " << language;
      EXPECT_NE(text[0], u'\0') << index << " " << language;
    }
  }
}

// The fields stand in the order id, language; LoadUiString takes them the other way round.
struct Lookup {
  uint32_t id;
  uint32_t language;
  std::u16string_view text;
};

// In the case with 1042 twice, both fallbacks act at once: the identifier is unmapped, which gives
// entry 0, and the language is not in the table, which gives English. The case with 121 uses the
// language fallback alone.
TEST(UiStringTable, LoadUiStringMapsIdentifiersToTexts) {
  const Lookup cases[] = {
      {1008, kLangEnglish, u"Device S/N:"},
      {1008, kLangChinese, u"打印机设备序列号："},
      {1009, kLangGerman, u"Geräte-ID:"},
      {1010, kLangFrench, u"Nom du port :"},
      {1005, kLangJapanese, u"印刷任務"},
      {1004, kLangRussian, u"Статус принтера"},
      {1003, kLangSpanish, u"Cancelar trabajo"},
      {0x450001, kLangEnglish,
       u"Connect printer fail. Check the cable connection, and retry after restart printer."},
      {119, kLangEnglish, u"Outline"},
      {178, kLangEnglish, u"Error Status"},
      {181, kLangChinese, u"打印机状态"},
      {182, kLangChinese, u"Chinese"},
      {182, kLangGerman, u"German"},
      {1006, kLangEnglish, u"Status Monitor"},  // not mapped: entry 0
      {1007, kLangChinese, u"状态监视器"},
      {1042, 1042, u"Status Monitor"},  // a language outside the seven: English
      {121, 1042, u"Select a print job please"},
  };
  for (const Lookup& c : cases) {
    EXPECT_EQ(LoadUiString(c.language, c.id), c.text) << c.id << " " << c.language;
  }
}

// One side is made a std::u16string so that the texts are compared; two bare pointers would be
// compared by address.
TEST(UiStringTable, EntriesThatShareTheirText) {
  EXPECT_EQ(std::u16string(FindUiString(26, kLangChinese)), FindUiString(5, kLangChinese));
  EXPECT_EQ(std::u16string(FindUiString(9, kLangGerman)), FindUiString(9, kLangEnglish));
  EXPECT_EQ(std::u16string(FindUiString(12, kLangFrench)), FindUiString(12, kLangEnglish));
  EXPECT_EQ(std::u16string(FindUiString(18, kLangSpanish)), FindUiString(18, kLangEnglish));
}

TEST(UiStringTable, RibbonMessagesCarryALineBreak) {
  for (uint32_t language : kUiLanguages) {
    EXPECT_NE(std::u16string_view(FindUiString(kEntryRibbonMismatch, language)).find(u"\r\n"),
              std::u16string_view::npos);
    EXPECT_NE(std::u16string_view(FindUiString(kEntryRibbonUnsupported, language)).find(u"\r\n"),
              std::u16string_view::npos);
  }
}

TEST(UiStringTable, UnknownIndexGivesNullAndAnEmptyText) {
  EXPECT_EQ(FindUiString(30, kLangEnglish), nullptr);
  EXPECT_EQ(FindUiString(-1, kLangChinese), nullptr);
  // A table made for this test, because each entry of the monitor's own table has an English text
  // and could not show the null case.
  const UiStringTable only_german = {{5, {{kLangGerman, u"Nur Deutsch"}}}};
  EXPECT_EQ(FindUiString(only_german, 5, kLangChinese),
            nullptr);  // neither the language nor English
  EXPECT_EQ(std::u16string(FindUiString(only_german, 5, kLangGerman)), u"Nur Deutsch");
}

class UiLanguageTest : public test::PrintQueueTest {};

TEST_F(UiLanguageTest, PresetLangIdOfTypeDwordIsTheLanguage) {
  const uint32_t japanese = kLangJapanese;
  ASSERT_EQ(spool::SetPrinterDataEx(printer_, u"Monitor", u"PresetLangID", reg::REG_DWORD,
                                    {reinterpret_cast<const uint8_t*>(&japanese), sizeof japanese}),
            ERROR_SUCCESS);
  EXPECT_EQ(GetUiLanguage(kQueueName), kLangJapanese);
}

TEST_F(UiLanguageTest, OtherwiseTheUsersDefaultLanguage) {
  ::setenv("QVK_USER_LANGID", "1031", 1);
  EXPECT_EQ(GetUiLanguage(kQueueName), kLangGerman);  // no value
  EXPECT_EQ(GetUiLanguage(u"No Such Printer"), kLangGerman);
  // Ten bytes with the terminating null, more than the four that GetUiLanguage has room for.
  const char16_t text[] = u"2052";
  ASSERT_EQ(spool::SetPrinterDataEx(printer_, u"Monitor", u"PresetLangID", reg::REG_SZ,
                                    {reinterpret_cast<const uint8_t*>(text), sizeof text}),
            ERROR_SUCCESS);
  EXPECT_EQ(GetUiLanguage(kQueueName), kLangGerman);  // REG_SZ is ignored
  ::unsetenv("QVK_USER_LANGID");
  // With the variable gone the default must be English at once, so the setting has to be read
  // afresh on each call.
  EXPECT_EQ(GetUiLanguage(kQueueName), kLangEnglish);
}

}  // namespace
}  // namespace qvk::statusmonitor
