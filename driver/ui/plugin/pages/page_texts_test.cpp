/*
 * Checks the table of interface texts and how the display language is settled. The first fixture
 * builds the string table, then reads texts by id and titles by page number through small loaders
 * that return what landed in a buffer of a chosen size. The second works on a fixture print queue:
 * it stores values of different types under "Monitor"/"PresetLangID" and follows them through
 * GetUiLanguage, which reports an error code, into SettleUiLanguage, which turns a failed read
 * into English. The English wording is spelled out here, so a text changed in the table has to be
 * changed here as well.
 */
#include "driver/ui/plugin/pages/page_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/system/win32_errors.h"

namespace qvk::driver {
namespace {

// The English text of every id, 0 to 190, in order.
const char16_t* const kEnglish[] = {
    u"OK",
    u"Cancel",
    u"On",
    u"Off",
    u"Browse",
    u"User Defined",
    u"Before setting change(Sample)",
    u"After setting change(Sample)",
    u"Card && Ribbon",
    u"Graphics",
    u"Graphics(Back)",
    u"Advance",
    u"Encoding",
    u"Maintenance",
    u"Utility",
    u"System Information",
    u"H Layer Setting",
    u"I Layer Setting",
    u"S Layer Setting",
    u"F Layer Setting",
    u"W Layer Setting",
    u"Card Type:",
    u"Card Thickness(&T):",
    u"Copies(&C):",
    u"Card Input",
    u"Ribbon Option",
    u"Detect printer's Ribbon type every print job",
    u"Ribbon Type(&R)",
    u"Print Side",
    u"Simplex(&S)",
    u"Duplex(&D)",
    u"Print to Back Side of Card",
    u"The Back Image Print on Front Side of Card",
    u"Split 1 Set of Ribbon Panels",
    u"Orientation",
    u"Landscape(&L)",
    u"Portrait(&P)",
    u"Lock Orientation",
    u"Unit Setting(&U)",
    u"Reset(&R)",
    u"Thick(≥0.5mm)",
    u"Thin(<0.5mm)",
    u"Top",
    u"Right",
    u"Auto",
    u"Current port have no printer online",
    u"Ribbon type synchronized fail",
    u"Ribbon type synchronized successful",
    u"No ribbon detected, please load ribbon",
    u"Ribbon pairing abnormal",
    u"Invalid ribbon detected",
    u"Out of ribbon",
    u"RFID verify error",
    u"Unit Setting",
    u"Unit",
    u"Start Character(s):",
    u"Type:",
    u"Hi-Co",
    u"Lo-Co",
    u"Track 1",
    u"Track 2",
    u"Track 3",
    u"Start sentinel:",
    u"End sentinel:",
    u"Encoding Tool",
    u"LoCo",
    u"HiCo",
    u"Test Data",
    u"Perform a test card",
    u"Printer Information",
    u"Showing status of printer",
    u"Printer Setting",
    u"Read and modify printer's setting",
    u"Print Test",
    u"Clicking OK button, printer will make test data printing.",
    u"Test Card",
    u"Technological Test Card",
    u"Print Capability",
    u"Color",
    u"Monochrome",
    u"Black data print method",
    u"K only",
    u"YMC + K",
    u"YMC",
    u"Twice Transfer Print Setting",
    u"Halftone",
    u"Black Options",
    u"Image Setting",
    u"Gamma Adjust",
    u"Watermarks Setting",
    u"Be used",
    u"Not be used",
    u"Setting",
    u"Protected Area Setting",
    u"Print entire side of card",
    u"Block printing over this area:",
    u"Rotation",
    u"Rotate 180°",
    u"Disable",
    u"Blank - Content",
    u"Content - Blank",
    u"ISO Magnetic Stripe",
    u"ISO 7816 IC Card",
    u"ISO 7816 IC Card 180°",
    u"Watermarks Setting",
    u"Output Resolution:",
    u"Standard(%d x %d dpi)",
    u"Best(300x600 300x1200dpi)",
    u"Custom",
    u"Color",
    u"Monochrome",
    u"Input Resolution:",
    u"Enable Status Monitor",
    u"Enable Color Manager",
    u"Blank page transfer:",
    u"Compress Data:",
    u"Conversion Intent:",
    u"Image Color Management:",
    u"Printer Color Management:",
    u"Perceptual",
    u"Relative Colorimetric",
    u"Saturation",
    u"Absolute Colorimetric",
    u"sRGB",
    u"Style-2",
    u"AdobeRGB",
    u"DCI-P3",
    u"Built-In",
    u"Sytle-1",
    u"Laminator:",
    u"None",
    u"Dual Side",
    u"Front Side",
    u"Back Side",
    u"Parallel Mode:",
    u"Updating firmware",
    u"Click on the button to perform a printer firmware update.",
    u"Language Selection:",
    u"English",
    u"Halftone Setting",
    u"Halftone Method:",
    u"Error Diffusion",
    u"Threshold Value",
    u"Ordered-Dithering",
    u"Detailed setting of BLACK",
    u"Applicable Object:",
    u"Black text data(&5)",
    u"Black data in monochrome image(&6)",
    u"Black figure data(&7)",
    u"Black data in color image(&8)",
    u"Edit Black Area",
    u"Black level",
    u"Set limits on RGB value define as Black(0 to 25)",
    u"Gamma Adjust",
    u"Adjust Mode:",
    u"Red Panel:",
    u"Green Panel:",
    u"Blue Panel:",
    u"RGB Panel:",
    u"Not Used",
    u"Independent",
    u"Linked",
    u"Color settings",
    u"Color Style:",
    u"Brightness:",
    u"Contrast:",
    u"Chroma:",
    u"Sharpness:",
    u"Colourful",
    u"Normal",
    u"Priner Information",
    u"Printer Resolution(DPI):",
    u"Max Printable Area(dot)",
    u"Min Printable Area(dot)",
    u"Horizontal",
    u"Vertical",
    u"Graphics:",
    u"Text:",
    u"Coverage areas of %s layer:",
    u"Bitmap's colors as coverage:",
    u"%s Layer Value:",
    u"Path of custom bitmap file for define %s layer:",
    u"None",
    u"Full Page",
    u"From bitmap file",
    u"White",
    u"Black",
    u"Clear",
    u"Output",
    u"The test data could not be sent to the printer.",
    // Parenthesised: two literals in a row in a list otherwise read as a missing comma.
    (u"The printer's name ends in white space or holds a double quote or a line break: the tool "
     u"cannot be started for it."),
};
// An entry's position is its id, so one put in or left out in the middle shifts the ids after it.
// A comma lost between two literals joins them into one entry; the array is then one short and the
// build stops here. The check also keeps kEnglish[id] in range for the loop up to kPageTextCount.
static_assert(std::size(kEnglish) == kPageTextCount);

class PageTextsTest : public testing::Test {
 protected:
  // Runs before each test of the fixture, so a test picked alone by a filter still finds the
  // table. Building it again in the same process must therefore leave the same texts.
  void SetUp() override { BuildUiStringTable(); }
  // The buffer starts full of question marks, so an empty result shows that LoadUiString wrote a
  // zero at the front, not that the buffer was clear beforehand. The string is built up to the
  // first zero, so a text that finds no room must still leave one. The capacity counts char16_t
  // units, the zero included.
  static std::u16string Load(int32_t id, uint32_t language, uint32_t capacity = 256) {
    std::vector<char16_t> buffer(capacity, u'?');
    LoadUiString(id, language, buffer.data(), capacity);
    return buffer.data();
  }
  // Works like Load, with a page number in place of a text id. The language comes first here and
  // second in Load; both are plain integers, so exchanged arguments would still compile.
  static std::u16string Title(uint32_t language, uint16_t page, uint32_t capacity = 256) {
    std::vector<char16_t> buffer(capacity, u'?');
    GetPageTitle(buffer.data(), capacity, language, page);
    return buffer.data();
  }
};

TEST_F(PageTextsTest, EveryIdHasItsEnglishTextAndAChineseOne) {
  // Asserted rather than expected, because at() in the loop throws for an id that is not there.
  ASSERT_EQ(PageTextTable().size(), static_cast<size_t>(kPageTextCount));
  for (int32_t id = 0; id < kPageTextCount; ++id) {
    EXPECT_EQ(Load(id, kLanguageEnglish), kEnglish[id]) << id;
    const auto& languages = PageTextTable().at(id);
    // Two languages, one of them Chinese, leave English as the other, which the line above the
    // lookup has already compared. The Chinese wording is not compared here, only that there is
    // some.
    EXPECT_EQ(languages.size(), 2u) << id;
    EXPECT_FALSE(languages.at(kLanguageChinese).empty()) << id;
  }
}

TEST_F(PageTextsTest, LookupsFallBackToEnglishAndNeverCutAText) {
  // Language 1041 has no texts of its own and gets the English ones; 191 and -1 lie just outside
  // the ids and give an empty text. Id 74 has 57 characters and needs 58 places with its zero, so
  // 57 gives nothing rather than a cut text; the Chinese text of id 0 has 2 and needs 3. Ids 106
  // and 181 come back with %d and %s in place: the lookup fills in nothing.
  const struct {
    int32_t id;
    uint32_t language;
    uint32_t capacity;
    std::u16string text;
  } cases[] = {
      {8, 2052, 256, u"卡片和色带"},
      {8, 1033, 256, u"Card && Ribbon"},
      {8, 1041, 256, u"Card && Ribbon"},
      {191, 1033, 256, u""},
      {189, 2052, 256, u"测试数据未能发送到打印机。"},
      {-1, 1033, 256, u""},
      {74, 1033, 20, u""},
      {74, 1033, 57, u""},
      {74, 1033, 58, u"Clicking OK button, printer will make test data printing."},
      {138, 1033, 256, u"English"},
      {138, 2052, 256, u"简体中文"},
      {106, 2052, 256, u"标准(%d x %d dpi)"},
      {181, 2052, 256, u"自定义%s层位图文件路径:"},
      {0, 2052, 3, u"确认"},
      {0, 2052, 2, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.id, c.language, c.capacity), c.text) << c.id;
}

TEST_F(PageTextsTest, PageTitlesComeFromTheTable) {
  EXPECT_EQ(Title(2052, 1157), u"系统信息");
  EXPECT_EQ(Title(1033, 1157), u"System Information");
  EXPECT_EQ(Title(1033, 1140), u"Utility");
  EXPECT_EQ(Title(2052, 147), u"H 层设置");
  EXPECT_EQ(Title(1033, 152), u"W Layer Setting");
  // A page number the lookup has no title for gives an empty text, not an error. 151 has none
  // although 147 and 152 do, and 1107 has none although kDocumentPageTable carries a text for it.
  EXPECT_EQ(Title(1033, 151), u"");
  EXPECT_EQ(Title(1033, 1107), u"");
  EXPECT_EQ(Title(1033, 1157, 18), u"");  // 18 characters and the zero do not fit in 18
  EXPECT_EQ(Title(1033, 1157, 19), u"System Information");
}

class UiLanguageTest : public test::PrintQueueTest {
 protected:
  // The names are set in the constructor, which gtest runs before SetUp, so the base fixture's
  // set-up already finds them in queue_.
  UiLanguageTest() {
    queue_.printerName = u"P1";
    queue_.driverName = u"TL450 Card Driver";
    queue_.portName = u"FILE:";
  }
  // Takes raw bytes and a free type, so that a test can store a value of the wrong kind under the
  // name the driver reads. Returns a Win32 error code.
  uint32_t Store(uint32_t type, const void* data, uint32_t size) {
    return spool::SetPrinterDataEx(printer_, u"Monitor", u"PresetLangID", type,
                                   {static_cast<const uint8_t*>(data), size});
  }
};

TEST_F(UiLanguageTest, TheStoredLanguageIsReadOnlyAsADword) {
  // 77 is neither of the table's languages, so finding it again after the failed reads shows that
  // they left the output alone.
  uint32_t value = 77;
  const spool::PrinterHandle invalid = spool::InvalidPrinterHandle();
  EXPECT_EQ(GetUiLanguage(&invalid, &value), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetUiLanguage(&printer_, &value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(value, 77u);
  // A field of 0 counts as not yet settled. With nothing stored it becomes English, and the result
  // is true because the field was filled, not because a value was found.
  uint32_t field = 0;
  EXPECT_TRUE(SettleUiLanguage(&field, printer_));
  EXPECT_EQ(field, kLanguageEnglish);

  const uint32_t chinese = 2052;
  ASSERT_EQ(Store(reg::REG_DWORD, &chinese, sizeof(chinese)), ERROR_SUCCESS);
  EXPECT_EQ(GetUiLanguage(&printer_, &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 2052u);
  field = 0;
  EXPECT_TRUE(SettleUiLanguage(&field, printer_));
  EXPECT_EQ(field, 2052u);
  field = 1041;  // a language already settled stays
  EXPECT_FALSE(SettleUiLanguage(&field, printer_));
  EXPECT_EQ(field, 1041u);

  // The digits spell a known language, but the value is a string of 10 bytes with its zero. It
  // replaces the DWORD stored before, and the read refuses it instead of converting it, so
  // settling falls back to English.
  const char16_t text[] = u"2052";
  ASSERT_EQ(Store(reg::REG_SZ, text, sizeof(text)), ERROR_SUCCESS);
  EXPECT_EQ(GetUiLanguage(&printer_, &value), ERROR_INVALID_DATA);
  field = 0;
  SettleUiLanguage(&field, printer_);
  EXPECT_EQ(field, kLanguageEnglish);
}

}  // namespace
}  // namespace qvk::driver
