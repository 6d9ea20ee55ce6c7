#include "platform/spool/printers.h"

#include <gtest/gtest.h>

#include "platform/spool/printers_testing.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::spool {
namespace {

class PrintersTest : public test::HostRootTest {
 protected:
  PrinterInfo2 Card() {
    PrinterInfo2 info;
    info.printerName = u"Card Printer";
    info.portName = u"USB001";
    info.driverName = u"TL450 Card Driver";
    info.devMode = {1, 2, 3};
    return info;
  }
};

TEST_F(PrintersTest, AddOpenReadWriteClose) {
  ASSERT_TRUE(AddPrinter(Card()));
  PrinterHandle h = nullptr;
  ASSERT_TRUE(OpenPrinter(u"Card Printer", &h));
  auto info = GetPrinter2(h);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->portName, u"USB001");
  EXPECT_EQ(info->driverName, u"TL450 Card Driver");
  EXPECT_EQ(info->devMode, (std::vector<uint8_t>{1, 2, 3}));
  info->attributes |= PRINTER_ATTRIBUTE_NETWORK;
  ASSERT_TRUE(SetPrinter2(h, *info));
  EXPECT_EQ(GetPrinter4(h)->attributes & PRINTER_ATTRIBUTE_NETWORK, PRINTER_ATTRIBUTE_NETWORK);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(GetPrinter2(h));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ClosePrinter(h));
}

TEST_F(PrintersTest, NamesAreCheckedAndUnique) {
  ASSERT_TRUE(AddPrinter(Card()));
  EXPECT_FALSE(AddPrinter(Card()));
  EXPECT_EQ(sys::GetLastError(), ERROR_ALREADY_EXISTS);
  PrinterHandle h = nullptr;
  EXPECT_FALSE(OpenPrinter(u"Missing", &h));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(OpenPrinter(u"..\\Card Printer", &h));
  EXPECT_FALSE(GetPrinter2(nullptr));
  EXPECT_FALSE(GetPrinter2(InvalidPrinterHandle()));
}

TEST_F(PrintersTest, InjectedFailureHitsOnlyTheNamedCall) {
  ASSERT_TRUE(AddPrinter(Card()));
  PrinterHandle h = nullptr;
  ASSERT_TRUE(OpenPrinter(u"Card Printer", &h));
  FailNextCall("GetPrinter", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(GetPrinter2(h));
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(GetPrinter2(h));
  EXPECT_EQ(EnumPrinters().size(), 1u);
  EXPECT_TRUE(DeletePrinter(h));
  EXPECT_FALSE(GetPrinter2(h));
  ClosePrinter(h);
  EXPECT_TRUE(EnumPrinters().empty());
}

}  // namespace
}  // namespace qvk::spool
