#include "common/printerport/packets/printer_statuses.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace qvk::printerport {
namespace {

// What the simulated printer's README promises of a status's name: its
// English text up to the first comma, in lower case with dashes.
std::string NameOfText(std::u16string_view english) {
  std::string name;
  for (const char16_t c : english.substr(0, english.find(u','))) {
    EXPECT_LT(c, 0x80);
    name += c == u' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

TEST(PrinterStatuses, EachNameIsItsEnglishTextUpToTheCommaInLowerCaseWithDashes) {
  std::set<uint32_t> codes;
  for (const PrinterStatus& status : kPrinterStatuses) {
    SCOPED_TRACE(std::string(status.name));
    EXPECT_EQ(status.name, NameOfText(status.english));
    EXPECT_TRUE(codes.insert(status.code).second);  // one name a code
  }
  EXPECT_EQ(kPrinterStatuses.front().code, kStatusReady);
  EXPECT_EQ(kPrinterStatuses.front().english, u"Ready");
}

}  // namespace
}  // namespace qvk::printerport
