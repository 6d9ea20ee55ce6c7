#include "utilitytool/maintenance/maindialog/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/system_testing.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/core/paint.h"
#include "utilitytool/maintenance/maindialog/main_dialog_fixture.h"
#include "utilitytool/maintenance/password/password_dialogs.h"
#include "utilitytool/maintenance/resources/utility_resources.h"

namespace qvk::utility {
namespace {

constexpr char kBegin[] = "1D1A1B1C1D4D4F444501";
constexpr char kEnd[] = "1D1A1B1C1D4D4F444502";
constexpr char kCommit[] = "1D0130";
constexpr char kInformation[] = "information";
constexpr char kReadChars[] = "1D5274";

// One line of the printer's log that tells of a request: its connection
// and the request's bytes in hex, or kInformation for the device query.
struct WireRequest {
  int connection;
  std::string hex;
};

// A block packet's code (bytes 4 to 7) in hex, or the whole request.
std::string CodeOf(const std::string& hex) {
  return hex.rfind("FEDCBA98", 0) == 0 ? hex.substr(8, 8) : hex;
}

class WorkerThreadsTest : public MainDialogTest {
 protected:
  // Every request of the log from line `from` on, in order, without the
  // status poll's and the customer-characters reader's.
  std::vector<WireRequest> Wire(size_t from = 0) {
    std::vector<WireRequest> requests;
    std::ifstream log(log_path_);
    size_t index = 0;
    for (std::string line; std::getline(log, line); ++index) {
      if (index < from) continue;
      std::istringstream words(line);
      std::string channel, what;
      int number = 0;
      if (!(words >> channel >> number >> what) || channel == "udp") continue;
      if (what == kInformation) {
        requests.push_back({number, kInformation});
        continue;
      }
      if (what != "request") continue;
      std::string hex;
      for (std::string part; words >> part;) hex += part;
      if (CodeOf(hex) == kStatusCode || hex == kReadChars) continue;
      requests.push_back({number, hex});
    }
    return requests;
  }
  bool LogHas(std::string_view text) {
    std::ifstream log(log_path_);
    for (std::string line; std::getline(log, line);) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  size_t LogLines() {
    std::ifstream log(log_path_);
    size_t count = 0;
    for (std::string line; std::getline(log, line);) ++count;
    return count;
  }
  // The requests of `wire` grouped by connection, in the order the
  // connections came: {codes of connection 1}, {codes of connection 2}...
  static std::vector<std::vector<std::string>> ByConnection(const std::vector<WireRequest>& wire) {
    std::vector<std::vector<std::string>> connections;
    int last = -1;
    for (const WireRequest& request : wire) {
      if (request.connection != last || connections.empty()) connections.emplace_back();
      last = request.connection;
      connections.back().push_back(CodeOf(request.hex));
    }
    return connections;
  }
  // A read first (server mode needs a valid record), then the password.
  void EnterServerMode() {
    ASSERT_TRUE(Select(u"Local Info/Dev Info"));
    ASSERT_TRUE(ReadDone());
    const uint64_t watch = ui::WatchDialogOpens([](ui::HWND dialog) {
      if (ui::GetWindowTextW(dialog) != u"Password Verify") return;
      ui::SetDlgItemTextW(dialog, kPasswordEdit, u"123456");
      ui::PostMessageW(dialog, ui::WM_COMMAND, ui::IDOK_COMMAND, 0);
    });
    const size_t before = SettingsConnections().size();
    ASSERT_TRUE(Driver().click(kServerModeRadio));
    ui::UnwatchDialogOpens(watch);
    ASSERT_TRUE(ReadsAfter(before));
    ASSERT_EQ(Shared().serverMode.load(), 1u);
  }
  // Opened, settled, in server mode when asked, and `node` selected and
  // read.
  enum class Mode { Client, Server };
  void OpenAt(const std::u16string& node, Mode mode = Mode::Client) {
    Open();
    ASSERT_TRUE(Settled());
    if (mode == Mode::Server) EnterServerMode();
    ASSERT_TRUE(Select(node));
    ASSERT_TRUE(ReadDone());
  }
  // In server mode, where Modify is enabled, the text typed after Modify.
  void EditCustomerChars(std::u16string_view text) {
    Open();
    ASSERT_TRUE(Settled());
    EnterServerMode();
    ASSERT_TRUE(Driver().click(kModifyButton));
    ui::SetDlgItemTextW(window_, kCustomerCharsEdit, text);
  }
  // The list row whose name is `name`, or -1.
  int RowOf(std::u16string_view name) {
    const auto rows = Driver().items(kListId);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].empty() && rows[i][0] == name) return static_cast<int>(i);
    }
    return -1;
  }
  void EditValue(std::u16string_view name, std::u16string_view value) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0) << text::ToUtf8(name);
    ASSERT_TRUE(ui::ListView_SetItemText(ui::GetDlgItem(window_, kListId), row, 1, value));
  }
  std::u16string ValueOf(std::u16string_view name) {
    const int row = RowOf(name);
    return row < 0 ? u"" : Driver().cell(kListId, row, 1);
  }
  Bytes Block(const char* read_code) { return State().Block(read_code).value_or(Bytes{}); }
  size_t Boxes() const { return boxes_.Calls().size(); }
  int Selected(int combo) {
    return static_cast<int>(
        ui::SendMessageW(ui::GetDlgItem(window_, combo), ui::CB_GETCURSEL, 0, 0));
  }
};

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// A block packet as the log shows it: the magic, the code, the payload.
bool IsBlockWrite(const std::string& hex, const std::string& code, const Bytes& payload) {
  static constexpr size_t kHeadHex = 40;
  return hex.size() == kHeadHex + 2 * payload.size() && CodeOf(hex) == code &&
         hex.substr(kHeadHex) == Hex(payload);
}

TEST_F(WorkerThreadsTest, WriteSendsTheEditedNodeWithTheReplyPauseThenReadsItBack) {
  sys::TestClock clock;
  OpenAt(u"Basic Mode/Function Setup");
  ASSERT_EQ(ValueOf(u"SleepMode"), u"0");
  EditValue(u"SleepMode", u"30");
  const size_t from = LogLines();
  const size_t sleeps = clock.Sleeps().size();
  ASSERT_TRUE(Driver().click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());

  // What the list showed is what went out: the list's record is written.
  Bytes expected(31, 0);
  expected[5] = 30;
  const auto wire = Wire(from);
  const auto connections = ByConnection(wire);
  ASSERT_EQ(connections.size(), 2u) << ::testing::PrintToString(connections);
  ASSERT_EQ(connections[0], std::vector<std::string>{"1C030100"});
  EXPECT_TRUE(IsBlockWrite(wire[0].hex, "1C030100", expected)) << wire[0].hex;
  EXPECT_EQ(connections[1], std::vector<std::string>{"1C020100"});  // the node's groups
  EXPECT_EQ(Block("1C020100"), expected);
  // The group's pause, then the port's wait for the reply.
  const auto all = clock.Sleeps();
  const std::vector<uint32_t> paced = {kGroupPauseMs, kWriteReplyPauseMs};
  EXPECT_NE(std::search(all.begin() + static_cast<ptrdiff_t>(sleeps), all.end(), paced.begin(),
                        paced.end()),
            all.end());
  EXPECT_EQ(ValueOf(u"SleepMode"), u"30");
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(Shared().idle->IsSet());
  EXPECT_TRUE(Driver().enabled(kWriteButton));
  EXPECT_TRUE(Driver().enabled(kReadButton));
}

TEST_F(WorkerThreadsTest, AWriteOfTheAccessoryGroupCommitsWaitsForThePrinterAndDisarms) {
  sys::TestClock clock;
  OpenAt(u"Option", Mode::Server);
  const size_t from = LogLines();
  ASSERT_TRUE(Driver().click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());
  const auto connections = ByConnection(Wire(from));
  ASSERT_GE(connections.size(), 3u) << ::testing::PrintToString(connections);
  // The block, then maintenance-begin and the commit on that connection.
  EXPECT_EQ(connections.front(), (std::vector<std::string>{"1C030A00", kBegin, kCommit}));
  // The device queries of the wait for the printer, then the read.
  for (size_t i = 1; i + 1 < connections.size(); ++i)
    EXPECT_EQ(connections[i], std::vector<std::string>{kInformation}) << i;
  EXPECT_EQ(connections.back(), std::vector<std::string>{"1C020A00"});
  EXPECT_EQ(Shared().host.commitArmed.load(), 0u);
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(WorkerThreadsTest, AValueItsItemRefusesShowsItsBoxAndSendsNothing) {
  sys::TestClock clock;
  OpenAt(u"Basic Mode/Function Setup");
  EditValue(u"SleepMode", u"121");
  const size_t from = LogLines();
  ASSERT_TRUE(Driver().click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());
  EXPECT_TRUE(Wire(from).empty());
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text,
            u"Parameter \"SleepMode\" out of the range. Input again please");
  EXPECT_EQ(Block("1C020100"), Bytes(31, 0));
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_TRUE(Driver().enabled(kWriteButton));
}

TEST_F(WorkerThreadsTest, CancelInTheFactoryEdsWarningWritesNothingAndEndsTheJobState) {
  sys::TestClock clock;
  Open();
  ASSERT_TRUE(Settled());
  EnterServerMode();
  const size_t reads = SettingsConnections().size();
  // The EDS group is never shown: its button's command, as a click sends it.
  ui::PostMessageW(window_, ui::WM_COMMAND, kFactoryEdsRadio, 0);
  ASSERT_TRUE(ReadsAfter(reads));
  ASSERT_EQ(Shared().factoryEds.load(), 1u);
  uint32_t running_at_box = 0;
  boxes_.SetHandler([&](const ui::MessageBoxCall&) {
    running_at_box = Shared().jobRunning.load();
    return ui::IDCANCEL;
  });
  const size_t from = LogLines();
  ASSERT_TRUE(Driver().click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());
  EXPECT_TRUE(Wire(from).empty());
  ASSERT_EQ(Boxes(), 1u);
  const ui::MessageBoxCall box = boxes_.Calls()[0];
  EXPECT_EQ(box.text, LoadUiString(kTextFactoryEdsWarning));
  EXPECT_EQ(box.caption, u"Warning");
  EXPECT_EQ(box.type, ui::MB_OKCANCEL | ui::MB_ICONWARNING);
  EXPECT_EQ(running_at_box, 1u);              // WM_JOB_RUNNING came first
  EXPECT_EQ(Shared().jobRunning.load(), 0u);  // and WM_JOB_IDLE last
  EXPECT_TRUE(Shared().idle->IsSet());
  for (int id : kJobIdleSet) EXPECT_TRUE(Driver().enabled(id)) << id;
}

// An import as the configuration files make one: its values in the list's
// record, its groups in the import mask, the import pending.
void ImportAsAFileWould(VE930DaduvarErudEve& dialog, uint64_t groups, uint8_t value) {
  ASSERT_TRUE(dialog.RunOnDialogThread([&] {
    for (const BlockGroup& group : kBlockGroups) {
      if (!(groups & group.bit)) continue;
      auto block = dialog.items().record.Block(group.bit);
      std::fill(block.begin(), block.end(), value);
    }
    dialog.shared().importGroups = groups;
    dialog.shared().importPending = 1;
    ui::EnableWindow(dialog.GetDlgItem(kWritePresentRadio), true);
    ui::EnableWindow(dialog.GetDlgItem(kWriteAllRadio), true);
  }));
}

TEST_F(WorkerThreadsTest, WriteAllConfigSendsExactlyTheImportedGroupsAndEmptiesTheMask) {
  sys::TestClock clock;
  OpenAt(u"Basic Mode/Function Setup");
  ImportAsAFileWould(*dialog_.load(), 0x200 | 0x400, 7);
  const size_t from = LogLines();
  ASSERT_TRUE(Driver().click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());
  const auto wire = Wire(from);
  const auto connections = ByConnection(wire);
  ASSERT_EQ(connections.size(), 2u) << ::testing::PrintToString(connections);
  EXPECT_EQ(connections[0], (std::vector<std::string>{"1C030300", "1C030400"}));
  EXPECT_TRUE(IsBlockWrite(wire[0].hex, "1C030300", Bytes(10, 7)));
  EXPECT_EQ(Block("1C020400"), Bytes(32, 7));
  EXPECT_EQ(connections[1], std::vector<std::string>{"1C020100"});  // the node read back
  EXPECT_EQ(Shared().importGroups.load(), 0u);
  EXPECT_EQ(Shared().importPending.load(), 0u);
  EXPECT_FALSE(Driver().enabled(kWriteAllRadio));
}

TEST_F(WorkerThreadsTest, WritePresentConfigWithAnImportPendingSendsOnlyTheNode) {
  sys::TestClock clock;
  OpenAt(u"Basic Mode/Function Setup");
  ImportAsAFileWould(*dialog_.load(), 0x80 | 0x400, 9);
  ASSERT_TRUE(Driver().click(kWritePresentRadio));
  const size_t from = LogLines();
  ASSERT_TRUE(Driver().click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());
  const auto connections = ByConnection(Wire(from));
  ASSERT_FALSE(connections.empty());
  EXPECT_EQ(connections[0], std::vector<std::string>{"1C030100"});
  EXPECT_EQ(Block("1C020400"), Bytes(32, 0));
}

class WorkerThreadsOverTcp : public WorkerThreadsTest {
 protected:
  bool OverTcp() const override { return true; }
};

// The printer drops the connection on the last group, after the accessory
// group armed the commit: the commit cannot be written on that connection.
TEST_F(WorkerThreadsOverTcp, AFailedCommitShowsText89AndKeepsTheImportPending) {
  Open();
  ASSERT_TRUE(Settled());
  EnterServerMode();
  constexpr uint64_t kImported = 0x8000 | 0x10000;
  ImportAsAFileWould(*dialog_.load(), kImported, 1);
  std::string error;
  ASSERT_TRUE(State().SetNamed("fault.1C030801", "close", &error)) << error;
  const size_t boxes = Boxes();
  const size_t connections = SettingsConnections().size();
  ASSERT_TRUE(Driver().click(kWriteButton));
  ASSERT_TRUE(WorkerEnded());
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(boxes_.Calls().back().text, LoadUiString(kTextConnectionLost));
  EXPECT_EQ(boxes_.Calls().back().caption, u"Error");
  EXPECT_EQ(Shared().importPending.load(), 1u);
  EXPECT_EQ(Shared().importGroups.load(), kImported);
  EXPECT_EQ(Shared().host.commitArmed.load(), 1u);  // the next exchange commits
  EXPECT_TRUE(Shared().host.unavailableGroups.load() & kCommitUnavailable);
  EXPECT_EQ(SettingsConnections().size(), connections + 1);  // no read-back
  EXPECT_TRUE(Driver().enabled(kWriteButton));               // the write can be retried
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
}

// The printer is killed right after the commit, while the wait for a
// restarting printer holds its first pause (real time here: the port's TCP
// waits follow the platform clock). Its address still answers the echo but
// refuses connections and leaves the device query unanswered: one query,
// and the Write reports the lost printer instead of asking the dead
// address for half a minute.
TEST_F(WorkerThreadsOverTcp, APrinterKilledRightAfterTheCommitIsReportedAfterOneQuery) {
  OpenAt(u"Option", Mode::Server);
  const Bytes commit = {0x1D, 0x01, 0x30};
  const size_t from = LogLines();
  const size_t boxes = Boxes();
  ASSERT_TRUE(Driver().click(kWriteButton));
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        const auto requests = sim_->Requests();
        return std::find(requests.begin(), requests.end(), commit) != requests.end();
      },
      kWaitMs));
  const uint32_t address = sim_->address();
  sim_.reset();
  test::DeadPrinterAddress dead(address);
  ASSERT_TRUE(dead.bound());
  // The first pause and the one unanswered query run on the real clock.
  ASSERT_TRUE(ui::WaitUntil([&] { return dialog_.load()->running_workers() == 1; },
                            kRefreshFirstPauseMs + 2 * kWaitMs) &&
              Driver().sync());
  EXPECT_EQ(dead.Queries(), 1u);
  // The block, maintenance-begin and the commit; the read-back found no printer.
  EXPECT_EQ(ByConnection(Wire(from)),
            (std::vector<std::vector<std::string>>{{"1C030A00", kBegin, kCommit}}));
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(boxes_.Calls().back().text, LoadUiString(kTextConnectionLost));
  EXPECT_EQ(Shared().host.commitArmed.load(), 0u);
  EXPECT_EQ(Shared().recordValid.load(), 0u);
  EXPECT_EQ(Shared().jobRunning.load(), 0u);
  EXPECT_FALSE(Driver().enabled(kWriteButton));
}

// The maintenance command's wire after `from`: the three connections of
// the brackets and the command, then the device queries, then the read.
void ExpectMaintenanceCommand(const std::vector<std::vector<std::string>>& connections,
                              const std::string& command, const std::string& read) {
  ASSERT_GE(connections.size(), 5u) << ::testing::PrintToString(connections);
  EXPECT_EQ(connections[0], std::vector<std::string>{kBegin});
  EXPECT_EQ(connections[1], std::vector<std::string>{command});
  EXPECT_EQ(connections[2], std::vector<std::string>{kEnd});
  for (size_t i = 3; i + 1 < connections.size(); ++i)
    EXPECT_EQ(connections[i], std::vector<std::string>{kInformation}) << i;
  EXPECT_EQ(connections.back(), std::vector<std::string>{read});
}

// The click that starts a worker disables the worker's controls itself, on
// the dialog's thread, before the worker runs: a second click (or a Read
// beside a Write) that the dialog takes meanwhile meets them disabled, and
// one worker alone talks to the printer.
TEST_F(WorkerThreadsTest, AClickDisablesTheWorkersControlsBeforeItsThreadRuns) {
  struct Case {
    int button;
    std::vector<int> held;  // the controls its worker disables
    std::vector<std::vector<std::string>> wire;
  };
  const Case cases[] = {
      {kWriteButton,
       {kDisableSet.begin(), kDisableSet.end()},
       {{"1C030100"}, {"1C020100"}}},  // the write, then the node's read-back
      {kReadButton, {kDisableSet.begin(), kDisableSet.end()}, {{"1C020100"}}},
      {kRestoreButton, {kMaintenanceSet.begin(), kMaintenanceSet.end()}, {}},  // below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    sys::TestClock clock;
    OpenAt(u"Basic Mode/Function Setup");
    EditValue(u"SleepMode", u"30");
    const size_t from = LogLines();
    std::vector<int> enabled;
    ASSERT_TRUE(dialog_.load()->RunOnDialogThread([&] {
      ui::SendMessageW(ui::GetDlgItem(window_, c.button), ui::BM_CLICK, 0, 0);
      for (int id : c.held) {
        if (ui::IsWindowEnabled(ui::GetDlgItem(window_, id))) enabled.push_back(id);
      }
      // Taken before the worker runs: they meet the controls disabled.
      for (int id : {c.button, kWriteButton, kReadButton, kRestoreButton})
        ui::SendMessageW(ui::GetDlgItem(window_, id), ui::BM_CLICK, 0, 0);
    }));
    EXPECT_EQ(enabled, std::vector<int>{});
    ASSERT_TRUE(WorkerEnded());
    if (c.button == kRestoreButton) {
      ExpectMaintenanceCommand(ByConnection(Wire(from)), "1D0240", "1C020100");
    } else {
      EXPECT_EQ(ByConnection(Wire(from)), c.wire);
    }
    Close();
  }
}

TEST_F(WorkerThreadsTest, RestoreSendsTheCommandOfItsModeBetweenTheBracketsThenReads) {
  struct Case {
    bool server;
    const char* command;
    const char16_t* node;
    const char* read;
    const char* restored;  // a group of the mode, back to its factory bytes
    size_t size;
  };
  const Case cases[] = {{false, "1D0240", u"Basic Mode/Function Setup", "1C020100", "1C020100", 31},
                        {true, "1D0245", u"Function Setup", "1C020600", "1C020600", 36}};
  for (const Case& c : cases) {
    sys::TestClock clock;
    OpenAt(c.node, c.server ? Mode::Server : Mode::Client);
    ASSERT_TRUE(State().SetBlock(c.restored, Bytes(c.size, 0x5A)));
    const size_t from = LogLines();
    ASSERT_TRUE(Driver().click(kRestoreButton));
    ASSERT_TRUE(WorkerEnded());
    ExpectMaintenanceCommand(ByConnection(Wire(from)), c.command, c.read);
    EXPECT_EQ(Block(c.restored), Bytes(c.size, 0)) << c.command;
    EXPECT_EQ(Boxes(), 0u) << c.command;
    EXPECT_EQ(Shared().recordValid.load(), 1u) << c.command;
    for (int id : kMaintenanceEndSet) EXPECT_TRUE(Driver().enabled(id)) << id;
    EXPECT_EQ(Driver().enabled(kFactoryEdsRadio), c.server);
    Close();
  }
}

TEST_F(WorkerThreadsTest, APrinterSilentAfterTheRestoreGivesText688AndGotTheBracketsEnd) {
  sys::TestClock clock;
  OpenAt(u"Basic Mode/Function Setup");
  std::string error;
  ASSERT_TRUE(State().SetNamed("fault.restore", "quiet:40", &error)) << error;
  const size_t from = LogLines();
  ASSERT_TRUE(Driver().click(kRestoreButton));
  ASSERT_TRUE(WorkerEnded());
  const auto connections = ByConnection(Wire(from));
  ASSERT_GE(connections.size(), 4u) << ::testing::PrintToString(connections);
  EXPECT_EQ(connections[1], std::vector<std::string>{"1D0240"});
  EXPECT_EQ(connections[2], std::vector<std::string>{kEnd});
  EXPECT_EQ(connections.back(), std::vector<std::string>{kInformation});  // no read
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, LoadUiString(kTextPrinterGone));
  EXPECT_EQ(boxes_.Calls()[0].caption, u"Error");
  EXPECT_EQ(Shared().recordValid.load(), 0u);
  EXPECT_FALSE(Driver().enabled(kWriteButton));
  for (int id : kMaintenanceEndSet) EXPECT_TRUE(Driver().enabled(id)) << id;
}

// 1046 is never shown; its command starts the thread all the same.
TEST_F(WorkerThreadsTest, ClearingTheCleaningInformationSendsItsCommandBetweenTheBrackets) {
  sys::TestClock clock;
  State().SetCleaning(Bytes(72, 0x11));
  OpenAt(u"Basic Mode/Function Setup");
  EXPECT_FALSE(Driver().visible(kClearCleaningButton));
  const size_t from = LogLines();
  ui::PostMessageW(window_, ui::WM_COMMAND, kClearCleaningButton, 0);
  ASSERT_TRUE(Driver().sync());  // the command started the thread
  ASSERT_TRUE(WorkerEnded());
  ExpectMaintenanceCommand(ByConnection(Wire(from)), "1D0252", "1C020100");
  EXPECT_EQ(State().cleaning(), Bytes(72, 0));
}

TEST(CustomerChars, TheBlockHoldsTheEntriesAndAtMost25BytesOfText) {
  const CustomerChars hello = CustomerCharsBlock(1, 1, u"HELLO");
  EXPECT_EQ(hello[0], 1);
  EXPECT_EQ(hello[1], 1);
  EXPECT_EQ(std::string(hello.begin() + 2, hello.begin() + 7), "HELLO");
  EXPECT_TRUE(std::all_of(hello.begin() + 7, hello.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(CustomerCharsText(hello), u"HELLO");
  const CustomerChars none = CustomerCharsBlock(-1, -1, u"");  // no entry selected
  EXPECT_EQ(none, CustomerChars{});
  const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const CustomerChars cut = CustomerCharsBlock(0, 2, letters);
  EXPECT_EQ(cut.back(), 0);
  EXPECT_EQ(CustomerCharsText(cut), letters.substr(0, 25));
  // A character of several bytes is not cut in half.
  const CustomerChars wide = CustomerCharsBlock(0, 0, std::u16string(24, u'A') + u"\u00e9");
  EXPECT_EQ(CustomerCharsText(wide), std::u16string(24, u'A'));
}

TEST(CustomerChars, AReplyGivesBytes5To32WithZerosWhereItEndsAndTheLastByteZero) {
  struct Case {
    Bytes reply;
    Bytes block;
  };
  Bytes full = {0x1D, 0x52, 0x74, 0x1C, 0x00};
  for (int i = 0; i < 30; ++i) full.push_back(static_cast<uint8_t>('a' + i % 26));
  Bytes taken(full.begin() + 5, full.begin() + 33);
  taken.back() = 0;
  const Case cases[] = {
      {full, taken},
      {{0x1D, 0x52, 0x74, 0x1C, 0x00, 1, 2, 'H', 'I'}, {1, 2, 'H', 'I'}},
      {{0x1D, 0x52, 0x74}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Bytes expected = c.block;
    expected.resize(kCustomerCharsSize);
    const CustomerChars block = CustomerCharsOfReply(c.reply);
    EXPECT_EQ(Bytes(block.begin(), block.end()), expected) << c.reply.size();
  }
}

TEST_F(WorkerThreadsTest, TheCustomerCharactersAreReadIntoTheirControlsAtTheStart) {
  Bytes block(28, 'A');  // the text fills bytes 2 to 27
  block[0] = 1;          // Show
  block[1] = 2;          // Scroll
  State().SetCustomer(block);
  Open();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Driver().text(kCustomerCharsEdit), std::u16string(25, u'A'));
  EXPECT_EQ(Selected(kAlignmentCombo), 2);
  EXPECT_EQ(Selected(kShowCharsCombo), 1);
  Bytes held(28, 'A');
  held[0] = 1;
  held[1] = 2;
  held[27] = 0;
  EXPECT_EQ(Bytes(Shared().customerChars.begin(), Shared().customerChars.end()), held);
}

TEST_F(WorkerThreadsTest, SavedCustomerCharactersAreWrittenThenCommittedAndViewedAgain) {
  const std::filesystem::path folder = QVK_SNAPSHOT_DIR;
  std::filesystem::create_directories(folder);
  sys::TestClock clock;
  EditCustomerChars(u"HELLO");
  ui::UiDriver driver = Driver();
  ui::SendMessageW(ui::GetDlgItem(window_, kShowCharsCombo), ui::CB_SETCURSEL, 1, 0);  // Show
  ui::SendMessageW(ui::GetDlgItem(window_, kAlignmentCombo), ui::CB_SETCURSEL, 1, 0);  // Center
  ASSERT_TRUE(driver.sync());
  std::string error;
  ASSERT_TRUE(ui::SnapshotWindow(window_, folder / "main_dialog_customer_chars_1033.png", &error))
      << error;
  const size_t from = LogLines();
  ASSERT_TRUE(driver.click(kSaveCharsButton));
  ASSERT_TRUE(WorkerEnded());

  Bytes block(28, 0);
  block[0] = 1;
  block[1] = 1;
  const std::string hello = "HELLO";
  std::copy(hello.begin(), hello.end(), block.begin() + 2);
  const auto wire = Wire(from);
  ASSERT_GE(wire.size(), 5u);
  EXPECT_EQ(wire[0].hex, "1D57741C00" + Hex(block));
  EXPECT_EQ(wire[0].hex.size(), 2 * 33u);
  // The printer tells the three commands of the second write apart.
  const char* const closing[] = {kBegin, kCommit, kEnd};
  for (size_t i = 0; i < std::size(closing); ++i) {
    EXPECT_EQ(wire[1 + i].hex, closing[i]) << i;
    EXPECT_EQ(wire[1 + i].connection, wire[0].connection) << i;
  }
  // Then the wait for the printer.
  for (size_t i = 4; i < wire.size(); ++i) EXPECT_EQ(wire[i].hex, kInformation) << i;
  EXPECT_EQ(State().customer(), block);
  // Back to viewing.
  EXPECT_FALSE(driver.visible(kSaveCharsButton));
  EXPECT_FALSE(driver.visible(kLeaveEditingButton));
  EXPECT_TRUE(driver.visible(kModifyButton));
  EXPECT_FALSE(driver.enabled(kAlignmentCombo));
  EXPECT_FALSE(driver.enabled(kShowCharsCombo));
  EXPECT_TRUE(ui::GetWindowLongPtrW(ui::GetDlgItem(window_, kCustomerCharsEdit), ui::GWL_STYLE) &
              ui::ES_READONLY);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_TRUE(driver.enabled(kReadButton));
}

TEST_F(WorkerThreadsTest, CustomerCharactersThatCannotBeWrittenStayInEditing) {
  sys::TestClock clock;
  EditCustomerChars(u"HELLO");
  ui::UiDriver driver = Driver();
  sim_.reset();  // the printer is gone: its port does not open
  ASSERT_TRUE(driver.click(kSaveCharsButton));
  ASSERT_TRUE(WorkerEnded());
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, LoadUiString(kTextConnectionLost));
  EXPECT_EQ(boxes_.Calls()[0].caption, kProgramName);
  EXPECT_EQ(boxes_.Calls()[0].type, ui::MB_OK);
  for (int id : kCharsEditingSet) EXPECT_TRUE(driver.enabled(id)) << id;
  EXPECT_TRUE(driver.visible(kSaveCharsButton));
  EXPECT_FALSE(ui::GetWindowLongPtrW(ui::GetDlgItem(window_, kCustomerCharsEdit), ui::GWL_STYLE) &
               ui::ES_READONLY);
}

// The window is closed while the write waits for the lock: the write still
// goes out whole, commit included, and nothing waits for the printer then.
TEST_F(WorkerThreadsTest, AWriteUnderWayWhenTheDialogEndsGoesOutWhole) {
  sys::TestClock clock;
  OpenAt(u"Option", Mode::Server);
  const size_t reads = SettingsConnections().size();
  ui::PostMessageW(window_, ui::WM_COMMAND, kFactoryEdsRadio, 0);
  ASSERT_TRUE(ReadsAfter(reads));
  VE930DaduvarErudEve* dialog = dialog_.load();
  std::atomic<bool> asked{false};
  boxes_.SetHandler([&](const ui::MessageBoxCall&) {
    asked = true;
    return ui::IDOK;
  });
  const size_t from = LogLines();
  {
    std::unique_lock hold(Shared().host.settingsLock);
    ASSERT_TRUE(Driver().click(kWriteButton));
    ASSERT_TRUE(ui::WaitUntil([&] { return asked.load(); }, kWaitMs));
    ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return dialog->shared().shuttingDown.load() == 1; }, kWaitMs));
  }
  ui_thread_.join();  // the dialog's end let the write finish
  window_ = nullptr;
  // The commit is not answered: the printer may log it after the dialog ended.
  const std::vector<std::vector<std::string>> whole{{"1C030A00", kBegin, kCommit}};
  ui::WaitUntil([&] { return ByConnection(Wire(from)) == whole; }, kWaitMs);
  EXPECT_EQ(ByConnection(Wire(from)), whole);
}

// A status reply whose head does not repeat the request's is another
// exchange's: the record may no longer be the printer's.
TEST_F(WorkerThreadsTest, AStatusReplyWithAWrongHeadMakesTheRecordInvalid) {
  sys::TestClock clock;  // the poller asks only when it is asked to
  OpenAt(u"Basic Mode/Function Setup");
  ASSERT_EQ(Shared().recordValid.load(), 1u);
  std::string error;
  ASSERT_TRUE(State().SetNamed("fault.status", "head", &error)) << error;
  Shared().statusRequest->Set();
  ASSERT_TRUE(ui::WaitUntil([&] { return LogHas("fault status head"); }, kWaitMs));
  // The poll that got the reply ends by clearing the flag.
  EXPECT_TRUE(ui::WaitUntil([&] { return Shared().recordValid.load() == 0; }, kWaitMs));
}

// A job announced on the pipe while a status poll waits for its reply: the
// lost poll gives the controls back, but the job is not taken as ended.
TEST_F(WorkerThreadsTest, APollLostDuringAJobReleasesTheControlsAndKeepsTheJobRunning) {
  sys::TestClock clock;  // the poller asks only when it is asked to
  printerport::PortSettings settings = Patient();
  settings.usbExchangeWaitMs = 3000;  // the job is announced meanwhile
  settings.failuresAreMinusOne = true;
  Open(1033, settings);
  ASSERT_TRUE(Settled());
  std::string error;
  ASSERT_TRUE(State().SetNamed("fault.status", "delay:20000", &error)) << error;
  Shared().statusRequest->Set();
  // The printer took the request and holds its reply back.
  ASSERT_TRUE(ui::WaitUntil([&] { return LogHas("fault status delay"); }, kWaitMs));
  ui::SendMessageW(window_, WM_JOB_RUNNING, 0, 0);
  const uint32_t done = Shared().pollsDone;
  ASSERT_TRUE(ui::WaitUntil([&] { return Shared().pollsDone > done; }, kWaitMs));
  ASSERT_TRUE(Driver().sync());
  EXPECT_EQ(Shared().jobRunning.load(), 1u);
  EXPECT_FALSE(Shared().idle->IsSet());
  EXPECT_EQ(Shared().recordValid.load(), 0u);
  for (int id : kJobIdleSet) EXPECT_TRUE(Driver().enabled(id)) << id;
}
}  // namespace
}  // namespace qvk::utility
