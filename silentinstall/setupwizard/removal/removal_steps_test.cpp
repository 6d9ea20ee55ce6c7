/*
 * Runs the removal steps on the machine RemovalFixture simulates and checks what they leave
 * behind: the user's per-printer settings, the package's printers and a TCP/IP port. The tests put
 * registry values, printers or ports in place, call a step, then compare the remains with its
 * result, the last error or the exact log lines. In those logs a failure takes two lines, the
 * second with the error in hex. The table-driven tests give each case a fresh InstallerState, so
 * log and lastError start empty, but the cases share the machine: what one leaves, the next finds.
 */
#include "silentinstall/setupwizard/removal/removal_steps.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/connections_testing.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/system.h"
#include "silentinstall/setupwizard/removal/removal_fixture.h"

namespace qvk::setup {
namespace {

using Lines = std::vector<std::string>;

class DevModesTest : public RemovalFixture {
 protected:
  // Opens the key through HKCU, while RemoveUserDevModes reaches it through HKU and the user's
  // SID; the tests need both paths to lead to the same key.
  static reg::Key DevModesKey() {
    reg::Key key;
    EXPECT_EQ(reg::CreateKey(reg::Hive::CurrentUser, u"Printers\\DevModes2", &key), 0u);
    return key;
  }
  // Returns void because ASSERT_EQ needs it; a failed assertion leaves only this helper, and the
  // calling test goes on.
  static void PutDevMode(const reg::Key& key, std::u16string_view printer) {
    ASSERT_EQ(reg::SetValue(key, printer, reg::REG_BINARY, std::vector<uint8_t>(16, 1)), 0u);
  }
  // Keeps the enumeration's own order, unsorted, so the expected lists below also depend on the
  // order in which the values were written.
  static std::vector<std::u16string> ValueNames(const reg::Key& key) {
    std::vector<std::u16string> names;
    reg::Value value;
    for (uint32_t i = 0; reg::EnumValue(key, i, &value) == 0; ++i) names.push_back(value.name);
    return names;
  }
};

TEST_F(DevModesTest, ValuesOfLocalPrintersAndConnectionsStayAndThoseOfGonePrintersGo) {
  ASSERT_TRUE(spool::AddPrinterConnectionForTesting(u"\\\\SRV\\Net", u"Other Maker Driver"));
  const reg::Key key = DevModesKey();
  for (const char16_t* printer : {u"Gone", kQueueName, u"\\\\SRV\\Net", u"Also Gone"})
    PutDevMode(key, printer);
  RemoveUserDevModes();
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{kQueueName, u"\\\\SRV\\Net"}));
}

// The walk meets Gone, then the 260-character name, which reaches the limit and breaks the loop.
// Only Gone has been collected by then, so Later stays although it has no printer either.
TEST_F(DevModesTest, ANameTooLongForTheBufferEndsTheWalk) {
  const reg::Key key = DevModesKey();
  const std::u16string long_name(260, u'x');
  for (const std::u16string& printer : {std::u16string(u"Gone"), long_name, std::u16string(u"Later")})
    PutDevMode(key, printer);
  RemoveUserDevModes();
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{long_name, u"Later"}));
}

TEST_F(DevModesTest, AUserWithoutTheKeyOrASpoolerThatListsNothingChangesNothing) {
  RemoveUserDevModes();
  // The step must only open the key: a run that created it would fail here.
  EXPECT_NE(reg::OpenKey(reg::Hive::CurrentUser, u"Printers\\DevModes2", nullptr), 0u);
  const reg::Key key = DevModesKey();
  PutDevMode(key, u"Gone");
  // A failed listing must not pass for an empty one: with an empty set of printers no name would
  // be kept, and Gone would be deleted.
  spool::FailNextCall("EnumPrinters", 1722);
  RemoveUserDevModes();
  EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u"Gone"});
}

class RemovePrintersTest : public RemovalFixture {};

// In the second case Missing fails with 1801 (0x709) and the queue after it is deleted: the result
// is true, yet lastError still holds 1801, because a success does not clear it.
TEST_F(RemovePrintersTest, TheLastPrintersOutcomeIsTheStepsOutcome) {
  struct Case {
    std::vector<std::u16string> printers;
    bool result;
    uint32_t lastError;  // of the last failure
    Lines log;
  };
  const Case cases[] = {
      {{}, true, 0, {}},
      {{u"Missing", kQueueName},
       true,
       1801,
       {"0>Uninstall: Removing - Printer device: Missing\n",
        "2>Uninstall: Removing - Fail to remove device: Missing\n",
        "2>Error: Unexpected exception: 0x709\n",
        "0>Uninstall: Removing - Printer device: Card Printer\n"}},
      {{u"Missing"},
       false,
       1801,
       {"0>Uninstall: Removing - Printer device: Missing\n",
        "2>Uninstall: Removing - Fail to remove device: Missing\n",
        "2>Error: Unexpected exception: 0x709\n"}},
  };
  for (const Case& c : cases) {
    InstallerState state;
    state.packagePrinters = c.printers;
    EXPECT_EQ(RemovePrinters(state), c.result) << c.printers.size();
    EXPECT_EQ(state.log.Lines(), c.log);
    EXPECT_EQ(state.lastError, c.lastError);
  }
  EXPECT_FALSE(PrinterThere(kQueueName));
}

class DeleteTcpIpPortTest : public RemovalFixture {};

TEST_F(DeleteTcpIpPortTest, TheMonitorIsAskedToDeleteTheNamedPortAndThenToFinish) {
  PortMonitorRecorder monitor;
  AddTcpPort(u"P1");
  EXPECT_TRUE(DeleteTcpIpPort(state_, u"P1"));
  // The input is the name in UTF-16 with its terminating zero: P1 gives (2 + 1) x 2 = 6 bytes, low
  // byte first. PortDeleted carries no input.
  EXPECT_EQ(monitor.Calls(),
            (std::vector<PortCommandCall>{{u"DeletePort", u"P1", {'P', 0, '1', 0, 0, 0}},
                                          {u"PortDeleted", u"P1", {}}}));
  EXPECT_EQ(LogLines(), Lines{"0>Uninstall: Removing - TCP/IP Port\n"});
}

// A refusal of the monitor is logged as the command it refused, then the port
// that stays is named, the error kept in the last error.
TEST_F(DeleteTcpIpPortTest, ARefusedCommandLeavesThePortNamedAndFalse) {
  struct Case {
    const char16_t* refusing;
    uint32_t status;
    Lines log;
    // A refused DeletePort ends the exchange after one command; PortDeleted is sent only once
    // DeletePort has answered 0, which makes two.
    size_t commandsSent;
  };
  const Case cases[] = {
      {u"DeletePort",
       5,
       {"0>Uninstall: Removing - TCP/IP Port\n",
        "2>Uninstall: Removing - Fail to require port status: DeletePort?\n",
        "2>Error: Unexpected exception: 0x5\n",
        "2>Uninstall: Removing - Fail to remove TCP/IP port: P2\n",
        "2>Error: Unexpected exception: 0x5\n"},
       1},
      {u"PortDeleted",
       87,
       {"0>Uninstall: Removing - TCP/IP Port\n",
        "2>Uninstall: Removing - Fail to require port status: PortDeleted?\n",
        "2>Error: Unexpected exception: 0x57\n",
        "2>Uninstall: Removing - Fail to remove TCP/IP port: P2\n",
        "2>Error: Unexpected exception: 0x57\n"},
       2},
  };
  AddTcpPort(u"P2");
  for (const Case& c : cases) {
    PortMonitorRecorder monitor;
    monitor.SetStatus(c.refusing, c.status);
    InstallerState state;
    EXPECT_EQ(RemoveTcpIpPort(state, u"P2"), PortDeletion::Failed);
    // The monitor's status has to outlive both closing the port handle and writing the log, since
    // RemoveTcpIpPort and PortStays put it back each time.
    EXPECT_EQ(sys::GetLastError(), c.status);
    EXPECT_EQ(state.log.Lines(), c.log);
    EXPECT_EQ(monitor.Calls().size(), c.commandsSent);
  }
  PortMonitorRecorder refusing;
  refusing.SetStatus(u"DeletePort", 5);
  EXPECT_FALSE(DeleteTcpIpPort(state_, u"P2"));  // as the pages' Cancel sees it
  EXPECT_TRUE(spool::FindPort(u"P2"));
}

// Only the spooler's answer that it has no such port is "Fail to find
// printer": a port the spooler cannot open for another reason (stopped, or
// refusing) stays, named, with the spooler's own error.
TEST_F(DeleteTcpIpPortTest, APortNotThereIsNotFoundAndOneTheSpoolerCannotOpenStaysNamed) {
  EXPECT_EQ(RemoveTcpIpPort(state_, u"Missing"), PortDeletion::NotThere);
  // 1003 (0x3eb) is ERROR_CAN_NOT_COMPLETE, which replaces the spooler's
  // ERROR_INVALID_PRINTER_NAME before the log line is written.
  EXPECT_EQ(sys::GetLastError(), 1003u);
  EXPECT_EQ(LogLines(), (Lines{"0>Uninstall: Removing - TCP/IP Port\n",
                               "2>Uninstall: Removing - Fail to find printer\n",
                               "2>Error: Unexpected exception: 0x3eb\n"}));
  AddTcpPort(u"P3");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    uint32_t error;
    // The same error as the log prints it, so it must match the field above: 1722 is 0x6ba.
    std::string code;
  };
  const Case cases[] = {
      {"refused", [] { spool::FailNextCall("OpenPrinter", ERROR_ACCESS_DENIED); },
       ERROR_ACCESS_DENIED, "0x5"},
      {"stopped spooler",
       [] {
         // Unlike the single failed call of the case before, this state lasts until the test
         // starts the service again, so a case added after it would find the spooler stopped.
         ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
       },
       svc::RPC_S_SERVER_UNAVAILABLE, "0x6ba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerState state;
    c.arrange();
    EXPECT_EQ(RemoveTcpIpPort(state, u"P3"), PortDeletion::Failed);
    EXPECT_EQ(sys::GetLastError(), c.error);
    EXPECT_EQ(state.log.Lines(), (Lines{"0>Uninstall: Removing - TCP/IP Port\n",
                                        "2>Uninstall: Removing - Fail to remove TCP/IP port: P3\n",
                                        "2>Error: Unexpected exception: " + c.code + "\n"}));
  }
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
  EXPECT_TRUE(spool::FindPort(u"P3"));
  // The same port now goes, which shows that the two failures left it registered and removable.
  EXPECT_EQ(RemoveTcpIpPort(state_, u"P3"), PortDeletion::Deleted);
  EXPECT_FALSE(spool::FindPort(u"P3"));
}

}  // namespace
}  // namespace qvk::setup
