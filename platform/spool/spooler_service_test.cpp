// The spooler as a service of the machine: no call is answered while it is
// stopped, and what it holds while it runs.
#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/drivers.h"
#include "platform/spool/monitors_testing.h"
#include "platform/spool/ports.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"

namespace qvk::spool {
namespace {

// Adds control of the service state to the queue fixture, whose printer_ handle is used before and
// after a stop. The ASSERT lines in these helpers leave only the helper when they fail, not the
// test that called it.
class SpoolerServiceTest : public test::PrintQueueTest {
 protected:
  static void StopSpooler() {
    // The fax service goes first because on Windows it depends on the Spooler, and a service is
    // not stopped while a dependent one runs. StartSpooler does not start it again.
    ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
    ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  }
  static void StartSpooler() {
    ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
  }
  // The call under test is evaluated as the argument, so its last error is still in place when the
  // body reads it. The call name in the message tells which of several checks failed.
  static void ExpectUnavailable(bool answered, const char* call) {
    EXPECT_FALSE(answered) << call;
    EXPECT_EQ(sys::GetLastError(), svc::RPC_S_SERVER_UNAVAILABLE) << call;
  }
};

TEST_F(SpoolerServiceTest, WhileStoppedEveryCallFailsWithServerUnavailable) {
  StopSpooler();
  PrinterHandle other = nullptr;
  ExpectUnavailable(OpenPrinter(kQueueName, &other), "OpenPrinter");
  ExpectUnavailable(GetPrinter2(printer_).has_value(), "GetPrinter");
  ExpectUnavailable(AddPrinter(queue_), "AddPrinter");
  ExpectUnavailable(EnumPorts().has_value(), "EnumPorts");
  ExpectUnavailable(EnumMonitors().has_value(), "EnumMonitors");
  // No such monitor was added, so the service check has to come before the lookup; otherwise the
  // error would be ERROR_UNKNOWN_PRINT_MONITOR.
  ExpectUnavailable(DeleteMonitor(u"Any"), "DeleteMonitor");
  ExpectUnavailable(GetPrinterDriver6(printer_).has_value(), "GetPrinterDriver");
  StartSpooler();
  // The handle was opened before the stop and works again without a new OpenPrinter.
  EXPECT_TRUE(GetPrinter2(printer_).has_value());
}

TEST_F(SpoolerServiceTest, AMonitorInUseCannotBeDeletedUntilTheSpoolerStops) {
  ASSERT_TRUE(AddMonitor({u"Card Language Monitor", u"", u"cardlm.dll"}));
  ASSERT_TRUE(MarkMonitorInUseForTesting(u"Card Language Monitor"));
  EXPECT_FALSE(DeleteMonitor(u"Card Language Monitor"));
  EXPECT_EQ(sys::GetLastError(), ERROR_PRINT_MONITOR_IN_USE);
  // The in-use mark belongs to the running spooler, while the registration outlasts it. After the
  // restart the delete therefore succeeds once, and the second one no longer finds the monitor.
  StopSpooler();
  StartSpooler();
  EXPECT_TRUE(DeleteMonitor(u"Card Language Monitor"));
  EXPECT_FALSE(DeleteMonitor(u"Card Language Monitor"));
  EXPECT_EQ(sys::GetLastError(), ERROR_UNKNOWN_PRINT_MONITOR);
}

TEST_F(SpoolerServiceTest, AMonitorsFileStaysLoadedUntilTheSpoolerStops) {
  const std::u16string file = u"C:\\Windows\\System32\\cardlm.so";  // "cardlm.dll"
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Windows\\System32"));
  // One byte is enough, since the test only looks at whether the file can be deleted.
  ASSERT_TRUE(files::WriteFileBytes(file, std::vector<uint8_t>{1}));
  ASSERT_TRUE(AddMonitor({u"Card Language Monitor", u"", u"cardlm.dll"}));
  ASSERT_TRUE(DeleteMonitor(u"Card Language Monitor"));
  // DeleteMonitor removes the registration but does not release the file. Only the stop below
  // does, after which the same delete succeeds.
  EXPECT_FALSE(files::DeleteFileW(file));
  EXPECT_EQ(sys::GetLastError(), ERROR_SHARING_VIOLATION);
  StopSpooler();
  EXPECT_TRUE(files::DeleteFileW(file));
}

TEST_F(SpoolerServiceTest, AnInstalledMonitorsFileIsLoadedAgainAtEveryStart) {
  const std::u16string file = u"C:\\Windows\\System32\\cardlm.so";
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Windows\\System32"));
  ASSERT_TRUE(files::WriteFileBytes(file, std::vector<uint8_t>{1}));
  ASSERT_TRUE(AddMonitor({u"Card Language Monitor", u"", u"cardlm.dll"}));
  StopSpooler();
  StartSpooler();
  // The stop released the file, so this sharing violation can only come from the start, which
  // loads the monitors still registered. No monitor call was made in between.
  EXPECT_FALSE(files::DeleteFileW(file));
  EXPECT_EQ(sys::GetLastError(), ERROR_SHARING_VIOLATION);
}

// The plug-in registers the port monitor as "QVK7100tcpportmon.dll"; the
// package's file is "QVK7100TCPPortMon.dll". As on Windows, the name finds
// the file in any case.
TEST_F(SpoolerServiceTest, AMonitorsFileIsFoundByItsRegisteredNameInAnyCase) {
  const std::u16string file = u"C:\\Windows\\System32\\QVK7100TCPPortMon.so";
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Windows\\System32"));
  ASSERT_TRUE(files::WriteFileBytes(file, std::vector<uint8_t>{1}));
  ASSERT_TRUE(AddMonitor({kTcpPortMonitorName, u"Windows x64", u"QVK7100tcpportmon.dll"}));
  // The violation is the proof that the file was found: had the lookup missed it because of the
  // case, nothing would hold it and the delete would succeed.
  EXPECT_FALSE(files::DeleteFileW(file));
  EXPECT_EQ(sys::GetLastError(), ERROR_SHARING_VIOLATION);
  ASSERT_TRUE(DeleteMonitor(kTcpPortMonitorName));
  StopSpooler();
  EXPECT_TRUE(files::DeleteFileW(file));
}

}  // namespace
}  // namespace qvk::spool
