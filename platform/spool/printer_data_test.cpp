#include "platform/spool/printer_data.h"

#include <gtest/gtest.h>

#include "platform/spool/print_queue_fixture.h"

namespace qvk::spool {
namespace {

using PrinterDataTest = test::PrintQueueTest;

TEST_F(PrinterDataTest, SizeQueryThenRead) {
  const auto path = reg::DataFromString(u"C:\\layers\\h.bmp");
  ASSERT_EQ(SetPrinterDataEx(printer_, u"KR_Data\\Doc1", u"1_H_1", reg::REG_SZ, path),
            ERROR_SUCCESS);
  uint32_t type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataEx(printer_, u"KR_Data\\Doc1", u"1_H_1", &type, nullptr, 0, &needed),
            ERROR_MORE_DATA);
  EXPECT_EQ(type, reg::REG_SZ);
  EXPECT_EQ(needed, path.size());
  std::vector<uint8_t> buffer(needed);
  EXPECT_EQ(
      GetPrinterDataEx(printer_, u"kr_data\\DOC1", u"1_h_1", &type, buffer.data(), needed, &needed),
      ERROR_SUCCESS);
  EXPECT_EQ(buffer, path);
  EXPECT_EQ(GetPrinterDataEx(printer_, u"KR_Data\\Doc1", u"2_H_1", &type, nullptr, 0, &needed),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataEx(nullptr, u"KR_Data\\Doc1", u"1_H_1", &type, nullptr, 0, &needed),
            ERROR_INVALID_HANDLE);
}

TEST_F(PrinterDataTest, DeleteKeyTakesItsSubkeys) {
  const uint8_t lang[4] = {0x09, 0x04, 0, 0};
  ASSERT_EQ(SetPrinterDataEx(printer_, u"Monitor", u"PresetLangID", reg::REG_DWORD, lang),
            ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataEx(printer_, u"KR_Data\\Doc1", u"Overlayer", reg::REG_SZ,
                             reg::DataFromString(u"C:\\x")),
            ERROR_SUCCESS);
  std::vector<std::u16string> keys;
  ASSERT_EQ(EnumPrinterKey(printer_, u"", &keys), ERROR_SUCCESS);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"KR_Data", u"Monitor"}));
  EXPECT_EQ(DeletePrinterKey(printer_, u"KR_Data\\Doc1"), ERROR_SUCCESS);
  EXPECT_EQ(DeletePrinterKey(printer_, u"KR_Data\\Doc1"), ERROR_FILE_NOT_FOUND);
  uint32_t needed = 0;
  EXPECT_EQ(GetPrinterDataEx(printer_, u"Monitor", u"PresetLangID", nullptr, nullptr, 0, &needed),
            ERROR_MORE_DATA);
  EXPECT_EQ(needed, 4u);
}

}  // namespace
}  // namespace qvk::spool
