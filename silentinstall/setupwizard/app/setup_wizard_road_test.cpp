// SetupWizard as a person runs it: the package as the build makes it copied
// into a fresh machine (C:\QVK7100Setup), the simulated printer on a
// loopback address, the program started from there as its own process with
// its Windows command line; then what the machine holds, the log and the
// marks. A status monitor the installation starts and a test leaves running
// is ended by its process id.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/devices.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/net/socket_library.h"
#include "platform/process/command_line.h"
#include "platform/process/module.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/setup/driver_store.h"
#include "platform/setup/inf_fixture.h"
#include "platform/spool/drivers.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers.h"
#include "platform/system/deadline.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/package/usb_device_fixture.h"

namespace qvk::setup {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kModel[] = u"ORBANE QVK7100";
constexpr char16_t kLogFile[] = u"C:\\Temp\\setup\\SetupLog.txt";
constexpr char16_t kMarksFile[] = u"C:\\Temp\\setup\\marks";
constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32\\";
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRemovalLine[] = "/U /Q /DIR=\"C:\\Temp\\setup\" /MARK";
// The status monitor's program in the system directory, as its host file.
constexpr char16_t kStatusMonitor[] = u"C:\\Windows\\System32\\QVK7100SM.exe";
constexpr char kSetupFolder[] = "QVK7100Setup";
constexpr char kWizardTitle[] = "Orbane Printer Installer";
// The sheet's Next (relabelled "Start" on the printer page) and Finish.
constexpr char kNextButton[] = "12324";
constexpr char kFinishButton[] = "12325";
// How long the wizard's install may take on a loaded machine: the package
// staged, the queue made, the spooler restarted.
constexpr uint32_t kInstallWaitMs = 180'000;

std::string InstallLine(const std::string& address) {
  return "/Q DRIVER=\"ORBANE QVK7100\" PORT=\"P1\" IP=\"" + address +
         "\" PRINTER=\"Card\" /ENABLELM /DIR=\"C:\\Temp\\setup\" /MARK /LOGCONSOLE";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class SetupWizardRoadTest : public test::PackageTest {
 protected:
  void SetUp() override {
    test::PackageTest::SetUp();
    fs::create_directories(root() / "drive_c");
    fs::copy(qvk::test::BinDir().parent_path() / "package", root() / "drive_c" / "QVK7100Setup",
             fs::copy_options::recursive);
    PutSystemProgram("pnputil");
    PutSystemProgram("rundll32");
    ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Temp"));  // the log folder's parent
    // The machine's services stop and start at once: the road is what the
    // installer does, and a slow spooler's waits are tested with its control.
    svc::ServiceBehaviour at_once;
    at_once.stopSteps = at_once.startSteps = 0;
    for (const char16_t* service : {svc::kSpoolerService, svc::kFaxService})
      ASSERT_TRUE(svc::SetServiceBehaviourForTesting(service, at_once));
  }
  void TearDown() override {
    for (const pid_t pid : StatusMonitors()) ::kill(pid, SIGKILL);
    devices_.clear();
    printers_.clear();
    test::PackageTest::TearDown();
  }

  // A simulated printer of this machine; its address.
  std::string Serve(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {"printersim", "serve", "--addr", "auto"};
    argv.insert(argv.end(), options.begin(), options.end());
    printers_.push_back(std::make_unique<qvk::test::ChildProcess>(argv));
    const std::string ready = printers_.back()->ReadLine();
    EXPECT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    return ready.size() > 6 ? ready.substr(6) : "";
  }
  // The package's SetupWizard in the machine, started with `arguments` after
  // its path as its Windows command line; `variable` is set for it alone.
  qvk::test::ChildResult RunSetupWizard(
      const std::string& arguments, const char* variable = nullptr,
      std::chrono::milliseconds timeout = qvk::test::kChildTimeout,
      const std::string& folder = kSetupFolder) {
    const std::string line = "\"C:\\" + folder + "\\SetupWizard.exe\" " + arguments;
    ::setenv(process::kCommandLineVariable, line.c_str(), 1);
    if (variable) ::setenv(variable, "1", 1);
    qvk::test::ChildProcess wizard({Program(folder).string()});
    ::unsetenv(process::kCommandLineVariable);
    if (variable) ::unsetenv(variable);
    return wizard.Wait(timeout);
  }
  fs::path Program(const std::string& folder = kSetupFolder) const {
    return root() / "drive_c" / folder / "SetupWizard";
  }
  // The package again in C:\`folder`, its INF of another DriverVer: an
  // older release of the package.
  void PutOlderPackage(const std::string& folder) {
    const fs::path copy = root() / "drive_c" / folder;
    fs::copy(root() / "drive_c" / kSetupFolder, copy, fs::copy_options::recursive);
    const fs::path inf = copy / "Printer Driver" / "QVK7100.inf";
    std::ifstream in(inf, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = text.find("DriverVer=");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('\r', at) - at, "DriverVer=06/01/2025,0.9.0.1");
    std::ofstream(inf, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Run(const std::vector<std::string>& argv) {
    const auto run = qvk::test::RunChild(argv);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
  }
  std::string SnapshotFile() const { return (root() / "before.snapshot").string(); }

  // The running status monitors of this machine: the processes whose program
  // is the system directory's QVK7100SM.
  std::vector<pid_t> StatusMonitors() const {
    std::vector<pid_t> pids;
    const auto host = files::HostPath(process::ModuleFileOnHost(kStatusMonitor));
    if (!host) return pids;
    std::error_code ec;
    const std::string program = fs::weakly_canonical(*host, ec).string();
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code link_error;
      const std::string exe = fs::read_symlink(entry.path() / "exe", link_error).string();
      if (!link_error && exe.rfind(program, 0) == 0) pids.push_back(std::stoi(name));
    }
    return pids;
  }
  bool WaitForStatusMonitors(size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + qvk::test::kChildTimeout;
    while (StatusMonitors().size() != count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // The printer address the TCP/IP port monitor keeps for the port.
  static std::u16string PortAddress(std::u16string_view port) {
    spool::PrinterHandle xcv = nullptr;
    if (!spool::OpenPrinter(spool::kXcvPortPrefix + std::u16string(port), &xcv)) return u"";
    spool::TcpPortConfig config{};
    uint32_t needed = 0, status = 0;
    const bool read = spool::XcvData(
        xcv, u"GetConfig", {}, {reinterpret_cast<uint8_t*>(&config), sizeof config}, &needed,
        &status);
    spool::ClosePrinter(xcv);
    return std::u16string(read && status == 0 ? text::View(config.printerAddress) : u"");
  }
  static std::u16string PrinterData(std::u16string_view printer, std::u16string_view key,
                                    std::u16string_view value) {
    spool::PrinterHandle handle = nullptr;
    if (!spool::OpenPrinter(printer, &handle)) return u"(no printer)";
    char16_t data[64] = {};
    uint32_t type = 0, needed = 0;
    const uint32_t error = spool::GetPrinterDataEx(handle, key, value, &type,
                                                   reinterpret_cast<uint8_t*>(data), sizeof data,
                                                   &needed);
    spool::ClosePrinter(handle);
    return std::u16string(error == 0 ? text::View(data) : u"(none)");
  }
  static std::optional<std::u16string> RunValue() {
    reg::Key run;
    if (reg::OpenKey(reg::Hive::LocalMachine, kRunKey, &run) != ERROR_SUCCESS) return std::nullopt;
    return reg::GetString(run, u"QVK7100");
  }
  static bool TcpMonitorRegistered() {
    for (const auto& monitor : spool::EnumMonitors().value_or(std::vector<spool::MonitorInfo2>{}))
      if (monitor.name == spool::kTcpPortMonitorName) return true;
    return false;
  }
  static std::string Log() { return Read(kLogFile); }
  // The version of the model's installed driver; 0 without one.
  static uint64_t InstalledVersion() {
    const auto driver = spool::FindInstalledDriver(kModel, spool::kEnvironmentX64);
    return driver ? driver->driverVersion : 0;
  }

  // A USB printer of the family whose interface has no "Port Number".
  void AttachUsbPrinterWithoutPortNumber() {
    const std::u16string path =
        u"\\\\?\\usb#vid_0471&pid_0055#noport#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    ASSERT_EQ(devices::AddDeviceInterface(devices::kUsbPrinterInterface, path, {},
                                          {u"USBPRINT\\ORBANEQVK7100ABCD"}),
              ERROR_SUCCESS);
    handler_ = std::make_unique<test::IdDevice>(test::WithLength("MFG:ORBANE;MDL:QVK7100;"));
    devices_.push_back(devices::DeviceServer::Start(path, *handler_));
    ASSERT_TRUE(devices_.back());
  }

  // The wizard as a person sees it: what uiview dumps of it ("" while it
  // cannot be read), a button of the sheet (or of its page, "PAGE/ID") a
  // person can click, with its label.
  static std::string WizardDump() {
    const auto dump = qvk::test::RunChild({"uiview", "dump", kWizardTitle});
    return dump.exitCode == 0 ? dump.output : "";
  }
  static std::string UsableButton(const std::string& id, const std::string& label) {
    return "\n" + id + "\tBUTTON\tenabled\tvisible\t" + label + "\n";
  }
  // The wait dialog, the one window without a title, is up (or made, not yet shown).
  static bool WaitDialogListed() {
    return Contains("\n" + qvk::test::RunChild({"uiview", "list"}).output, "\n\t#32770\t");
  }
  // Waits until the wizard shows every one of `parts` and no wait dialog
  // lies over it, as a person waits for a button to come on before
  // clicking it. The version check may close the wait dialog before it has
  // appeared, so Next can come on while it is still to be seen.
  static bool WaitForWizard(const std::vector<std::string>& parts,
                            uint32_t timeout_ms = qvk::test::kProgramWindowWaitMs) {
    std::string dump;
    const bool shown = ui::WaitUntil(
        [&] {
          dump = WizardDump();
          return std::all_of(parts.begin(), parts.end(),
                             [&](const std::string& part) { return Contains(dump, part); }) &&
                 !WaitDialogListed();
        },
        timeout_ms);
    EXPECT_TRUE(shown) << dump;
    return shown;
  }
  static void ClickWizard(const std::string& id) { Run({"uiview", "click", kWizardTitle, id}); }
  // On the printer page (sheet page `page`) with the port shown: Start,
  // then Finish once the install has ended well.
  static void StartAndFinish(int page, const std::string& port) {
    const std::string at = "\n" + std::to_string(page) + "/";
    ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Start"),
                               at + "1010\tEDIT\tenabled\tvisible\tORBANE QVK7100\n",
                               at + "1009\tEDIT\tenabled\tvisible\t" + port + "\n"}));
    ClickWizard(kNextButton);
    const std::string done = "\n" + std::to_string(page + 1) +
                             "/1023\tSTATIC\tenabled\tvisible\tSuccessful installation. Click "
                             "[Finish] button to exit.\n";
    ASSERT_TRUE(WaitForWizard({UsableButton(kFinishButton, "Finish"), done}, kInstallWaitMs));
    ClickWizard(kFinishButton);
  }
  // The queue of the model on `port`, as hostview lists it.
  static void ExpectQueueOn(const std::string& port) {
    const auto printer = Queue(kModel);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->portName, text::ToUtf16(port));
    EXPECT_EQ(printer->driverName, kModel);
    EXPECT_EQ(spool::GetDefaultPrinterW(), kModel);
    EXPECT_TRUE(Contains(Run({"hostview", "printers"}),
                         "ORBANE QVK7100  port=" + port + "  driver=ORBANE QVK7100  "))
        << "hostview printers";
  }

  std::vector<std::unique_ptr<qvk::test::ChildProcess>> printers_;
  std::unique_ptr<test::IdDevice> handler_;
  std::vector<std::unique_ptr<devices::DeviceServer>> devices_;
};

TEST_F(SetupWizardRoadTest, AQuietNetworkInstallSetsUpTheMachineAndTheSameLineAgainKeepsIt) {
  const std::string address = Serve();
  const auto run = RunSetupWizard(InstallLine(address));
  ASSERT_EQ(run.exitCode, 0) << run.output << Log();
  // The console echo: an empty line, then the log's lines as they came.
  EXPECT_EQ(run.output.rfind("\r\n0>Install: Start time: ", 0), 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, "0>Install: Result - Complete\n")) << run.output;
  EXPECT_EQ(Log().rfind("0>Install: Start time: ", 0), 0u) << Log();
  EXPECT_TRUE(Contains(Log(), "0>Install: Result - Complete\r\n")) << Log();
  EXPECT_EQ(Read(kMarksFile), "");

  // The package's TCP/IP port monitor, its port and the queue on it.
  for (const char16_t* file : {u"QVK7100TCPPortMon.dll", u"QVK7100TCPPortMonUI.dll"}) {
    EXPECT_TRUE(files::FileExists(process::ModuleFileOnHost(kSystemFolder + std::u16string(file))))
        << text::ToUtf8(file);
  }
  EXPECT_TRUE(TcpMonitorRegistered());
  ASSERT_TRUE(spool::FindPort(u"P1"));
  EXPECT_EQ(spool::FindPort(u"P1")->monitorName, spool::kTcpPortMonitorName);
  EXPECT_EQ(PortAddress(u"P1"), text::ToUtf16(address));
  const auto staged = StagedPackagesNamed(u"QVK7100.inf");
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].publishedName.rfind(u"oem", 0), 0u);
  const auto driver = spool::FindInstalledDriver(kModel, spool::kEnvironmentX64);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->infPath, staged[0].infPath);
  EXPECT_TRUE(files::FileExists(std::u16string(kDriverFolder) + u"QVK7100UI.so"));
  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->portName, u"P1");
  EXPECT_EQ(card->driverName, kModel);
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  EXPECT_EQ(PrinterData(u"Card", u"ObUser", u"LM"), u"ENABLELM");
  EXPECT_EQ(RunValue(), u"C:\\Windows\\System32\\QVK7100SM.exe");
  EXPECT_EQ(StatusMonitors().size(), 1u);

  // The same line again finds the queue there and keeps it.
  const auto again = RunSetupWizard(InstallLine(address));
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(Contains(again.output, "already exists")) << again.output;
  EXPECT_EQ(Read(kMarksFile), "0x00000001\n");
  EXPECT_EQ(Queue(u"Card")->portName, u"P1");
  EXPECT_EQ(StagedPackagesNamed(u"QVK7100.inf").size(), 1u);
}

TEST_F(SetupWizardRoadTest, AQuietRemovalAfterTheInstallLeavesOnlyTheLogFolder) {
  const std::string address = Serve();
  Run({"hostview", "snapshot", SnapshotFile()});
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  ASSERT_EQ(StatusMonitors().size(), 1u);

  const auto removal = RunSetupWizard(kRemovalLine);
  EXPECT_EQ(removal.exitCode, 0) << Log();
  EXPECT_EQ(Read(kMarksFile), "0x00000000\n0x00040000\n");
  EXPECT_TRUE(Contains(Log(), "0>Uninstall: Result - Complete\r\n")) << Log();
  const std::string diff = Run({"hostview", "diff", SnapshotFile()});
  std::istringstream lines(diff);
  std::vector<std::string> added;
  for (std::string line; std::getline(lines, line);) added.push_back(line);
  ASSERT_EQ(added.size(), 3u) << diff;
  EXPECT_EQ(added[0], "+ folder C:\\Temp\\setup") << diff;
  EXPECT_EQ(added[1].rfind("+ file C:\\Temp\\setup\\SetupLog.txt  ", 0), 0u) << diff;
  EXPECT_EQ(added[2].rfind("+ file C:\\Temp\\setup\\marks  ", 0), 0u) << diff;
  EXPECT_TRUE(WaitForStatusMonitors(0));
}

// The removal's printer step is judged by the last printer's outcome: a
// printer with a job still spooling stays and keeps the driver in use, so
// the driver step fails and nothing after it goes.
TEST_F(SetupWizardRoadTest, ADriverThatCannotBeDeletedFailsTheRemovalAndKeepsTheRest) {
  const std::string address = Serve();
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  spool::PrinterInfo2 busy;
  busy.printerName = u"A Busy";  // listed before "Card"
  busy.portName = u"P1";
  busy.driverName = kModel;
  ASSERT_TRUE(spool::AddPrinter(busy));
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"A Busy", &handle));
  ASSERT_NE(spool::StartDocPrinter(handle, spool::DocInfo{u"card"}), 0u);

  // Each of the driver's deletions that fails restarts the spooler first.
  const auto removal = RunSetupWizard(kRemovalLine, nullptr, qvk::test::kRoadChildTimeout);
  spool::ClosePrinter(handle);
  EXPECT_EQ(removal.exitCode, 1) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "2>Uninstall: Removing - Fail to remove driver program: "
                            "ORBANE QVK7100\r\n"))
      << log;
  EXPECT_TRUE(Contains(log, "2>Error: Unexpected exception: 0x2bbf3f\r\n")) << log;
  EXPECT_TRUE(Contains(log, "0>Uninstall: Finish time: ")) << log;
  EXPECT_FALSE(Contains(log, "Uninstall: Result - Complete")) << log;
  EXPECT_EQ(StagedPackagesNamed(u"QVK7100.inf").size(), 1u);
  EXPECT_TRUE(spool::FindPort(u"P1"));
  EXPECT_TRUE(TcpMonitorRegistered());
  EXPECT_TRUE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
}

TEST_F(SetupWizardRoadTest, AQuietUsbInstallPutsTheQueueOnTheOnePrintersPort) {
  Serve({"--usb", "1"});
  const auto run = RunSetupWizard("/Q PRINTER=\"Card\" /DIR=\"C:\\Temp\\setup\"");
  EXPECT_EQ(run.exitCode, 0) << Log();
  EXPECT_TRUE(Contains(Log(), "0>Install: USB printer detected - on port USB001\r\n")) << Log();
  EXPECT_TRUE(Contains(Log(), "0>Install: Result - Complete\r\n")) << Log();
  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->portName, u"USB001");
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
}

TEST_F(SetupWizardRoadTest, WithTwoUsbPrintersTheDriverAloneIsInstalled) {
  Serve({"--usb", "1"});
  Serve({"--usb", "2"});
  const auto run = RunSetupWizard("/Q PRINTER=\"Card\" /DIR=\"C:\\Temp\\setup\"");
  EXPECT_EQ(run.exitCode, 0) << Log();
  EXPECT_FALSE(Contains(Log(), "USB printer detected")) << Log();
  EXPECT_TRUE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_FALSE(Queue(u"Card"));  // the installer made no queue
}

TEST_F(SetupWizardRoadTest, AUsbPrinterWithoutAPortNumberEndsTheRunAtOnce) {
  AttachUsbPrinterWithoutPortNumber();
  const auto run = RunSetupWizard("/Q /LOGCONSOLE /DIR=\"C:\\Temp\\setup\"");
  EXPECT_EQ(run.exitCode, 1) << Log();
  EXPECT_EQ(run.output.rfind("\r\n", 0), 0u) << run.output;
  EXPECT_TRUE(Contains(Log(), "2>Install: USB printer detected - Fail to get port name\r\n"
                              "2>Error: Unexpected exception: 0x2bbf39\r\n"
                              "0>Install: Finish time: "))
      << Log();
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
}

TEST_F(SetupWizardRoadTest, ARunThatCannotStartEndsWithExitCodeOne) {
  const std::string address = Serve();
  const struct {
    std::string line;
    const char* variable;
  } cases[] = {
      // The model must be the INF's exactly, case and all: no worker starts.
      {"/Q DRIVER=\"orbane qvk7100\" PORT=\"P1\" IP=\"" + address + "\" /DIR=\"C:\\Temp\\setup\"",
       nullptr},
      // The sockets do not start: the program says so and ends.
      {InstallLine(address), net::kSocketsFailVariable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunSetupWizard(c.line, c.variable).exitCode, 1);
    EXPECT_FALSE(Queue(u"Card"));
  }
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
}

TEST_F(SetupWizardRoadTest, TheWizardIsListedAndItsCancelEndsItWithExitCodeOne) {
  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  ASSERT_TRUE(ui::WaitForHostWindow(kInstallerCaption, false, qvk::test::kProgramWindowWaitMs));
  EXPECT_TRUE(Contains(Run({"uiview", "list"}), "Orbane Printer Installer")) << "uiview list";
  // Cancel is held while the version check runs; it gives it back when done.
  EXPECT_TRUE(WaitForWizard({UsableButton("2", "Cancel")}));
  ClickWizard("2");
  EXPECT_EQ(wizard.Wait().exitCode, 1);
}

// A new user's run: the one USB printer attached, Next on the connection
// type, Start on the printer page with the proposed name, Finish once the
// install has ended.
TEST_F(SetupWizardRoadTest, TheWizardInstallsTheOneUsbPrinterWithNextStartAndFinish) {
  Serve({"--usb", "1"});
  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  // Next comes on once the version check is done.
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next"), "\n0/1001\tBUTTON\tenabled\t"}));
  ClickWizard(kNextButton);
  // One printer with its port: straight to the printer page.
  StartAndFinish(1, "USB001");
  EXPECT_EQ(wizard.Wait().exitCode, 0);
  ExpectQueueOn("USB001");
}

// Another release installed: the version check asks in a "Warning" box,
// which OK answers; the old release goes (behind the wait dialog) before
// Next comes on, and this one is installed in its place.
TEST_F(SetupWizardRoadTest, AnotherReleaseGoesAfterTheWarningAndTheWizardInstallsThisOne) {
  Serve({"--usb", "1"});
  PutOlderPackage("OldSetup");
  ASSERT_EQ(RunSetupWizard("/Q PRINTER=\"Old Card\" /DIR=\"C:\\Temp\\setup\"", nullptr,
                           qvk::test::kChildTimeout, "OldSetup")
                .exitCode,
            0)
      << Log();
  ASSERT_TRUE(Queue(u"Old Card"));
  ASSERT_EQ(InstalledVersion(),
            spool::DriverVersion(0, 9, 0, 1));

  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next")}, kInstallWaitMs));
  EXPECT_EQ(Run({"uiview", "boxes"}),
            "Warning\t0x31\t1\tThe computer had installed different version driver. If you want "
            "to install current version driver, you must uninstall the installed driver. Click "
            "[OK] to uninstall the old and continue the installing. Click [Cancel] to terminate "
            "the installing.\n");
  EXPECT_FALSE(Queue(u"Old Card"));
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  ClickWizard(kNextButton);
  StartAndFinish(1, "USB001");
  EXPECT_EQ(wizard.Wait().exitCode, 0);
  ExpectQueueOn("USB001");
  EXPECT_EQ(InstalledVersion(),
            spool::DriverVersion(1, 0, 0, 1));
}

// Ethernet: Next opens the port monitor's add-port dialog, filled in as a
// person types; the model and port page offers the new port, and the queue
// is made on it.
TEST_F(SetupWizardRoadTest, TheEthernetPathInstallsOnThePortTheAddPortDialogMade) {
  const std::string address = Serve();
  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next")}));
  Run({"uiview", "check", kWizardTitle, "1002"});
  ClickWizard(kNextButton);
  ASSERT_TRUE(ui::WaitForHostWindow(u"Add Port", false, qvk::test::kProgramWindowWaitMs));
  Run({"uiview", "type", "Add Port", "1001", "NET1"});
  Run({"uiview", "type", "Add Port", "1002", address});
  Run({"uiview", "click", "Add Port", "1"});
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next"), "\n1/1007\tLISTBOX\tenabled\t",
                             "\n  item 0: NET1\n"}));
  ClickWizard(kNextButton);
  StartAndFinish(2, "NET1");
  EXPECT_EQ(wizard.Wait().exitCode, 0);
  ExpectQueueOn("NET1");
  EXPECT_EQ(PortAddress(u"NET1"), text::ToUtf16(address));
}

// Two USB printers: the printer list shows each with the serial of its
// interface path, "sim" and the simulated printer's address.
TEST_F(SetupWizardRoadTest, TwoUsbPrintersAreListedWithTheSerialsOfTheirPaths) {
  const std::string first = Serve({"--usb", "1"});
  const std::string second = Serve({"--usb", "2"});
  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next")}));
  ClickWizard(kNextButton);
  // In the order the machine lists its devices, which is not the order they came in.
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next"),
                             "\n  columns: | Printer Model | Printer S/N.\n  row 0: | QVK7100 | sim",
                             "\n  row 1: | QVK7100 | sim", ": | QVK7100 | sim" + first + "\n",
                             ": | QVK7100 | sim" + second + "\n"}));
  EXPECT_FALSE(Contains(WizardDump(), "\n  row 2: "));
  ClickWizard("2");
  EXPECT_EQ(wizard.Wait().exitCode, 1);
}

}  // namespace
}  // namespace qvk::setup
