// hostview run as a person would, on a host root the test prepared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/devices/devices.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/setup/driver_store.h"
#include "platform/spool/drivers.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

namespace qvk {
namespace {

// A present device that answers nothing.
class NoDevice : public devices::DeviceHandler {
 public:
  void OnWrite(devices::DeviceLink&, std::span<const uint8_t>) override {}
  void OnControl(devices::DeviceLink&, const devices::ControlRequest&) override {}
};

// Installs a driver, a queue on it, the default printer choice and a port through the spool calls,
// so that hostview, run as a separate process, has one known row to list for each. A fatal failure
// in here makes gtest skip the test body.
class HostviewTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    spool::DriverInfo6 driver;
    driver.name = u"QVK7100 Card Driver";
    driver.driverPath = u"UNIDRV.DLL";
    driver.dataFile = u"QVK7100.GPD";
    driver.provider = u"ORBANE";
    // The four parts come back dotted in the listing: 3, 4, 0, 1 is shown as version=3.4.0.1.
    driver.driverVersion = spool::DriverVersion(3, 4, 0, 1);
    ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
    spool::PrinterInfo2 queue;
    queue.printerName = u"QVK7100 Card Printer";
    queue.portName = u"USB001";
    // The queue refers to the driver by name, so both take the same string; the port it names,
    // USB001, is added only afterwards.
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
  // The whole line is compared, double spaces between the fields included, so a change to
  // hostview's layout has to be made here too. The bare file names given in SetUp come out as full
  // paths in the x64\3 driver folder.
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

// The service states are set in the test's process and read by the hostview child. Listing
// services still works with the spooler stopped, while listing printers ends with exit code 1 and
// no output.
TEST_F(HostviewTest, AStoppedSpoolerIsShownAndAnswersNoCall) {
  EXPECT_EQ(test::RunChild({"hostview", "services"}).output, "Spooler  running\nFax  running\n");
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  EXPECT_EQ(test::RunChild({"hostview", "services"}).output, "Spooler  stopped\nFax  stopped\n");
  EXPECT_FALSE(spool::EnumPrintersW(spool::PRINTER_ENUM_LOCAL, nullptr, 2));
  // Read straight after the failed call, before another call can replace the last error.
  EXPECT_EQ(sys::GetLastError(), svc::RPC_S_SERVER_UNAVAILABLE);
  const auto printers = test::RunChild({"hostview", "printers"});
  EXPECT_EQ(printers.exitCode, 1);
  EXPECT_EQ(printers.output, "");
}

TEST_F(HostviewTest, AnswersLikeItsNeighbours) {
  const auto help = test::RunChild({"hostview", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("printers, drivers, ports, monitors, services, driverstore, devices, snapshot or diff"), std::string::npos);
  // Exit code 2 stands for a wrong command line: an unknown subject, an unknown option or no
  // subject at all. A well-formed command that fails gives 1 instead.
  EXPECT_EQ(test::RunChild({"hostview", "queues"}).exitCode, 2);
  EXPECT_EQ(test::RunChild({"hostview", "--bad"}).exitCode, 2);
  EXPECT_EQ(test::RunChild({"hostview"}).exitCode, 2);
}

// Derives from HostRootTest directly, so no driver, queue or port is installed before the
// snapshot. The snapshot file lies in the host root beside drive_c, not on the C: drive, and so
// does not turn up in the diff as a new file.
class HostviewSnapshotTest : public test::HostRootTest {
 protected:
  std::string SnapshotFile() const { return (root() / "before.snapshot").string(); }
  // Yields an empty string when the file cannot be opened, which is why the caller checks the exit
  // code of the snapshot first.
  std::string SnapshotText() const {
    std::ifstream in(SnapshotFile());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(HostviewSnapshotTest, AFreshMachineHoldsThePrintSystemsStandingKeysAndFolders) {
  ASSERT_EQ(test::RunChild({"hostview", "snapshot", SnapshotFile()}).exitCode, 0);
  const std::string text = SnapshotText();
  // Each entry ends in a tab and a line break, so a longer path that merely begins with the same
  // key or folder does not match.
  for (const char* line :
       {"key\tHKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\"
        "Drivers\\Version-3\t\n",
        "key\tHKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\"
        "Drivers\\Version-3\t\n",
        "key\tHKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\t\n",
        "key\tHKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Ports\t\n",
        "key\tHKLM\\SYSTEM\\DriverStore\\Packages\t\n",
        "key\tHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\t\n",
        "folder\tC:\\Windows\\System32\\spool\\drivers\\x64\\3\t\n",
        "folder\tC:\\Windows\\INF\t\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST_F(HostviewSnapshotTest, ADriverAddedAndDeletedLeavesNothingAndANewFileIsOneLine) {
  ASSERT_EQ(test::RunChild({"hostview", "snapshot", SnapshotFile()}).exitCode, 0);
  spool::DriverInfo6 driver;
  driver.name = u"QVK7100 Card Driver";
  driver.driverPath = u"UNIDRV.DLL";
  ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
  // Deleting the driver must also undo what adding it wrote: the diff below has no line for it,
  // neither key nor file.
  ASSERT_TRUE(spool::DeletePrinterDriverExW(nullptr, nullptr, driver.name, 0, 0));
  ASSERT_TRUE(files::WriteFileBytes(u"C:\\Windows\\INF\\oem1.inf", std::vector<uint8_t>{'x'}));
  reg::Key run;
  // This key sits directly under SOFTWARE and is new, so the diff reports the key as well as the
  // value set in it.
  ASSERT_EQ(reg::CreateKey(reg::Hive::LocalMachine, u"SOFTWARE\\Run", &run), 0u);
  ASSERT_EQ(reg::SetString(run, u"QVK7100", u"C:\\a.exe"), 0u);

  const auto diff = test::RunChild({"hostview", "diff", SnapshotFile()});
  EXPECT_EQ(diff.exitCode, 0);
  // Keys, values and files appear in this order. The file's hash is 64-bit FNV-1a over its single
  // byte: the basis ends in 0x25, xor 'x' (0x78) gives 0x5D, and multiplying by the prime, which
  // ends in 0xB3, leaves the final 07.
  EXPECT_EQ(diff.output,
            "+ key HKLM\\SOFTWARE\\Run\n"
            "+ value HKLM\\SOFTWARE\\Run \"QVK7100\"  REG_SZ \"C:\\a.exe\"\n"
            "+ file C:\\Windows\\INF\\oem1.inf  1 bytes fnv af63f54c86021707\n");
}

TEST_F(HostviewSnapshotTest, ASnapshotFileThatCannotBeReadOrIsNoneEndsWithExitCodeOne) {
  EXPECT_EQ(test::RunChild({"hostview", "diff", SnapshotFile()}).exitCode, 1);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // child reads it.
  std::ofstream(SnapshotFile()) << "printers\n";
  EXPECT_EQ(test::RunChild({"hostview", "diff", SnapshotFile()}).exitCode, 1);
  // The folder "no" is never created, so the snapshot has nowhere to be written.
  EXPECT_EQ(test::RunChild({"hostview", "snapshot", (root() / "no" / "such").string()}).exitCode,
            1);
  EXPECT_EQ(test::RunChild({"hostview", "snapshot"}).exitCode, 2);
  EXPECT_EQ(test::RunChild({"hostview", "printers", SnapshotFile()}).exitCode, 2);
}

TEST_F(HostviewTest, ShowsTheDriverStoreAndTheAttachedUsbPrinters) {
  // drive_c is the C: drive of the host root, so this file is C:\Pkg\QVK7100.inf to the setup call
  // below.
  const auto inf = root() / "drive_c" / "Pkg" / "QVK7100.inf";
  std::filesystem::create_directories(inf.parent_path());
  std::ofstream(inf) << "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=ORBANE\r\n"
                        "DriverVer=12/01/2026,1.0.0.1\r\n";
  std::u16string published;
  // Staging gives the package its published name, oem0.inf for the first one here; the binding
  // below needs that name, so it has to come after.
  ASSERT_EQ(setup::StageDriverPackage(u"C:\\Pkg\\QVK7100.inf", &published), ERROR_SUCCESS);
  const std::u16string path = u"\\\\?\\usb#vid_0471&pid_0055#sim7#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  // Port number 7 is listed as USB007, padded to three digits.
  const devices::DeviceParameter port[] = {{u"Port Number", 7}};
  ASSERT_EQ(devices::AddDeviceInterface(devices::kUsbPrinterInterface, path, port, {u"USBPRINT\\X"}),
            ERROR_SUCCESS);
  // The instance id matches the interface path with # for the backslash and in capitals:
  // usb#vid_0471&pid_0055#sim7 is USB\VID_0471&PID_0055\SIM7. The binding then shows from both
  // sides, as devices= in the driver store and driver= in the device list.
  ASSERT_TRUE(setup::BindDeviceToPackage(published, u"USB\\VID_0471&PID_0055\\SIM7"));
  // Declared before the server that is given it, so it is destroyed after it; the server itself
  // lives to the end of the test and keeps the device present during both listings.
  NoDevice handler;
  const auto device = devices::DeviceServer::Start(path, handler);
  ASSERT_TRUE(device);
  EXPECT_EQ(test::RunChild({"hostview", "driverstore"}).output,
            "oem0.inf  original=QVK7100.inf  version=12/01/2026,1.0.0.1  provider=ORBANE  "
            "source=C:\\Pkg  devices=USB\\VID_0471&PID_0055\\SIM7\n");
  EXPECT_EQ(test::RunChild({"hostview", "devices"}).output,
            "USB\\VID_0471&PID_0055\\SIM7  port=USB007  hardware=USBPRINT\\X  driver=oem0.inf  "
            "path=\\\\?\\usb#vid_0471&pid_0055#sim7#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\n");
}

}  // namespace
}  // namespace qvk
