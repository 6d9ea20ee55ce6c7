// The install thread run in-process on the test clock against the built
// pnputil and rundll32, a small package and printersim's USB printers.
#include "silentinstall/setupwizard/install/install_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/services/services_testing.h"
#include "platform/setup/driver_install.h"
#include "platform/setup/driver_store.h"
#include "platform/setup/pnp/pnp.h"
#include "platform/setup/pnp/pnp_testing.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "silentinstall/setupwizard/install/install_thread_fixture.h"
#include "silentinstall/setupwizard/log/marks.h"
#include "tools/printersim/sim/sim_server.h"

namespace qvk::setup {
namespace {

using test::Lines;

constexpr char16_t kSpooler[] = u"Spooler";
constexpr char kPrintUiFailureLine[] =
    "2>Install: Adding - Fail to add printer device via PrintUIEntry\n";

std::string Narrow(std::u16string_view text) { return text::ToUtf8(text); }

class InstallThreadTest : public test::InstallThreadTest {
 public:  // for the failure cases' arrangements
  void UsePrograms(bool pnputil, bool rundll32) {
    if (pnputil) PutRecordedSystemProgram("pnputil");
    if (rundll32) PutRecordedSystemProgram("rundll32");
  }
  InstallerState& state() { return state_; }
  void InstallDriverBeforehand() {
    ASSERT_EQ(InstallDriverFromInf(test::kInstallerInf, u"ORBANE QVK7100").error, 0u);
  }
  // A USB printer of the package's model on "USB%03d" of `port_number`.
  void AttachUsbPrinter(uint32_t port_number) {
    printersim::SimOptions options;
    options.usbPortNumber = port_number;
    std::string error;
    printers_.push_back(printersim::SimServer::Start(options, &error));
    ASSERT_TRUE(printers_.back()) << error;
  }
  // The printers of USB001 and USB002, the one of `first_port` at the lower
  // of two neighbouring loopback addresses of three digits: the machine
  // lists devices in the text order of their paths, which hold the address,
  // so Plug and Play meets that printer first. A pair another process
  // serves is passed over.
  void AttachTwoUsbPrintersMeetingFirst(uint32_t first_port) {
    const uint32_t second_port = first_port == 1 ? 2 : 1;
    for (uint32_t host = kFirstPairHost; host + 1 <= kLastPairHost; host += 2) {
      auto first = StartUsbPrinterAt(first_port, kLoopbackNet | host);
      auto second = first ? StartUsbPrinterAt(second_port, kLoopbackNet | (host + 1)) : nullptr;
      if (!second) continue;
      ASSERT_LT(first->usbPath(), second->usbPath());
      printers_.push_back(std::move(first));
      printers_.push_back(std::move(second));
      return;
    }
    FAIL() << "no two neighbouring loopback addresses are free";
  }

 protected:
  void TearDown() override {
    printers_.clear();  // before their machine goes
    test::InstallThreadTest::TearDown();
  }
  // A quiet USB installation of "ORBANE QVK7100" as "Card" on `port`, with
  // PRINTER= given, as the quiet USB start path leaves the state.
  void QuietUsbRun(std::u16string port = u"USB001") {
    state_.quiet = true;
    state_.options[Option::Printer] = u"Card";
    state_.connectionType = kConnectionUsb;
    state_.portName = std::move(port);
    state_.driverModel = u"ORBANE QVK7100";
    state_.printerName = u"Card";
    state_.usbDetectedFlag = true;
    state_.setDefaultFlag = true;
    ReadPackageVersion();
  }
  // The package's driver and the printer `name` on it, as an earlier
  // installation left them.
  void PutInstalledPrinter(std::u16string_view name, std::u16string_view port) {
    ASSERT_EQ(InstallDriverFromInf(test::kInstallerInf, u"ORBANE QVK7100").error, 0u);
    spool::PrinterInfo2 info;
    info.printerName = name;
    info.portName = port;
    info.driverName = u"ORBANE QVK7100";
    ASSERT_TRUE(spool::AddPrinter(info));
  }
  // For a quiet network run onto "P1": the printer `name` an earlier
  // installation left on `port`, the port "P1" of the TCP/IP port monitor and
  // the setup folder for the marks.
  void PutMachineForARunOntoP1(std::u16string_view name, std::u16string_view port) {
    PutInstallerPackage();
    PutSystemPrograms();
    PutInstalledPrinter(name, port);
    AddPortOf(spool::kTcpPortMonitorName, u"P1");
    ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Temp\\setup"));
  }
  static std::vector<std::u16string> QueueNames() {
    std::vector<std::u16string> names;
    for (const auto& printer : spool::EnumPrinters()) names.push_back(printer.printerName);
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::pair<uint32_t, uint32_t> SpoolerRestarts() {
    return svc::ServiceCallsForTesting(kSpooler);
  }

  std::vector<std::unique_ptr<printersim::SimServer>> printers_;

 private:
  static constexpr uint32_t kLoopbackNet = 0x7F000000;  // 127.0.0.0
  // Hosts of three digits, whose text order is their order.
  static constexpr uint32_t kFirstPairHost = 100;
  static constexpr uint32_t kLastPairHost = 251;
  static std::unique_ptr<printersim::SimServer> StartUsbPrinterAt(uint32_t port_number,
                                                                  uint32_t address) {
    printersim::SimOptions options;
    options.usbPortNumber = port_number;
    options.address = address;
    std::string ignored;
    return printersim::SimServer::Start(options, &ignored);
  }
};

// ---- Network printers: the queue comes from PrintUIEntry ------------------

TEST_F(InstallThreadTest, ANetworkPrinterIsMadeWithPrintUiEntryAndSetUpWhole) {
  PutInstallerPackage();
  PutSystemPrograms();
  AddPortOf(spool::kTcpPortMonitorName, u"P1");
  NetworkRun();
  state_.quiet = true;
  state_.options[Option::Printer] = u"Card";
  state_.options[Option::Ip] = u"127.0.0.9";
  state_.enableLm = true;
  state_.setDefaultFlag = true;
  spool::OpenPrinterRecorder opens;

  EXPECT_EQ(InstallThread(state_), 0u);
  const std::vector<spool::OpenPrinterCall> thread_opens = opens.Calls();

  EXPECT_TRUE(state_.success);
  EXPECT_TRUE(state_.done.Wait(0));
  EXPECT_EQ(RunsOf("rundll32"),
            (Lines{"\"C:\\Windows\\System32\\rundll32.exe\" PRINTUI.DLL,PrintUIEntry /if /f "
                   "\"C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf\" /m \"ORBANE QVK7100\" /b "
                   "\"Card\" /r \"P1\" "}));
  EXPECT_EQ(RunsOf("pnputil").size(), 1u);
  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->portName, u"P1");
  EXPECT_EQ(card->driverName, u"ORBANE QVK7100");
  EXPECT_EQ(MonitorSwitch(u"Card"), std::make_pair(reg::REG_SZ, SwitchOnBytes()));
  EXPECT_EQ(SwitchOnBytes().size(), 18u);
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  EXPECT_EQ(SpoolerRestarts(), std::make_pair(1u, 1u));
  EXPECT_EQ(WaitForMonitorStart(), (Lines{"\"C:\\Windows\\System32\\QVK7100SM.exe\"",
                                   HostSystemFolder().string()}));
  EXPECT_EQ(RescanCount(), 1u);
  EXPECT_EQ(SleepsOf(kNewQueuePollMs), 0u);  // the queue was there when rundll32 ended
  EXPECT_EQ(LogLinesWith("Install: Adding - Success"),
            (Lines{"0>Install: Adding - Success to add package by pnputil\n"}));
  EXPECT_EQ(LogLinesWith("Configuring"), (Lines{"0>Install: Configuring - Setting printer\n",
                                                "0>Install: Configuring - Enable status monitor\n"}));
  EXPECT_TRUE(LogLinesWith("usb").empty());
  ExpectCompleted();
  ASSERT_FALSE(thread_opens.empty());
  for (const spool::OpenPrinterCall& call : thread_opens) {
    EXPECT_EQ(call.desiredAccess, spool::PRINTER_ALL_ACCESS) << Narrow(call.name);
  }
  EXPECT_EQ(spool::OpenPrinterHandleCountForTesting(), 0u);
}

TEST_F(InstallThreadTest, AWizardRunTellsTheInstallingPageOfItsSuccessAndLeavesTheButtons) {
  PutInstallerPackage();
  PutSystemPrograms();
  AddPortOf(spool::kTcpPortMonitorName, u"P1");
  NetworkRun();
  test::WizardStandIn wizard(state_);
  ui::MessageBoxStandIn boxes;

  EXPECT_EQ(InstallThread(state_), 0u);

  EXPECT_EQ(wizard.PageMessages(),
            (std::vector<test::WizardStandIn::PageMessage>{{kInstallSucceededMessage, u""}}));
  ASSERT_TRUE(wizard.Settle());
  EXPECT_TRUE(wizard.ButtonSettings().empty());
  EXPECT_EQ(wizard.FinishText(), u"Finish");
  EXPECT_FALSE(state_.done.Wait(0));  // a wizard run reports to its page only
  EXPECT_TRUE(Queue(u"Card"));
  EXPECT_FALSE(spool::GetDefaultPrinterW());  // no set-default flag
  EXPECT_TRUE(LogLinesWith("status monitor").empty());  // no "/ENABLELM"
  EXPECT_TRUE(boxes.Calls().empty());
  ExpectCompleted();
}

// A USB printer attached: staging the package makes its queue, named after
// the model as the printer page names the network printer. The network
// printer takes a free name and is the new printer on the chosen port; the
// USB queue stays as Plug and Play made it.
TEST_F(InstallThreadTest, ANetworkPrinterBesideAUsbOneGetsAFreeNameAndItsOwnQueueOnThePort) {
  PutInstallerPackage();
  PutSystemPrograms();
  AttachUsbPrinter(1);
  AddPortOf(spool::kTcpPortMonitorName, u"NET1");
  NetworkRun(u"NET1");
  state_.printerName = u"ORBANE QVK7100";
  state_.setDefaultFlag = true;
  test::WizardStandIn wizard(state_);

  EXPECT_EQ(InstallThread(state_), 0u);

  EXPECT_EQ(wizard.PageMessages(),
            (std::vector<test::WizardStandIn::PageMessage>{{kInstallSucceededMessage, u""}}));
  ASSERT_EQ(QueueNames(),
            (std::vector<std::u16string>{u"ORBANE QVK7100", u"ORBANE QVK7100 (Copy 1)"}));
  EXPECT_EQ(Queue(u"ORBANE QVK7100")->portName, u"USB001");
  const auto network = Queue(u"ORBANE QVK7100 (Copy 1)");
  ASSERT_TRUE(network);
  EXPECT_EQ(network->portName, u"NET1");
  EXPECT_EQ(network->driverName, u"ORBANE QVK7100");
  EXPECT_EQ(RunsOf("rundll32"),
            (Lines{"\"C:\\Windows\\System32\\rundll32.exe\" PRINTUI.DLL,PrintUIEntry /if /f "
                   "\"C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf\" /m \"ORBANE QVK7100\" /b "
                   "\"ORBANE QVK7100 (Copy 1)\" /r \"NET1\" "}));
  EXPECT_EQ(LogLinesWith("is taken"),
            (Lines{"1>Install: Adding - The printer name 'ORBANE QVK7100' is taken, the printer "
                   "is named 'ORBANE QVK7100 (Copy 1)'\n"}));
  EXPECT_EQ(state_.printerName, u"ORBANE QVK7100 (Copy 1)");
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"ORBANE QVK7100 (Copy 1)");
  ExpectCompleted();
}

TEST_F(InstallThreadTest, TheShareFlagSharesTheQueueWithItsNameCommentAndLocation) {
  PutInstallerPackage();
  PutSystemPrograms();
  AddPortOf(spool::kTcpPortMonitorName, u"P1");
  NetworkRun();
  state_.quiet = true;
  state_.options[Option::Printer] = u"Card";
  state_.shareFlag = true;
  state_.shareName = u"CardShare";
  state_.comment = u"Front desk";
  state_.location = u"Hall";

  InstallThread(state_);

  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->shareName, u"CardShare");
  EXPECT_EQ(card->comment, u"Front desk");
  EXPECT_EQ(card->location, u"Hall");
  EXPECT_EQ(card->attributes & spool::PRINTER_ATTRIBUTE_SHARED, spool::PRINTER_ATTRIBUTE_SHARED);
  ExpectCompleted();
}

// A refused SetPrinter or SetPrinterDataEx is a warning; the run completes.
struct RefusalCase {
  const char* call;
  uint32_t error;
  Lines lines;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.call; }

class InstallThreadRefusalTest : public InstallThreadTest,
                                 public testing::WithParamInterface<RefusalCase> {};

TEST_P(InstallThreadRefusalTest, ARefusedConfigurationIsAWarningAndTheRunCompletes) {
  const RefusalCase& c = GetParam();
  PutInstallerPackage();
  PutSystemPrograms();
  AddPortOf(spool::kTcpPortMonitorName, u"P1");
  NetworkRun();
  state_.quiet = true;
  state_.options[Option::Printer] = u"Card";
  state_.enableLm = true;
  spool::FailNextCall(c.call, c.error);

  InstallThread(state_);

  Lines warnings;
  for (const std::string& line : LogLines()) {
    if (line[0] == '1') warnings.push_back(line);
  }
  EXPECT_EQ(warnings, c.lines);
  EXPECT_TRUE(state_.success);
  EXPECT_TRUE(Queue(u"Card"));
  ExpectCompleted();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, InstallThreadRefusalTest,
    testing::Values(
        RefusalCase{"SetPrinter",
                    ERROR_ACCESS_DENIED,
                    {"1>Install: Configuring - Fail to set printer\n",
                     "1>Warning: Unexpected exception: 0x5\n"}},
        RefusalCase{"SetPrinterDataEx",
                    ERROR_NOT_ENOUGH_MEMORY,
                    {"1>Install: Configuring - Fail to enable status monitor\n",
                     "1>Warning: Unexpected exception: 0x8\n"}}),
    [](const auto& c) { return std::string(c.param.call); });

// ---- USB printers: the queue Plug and Play made ---------------------------

TEST_F(InstallThreadTest, AUsbQueueSeenOnlyAfterTheSecondPnputilRunIsRenamedAndBound) {
  PutInstallerPackage();
  PutSystemPrograms();
  AttachUsbPrinter(1);
  HoldQueuesBackForTesting(1);  // the first run's installation makes no queue
  QuietUsbRun();
  state_.enableLm = true;
  DriverUpdateRecorder updates;

  EXPECT_EQ(InstallThread(state_), 0u);

  EXPECT_EQ(LogLinesWith("retries"),
            (Lines{"0>Install: System Adding Driver - Fail:  remaining retries: 1\n"}));
  EXPECT_EQ(RunsOf("pnputil").size(), 2u);
  EXPECT_TRUE(RunsOf("rundll32").empty());
  EXPECT_EQ(QueueNames(), (std::vector<std::u16string>{u"Card"}));
  EXPECT_EQ(Queue(u"Card")->portName, u"USB001");
  EXPECT_EQ(MonitorSwitch(u"Card"), std::make_pair(reg::REG_SZ, SwitchOnBytes()));
  EXPECT_EQ(LogLinesWith("Install: Searching - Client"),
            (Lines{"0>Install: Searching - Client usb printer device\n",
                   "0>Install: Searching - Client usb printer device\n",
                   "0>Install: Searching - Client usb printer device is found\n"}));
  EXPECT_EQ(updates.Calls(),
            (std::vector<DriverUpdateCall>{
                {u"USBPRINT\\ORBANEQVK7100ABCD", test::kInstallerInf, INSTALLFLAG_FORCE}}));
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  EXPECT_TRUE(state_.success);
  ExpectCompleted();
}

TEST_F(InstallThreadTest, OfTwoNewUsbQueuesOnlyTheOneOnTheWantedPortIsTaken) {
  PutInstallerPackage();
  PutSystemPrograms();
  AttachUsbPrinter(1);
  AttachUsbPrinter(2);
  QuietUsbRun(u"USB002");
  state_.enableLm = true;

  InstallThread(state_);

  const auto names = QueueNames();
  ASSERT_EQ(names.size(), 2u);
  ASSERT_TRUE(Queue(u"Card"));
  EXPECT_EQ(Queue(u"Card")->portName, u"USB002");
  EXPECT_EQ(MonitorSwitch(u"Card"), std::make_pair(reg::REG_SZ, SwitchOnBytes()));
  const std::u16string other = names[0] == u"Card" ? names[1] : names[0];
  EXPECT_EQ(Queue(other)->portName, u"USB001");
  EXPECT_EQ(MonitorSwitch(other).first, 0u);  // no switch
  EXPECT_TRUE(LogLinesWith("retries").empty());
  EXPECT_TRUE(RunsOf("rundll32").empty());
  ExpectCompleted();
}

// Plug and Play names both new queues after the model, the first printer it
// meets taking the model's name and the other a copy's. Whichever that is,
// the chosen printer (on USB002) ends with the proposed name and the other
// keeps a queue of its own: renamed when it had taken the name first.
class InstallThreadUsbOrderTest : public InstallThreadTest,
                                  public testing::WithParamInterface<uint32_t> {};

TEST_P(InstallThreadUsbOrderTest,
       TheChosenOfTwoUsbPrintersGetsTheProposedNameAndTheOtherKeepsAQueue) {
  const uint32_t first_port = GetParam();
  PutInstallerPackage();
  PutSystemPrograms();
  AttachTwoUsbPrintersMeetingFirst(first_port);
  QuietUsbRun(u"USB002");
  state_.options[Option::Printer] = u"ORBANE QVK7100";  // the name the wizard proposes
  state_.printerName = u"ORBANE QVK7100";
  state_.enableLm = true;

  InstallThread(state_);

  ASSERT_TRUE(Queue(u"ORBANE QVK7100"));
  EXPECT_EQ(Queue(u"ORBANE QVK7100")->portName, u"USB002");
  EXPECT_EQ(MonitorSwitch(u"ORBANE QVK7100"), std::make_pair(reg::REG_SZ, SwitchOnBytes()));
  const auto names = QueueNames();
  ASSERT_EQ(names.size(), 2u);
  const std::u16string other = names[0] == u"ORBANE QVK7100" ? names[1] : names[0];
  EXPECT_EQ(Queue(other)->portName, u"USB001");
  const Lines renamed =
      first_port == 1
          ? Lines{"0>Install: Configuring - The queue 'ORBANE QVK7100' of another printer is "
                  "renamed '" + text::ToUtf8(other) + "'\n"}
          : Lines{};
  EXPECT_EQ(LogLinesWith("renamed"), renamed);
  EXPECT_TRUE(LogLinesWith("Fail to set printer").empty());
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"ORBANE QVK7100");
  EXPECT_TRUE(state_.success);
  ExpectCompleted();
}

INSTANTIATE_TEST_SUITE_P(FirstMet, InstallThreadUsbOrderTest, testing::Values(1u, 2u),
                         [](const auto& c) { return c.param == 1 ? "TheOther" : "TheChosen"; });

// A printer the machine had before holds the name: it stays as it is and
// the run fails, saying why.
TEST_F(InstallThreadTest, ANameAnOlderPrinterHoldsFailsTheUsbRunSayingWhy) {
  PutInstallerPackage();
  PutSystemPrograms();
  PutInstalledPrinter(u"Card", u"P9");
  AttachUsbPrinter(1);
  QuietUsbRun();
  state_.quiet = false;  // a wizard run: no look for the printer first
  test::WizardStandIn wizard(state_);

  InstallThread(state_);

  EXPECT_FALSE(state_.success);
  EXPECT_EQ(Queue(u"Card")->portName, u"P9");
  EXPECT_EQ(wizard.PageMessages(),
            (std::vector<test::WizardStandIn::PageMessage>{{kInstallFailedMessage, u"Card"}}));
  const Lines last = LastLogLines(3);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0],
            "2>Install: Configuring - Fail to set printer: the name 'Card' is taken by another "
            "printer\n");
  EXPECT_EQ(last[1], "2>Error: Unexpected exception: 0x70a\n");  // ERROR_PRINTER_ALREADY_EXISTS
  EXPECT_TRUE(IsFinishLine(last[2])) << last[2];
  EXPECT_TRUE(RunsOf("rundll32").empty());
}

TEST_F(InstallThreadTest, UsbQueuesOnOtherPortsLeaveTheQueueToPrintUiEntry) {
  PutInstallerPackage();
  PutSystemPrograms();
  AttachUsbPrinter(1);
  AddPortOf(spool::kUsbPortMonitorName, u"USB004");  // wanted, with no printer on it
  QuietUsbRun(u"USB004");

  InstallThread(state_);

  EXPECT_EQ(LogLinesWith("Can not find"),
            (Lines{"1>Install: Searching - Can not find client usb printer device\n"}));
  EXPECT_EQ(LogLinesWith("0x2bbf3b"), (Lines{"1>Warning: Unexpected exception: 0x2bbf3b\n"}));
  ASSERT_EQ(RunsOf("rundll32").size(), 1u);
  EXPECT_NE(RunsOf("rundll32")[0].find("/r \"USB004\" "), std::string::npos);
  EXPECT_EQ(Queue(u"Card")->portName, u"USB004");
  EXPECT_TRUE(Queue(u"ORBANE QVK7100"));  // Plug and Play's queue stays as it came
  ExpectCompleted();
}

TEST_F(InstallThreadTest, OnVersion5NoPnputilRunsAndPrintUiEntryMakesTheQueue) {
  PutInstallerPackage();
  PutRecordedSystemProgram("rundll32");
  PutRecordedSystemProgram("pnputil");
  AddPortOf(spool::kUsbPortMonitorName, u"USB001");
  QuietUsbRun();
  sys::SetHostForTesting({5, 1, 2600}, sys::Architecture::X64);

  InstallThread(state_);
  sys::ResetHostForTesting();

  EXPECT_TRUE(RunsOf("pnputil").empty());
  EXPECT_EQ(RunsOf("rundll32").size(), 1u);
  EXPECT_EQ(LogLinesWith("Can not find"),
            (Lines{"1>Install: Searching - Can not find client usb printer device\n"}));
  EXPECT_EQ(Queue(u"Card")->portName, u"USB001");
  EXPECT_TRUE(state_.success);
  ExpectCompleted();
}

// ---- Quiet preliminaries --------------------------------------------------

// A run killed after it had configured the queue left the switch, the
// status monitor and the default printer undone: the rerun finds the queue
// on its port, does them and ends as done, installing nothing.
TEST_F(InstallThreadTest, AQuietRunForAPrinterThereAlreadyFinishesWhatAKilledRunLeft) {
  PutInstallerPackage();  // and no pnputil or rundll32 to run
  PutInstalledPrinter(u"Card", u"P1");
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Temp\\setup"));
  ASSERT_TRUE(OpenMarksFile(u"C:\\Temp\\setup"));
  NetworkRun();
  state_.quiet = true;
  state_.mark = true;
  state_.enableLm = true;
  state_.setDefaultFlag = true;  // as the quiet start paths set it
  state_.options[Option::Printer] = u"Card";
  state_.options[Option::Ip] = u"10.0.0.1";
  ASSERT_FALSE(spool::GetDefaultPrinterW());

  EXPECT_EQ(InstallThread(state_), 0u);

  EXPECT_TRUE(state_.success);
  EXPECT_TRUE(state_.done.Wait(0));
  const Lines lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "1>Install: Result - The driver for device named 'Card' on port 'P1' already exists, "
            "exit installation.\n");
  EXPECT_EQ(lines[1], "0>Install: Configuring - Enable status monitor\n");
  EXPECT_TRUE(IsFinishLine(lines[2])) << lines[2];
  EXPECT_EQ(Read(u"C:\\Temp\\setup\\marks"), "0x00000001\r\n");
  EXPECT_EQ(MonitorSwitch(u"Card"), std::make_pair(reg::REG_SZ, SwitchOnBytes()));
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  EXPECT_EQ(WaitForMonitorStart().size(), 2u);  // the status monitor was started
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(SpoolerRestarts(), std::make_pair(0u, 0u));
  EXPECT_EQ(QueueNames(), (std::vector<std::u16string>{u"Card"}));
}

// The print UI would refuse a second "Card": the printer there is moved onto
// the wanted port and the installation goes on with it.
TEST_F(InstallThreadTest, AQuietRunForAPrinterOnAnotherPortMovesItOntoTheWantedPort) {
  PutMachineForARunOntoP1(u"Card", u"P0");
  ASSERT_TRUE(OpenMarksFile(u"C:\\Temp\\setup"));
  NetworkRun();
  state_.quiet = true;
  state_.mark = true;
  state_.enableLm = true;
  state_.setDefaultFlag = true;
  state_.options[Option::Printer] = u"Card";
  state_.options[Option::Ip] = u"10.0.0.1";

  InstallThread(state_);

  EXPECT_EQ(LogLines()[0],
            "1>Install: Result - Detect that 'Card' already exists, and the port 'P0' to 'P1', "
            "installation.\n");
  EXPECT_EQ(Read(u"C:\\Temp\\setup\\marks"), "0x00000003\r\n");
  EXPECT_EQ(RunsOf("pnputil").size(), 1u);
  EXPECT_TRUE(RunsOf("rundll32").empty());
  EXPECT_EQ(QueueNames(), (std::vector<std::u16string>{u"Card"}));
  EXPECT_EQ(Queue(u"Card")->portName, u"P1");
  EXPECT_EQ(MonitorSwitch(u"Card"), std::make_pair(reg::REG_SZ, SwitchOnBytes()));
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  EXPECT_EQ(LogLinesWith("Configuring - Setting printer").size(), 1u);
  EXPECT_TRUE(state_.success);
  EXPECT_TRUE(state_.done.Wait(0));
  ExpectCompleted();
}

// Without PRINTER= the network printer is named after the model, and so is
// the queue of a USB printer installed before: that queue is another
// printer and stays on its port; the new one takes a free name. The same
// line again finds the new printer on its port and keeps it.
TEST_F(InstallThreadTest, AQuietRunWithoutPrinterLeavesAUsbQueueOfTheModelsNameOnItsPort) {
  PutMachineForARunOntoP1(u"ORBANE QVK7100", u"USB001");
  const struct {
    std::string firstLine;
    std::string marks;
  } runs[] = {
      {"1>Install: Result - Detect that 'ORBANE QVK7100' already exists, and the port 'USB001' "
       "to 'P1', installation.\n",
       "0x00000003\r\n"},
      {"1>Install: Result - The driver for device named 'ORBANE QVK7100 (Copy 1)' on port 'P1' "
       "already exists, exit installation.\n",
       "0x00000001\r\n"},
  };
  for (const auto& run : runs) {
    InstallerState state;
    ASSERT_TRUE(OpenMarksFile(u"C:\\Temp\\setup"));
    state.connectionType = kConnectionEthernet;
    state.portName = u"P1";
    state.driverModel = state.printerName = u"ORBANE QVK7100";
    state.infPath = test::kInstallerInf;
    state.installerFolder = test::kInstallerFolder;
    ASSERT_TRUE(ReadInfDriverVersion(state.infPath, &state.packageDriverVersion));
    state.quiet = state.mark = true;
    state.options[Option::Ip] = u"10.0.0.1";

    InstallThread(state);

    EXPECT_TRUE(state.success);
    ASSERT_FALSE(state.log.Lines().empty());
    EXPECT_EQ(state.log.Lines()[0], run.firstLine);
    EXPECT_EQ(Read(u"C:\\Temp\\setup\\marks"), run.marks);
    ASSERT_EQ(QueueNames(),
              (std::vector<std::u16string>{u"ORBANE QVK7100", u"ORBANE QVK7100 (Copy 1)"}));
    EXPECT_EQ(Queue(u"ORBANE QVK7100")->portName, u"USB001");
    EXPECT_EQ(Queue(u"ORBANE QVK7100 (Copy 1)")->portName, u"P1");
  }
}

TEST_F(InstallThreadTest, AQuietRunWithoutPrinterAndIpIsTheDriverOnlyRun) {
  PutInstallerPackage();
  PutSystemPrograms();
  QuietUsbRun();
  state_.options[Option::Printer].clear();
  state_.printerName = state_.driverModel;  // as the quiet USB start path names it

  EXPECT_EQ(InstallThread(state_), 0u);

  EXPECT_TRUE(state_.done.Wait(0));
  EXPECT_EQ(LogLinesWith("Driver program"),
            (Lines{"0>Install: Adding - Driver program: ORBANE QVK7100\n"}));
  const Lines rundll32 = RunsOf("rundll32");
  ASSERT_EQ(rundll32.size(), 1u);
  EXPECT_NE(rundll32[0].find("PrintUIEntry /ia "), std::string::npos);  // no queue of its own
  EXPECT_TRUE(QueueNames().empty());
  EXPECT_TRUE(LogLinesWith("PrintUIEntry").empty());
  EXPECT_EQ(SpoolerRestarts(), std::make_pair(0u, 0u));
}

// ---- Failures ------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::function<void(InstallThreadTest&)> arrange;
  Lines lines;  // the log's last lines but its finish line
  char finishLevel;
  bool retryOffered;
};

// Names the case in GoogleTest's messages instead of its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class InstallThreadFailureTest : public InstallThreadTest,
                                 public testing::WithParamInterface<FailureCase> {};

const FailureCase kFailureCases[] = {
    {"PnputilCannotStart",
     [](auto& t) { t.UsePrograms(false, true); },
     {"2>Install: Adding - Fail to add package by PnPutil\n",
      "2>Error: Unexpected exception: 0x2\n"},
     '2',
     true},
    {"Rundll32CannotStart",
     [](auto& t) { t.UsePrograms(true, false); },
     {kPrintUiFailureLine, "2>Error: Unexpected exception: 0x2\n"},
     '0',
     true},
    {"APrinterNameWithADoubleQuote",
     [](auto& t) {
       t.UsePrograms(true, true);
       t.state().printerName = u"Card \"A\"";
     },
     {kPrintUiFailureLine, "2>Error: Unexpected exception: 0x57\n"},
     '0',
     true},
    {"AModelTheInfLacks",
     [](auto& t) {
       t.UsePrograms(true, true);
       t.state().driverModel = u"ORBANE QVK9999";
     },
     {kPrintUiFailureLine, "2>Error: Unexpected exception: 0x2bbf3c\n"},
     '0',
     false},
    {"NoNewPrinter",  // the driver is there, the port is not: rundll32 adds nothing
     [](auto& t) {
       t.UsePrograms(true, true);
       t.InstallDriverBeforehand();
       t.state().portName = u"P9";
     },
     {kPrintUiFailureLine, "2>Error: Unexpected exception: 0x2bbf3d\n"},
     '0',
     false},
    // The queue Plug and Play made for an attached USB printer is new too,
    // but not on the chosen port: it is not taken for the network printer.
    {"NoNewPrinterOnThePortBesideANewUsbQueue",
     [](auto& t) {
       t.UsePrograms(true, true);
       t.AttachUsbPrinter(1);
       t.state().portName = u"P9";
     },
     {kPrintUiFailureLine, "2>Error: Unexpected exception: 0x2bbf3d\n"},
     '0',
     false},
};

TEST_P(InstallThreadFailureTest, AQuietRunEndsWithTheFailureLinesAndTheDoneEvent) {
  const FailureCase& c = GetParam();
  PutInstallerPackage();
  AddPortOf(spool::kTcpPortMonitorName, u"P1");
  NetworkRun();
  state_.quiet = true;
  state_.options[Option::Printer] = u"Card";
  state_.success = true;  // to see it cleared
  ui::MessageBoxStandIn boxes;
  c.arrange(*this);

  EXPECT_EQ(InstallThread(state_), 0u);

  EXPECT_FALSE(state_.success);
  EXPECT_TRUE(state_.done.Wait(0));
  Lines last = LastLogLines(c.lines.size() + 1);
  ASSERT_EQ(last.size(), c.lines.size() + 1);
  EXPECT_TRUE(IsFinishLine(last.back(), c.finishLevel)) << last.back();
  last.pop_back();
  EXPECT_EQ(last, c.lines);
  EXPECT_TRUE(boxes.Calls().empty());  // a quiet run shows no box
  EXPECT_EQ(SpoolerRestarts(), std::make_pair(0u, 0u));
  EXPECT_TRUE(MonitorStart().empty());
  EXPECT_EQ(spool::OpenPrinterHandleCountForTesting(), 0u);
}

TEST_P(InstallThreadFailureTest, AWizardRunTellsThePageAndOffersRetryWhereItMayHelp) {
  const FailureCase& c = GetParam();
  PutInstallerPackage();
  AddPortOf(spool::kTcpPortMonitorName, u"P1");
  NetworkRun();
  test::WizardStandIn wizard(state_);
  ui::MessageBoxStandIn boxes;
  c.arrange(*this);

  EXPECT_EQ(InstallThread(state_), 0u);

  EXPECT_EQ(wizard.PageMessages(),
            (std::vector<test::WizardStandIn::PageMessage>{{kInstallFailedMessage, state_.printerName}}));
  ASSERT_TRUE(wizard.Settle());
  EXPECT_FALSE(state_.done.Wait(0));
  if (c.retryOffered) {
    EXPECT_EQ(wizard.ButtonSettings(), (std::vector<ui::LPARAM>{ui::PSWIZB_FINISH}));
    EXPECT_EQ(wizard.FinishText(), u"Retry");
    EXPECT_TRUE(wizard.Enabled(ui::ID_WIZFINISH));
    EXPECT_TRUE(wizard.Enabled(ui::IDCANCEL));
  } else {
    EXPECT_TRUE(wizard.ButtonSettings().empty());
    EXPECT_EQ(wizard.FinishText(), u"Finish");
    EXPECT_FALSE(wizard.Enabled(ui::ID_WIZFINISH));
    EXPECT_FALSE(wizard.Enabled(ui::IDCANCEL));
  }
  Lines last = LastLogLines(c.lines.size() + 1);
  last.pop_back();
  EXPECT_EQ(last, c.lines);
  // Only rundll32 that cannot start is shown, in a box of its own.
  const bool box = std::string(c.name) == "Rundll32CannotStart";
  ASSERT_EQ(boxes.Calls().size(), box ? 1u : 0u);
  if (box) {
    EXPECT_EQ(boxes.Calls()[0].caption, u"ERROR");
    EXPECT_EQ(boxes.Calls()[0].text, u"The specified file was not found.");
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, InstallThreadFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(InstallThreadTest, AModelTheInfLacksLeavesNoDriverAndADoubleQuoteNoRun) {
  PutInstallerPackage();
  PutSystemPrograms();
  AddPortOf(spool::kTcpPortMonitorName, u"P1");
  NetworkRun();
  state_.quiet = true;
  state_.options[Option::Printer] = u"Card";
  state_.driverModel = u"ORBANE QVK9999";
  InstallThread(state_);
  const auto drivers = spool::EnumPrinterDriversW(nullptr, u"all", spool::kDriverLevel2);
  ASSERT_TRUE(drivers);
  EXPECT_TRUE(drivers->empty());
  EXPECT_EQ(RunsOf("rundll32").size(), 1u);

  InstallerState quoted;
  quoted.installerFolder = test::kInstallerFolder;
  quoted.infPath = test::kInstallerInf;
  quoted.quiet = true;
  quoted.options[Option::Printer] = u"x";
  quoted.connectionType = kConnectionEthernet;
  quoted.portName = u"P1";
  quoted.driverModel = u"ORBANE QVK7100";
  quoted.printerName = u"Card\" /q /x \"";
  InstallThread(quoted);
  EXPECT_EQ(RunsOf("rundll32").size(), 1u);  // the second run never reached rundll32
  EXPECT_FALSE(quoted.success);
}

TEST_F(InstallThreadTest, ANewPrinterIsWaitedForFiveSecondsLookingEveryQuarterSecond) {
  PutInstallerPackage();
  PutSystemPrograms();
  ASSERT_EQ(InstallDriverFromInf(test::kInstallerInf, u"ORBANE QVK7100").error, 0u);
  NetworkRun(u"P9");  // no such port: rundll32 adds no printer
  state_.quiet = true;
  state_.options[Option::Printer] = u"Card";
  const uint64_t start = clock_.Now();

  InstallThread(state_);

  EXPECT_EQ(SleepsOf(kNewQueuePollMs), kNewQueueWaitMs / kNewQueuePollMs);
  EXPECT_GE(clock_.Now() - start, uint64_t{kNewQueueWaitMs});
  EXPECT_EQ(LogLinesWith("0x2bbf3d").size(), 1u);
}

}  // namespace
}  // namespace qvk::setup
