/*
 * Takes print queues through their life: tests add queues with AddPrinter, reach them by name
 * through OpenPrinter, and check what reads, renames and deletes do to the queue and to its open
 * handles. Where a call must be refused, the last error is read before any other spooler call,
 * since a later one could replace it. The exact queue counts expected here depend on the fixture
 * starting each test without queues.
 */
#include "platform/spool/printers.h"

#include <gtest/gtest.h>

#include "platform/spool/fail.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::spool {
namespace {

class PrintersTest : public test::HostRootTest {
 protected:
  // Fields not set here keep the defaults of PrinterInfo2, so attributes starts as
  // PRINTER_ATTRIBUTE_LOCAL. The three devMode bytes are no real DEVMODE; they only have to come
  // back unchanged.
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
  // SetPrinter2 takes a whole record, so the test changes the copy it read. The OR keeps the bits
  // already there: 0x40 becomes 0x50.
  info->attributes |= PRINTER_ATTRIBUTE_NETWORK;
  ASSERT_TRUE(SetPrinter2(h, *info));
  EXPECT_EQ(GetPrinter4(h)->attributes & PRINTER_ATTRIBUTE_NETWORK, PRINTER_ATTRIBUTE_NETWORK);
  EXPECT_TRUE(ClosePrinter(h));
  // The closed handle still has a non-null value, so reading through it and closing it again must
  // both be refused.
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
  // A queue is a registry key below kPrintersPath, so a backslash in its name would make it a
  // path. The name must not resolve to the existing queue.
  EXPECT_FALSE(OpenPrinter(u"..\\Card Printer", &h));
  EXPECT_FALSE(GetPrinter2(nullptr));
  EXPECT_FALSE(GetPrinter2(InvalidPrinterHandle()));
}

TEST_F(PrintersTest, InjectedFailureHitsOnlyTheNamedCall) {
  ASSERT_TRUE(AddPrinter(Card()));
  PrinterHandle h = nullptr;
  ASSERT_TRUE(OpenPrinter(u"Card Printer", &h));
  // One failure is queued under the name without its level, so the first GetPrinter2 fails and the
  // second succeeds.
  FailNextCall("GetPrinter", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(GetPrinter2(h));
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(GetPrinter2(h));
  EXPECT_EQ(EnumPrinters().size(), 1u);
  EXPECT_TRUE(DeletePrinter(h));
  // Deleting the queue makes the handle useless before it is closed.
  EXPECT_FALSE(GetPrinter2(h));
  ClosePrinter(h);
  EXPECT_TRUE(EnumPrinters().empty());
}


TEST_F(PrintersTest, ANewNameInTheRecordRenamesTheQueueWithItsDataAndHandles) {
  ASSERT_TRUE(AddPrinter(Card()));
  PrinterInfo2 other = Card();
  other.printerName = u"Other";
  ASSERT_TRUE(AddPrinter(other));
  PrinterHandle h = nullptr, second = nullptr;
  ASSERT_TRUE(OpenPrinter(u"Card Printer", &h));
  ASSERT_TRUE(OpenPrinter(u"Card Printer", &second));
  ASSERT_EQ(SetPrinterDataEx(h, u"ObUser", u"LM", reg::REG_DWORD, std::vector<uint8_t>{1, 0, 0, 0}),
            ERROR_SUCCESS);
  ASSERT_TRUE(SetDefaultPrinterW(u"Card Printer"));
  auto info = *GetPrinter2(h);
  // A name in use, or one the spooler refuses, changes nothing.
  const std::pair<std::u16string, uint32_t> refused[] = {
      {u"other", ERROR_PRINTER_ALREADY_EXISTS}, {u"a\\b", ERROR_INVALID_PRINTER_NAME}};
  // "other" differs from "Other" only in case, so it counts as a name in use. Checking the name
  // after each refusal shows that no half-done rename is left.
  for (const auto& [name, error] : refused) {
    info.printerName = name;
    EXPECT_FALSE(SetPrinter2(h, info));
    EXPECT_EQ(sys::GetLastError(), error);
    EXPECT_EQ(PrinterNameOf(h), u"Card Printer");
  }
  info.printerName = u"Card";
  info.comment = u"renamed";
  ASSERT_TRUE(SetPrinter2(h, info));
  EXPECT_EQ(PrinterNameOf(h), u"Card");
  // This handle was opened under the old name and took no part in the rename, yet it must follow
  // the queue.
  EXPECT_EQ(PrinterNameOf(second), u"Card");
  EXPECT_EQ(GetPrinter2(second)->comment, u"renamed");
  EXPECT_EQ(GetPrinter2(h)->printerName, u"Card");
  PrinterHandle gone = nullptr;
  EXPECT_FALSE(OpenPrinter(u"Card Printer", &gone));
  uint32_t type = 0, needed = 0;
  uint8_t data[4] = {};
  // The value was written through the first handle before the rename; reading it through the
  // second shows that the data moved with the queue.
  EXPECT_EQ(GetPrinterDataEx(second, u"ObUser", u"LM", &type, data, sizeof data, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(GetDefaultPrinterW(), u"Card");
  // Card and Other remain; a third entry would mean the old key was left behind.
  EXPECT_EQ(EnumPrinters().size(), 2u);
  // Another letter case is the same queue.
  info.printerName = u"CARD";
  // The queue must not collide with itself: Card and CARD match without regard to case, yet this
  // is no ERROR_PRINTER_ALREADY_EXISTS.
  ASSERT_TRUE(SetPrinter2(h, info));
  EXPECT_EQ(GetPrinter2(h)->printerName, u"CARD");
  ClosePrinter(h);
  ClosePrinter(second);
}

TEST_F(PrintersTest, TheRecorderSeesTheCallersOpensNotTheSpoolersOwn) {
  ASSERT_TRUE(AddPrinter(Card()));
  OpenPrinterRecorder opens;
  EXPECT_EQ(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2)->size(), 1u);
  EXPECT_TRUE(SetDefaultPrinterW(u"Card Printer"));
  PrinterDefaults defaults;
  defaults.desiredAccess = PRINTER_ALL_ACCESS;
  PrinterHandle h = nullptr;
  ASSERT_TRUE(OpenPrinter(u"Card Printer", &h, &defaults));
  ClosePrinter(h);
  // Listing the queues and setting the default both ran while the recorder lived, so any open they
  // make internally must stay out of this list.
  EXPECT_EQ(opens.Calls(), (std::vector<OpenPrinterCall>{{u"Card Printer", PRINTER_ALL_ACCESS}}));
}

}  // namespace
}  // namespace qvk::spool
