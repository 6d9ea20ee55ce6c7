#include "platform/spool/drivers.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/spool/info_buffers.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"

namespace qvk::spool {
namespace {

class DriversTest : public test::PrintQueueTest {
 protected:
  DriversTest() { queue_.driverName = u"QVK7100 Card Driver"; }
};

TEST_F(DriversTest, TheVersionIsTheQueuesAndZeroUntilSet) {
  auto driver = GetPrinterDriver6(printer_);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->name, u"QVK7100 Card Driver");
  EXPECT_EQ(driver->environment, u"Windows x64");
  EXPECT_EQ(driver->driverVersion, 0u);
  ASSERT_TRUE(SetPrinterDriverVersion(kQueueName, DriverVersion(5, 1, 2600, 0)));
  driver = GetPrinterDriver6(printer_);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->driverVersion, 0x0005'0001'0A28'0000u);
  EXPECT_FALSE(SetPrinterDriverVersion(u"No Such Queue", 1));
}

TEST_F(DriversTest, LevelSixIsPackedIntoTheCallersBufferAfterASizingCall) {
  ASSERT_TRUE(SetPrinterDriverVersion(kQueueName, DriverVersion(5, 1, 2600, 0)));
  uint32_t needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(printer_, nullptr, 6, nullptr, 0, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, sizeof(DRIVER_INFO_6W));
  std::vector<uint8_t> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer_, u"Windows x64", 6, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
  EXPECT_EQ(info->cVersion, 3u);
  EXPECT_EQ(std::u16string_view(info->pName), u"QVK7100 Card Driver");
  EXPECT_EQ(info->dwlDriverVersion >> 48, 5u);
  EXPECT_EQ(info->dwlDriverVersion >> 32 & 0xFFFF, 1u);
  EXPECT_EQ(info->dwlDriverVersion >> 16 & 0xFFFF, 2600u);
  EXPECT_EQ(info->dwlDriverVersion & 0xFFFF, 0u);
  const auto* end = buffer.data() + buffer.size();
  for (const char16_t* text : {info->pName, info->pEnvironment, info->pDriverPath,
                               info->pDependentFiles, info->pszProvider}) {
    EXPECT_GE(reinterpret_cast<const uint8_t*>(text), buffer.data() + sizeof(DRIVER_INFO_6W));
    EXPECT_LT(reinterpret_cast<const uint8_t*>(text), end);
  }
}

TEST_F(DriversTest, OtherLevelsEnvironmentsAndHandlesAreRefused) {
  uint8_t buffer[512];
  uint32_t needed = 0;
  struct Case {
    PrinterHandle handle;
    const char16_t* environment;
    uint32_t level;
    uint32_t error;
  };
  const Case cases[] = {
      {printer_, nullptr, 2, ERROR_INVALID_LEVEL},
      {printer_, u"Windows NT x86", 6, ERROR_INVALID_ENVIRONMENT},
      {InvalidPrinterHandle(), nullptr, 6, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(
        GetPrinterDriverW(c.handle, c.environment, c.level, buffer, sizeof buffer, &needed));
    EXPECT_EQ(sys::GetLastError(), c.error) << c.level;
  }
}

}  // namespace
}  // namespace qvk::spool
