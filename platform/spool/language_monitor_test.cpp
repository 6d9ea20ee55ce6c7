#include "platform/spool/language_monitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/ports.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/text/text.h"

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

// A job goes through the monitor the queue's driver names, the queue having
// no choice of its own: the recording monitor, installed as a monitor in the
// system folder, is told of the job's start and of its transfer's end.
TEST_F(QueueLanguageMonitorTest, AJobGoesThroughTheMonitorItsDriverNames) {
  constexpr char16_t kRecordingMonitor[] = u"Recording Language Monitor";
  constexpr char16_t kModule[] = u"CardTestLM.dll";
  const auto installed = files::HostPath(process::ModuleFileOnHost(
      files::KnownFolderPath(files::KnownFolder::System) + u"\\" + kModule));
  ASSERT_TRUE(installed);
  std::filesystem::copy_file(test::BinDir() / "qvk_spool_recording_monitor.so", *installed);
  // Held loaded by the test, so that what the spooler's load records stays.
  const process::Module held = process::LoadLibraryFrom(text::ToUtf16(installed->string()), {});
  const auto recorded = held.Proc<size_t(char*, size_t)>("RecordedMonitorCalls");
  ASSERT_TRUE(recorded);
  ASSERT_TRUE(AddMonitor({kRecordingMonitor, u"", kModule}));
  InstallDriverNaming(kRecordingMonitor);

  const uint32_t id = StartDocPrinter(printer_, {u"card"});
  uint32_t written = 0;
  ASSERT_TRUE(WritePrinter(printer_, "card", 4, &written));
  ASSERT_TRUE(EndDocPrinter(printer_));
  std::string calls(256, '\0');
  calls.resize(std::min(calls.size(), recorded(calls.data(), calls.size())));
  // USB001 has no port here: the transfer ends at once with why.
  EXPECT_EQ(calls, "start Card Printer USB001 " + std::to_string(id) + "\nend " +
                       std::to_string(id) + " " + std::to_string(ERROR_UNKNOWN_PORT) + "\n");
}

}  // namespace
}  // namespace qvk::spool
