#include "platform/spool/language_monitor.h"

#include <gtest/gtest.h>

#include "platform/spool/installed_drivers.h"
#include "platform/spool/print_queue_fixture.h"

namespace qvk::spool {
namespace {

constexpr char16_t kMonitorDriver[] = u"QVK7100 Monitor Driver";
constexpr char16_t kDriversMonitor[] = u"TL450 Card Driver Language Monitor";

class QueueLanguageMonitorTest : public test::PrintQueueTest {
 protected:
  QueueLanguageMonitorTest() { queue_.driverName = kMonitorDriver; }

  static void InstallDriverNaming(std::u16string_view monitor) {
    DriverInfo6 driver;
    driver.name = kMonitorDriver;
    driver.driverPath = u"UNIDRV.DLL";
    driver.monitorName = std::u16string(monitor);
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, driver, 0));
  }
};

TEST_F(QueueLanguageMonitorTest, TheQueueTakesTheMonitorItsInstalledDriverNames) {
  EXPECT_EQ(QueueLanguageMonitor(kQueueName), u"");  // the driver is not installed
  InstallDriverNaming(kDriversMonitor);
  EXPECT_EQ(QueueLanguageMonitor(kQueueName), kDriversMonitor);
  EXPECT_EQ(PrinterDriverLanguageMonitor(kQueueName), u"");  // no choice of its own
}

TEST_F(QueueLanguageMonitorTest, TheQueuesOwnChoiceOverridesItsDriversUntilRemoved) {
  InstallDriverNaming(kDriversMonitor);
  ASSERT_TRUE(SetPrinterDriverLanguageMonitor(kQueueName, u"Other Monitor"));
  EXPECT_EQ(QueueLanguageMonitor(kQueueName), u"Other Monitor");
  ASSERT_TRUE(SetPrinterDriverLanguageMonitor(kQueueName, u""));
  EXPECT_EQ(QueueLanguageMonitor(kQueueName), kDriversMonitor);
}

TEST_F(QueueLanguageMonitorTest, ADriverNamingNoneAndAQueueThatIsNotThereGiveNone) {
  InstallDriverNaming(u"");
  EXPECT_EQ(QueueLanguageMonitor(kQueueName), u"");
  EXPECT_EQ(QueueLanguageMonitor(u"No Such Queue"), u"");
}

}  // namespace
}  // namespace qvk::spool
