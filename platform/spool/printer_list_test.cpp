#include "platform/spool/printer_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spool/connections_testing.h"
#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"

namespace qvk::spool {
namespace {

class PrinterListTest : public test::PrintQueueTest {
 protected:
  PrinterListTest() { queue_.driverName = u"Card Driver"; }

  static std::vector<std::u16string> Listed(uint32_t flags) {
    std::vector<std::u16string> names;
    const auto list = EnumPrintersW(flags, nullptr, 2);
    EXPECT_TRUE(list);
    for (const PrinterInfo2& printer : list.value_or(std::vector<PrinterInfo2>{})) {
      names.push_back(printer.printerName + u"|" + printer.driverName +
                      ((printer.attributes & PRINTER_ATTRIBUTE_DEFAULT) ? u"|default" : u""));
    }
    return names;
  }
};

using Names = std::vector<std::u16string>;

TEST_F(PrinterListTest, LocalPrintersAndConnectionsAreListedAsAsked) {
  ASSERT_TRUE(AddPrinterConnectionForTesting(u"\\\\SERVER\\Shared Card", u"Card Driver"));
  EXPECT_EQ(Listed(PRINTER_ENUM_LOCAL), (Names{u"Card Printer|Card Driver"}));
  EXPECT_EQ(Listed(PRINTER_ENUM_CONNECTIONS), (Names{u"\\\\SERVER\\Shared Card|Card Driver"}));
  EXPECT_EQ(Listed(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS),
            (Names{u"Card Printer|Card Driver", u"\\\\SERVER\\Shared Card|Card Driver"}));
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(PrinterListTest, AConnectionCanBeDeletedOnce) {
  ASSERT_TRUE(AddPrinterConnectionForTesting(u"\\\\SERVER\\Shared Card", u"Card Driver"));
  EXPECT_TRUE(DeletePrinterConnectionW(u"\\\\SERVER\\Shared Card"));
  EXPECT_FALSE(DeletePrinterConnectionW(u"\\\\SERVER\\Shared Card"));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(DeletePrinterConnectionW(kQueueName));
  EXPECT_EQ(Listed(PRINTER_ENUM_CONNECTIONS), Names{});
}

TEST_F(PrinterListTest, TheDefaultPrinterIsMarkedAndGoesWithItsPrinter) {
  EXPECT_FALSE(GetDefaultPrinterW());
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(SetDefaultPrinterW(u"No Such Printer"));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PRINTER_NAME);
  ASSERT_TRUE(SetDefaultPrinterW(kQueueName));
  EXPECT_EQ(GetDefaultPrinterW(), kQueueName);
  EXPECT_EQ(Listed(PRINTER_ENUM_LOCAL), (Names{u"Card Printer|Card Driver|default"}));
  ASSERT_TRUE(DeletePrinter(printer_));
  EXPECT_FALSE(GetDefaultPrinterW());
}

TEST_F(PrinterListTest, APurgeDeletesEveryEndedJob) {
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(StartDocPrinter(printer_, DocInfo{u"card"}), 0u);
    ASSERT_TRUE(EndDocPrinter(printer_));  // kept in error: no printer on the port
  }
  ASSERT_EQ(EnumJobs(printer_, 0, 10).size(), 2u);
  EXPECT_FALSE(SetPrinterControl(printer_, 1));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(EnumJobs(printer_, 0, 10).size(), 2u);
  ASSERT_TRUE(SetPrinterControl(printer_, PRINTER_CONTROL_PURGE));
  EXPECT_TRUE(EnumJobs(printer_, 0, 10).empty());
}

}  // namespace
}  // namespace qvk::spool
