/*
 * Exercises the utility's main dialog against a simulated printer, from small helpers such as the
 * title and the status texts up to a running window with its worker threads. A dialog test first
 * prepares the simulator, then opens the dialog, waits until it has settled, and acts by selecting
 * a tree node, clicking or sending a message. The action starts work on another thread, so the
 * test waits for its end before it looks at controls, message boxes, shared flags and the requests
 * the simulator recorded. Simulator state that the set-up is to see has to be in place before
 * Open.
 */
#include "utilitytool/maintenance/maindialog/main_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/tree_view.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/testing/port_fixture.h"
#include "utilitytool/maintenance/maindialog/main_dialog_fixture.h"
#include "utilitytool/maintenance/maindialog/worker_threads.h"
#include "utilitytool/maintenance/password/password_dialogs.h"
#include "utilitytool/maintenance/resources/utility_resources.h"
#include "utilitytool/maintenance/texts/user_language_fixture.h"
#include "utilitytool/maintenance/texts/utility_strings.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

namespace qvk::utility {
namespace {

// The underscore belongs to the printer's name: with an empty name both go, and the bare program
// name is left.
TEST(MainWindowTitle, IsThePrinterThenUtilityTool) {
  EXPECT_EQ(MainWindowTitle(u"Card Printer A"), u"Card Printer A_UtilityTool");
  EXPECT_EQ(MainWindowTitle(u""), u"UtilityTool");
}

TEST(SetUiLanguage, KeepsChineseMakesAllElseEnglishAndSetsTheLookupLanguage) {
  struct Case {
    int32_t id;
    uint16_t userDefault;
    uint32_t language;
  };
  // Id 0 falls back to the user's default language, so 2052 there gives Chinese and 1041 gives
  // English. An explicit id wins over the default: 1041 gives 1033 even for a user whose default
  // is 2052.
  const Case cases[] = {{2052, 1033, 2052}, {1041, 2052, 1033}, {0, 2052, 2052}, {0, 1041, 1033}};
  VE930DaduvarErudEve dialog(u"P", nullptr);
  for (const Case& c : cases) {
    ScopedUserLanguage user(c.userDefault);
    SetUiLanguage(dialog, c.id);
    EXPECT_EQ(dialog.language(), c.language) << c.id;
    EXPECT_EQ(DialogLanguage(), c.language) << c.id;
  }
  // The lookup language is kept outside the dialog object, so it is put back here; otherwise the
  // last case's 1033 would stay in force after this test.
  SetDialogLanguage(0);
}

TEST(MainDialogTemplate, HasItsSizeStylesAndControlsInOrder) {
  const auto dialog = LoadUtilityTemplate(kMainDialogTemplate);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->cx, 427);
  EXPECT_EQ(dialog->cy, 367);
  EXPECT_EQ(dialog->title, u"K930 UtilityTool");
  EXPECT_EQ(dialog->fontFace, u"MS Shell Dlg");
  EXPECT_EQ(dialog->fontSize, 9);
  const uint16_t order[] = {1009, 1000, 1010, 1002, 1011, 1003, 1013, 1014, 1016, 1015, 1017,
                            1018, 1005, 1004, 2,    3,    1028, 1024, 1025, 1035, 1026, 1027,
                            1036, 1031, 1029, 1030, 1034, 1032, 1038, 1041, 1043, 1039, 1040,
                            1042, 1012, 1037, 1044, 1045, 1046, 4,    5};
  // The sizes have to match before the loop, which indexes the template's items by the length of
  // the expected list. The order matters as well as the set, since a dialog template's order is
  // also its tab order.
  ASSERT_EQ(dialog->items.size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(dialog->items[i].id, order[i]) << i;
}

// StatusTextsOf works on plain bytes, so its test uses neither of the dialog fixtures.
class StatusTextsTest : public test::HostRootTest {};

TEST_F(StatusTextsTest, ShowTemperaturesNoPrinterAndTheWarningBehindError45) {
  ASSERT_TRUE(statusmonitor::InstallStatusStringIni());
  // "No Printer" comes from LoadUiString, which takes no language and follows this setting; the
  // status codes' texts get theirs as an argument.
  SetDialogLanguage(1033);
  uint8_t area[32] = {};
  // Temperatures are signed 16-bit hundredths with the low byte first: B2 11 is 0x11B2, 4530,
  // shown as 45.30. The heater's 4E FF is 0xFF4E, which is -178 once read as signed.
  area[6] = 0xB2;
  area[7] = 0x11;
  area[10] = 0x4E;  // -1.78
  area[11] = 0xFF;
  area[13] = 0x77;  // byte 12 is 0: no code, whatever follows
  // Codes are stored high byte first, unlike the temperatures. Bytes 20 to 23 give the error
  // 0x45000000 and bytes 24 to 27 the warning 0x4500A005; for this error the warning's text is
  // shown instead of its own.
  const uint8_t error[] = {0x45, 0x00, 0x00, 0x00, 0x45, 0x00, 0xA0, 0x05};
  std::copy(std::begin(error), std::end(error), area + 20);
  const StatusTexts texts = StatusTextsOf(area, 1033);
  EXPECT_EQ(texts.headTemperature, u"45.30");
  EXPECT_EQ(texts.heaterTemperature, u"-1.78");
  EXPECT_EQ(texts.mainStatus, u"No Printer");
  std::u16string warning;
  ASSERT_TRUE(statusmonitor::GetStatusText(1033, 0x4500A005, &warning));
  EXPECT_EQ(texts.errorOrWarning, warning);
  // A zero first byte means no error code at all, so the warning still present at byte 24 is not
  // looked at.
  area[20] = 0;
  EXPECT_EQ(StatusTextsOf(area, 1033).errorOrWarning, u"No Printer");
  SetDialogLanguage(0);
}

TEST_F(MainDialogOverTcp, ADeviceInformationOf39BytesStopsTheSetUpEarly) {
  // One byte fewer than the 40 with which the next test completes its set-up. It is set before
  // Open because the set-up reads the device information.
  State().SetInfo(Bytes(39, 0));
  Open();
  ui::UiDriver driver = Driver();
  // The title is already the final one although the set-up stopped, while the captions below are
  // still those of the template.
  EXPECT_EQ(driver.title(), kTitle);
  EXPECT_EQ(driver.text(1009), u"Main Item List:");  // the template's captions
  EXPECT_EQ(driver.text(1005), u"Read");
  EXPECT_EQ(ui::TreeView_GetCount(Tree()), 0);
  EXPECT_EQ(driver.rows(kListId), 0);
  EXPECT_FALSE(dialog_.load()->init_completed());
  EXPECT_TRUE(sim_->Requests().empty());  // no TCP connection reached the printer
}

TEST_F(MainDialogOverTcp, FortyBytesShowTheClientTreeAndAskForTheStatusAtOnce) {
  Open();
  EXPECT_TRUE(dialog_.load()->init_completed());
  EXPECT_EQ(Shared().connectionState.load(), 1u);
  // Indentation shows the level in the tree: two top nodes with five and six children, 13 rows in
  // all. Other tests use this count to recognise the client tree.
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"Local Info", "  Dev Info", "  Head Info", "  Version Info",
                                      "  Option", "  Dev Performance", "Basic Mode",
                                      "  Function Setup", "  Card Setup", "  Consumables Setup",
                                      "  Image Setup", "  Interface Setup", "  WiFi Information"}));
  // At once: before it only the customer characters' read (1D 52 74).
  ASSERT_TRUE(ui::WaitUntil([&] { return StatusRequests() >= 1; }, kWaitMs));
  // Walks the requests up to the first status request. A settings group read among them would fail
  // here, so opening the dialog alone must not read the settings.
  for (const Bytes& request : sim_->Requests()) {
    if (CodeHex(request) == kStatusCode) break;
    EXPECT_EQ(request, (Bytes{0x1D, 0x52, 0x74}));
  }
  ui::UiDriver driver = Driver();
  EXPECT_EQ(driver.text(1009), u"Parameter Item:");  // FillDisplayCombos
  EXPECT_EQ(driver.text(1035), u"\u2103");
  EXPECT_FALSE(driver.enabled(1044));
  EXPECT_FALSE(driver.enabled(1045));
  // 1018 is enabled in server mode only, and the dialog starts in client mode.
  EXPECT_FALSE(driver.enabled(1018));
  EXPECT_FALSE(driver.visible(1046));
  EXPECT_EQ(ui::IsDlgButtonChecked(window_, kClientModeRadio), ui::BST_CHECKED);
  EXPECT_EQ(ui::IsDlgButtonChecked(window_, kWriteAllRadio), ui::BST_CHECKED);
}

TEST_F(MainDialogTest, TheFirstReadAsksEveryGroupOnOneConnectionAndListsTheNode) {
  Bytes network(156, 0);
  // The address is stored last part first: 01 00 A8 C0 at offset 7 is listed as 192.168.0.1.
  const uint8_t address[] = {0x01, 0x00, 0xA8, 0xC0};
  std::copy(std::begin(address), std::end(address), network.begin() + 7);
  ASSERT_TRUE(State().SetBlock("1C020500", network));
  // The pauses between the read's exchanges run on this clock, so the test need not sit through
  // them in real time.
  sys::TestClock clock;
  Open();
  ASSERT_TRUE(Settled());
  // No read has run yet, so the thread takes the mask of all the mode's groups instead of the
  // selected node's, and marks them as read for the next selection.
  ASSERT_TRUE(Select(u"Basic Mode/Interface Setup"));
  ASSERT_TRUE(ReadDone());
  const auto connections = SettingsConnections();
  ASSERT_EQ(connections.size(), 1u);
  std::vector<std::string> expected;
  for (const GroupCode& group : kGroups) expected.push_back(group.read);
  expected.push_back("1D5288");
  EXPECT_EQ(connections.begin()->second, expected);

  ui::UiDriver driver = Driver();
  // Without this flag a list that lacks the row would pass, since the checks in the loop would not
  // run.
  bool listed = false;
  for (const auto& row : driver.items(kListId)) {
    if (row.size() >= 4 && row[0] == u"IP Address") {
      EXPECT_EQ(row[1], u"192.168.0.1");
      EXPECT_EQ(row[3], u"R&W");
      listed = true;
    }
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(driver.enabled(kWriteButton));
  EXPECT_TRUE(driver.enabled(kExportButton));
  EXPECT_TRUE(driver.enabled(kTreeId));
  EXPECT_TRUE(boxes_.Calls().empty());
  // The next selection reads only that node's groups.
  ASSERT_TRUE(Select(u"Basic Mode/Function Setup"));
  ASSERT_TRUE(ReadsAfter(1));
  EXPECT_EQ(SettingsConnections().size(), 2u);
  // The all-groups flag is set by now, so the mask is that of the node's own rows: a single group
  // on a new connection.
  EXPECT_EQ(SettingsConnections().rbegin()->second, std::vector<std::string>{"1C020100"});
}

TEST_F(MainDialogTest, TheStatusFieldsShowTheStatusArea) {
  Bytes area(32, 0);
  area[6] = 0xB2;
  area[7] = 0x11;
  const uint8_t codes[] = {0x45, 0x00, 0x00, 0x00, 0x45, 0x00, 0xA0, 0x05};
  std::copy(std::begin(codes), std::end(codes), area.begin() + 20);
  // Set before Open, because the dialog asks for the status as soon as it is up.
  SetStatusBlock(area);
  Open();
  ui::UiDriver driver = Driver();
  // The fields are set one after another: the rest once that update ended.
  ASSERT_TRUE(
      ui::WaitUntil([&] { return driver.text(kHeadTemperatureEdit) == u"45.30"; }, kWaitMs) &&
      driver.sync());
  EXPECT_EQ(driver.text(kMainStatusEdit), u"No Printer");
  std::u16string warning;
  ASSERT_TRUE(statusmonitor::GetStatusText(1033, 0x4500A005, &warning));
  EXPECT_EQ(driver.text(kErrorEdit), warning);
}

TEST_F(MainDialogTest, ASilentPrinterFailsTheReadWithText89) {
  Open(1033, test::SilentPrinterSettings());
  ASSERT_TRUE(Settled());
  // The printer goes silent only after the dialog has settled, so the set-up gets its answers and
  // it is the settings read that fails.
  State().SetMode(printersim::ReplyMode::Silent);
  sys::TestClock clock;
  ASSERT_TRUE(Select(u"Local Info/Dev Info"));
  ASSERT_TRUE(ReadDone());
  ASSERT_FALSE(boxes_.Calls().empty());
  EXPECT_EQ(boxes_.Calls().back().text, LoadUiString(89));
  EXPECT_EQ(boxes_.Calls().back().caption, u"Error");
  EXPECT_EQ(Shared().recordValid.load(), 0u);
  // The reading thread sets this flag before its exchange, so a 0 here shows that the failed
  // read's end cleared it again.
  EXPECT_EQ(Shared().allGroupsRead.load(), 0u);  // the next read reads all groups again
  EXPECT_FALSE(Driver().enabled(kWriteButton));
}

// The enabled state after each event of the table.
TEST_F(MainDialogTest, TheControlsFollowTheEnabledStateTable) {
  Open();
  ASSERT_TRUE(Settled());
  ui::UiDriver driver = Driver();
  struct Row {
    const char* event;
    std::function<void()> act;
    std::vector<int> enabled;
    std::vector<int> disabled;
  };
  VE930DaduvarErudEve& dialog = *dialog_.load();
  const auto on_dialog = [&](ui::UINT message) { ui::SendMessageW(window_, message, 0, 0); };
  // The rows run in order on one dialog, and each starts from the state the previous one left. A
  // row lists only controls that its event is checked for; an id in neither list is not looked at.
  const Row rows[] = {
      {"DisableControls",
       [&] { dialog.SwitchControls(ControlSwitch::Disable); },
       {kExitButton},
       {1005, 1004, 1000, 1002, 1014, 1016, 1017, 1018, 3, 4, 5, 1034, 1044, 1045}},
      {"EnableControls in client mode",
       [&] { dialog.SwitchControls(ControlSwitch::Enable); },
       {1005, 1000, 1002, 1014, 1016, 1017, 3, 2, 1034, 4},
       {1018, 1004, 5, 1044, 1045}},
      {"WM_JOB_RUNNING",
       [&] { on_dialog(WM_JOB_RUNNING); },
       {2, 4},
       {1005, 1004, 1000, 1002, 1014, 1016, 1017, 1018, 3, 1034}},
      {"WM_JOB_IDLE without a valid record",
       [&] { on_dialog(WM_JOB_IDLE); },
       {1005, 1000, 1002, 1014, 1016, 1017, 3, 2, 1034},
       {1004, 5, 1018}},
      {"WM_JOB_IDLE with a valid record in server mode",
       [&] {
         // The flags are set by hand, without a read or a password. The record flag lets 1004 and
         // 5 come on, but 1018 stays off until the next row: server mode alone does not enable it,
         // the Enable switch does.
         Shared().recordValid = 1;
         Shared().serverMode = 1;
         on_dialog(WM_JOB_IDLE);
       },
       {1004, 5, 1018},
       {}},
      {"EnableControls in server mode",
       [&] { dialog.SwitchControls(ControlSwitch::Enable); },
       {1018},
       {}},
  };
  for (const Row& row : rows) {
    row.act();
    // Lets the dialog's thread finish what the event queued before the controls are looked at.
    ASSERT_TRUE(driver.sync());
    for (int id : row.enabled) EXPECT_TRUE(driver.enabled(id)) << row.event << " " << id;
    for (int id : row.disabled) EXPECT_FALSE(driver.enabled(id)) << row.event << " " << id;
  }
  // The tree still shows client mode, so the flag is put back to match it before the dialog ends.
  Shared().serverMode = 0;
}

TEST_F(MainDialogTest, JobRunningDisablesExactlyItsSetAndTheFirstIdleEnablesItsOwn) {
  Open();
  ASSERT_TRUE(Settled());
  // Some controls are off before any job, so the state of each one is recorded instead of assuming
  // that it is enabled.
  std::map<int, bool> before;
  for (ui::HWND child : ui::GetChildren(window_))
    before[ui::GetDlgCtrlID(child)] = ui::IsWindowEnabled(child);
  ui::SendMessageW(window_, WM_JOB_RUNNING, 0, 0);
  const std::set<int> running(kJobRunningSet.begin(), kJobRunningSet.end());
  for (ui::HWND child : ui::GetChildren(window_)) {
    const int id = ui::GetDlgCtrlID(child);
    // Controls in the set must be off and the others exactly as before, so a set that is too wide
    // fails just like one that is too narrow.
    EXPECT_EQ(ui::IsWindowEnabled(child), running.count(id) ? false : before[id]) << id;
  }
  EXPECT_EQ(Shared().jobRunning.load(), 1u);
  // The event is the inverse of the flag: it is set while no job runs, and threads that keep off
  // the printer wait on it.
  EXPECT_FALSE(Shared().idle->IsSet());
  // Neither pipeJob nor workerJob was set for this job, so a single idle message ends it and
  // releases both the flag and the event.
  ui::SendMessageW(window_, WM_JOB_IDLE, 0, 0);
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(Shared().idle->IsSet());
}

TEST_F(MainDialogTest, APrinterPrintingAtTheStartLeavesTheControlsOffUntilTheFirstIdle) {
  // The job has to exist before Open, so that the set-up finds the printer busy.
  AddPrintingJob();
  Open();
  ui::UiDriver driver = Driver();
  ASSERT_EQ(Shared().jobRunning.load(), 1u);
  for (int id : kDisableSet) EXPECT_FALSE(driver.enabled(id)) << id;
  EXPECT_EQ(StatusRequests(), 0u);  // no poll while the job prints
  {
    // The threads that waited for the job's end wait for the lock now, so
    // that none of them has enabled its controls yet.
    std::lock_guard hold(Shared().host.settingsLock);
    // The send returns only when the dialog has handled the message, and this thread holds the
    // settings lock meanwhile. The handler therefore must not take that lock, or both threads
    // would wait for each other.
    ui::SendMessageW(window_, WM_JOB_IDLE, 0, 0);
    for (int id : {1005, 1000, 1002, 1014, 1016, 1017, 3, 2, 1034})
      EXPECT_TRUE(driver.enabled(id)) << id;
    // Import (4) tells the two releases apart: the idle message leaves it off, and the Enable
    // switch at the end of the characters' reader turns it on, which the wait below relies on.
    for (int id : {1004, 5, 4, 1044, 1045}) EXPECT_FALSE(driver.enabled(id)) << id;
  }
  // The customer characters' reader then ends with EnableControls.
  EXPECT_TRUE(ui::WaitUntil(
      [&] { return !Shared().charsReaderRunning && driver.enabled(kImportButton); }, kWaitMs));
}

TEST_F(MainDialogOverTcp, JobRunningSentWhileAReadHoldsTheLockReturnsAtOnce) {
  Open();
  ASSERT_TRUE(Settled());
  // On the real clock the first read holds the lock for 20 pauses of 200 ms.
  ASSERT_TRUE(Select(u"Local Info/Dev Info"));
  // A recorded connection means that the exchange has begun, and the exchange runs under the
  // settings lock.
  ASSERT_TRUE(ui::WaitUntil([&] { return !SettingsConnections().empty(); }, kWaitMs));
  std::atomic<bool> sent{false};
  // Sent from a second thread, so that a handler blocked on the lock shows up as a failed wait
  // instead of stopping this thread.
  std::thread sender([&] {
    ui::SendMessageW(window_, WM_JOB_RUNNING, 0, 0);
    sent = true;
  });
  // One second is well inside the read's 20 pauses of 200 ms, about 4 seconds, so a send that had
  // to wait for the lock would miss it.
  EXPECT_TRUE(ui::WaitUntil([&] { return sent.load(); }, 1000));
  EXPECT_TRUE(Shared().reading.load());  // the read still runs
  sender.join();
  ASSERT_TRUE(ReadDone());
  EXPECT_EQ(Shared().recordValid.load(), 1u);
  EXPECT_EQ(Shared().jobRunning.load(), 1u);
  // The job's start does not cut the read short: all 20 requests still went out on the one
  // connection.
  EXPECT_EQ(SettingsConnections().begin()->second.size(), 20u);
}

TEST_F(MainDialogTest, EscapeAndReturnNeverCloseAndUpAndDownDoNotMoveTheTree) {
  Open();
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(Settled());
  sys::TestClock clock;
  // Head Info has a neighbour above and below it, so both arrow keys would have somewhere to move
  // the selection.
  ASSERT_TRUE(Select(u"Local Info/Head Info"));
  ASSERT_TRUE(ReadDone());
  const ui::HTREEITEM selected = ui::TreeView_GetSelection(Tree());
  for (uintptr_t key : {ui::VK_ESCAPE, ui::VK_RETURN, ui::VK_UP, ui::VK_DOWN}) {
    ui::PressKey(Tree(), key);
    // The key has to be handled before the checks, or an unchanged window and selection would
    // prove nothing.
    ASSERT_TRUE(driver.sync());
    EXPECT_TRUE(ui::IsWindow(window_)) << key;
    EXPECT_EQ(ui::TreeView_GetSelection(Tree()), selected) << key;
  }
}

TEST_F(MainDialogTest, CustomerCharactersOver25BytesShowText689) {
  Open();
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(Settled());
  ui::PostMessageW(window_, ui::WM_COMMAND, kModifyButton, 0);
  ASSERT_TRUE(driver.sync());
  // The block has 28 bytes; display, placement and the closing zero byte take three, which leaves
  // 25 for the text.
  ui::SetDlgItemTextW(window_, kCustomerCharsEdit, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 26
  ASSERT_TRUE(driver.click(kSaveCharsButton));
  ASSERT_EQ(boxes_.Calls().size(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, LoadUiString(689));
  EXPECT_EQ(boxes_.Calls()[0].caption, kProgramName);
  EXPECT_TRUE(driver.visible(kSaveCharsButton));                                   // still editing
  // 25 bytes are written: the write and the wait for the printer that
  // follows it (its pauses on the test clock) end before the dialog does.
  sys::TestClock clock;
  ui::SetDlgItemTextW(window_, kCustomerCharsEdit, u"ABCDEFGHIJKLMNOPQRSTUVWXY");  // 25
  ASSERT_TRUE(driver.click(kSaveCharsButton));
  ASSERT_TRUE(WorkerEnded());
  // Still the one box from the 26-byte attempt: the accepted text and its write added none.
  EXPECT_EQ(boxes_.Calls().size(), 1u);
  const Bytes written = State().customer();
  // Guards the range below. The text starts at byte 2, after display and placement.
  ASSERT_GE(written.size(), 2 + 25u);
  EXPECT_EQ(std::string(written.begin() + 2, written.begin() + 2 + 25), "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

TEST_F(MainDialogTest, ServerModeBeforeAnyReadAsksThePasswordAndReturnsToClientMode) {
  Open();
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(Settled());
  // The right password, typed when the password dialog opens.
  const uint64_t watch = ui::WatchDialogOpens([](ui::HWND dialog) {
    if (ui::GetWindowTextW(dialog) != u"Password Verify") return;
    ui::SetDlgItemTextW(dialog, kPasswordEdit, u"123456");
    ui::PostMessageW(dialog, ui::WM_COMMAND, ui::IDOK_COMMAND, 0);
  });
  sys::TestClock clock;
  ASSERT_TRUE(driver.click(kServerModeRadio));
  ui::UnwatchDialogOpens(watch);
  // The server tree came and went: client mode with node 0 selected.
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        // Mode 0 and 13 rows are also true before the click, so the wait looks at the selected
        // node and the closed password dialog as well.
        return Shared().serverMode == 0 && Shown().size() == 13 &&
               ui::TreeView_GetSelection(Tree()) == dialog_.load()->node_item(0) &&
               !ui::FindWindowW({}, u"Password Verify");
      },
      kWaitMs));
  ASSERT_TRUE(driver.sync());
  // Selecting node 0 starts a read of its own, which has to end before the final state is checked.
  ASSERT_TRUE(ReadDone());
  EXPECT_EQ(ui::IsDlgButtonChecked(window_, kClientModeRadio), ui::BST_CHECKED);
  EXPECT_EQ(ui::IsDlgButtonChecked(window_, kServerModeRadio), ui::BST_UNCHECKED);
  EXPECT_EQ(Shared().serverMode.load(), 0u);
  EXPECT_EQ(ui::TreeView_GetSelection(Tree()), dialog_.load()->node_item(0));
  EXPECT_EQ(Shown().size(), 13u);
}

TEST_F(MainDialogTest, ServerModeAfterAReadShowsTheServerTreeAndCancelKeepsClientMode) {
  Open();
  ui::UiDriver driver = Driver();
  ASSERT_TRUE(Settled());
  sys::TestClock clock;
  ASSERT_TRUE(Select(u"Local Info/Dev Info"));
  ASSERT_TRUE(ReadDone());
  // Kept for comparison after Cancel, which must leave the tree row for row as it was.
  const std::vector<std::string> client = Shown();
  // Cancel: client mode stays, the tree is unchanged.
  uint64_t watch = ui::WatchDialogOpens([](ui::HWND dialog) {
    if (ui::GetWindowTextW(dialog) == u"Password Verify")
      ui::PostMessageW(dialog, ui::WM_COMMAND, ui::IDCANCEL_COMMAND, 0);
  });
  ASSERT_TRUE(driver.click(kServerModeRadio));
  ui::UnwatchDialogOpens(watch);
  ASSERT_TRUE(ui::WaitUntil([] { return !ui::FindWindowW({}, u"Password Verify"); }, kWaitMs));
  ASSERT_TRUE(driver.sync());
  EXPECT_EQ(ui::IsDlgButtonChecked(window_, kClientModeRadio), ui::BST_CHECKED);
  EXPECT_EQ(Shown(), client);
  // The right password.
  watch = ui::WatchDialogOpens([](ui::HWND dialog) {
    if (ui::GetWindowTextW(dialog) != u"Password Verify") return;
    ui::SetDlgItemTextW(dialog, kPasswordEdit, u"123456");
    ui::PostMessageW(dialog, ui::WM_COMMAND, ui::IDOK_COMMAND, 0);
  });
  // Counted before the click, so that ReadsAfter waits for the read that the change of mode starts
  // and not for the earlier one.
  const size_t before = SettingsConnections().size();
  ASSERT_TRUE(driver.click(kServerModeRadio));
  ui::UnwatchDialogOpens(watch);
  ASSERT_TRUE(ReadsAfter(before));
  EXPECT_EQ(Shared().serverMode.load(), 1u);
  // Unlike in the test before, the record has been read, so the accepted password leads to the
  // server tree and the dialog stays there.
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"Function Setup *", "Overall Pos Set", "Relative Pos Set",
                                      "  HRZ(F) Pos Set", "  VTC(F) Pos Set", "  HRZ(B) Pos Set",
                                      "  VTC(B) Pos Set", "Density Setup", "Option", "Clean Record",
                                      "Clean Period"}));
  EXPECT_TRUE(driver.enabled(kFactoryEdsRadio));
  EXPECT_TRUE(driver.enabled(kModifyButton));
  // Server Mode again does nothing.
  const size_t boxes = boxes_.Calls().size();
  // The radio is already checked, so the click must neither change the mode nor bring up a box. No
  // watcher is left to answer a password dialog.
  ASSERT_TRUE(driver.click(kServerModeRadio));
  EXPECT_EQ(Shared().serverMode.load(), 1u);
  EXPECT_EQ(boxes_.Calls().size(), boxes);
}

// Both modes in both languages, each after a read of its first node, for a
// person to look at.
TEST_F(MainDialogTest, SnapshotsOfBothModesInBothLanguages) {
  // The folder comes from the build. The test compares no pixels; it only makes sure that each
  // state is reached and its picture written.
  const std::filesystem::path folder = QVK_SNAPSHOT_DIR;
  std::filesystem::create_directories(folder);
  Bytes area(32, 0);
  area[6] = 0xB2;  // 45.30
  area[7] = 0x11;
  area[10] = 0x28;  // 150.00
  area[11] = 0x3A;
  SetStatusBlock(area);
  for (const uint32_t language : {1033u, 2052u}) {
    sys::TestClock clock;
    Open(language);
    ASSERT_TRUE(Settled());
    ui::UiDriver driver = Driver();
    // "Basic Mode/Interface Setup" in the dialog's language.
    const auto text = [&](int node) {
      return ui::TreeView_GetItemText(Tree(), dialog_.load()->node_item(node));
    };
    // Select takes the labels as shown, so they are read from the tree to suit either language.
    // Node numbers are not row numbers: Basic Mode is node 1 but the seventh row.
    ASSERT_TRUE(Select(text(1) + u"/" + text(12)));
    ASSERT_TRUE(ReadDone());
    // The text timer runs on the test clock, so without this step the temperatures would be
    // missing from the picture.
    ASSERT_TRUE(driver.advance(clock, kTextTimerEndMs));  // the status texts reach their edits
    std::string error;
    const std::string suffix = "_" + std::to_string(language) + ".png";
    ASSERT_TRUE(ui::SnapshotWindow(window_, folder / ("main_dialog_client" + suffix), &error))
        << error;
    const size_t before = SettingsConnections().size();
    const uint64_t watch = ui::WatchDialogOpens([](ui::HWND dialog) {
      // Recognised by its password edit and not by its title, since the dialog also opens in the
      // other language here.
      if (!ui::GetDlgItem(dialog, kPasswordEdit)) return;
      ui::SetDlgItemTextW(dialog, kPasswordEdit, u"123456");
      ui::PostMessageW(dialog, ui::WM_COMMAND, ui::IDOK_COMMAND, 0);
    });
    ASSERT_TRUE(driver.click(kServerModeRadio));
    ui::UnwatchDialogOpens(watch);
    ASSERT_TRUE(ReadsAfter(before));
    // Stops before a picture of client mode could be saved under the server name.
    ASSERT_EQ(Shared().serverMode.load(), 1u);
    ASSERT_TRUE(ui::SnapshotWindow(window_, folder / ("main_dialog_server" + suffix), &error))
        << error;
    // Ends this language's dialog before the next pass opens a new one with a fresh test clock.
    Close();
  }
}

}  // namespace
}  // namespace qvk::utility
