// hostview run as a person would, on a host root the test prepared.
#include <gtest/gtest.h>

#include <string>

#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/drivers.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk {
namespace {

class HostviewTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    spool::DriverInfo6 driver;
    driver.name = u"QVK7100 Card Driver";
    driver.driverPath = u"UNIDRV.DLL";
    driver.dataFile = u"QVK7100.GPD";
    driver.provider = u"ORBANE";
    driver.driverVersion = spool::DriverVersion(3, 4, 0, 1);
    ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
    spool::PrinterInfo2 queue;
    queue.printerName = u"QVK7100 Card Printer";
    queue.portName = u"USB001";
    queue.driverName = driver.name;
    ASSERT_TRUE(spool::AddPrinter(queue));
    ASSERT_TRUE(spool::SetDefaultPrinterW(queue.printerName));
    ASSERT_TRUE(
        spool::AddPort({u"USB001", spool::kUsbPortMonitorName, u"Virtual printer port", 0, 0}));
  }
};

TEST_F(HostviewTest, ShowsTheDriverWithItsVersionAndTheQueueWithItsPortAndDriver) {
  const auto drivers = test::RunChild({"hostview", "drivers"});
  EXPECT_EQ(drivers.exitCode, 0);
  EXPECT_EQ(drivers.output,
            "QVK7100 Card Driver  environment=Windows x64  provider=ORBANE  version=3.4.0.1  "
            "files=C:\\Windows\\System32\\spool\\drivers\\x64\\3\\UNIDRV.DLL,"
            "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVK7100.GPD\n");
  const auto printers = test::RunChild({"hostview", "printers"});
  EXPECT_EQ(printers.exitCode, 0);
  EXPECT_EQ(printers.output,
            "QVK7100 Card Printer  port=USB001  driver=QVK7100 Card Driver  attributes=0x00000044"
            "  default\n");
  const auto ports = test::RunChild({"hostview", "ports"});
  EXPECT_EQ(ports.output, "USB001  monitor=USB Monitor  description=Virtual printer port\n");
}

TEST_F(HostviewTest, AStoppedSpoolerIsShownAndAnswersNoCall) {
  EXPECT_EQ(test::RunChild({"hostview", "services"}).output, "Spooler  running\nFax  running\n");
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  EXPECT_EQ(test::RunChild({"hostview", "services"}).output, "Spooler  stopped\nFax  stopped\n");
  EXPECT_FALSE(spool::EnumPrintersW(spool::PRINTER_ENUM_LOCAL, nullptr, 2));
  EXPECT_EQ(sys::GetLastError(), svc::RPC_S_SERVER_UNAVAILABLE);
  const auto printers = test::RunChild({"hostview", "printers"});
  EXPECT_EQ(printers.exitCode, 1);
  EXPECT_EQ(printers.output, "");
}

TEST_F(HostviewTest, AnswersLikeItsNeighbours) {
  const auto help = test::RunChild({"hostview", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("printers, drivers, ports, monitors or services"), std::string::npos);
  EXPECT_EQ(test::RunChild({"hostview", "queues"}).exitCode, 2);
  EXPECT_EQ(test::RunChild({"hostview", "--bad"}).exitCode, 2);
  EXPECT_EQ(test::RunChild({"hostview"}).exitCode, 2);
}

}  // namespace
}  // namespace qvk
