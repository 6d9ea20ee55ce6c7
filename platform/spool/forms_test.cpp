#include "platform/spool/forms.h"

#include <gtest/gtest.h>

#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"

namespace qvk::spool {
namespace {

class FormsTest : public test::PrintQueueTest {
 protected:
  static FormInfo1 Form(std::u16string name, int32_t cx, int32_t cy) {
    return {FORM_PRINTER, std::move(name), {cx, cy}, {0, 0, cx, cy}};
  }
};

TEST_F(FormsTest, FormsKeepTheirOrderAndValues) {
  EXPECT_TRUE(EnumForms(printer_)->empty());
  ASSERT_TRUE(AddForm(printer_, Form(u"Zeta card", 54000, 85600)));
  ASSERT_TRUE(AddForm(printer_, Form(u"Alpha card", 56000, 89400)));
  FormInfo1 odd{FORM_USER, u"Odd", {-1, 7}, {1, 2, 3, 4}};
  ASSERT_TRUE(AddForm(printer_, odd));

  const auto forms = EnumForms(printer_);
  ASSERT_TRUE(forms);
  ASSERT_EQ(forms->size(), 3u);
  EXPECT_EQ((*forms)[0].name, u"Zeta card");
  EXPECT_EQ((*forms)[0].flags, FORM_PRINTER);
  EXPECT_EQ((*forms)[1].name, u"Alpha card");
  EXPECT_EQ((*forms)[1].size.cx, 56000);
  EXPECT_EQ((*forms)[1].imageableArea.bottom, 89400);
  EXPECT_EQ((*forms)[2].size.cx, -1);
  EXPECT_EQ((*forms)[2].imageableArea.left, 1);
  EXPECT_EQ((*forms)[2].imageableArea.top, 2);
  EXPECT_EQ((*forms)[2].imageableArea.right, 3);
  EXPECT_EQ((*forms)[2].imageableArea.bottom, 4);
}

TEST_F(FormsTest, AddFormRefusesDuplicatesEmptyNamesAndClosedHandles) {
  ASSERT_TRUE(AddForm(printer_, Form(u"CR80", 54000, 85600)));
  EXPECT_FALSE(AddForm(printer_, Form(u"cr80", 1, 1)));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(AddForm(printer_, Form(u"", 1, 1)));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(AddForm(InvalidPrinterHandle(), Form(u"X", 1, 1)));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(EnumForms(nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(EnumForms(printer_)->size(), 1u);
}

TEST_F(FormsTest, FormsAreThePrintersOwnAndGoWithIt) {
  PrinterInfo2 other;
  other.printerName = u"Other";
  ASSERT_TRUE(AddPrinter(other));
  PrinterHandle h = nullptr;
  ASSERT_TRUE(OpenPrinter(u"Other", &h));
  ASSERT_TRUE(AddForm(printer_, Form(u"CR80", 54000, 85600)));
  EXPECT_TRUE(EnumForms(h)->empty());
  ASSERT_TRUE(DeletePrinter(printer_));
  EXPECT_FALSE(EnumForms(printer_));
  ClosePrinter(h);
}

TEST_F(FormsTest, InjectedFailureOfEnumForms) {
  FailNextCall("EnumForms", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(EnumForms(printer_));
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(EnumForms(printer_));
}

TEST_F(FormsTest, PaperNamesAndResolutionsOfTheDriver) {
  EXPECT_TRUE(DevicePaperNames(u"Card Printer")->empty());
  EXPECT_TRUE(DeviceResolutions(u"Card Printer")->empty());
  const std::u16string long_name(70, u'x');
  ASSERT_TRUE(SetDriverCapabilities(
      printer_, {{u"CR80", u"", u"User Defined", long_name}, {{600, 600}, {1200, 600}}}));

  const auto names = DevicePaperNames(u"Card Printer");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::u16string>{u"CR80", u"User Defined",
                                                 std::u16string(kPaperNameChars, u'x')}));
  const auto resolutions = DeviceResolutions(u"Card Printer");
  ASSERT_TRUE(resolutions);
  ASSERT_EQ(resolutions->size(), 2u);
  EXPECT_EQ((*resolutions)[1].x, 1200);
  EXPECT_EQ((*resolutions)[1].y, 600);
}

TEST_F(FormsTest, UnknownDevicesAndInjectedFailures) {
  EXPECT_FALSE(DevicePaperNames(u"Missing"));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(DevicePaperNames(u"Card Printer\\Capabilities"));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(DeviceResolutions(u""));
  FailNextCall("DeviceCapabilities", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(DevicePaperNames(u"Card Printer"));
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(DevicePaperNames(u"Card Printer"));
}

}  // namespace
}  // namespace qvk::spool
