// The TCP/IP port monitor's UI library, loaded by its file name as the
// installer loads it: its add-port dialog, the port it makes, the name it
// hands back, and its failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process/module.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/monitor_ui.h"
#include "platform/spool/ports.h"
#include "platform/spool/scoped_printer_handle.h"
#include "platform/system/global_memory.h"
#include "platform/system/global_memory_testing.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/core/window.h"

namespace qvk {
namespace {

// The library is loaded at run time, so the test finds the edits by number; these must equal the
// ids in add_port_dialog.h.
constexpr int kPortNameEdit = 1001;
constexpr int kPrinterAddressEdit = 1002;
constexpr char kFailureKnob[] = "QVK_ADD_PORT_UI_ERROR";

// Gives each test a registered monitor, the loaded UI library with its function table, and a
// visible owner window. A test first sets a watcher that will answer the dialog, then calls
// AddPort, which blocks until the dialog has ended, and finally removes the watcher by its token.
class TcpPortMonitorUiTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    // The monitor has to be registered before a port is added, because the library sends its
    // commands to it by this name.
    ASSERT_TRUE(
        spool::AddMonitor({std::u16string(spool::kTcpPortMonitorName),
                           std::u16string(spool::kEnvironmentX64), u"QVK7100TCPPortMon.dll"}));
    library_ = process::LoadLibraryFrom(u"QVK7100TCPPortMonUI.dll", test::BinDir());
    ASSERT_TRUE(library_);
    auto* initialize =
        library_.Proc<spool::InitializePrintMonitorUiFn>(spool::kInitializePrintMonitorUiExport);
    ASSERT_NE(initialize, nullptr);
    table_ = initialize();
    ASSERT_NE(table_, nullptr);
    ASSERT_EQ(table_->size, sizeof(spool::MonitorUi));
    ASSERT_NE(table_->addPortUi, nullptr);
    ui::DialogTemplate owner;
    owner.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE;
    owner.cx = 200;
    owner.cy = 100;
    owner.title = u"Owner";
    owner_ = ui::CreateDialogIndirectParamW(
        owner, nullptr, [](ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM) { return 0; }, 0);
    ASSERT_NE(owner_, nullptr);
  }
  // The knob lives in the process environment, so it is cleared here or the next test's add-port
  // call would fail with it too.
  void TearDown() override {
    ui::DestroyWindow(owner_);
    unsetenv(kFailureKnob);
    HostRootTest::TearDown();
  }

  // Answers the next "Add Port" dialog as a person would: types into both
  // edits and presses the button `button`.
  uint64_t AnswerDialog(std::u16string port, std::u16string address, int button) {
    // The strings are captured by value because the watcher runs after this function has returned.
    // Windows with another title are left alone.
    return ui::WatchDialogOpens([this, port, address, button](ui::HWND dialog) {
      if (ui::GetWindowTextW(dialog) != u"Add Port") return;
      opened_ = true;
      owner_disabled_ = !ui::IsWindowEnabled(owner_);
      ui::TypeInto(ui::GetDlgItem(dialog, kPortNameEdit), port);
      ui::TypeInto(ui::GetDlgItem(dialog, kPrinterAddressEdit), address);
      // Posted rather than sent, so the click waits in the queue until the watcher has returned
      // and the dialog handles its messages.
      ui::PostMessageW(ui::GetDlgItem(dialog, button), ui::BM_CLICK, 0, 0);
    });
  }

  // AddPort with the dialog watched by `token` ending in Cancel.
  void ExpectCancelled(uint64_t token) {
    char16_t* port_name = nullptr;
    EXPECT_FALSE(AddPort(&port_name));
    // The error is read straight after the call, before the clean-up below can replace it.
    EXPECT_EQ(sys::GetLastError(), ERROR_CANCELLED);
    ui::UnwatchDialogOpens(token);
    EXPECT_TRUE(opened_);
    EXPECT_EQ(port_name, nullptr);
  }

  // Calls the entry through the library's table, with the fixture's window as owner and no server
  // name.
  bool AddPort(char16_t** port_name) {
    return table_->addPortUi(nullptr, owner_, spool::kTcpPortMonitorName, port_name);
  }

  // Reads the port's whole record back from the spooler with GetConfig, as raw bytes. The status
  // starts at 1, so the check for 0 passes only if the call has written it.
  static std::vector<uint8_t> StoredRecord(std::u16string_view port) {
    const auto handle = spool::OpenPrinterWithAccess(u",XcvPort " + std::u16string(port),
                                                     spool::SERVER_ACCESS_ADMINISTER);
    std::vector<uint8_t> record(sizeof(spool::TcpPortConfig));
    uint32_t needed = 0, status = 1;
    EXPECT_TRUE(spool::XcvData(handle.get(), u"GetConfig", {}, record, &needed, &status));
    EXPECT_EQ(status, 0u);
    return record;
  }

  // The table points into the library, so the library must stay loaded for as long as the table is
  // used.
  process::Module library_;
  const spool::MonitorUi* table_ = nullptr;
  ui::HWND owner_ = nullptr;
  std::atomic<bool> opened_{false}, owner_disabled_{false};
};

TEST_F(TcpPortMonitorUiTest, OkMakesThePortWithItsAddressAndHandsBackItsNameInGlobalMemory) {
  const uint64_t token = AnswerDialog(u"NET1", u"127.0.0.5", ui::IDOK_COMMAND);
  // Counted before the call, so that the check below shows the returned name to be the one block
  // left over: a second block that was not freed would make it blocks_before + 2.
  const size_t blocks_before = sys::LiveGlobalBlocksForTesting();
  char16_t* port_name = nullptr;
  EXPECT_TRUE(AddPort(&port_name));
  ui::UnwatchDialogOpens(token);
  EXPECT_TRUE(opened_);
  EXPECT_TRUE(owner_disabled_);  // the dialog is modal over the caller's window
  EXPECT_TRUE(ui::IsWindowEnabled(owner_));
  ASSERT_NE(port_name, nullptr);
  EXPECT_EQ(std::u16string(port_name), u"NET1");
  EXPECT_EQ(sys::LiveGlobalBlocksForTesting(), blocks_before + 1);
  EXPECT_EQ(sys::GlobalFree(port_name), nullptr);

  const auto port = spool::FindPort(u"NET1");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->monitorName, spool::kTcpPortMonitorName);
  // Zeroed first, because the records are compared byte for byte, including the unused space
  // behind each string.
  spool::TcpPortConfig expected{};
  text::CopyBounded(expected.portName, u"NET1");
  text::CopyBounded(expected.printerAddress, u"127.0.0.5");
  std::vector<uint8_t> expected_bytes(sizeof expected);
  std::memcpy(expected_bytes.data(), &expected, sizeof expected);
  EXPECT_EQ(StoredRecord(u"NET1"), expected_bytes);
}

TEST_F(TcpPortMonitorUiTest, CancelFailsWithErrorCancelledAndMakesNoPort) {
  ExpectCancelled(AnswerDialog(u"NET2", u"127.0.0.6", ui::IDCANCEL_COMMAND));
  EXPECT_FALSE(spool::FindPort(u"NET2"));
}

// Each row is one add-port call that must fail with its own error, leave the name null and open
// the dialog or not. In the first row the knob's "5" is parsed to 5, which is ERROR_ACCESS_DENIED,
// and returned before the dialog is reached.
TEST_F(TcpPortMonitorUiTest, AFailingMonitorAnswersItsOwnError) {
  const struct {
    const char* knob;
    std::u16string port;
    uint32_t error;
    bool dialog;
  } cases[] = {
      {"5", u"NET3", ERROR_ACCESS_DENIED, false},  // the test knob: no dialog
      {"", u"", ERROR_INVALID_NAME, true},         // the monitor refuses an empty name
  };
  for (const auto& c : cases) {
    setenv(kFailureKnob, c.knob, 1);
    // Both rounds share the fixture, so the flag is reset or an earlier dialog would count for
    // this round.
    opened_ = false;
    // An address is typed in each round, since OK without one would keep the dialog open and the
    // call would not return.
    const uint64_t token = AnswerDialog(c.port, u"127.0.0.7", ui::IDOK_COMMAND);
    char16_t* port_name = nullptr;
    EXPECT_FALSE(AddPort(&port_name)) << c.knob;
    EXPECT_EQ(sys::GetLastError(), c.error) << c.knob;
    ui::UnwatchDialogOpens(token);
    EXPECT_EQ(opened_, c.dialog) << c.knob;
    EXPECT_EQ(port_name, nullptr);
  }
  EXPECT_FALSE(spool::FindPort(u"NET3"));
}

// OK without an address: the dialog says why in a box of its own and stays,
// so that the address can be typed; Cancel then ends it as a cancel.
TEST_F(TcpPortMonitorUiTest, OkWithoutAnAddressIsRefusedInABoxAndTheDialogStays) {
  // Takes the place of the real message box and records each call, so nobody has to close the
  // refusal. It must exist before the dialog opens.
  ui::MessageBoxStandIn boxes;
  const uint64_t token = ui::WatchDialogOpens([this](ui::HWND dialog) {
    if (ui::GetWindowTextW(dialog) != u"Add Port") return;
    opened_ = true;
    // Both clicks are queued at once and handled in order: OK brings up the refusal, then Cancel
    // finds the dialog still open and ends it. Had OK closed the dialog, the call would not end in
    // ERROR_CANCELLED.
    ui::PostMessageW(ui::GetDlgItem(dialog, ui::IDOK_COMMAND), ui::BM_CLICK, 0, 0);
    ui::PostMessageW(ui::GetDlgItem(dialog, ui::IDCANCEL_COMMAND), ui::BM_CLICK, 0, 0);
  });
  ExpectCancelled(token);
  const auto calls = boxes.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].caption, u"Add Port");
  EXPECT_EQ(calls[0].text, u"Enter the printer's host name or IP address.");
  EXPECT_EQ(calls[0].type, ui::MB_OK | ui::MB_ICONEXCLAMATION);
  // No port name was typed that could be looked up, so the test checks that no port at all belongs
  // to this monitor.
  for (const auto& port : spool::EnumPorts().value_or(std::vector<spool::PortInfo2>{}))
    EXPECT_NE(port.monitorName, spool::kTcpPortMonitorName) << text::ToUtf8(port.portName);
}

}  // namespace
}  // namespace qvk
