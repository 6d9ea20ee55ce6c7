#include "utilitytool/statusmonitor/status_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/ipc/event.h"
#include "platform/registry/registry.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/controls_testing.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/ui_testing.h"
#include "utilitytool/statusmonitor/job_list.h"
#include "utilitytool/statusmonitor/status_pipe_server.h"
#include "utilitytool/statusmonitor/status_printers_fixture.h"
#include "utilitytool/statusmonitor/status_window_threads.h"
#include "utilitytool/statusmonitor/texts/status_text.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

using ui::HWND;
using ui::UiDriver;

PrintStatusRecord Record(std::u16string_view printer, uint32_t error, uint32_t warning,
                         int32_t show, int32_t kind = 1, uint32_t job = 7) {
  PrintStatusRecord record{};
  text::CopyBounded(record.szPrinterName, printer);
  text::CopyBounded(record.szSerialNo, u"SN123");
  text::CopyBounded(record.szPortName, u"USB001");
  record.dwDeviceId = 42;
  record.dwJobId = job;
  record.dwErrCode = error;
  record.dwWrnCode = warning;
  record.bShow = show;
  record.nMessageKind = kind;
  return record;
}

StatusQueueItem Item(int32_t kind, uint32_t error, uint32_t warning, int32_t show,
                     uint32_t job = 7) {
  StatusQueueItem item;
  item.dwJobId = job;
  item.nMessageKind = kind;
  item.dwErrCode = error;
  item.dwStatus = 0x4D000100;
  item.dwWrnCode = warning;
  item.bShow = show;
  item.nPages = 3;
  return item;
}

TEST(StatusWindowRules, WhenAWindowOpens) {
  struct Case {
    int32_t show;
    uint32_t error, warning;
    bool opens;
  } cases[] = {
      {1, kNoPrinterError, 0, true},     {0, kNoPrinterError, 0, false},
      {0, kNoPrinterError, 0x400, true}, {0, kNoPrinterError, 0x401, false},
      {0, 0x00450004, 0, true},          {0, 0x00450001, 0x2, true},
      {1, kNoPrinterError, 0x401, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShouldOpenStatusWindow(Record(u"P1", c.error, c.warning, c.show)), c.opens)
        << c.show << " " << std::hex << c.error << " " << c.warning;
  }
}

TEST(StatusWindowRules, MergeEntersNewJobsAndUpdatesKnownOnes) {
  JobMap jobs;
  bool entered = false;
  EXPECT_FALSE(MergeStatusRecord(jobs, Record(u"P1", 0x00450004, 2, 1), &entered));
  EXPECT_TRUE(entered);
  EXPECT_EQ(jobs.at(7).dwErrCode, 0x00450004u);
  EXPECT_FALSE(MergeStatusRecord(jobs, Record(u"P1", kNoPrinterError, 0x400, 1), &entered));
  EXPECT_FALSE(entered);
  EXPECT_EQ(jobs.at(7).dwErrCode, 0x45000201u);  // a lone 0x400 warning
  EXPECT_TRUE(MergeStatusRecord(jobs, Record(u"P1", 0x450001, 0, 1), &entered));
  EXPECT_EQ(jobs.size(), 1u);
}

TEST(StatusWindowRules, TheQueueThreadsRulesByKind) {
  struct Case {
    const char* rule;
    CurrentStatus before;
    StatusQueueItem item;
    bool inMap;
    uint32_t error, status, warning;
    bool wake, closeTimer, dropped;
  };
  CurrentStatus clear;
  CurrentStatus in_error;
  in_error.error = 0x00450004;
  CurrentStatus showing_error = in_error;
  const Case cases[] = {
      {"job start takes the entry's codes", clear, Item(kJobStarted, kNoPrinterError, 0, 1), true,
       kNoPrinterError, 0x4D000100, 0, false, false, false},
      {"an error wakes the status line", clear, Item(kStatusChanged, 0x00450004, 0, 0), true,
       0x00450004, 0x4D000100, 0, true, false, false},
      {"the same error shown again with the show flag does nothing", showing_error,
       Item(kStatusChanged, 0x00450004, 0, 1), true, 0x00450004, 0, 0, false, false, false},
      {"a clear after an error without the show flag starts the close", in_error,
       Item(kStatusChanged, kNoPrinterError, 0, 0), true, kNoPrinterError, 0x4D000100, 0, true,
       true, false},
      {"a clear after an error with the show flag keeps the window", in_error,
       Item(kPagePrinted, kNoPrinterError, 0, 1), true, kNoPrinterError, 0x4D000100, 0, true, false,
       false},
      {"a clear when already clear does nothing", clear,
       Item(kStatusChanged, kNoPrinterError, 0, 0), true, kNoPrinterError, 0, 0, false, false,
       false},
      {"a job end leaves no error and status 0x4D000201", in_error,
       Item(kJobEnded, 0x00450004, 2, 0), true, kNoPrinterError, kEncodingFailedStatus, 0, false,
       false, false},
      {"printer information takes the item's error", clear, Item(kPrinterInfo, 0x00450002, 0x1, 0),
       true, 0x00450002, 0x4D000100, 0x1, true, false, false},
      {"an accessory status sets the warning 0x004D0001", clear,
       Item(kAccessoryStatus, kNoPrinterError, 0, 0), true, kNoPrinterError, 0, kAccessoryWarning,
       true, false, false},
      {"an item whose job is not in the map is dropped", clear,
       Item(kStatusChanged, 0x00450004, 0, 0), false, kNoPrinterError, 0, 0, false, false, true},
  };
  for (const Case& c : cases) {
    JobMap jobs;
    if (c.inMap) {
      PrintStatusRecord record =
          Record(u"P1", c.item.dwErrCode, c.item.dwWrnCode, c.item.bShow, c.item.nMessageKind);
      record.dwStatus = c.item.dwStatus;
      MergeStatusRecord(jobs, record, nullptr);
    }
    CurrentStatus current = c.before;
    const QueueEffects effects = ApplyQueueItem(current, jobs, c.item);
    EXPECT_EQ(effects.dropped, c.dropped) << c.rule;
    EXPECT_EQ(current.error, c.error) << c.rule;
    EXPECT_EQ(current.status, c.status) << c.rule;
    EXPECT_EQ(current.warning, c.warning) << c.rule;
    EXPECT_EQ(effects.wakeStatusLine, c.wake) << c.rule;
    EXPECT_EQ(effects.startCloseTimer, c.closeTimer) << c.rule;
    if (c.item.nMessageKind == kJobEnded) {
      EXPECT_EQ(jobs.count(7), 0u) << c.rule;
    }
  }
}

// A dropped item wakes the list only when the map is empty: the window has
// nothing left to show and closes, whichever message emptied it.
TEST(StatusWindowRules, ADroppedItemWakesTheListOnlyWhenNoJobIsLeft) {
  const StatusQueueItem item = Item(kStatusChanged, 0x00450004, 0, 0);
  CurrentStatus current;
  JobMap empty;
  QueueEffects effects = ApplyQueueItem(current, empty, item);
  EXPECT_TRUE(effects.dropped);
  EXPECT_TRUE(effects.wakeJobList);

  JobMap another;
  PrintStatusRecord other = Record(u"P1", kNoPrinterError, 0, 0);
  other.dwJobId = item.dwJobId + 1;
  MergeStatusRecord(another, other, nullptr);
  effects = ApplyQueueItem(current, another, item);
  EXPECT_TRUE(effects.dropped);
  EXPECT_FALSE(effects.wakeJobList);
}

class StatusWindowTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(files::KnownFolderPath(files::KnownFolder::System)));
  }
  void TearDown() override {
    windows_.CloseAll();
    spool::ClearInjectedFailures();
    HostRootTest::TearDown();
  }
  static void AddPrinter(std::u16string_view name, uint32_t language) {
    qvk::test::AddPrinterWithLanguage(name, language);
  }
  // The printer's window as the first record of the job opens it, past its
  // opening delay; null when it does not show.
  HWND OpenJobWindow(std::u16string_view printer, uint32_t job, sys::TestClock& clock) {
    windows_.StartStatusWindowThread(Record(printer, kNoPrinterError, 0, 1, kJobStarted, job));
    HWND window = ui::WaitForWindow(std::u16string(printer) + u" Status Monitor");
    return window && UiDriver(window).advance(clock, kOpeningDelayMs) ? window : nullptr;
  }
  StatusWindowThreads windows_;
};

TEST_F(StatusWindowTest, StatusLineTexts) {
  ASSERT_TRUE(
      files::WritePrivateProfileStringW(u"English", u"45000000", u"Ready", StatusStringIniPath()));
  ASSERT_TRUE(files::WritePrivateProfileStringW(u"English", u"00000001", u"Ribbon low",
                                                StatusStringIniPath()));
  ASSERT_TRUE(files::WritePrivateProfileStringW(u"English", u"00450002", u"Card jam",
                                                StatusStringIniPath()));
  struct Case {
    uint32_t error, warning, status;
    int32_t kind;
    uint32_t accessory;
    const char16_t* text;  // null: left unchanged
  } cases[] = {
      {0x00450004, 0, 0, 1, 0, u"Error Status:\r\n\tErro code : 0x450004"},
      {0x00450002, 0, 0, 1, 0, u"Error Status:\r\n\tCard jam"},
      {kNoPrinterError, 0x401, 0, 1, 0, u"Warning Status:\r\n\tRibbon low|0x0400"},
      {kNoPrinterError, 0x2, 0, 1, 0, u"Warning Status:\r\n\t0x0002"},
      {kNoPrinterError, kAccessoryWarning, 0, 5, 3,
       u"Lumo-Scan Status:\r\n\tLumo-Scan Status Code : 0x0003 -- ok"},
      {kNoPrinterError, kAccessoryWarning, 0, 5, 0,
       u"Lumo-Scan Status:\r\n\tLumo-Scan Status Code : 0000 -- ok"},
      {kNoPrinterError, 0x400, 0, 1, 0, u"Main Status:\r\n\tReady"},
      {kNoPrinterError, 0, 0, 1, 0, u"Main Status:\r\n\tReady"},
      {kNoPrinterError, 0, kEncodingFailedStatus, 3, 0, nullptr},
  };
  for (const Case& c : cases) {
    CurrentStatus current;
    current.error = c.error;
    current.warning = c.warning;
    current.status = c.status;
    current.kind = c.kind;
    current.accessoryCode = c.accessory;
    current.accessoryText = u"ok";
    const auto text = StatusLineText(current, kLangEnglish);
    ASSERT_EQ(text.has_value(), c.text != nullptr) << std::hex << c.error << " " << c.warning;
    if (c.text) {
      EXPECT_EQ(*text, c.text);
    }
  }
}

TEST_F(StatusWindowTest, AnErrorOpensTheWindowWithItsTextsAndTheClearClosesItAfter2000Ms) {
  sys::TestClock clock;
  AddPrinter(u"P1", kLangEnglish);
  const uint32_t job = test::SubmitQueuedJob(u"P1");
  ASSERT_NE(job, 0u);
  windows_.StartStatusWindowThread(Record(u"P1", 0x00450004, 0, 0, kStatusChanged, job));
  HWND window = ui::WaitForWindow(u"P1 Status Monitor");
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  EXPECT_EQ(driver.text(IDC_SERIAL_LABEL), u"Device S/N:");
  EXPECT_EQ(driver.text(IDC_SERIAL), u"SN123");
  EXPECT_EQ(driver.text(IDC_DEVICE_ID), u"42");
  EXPECT_EQ(driver.text(IDC_PORT), u"USB001");
  EXPECT_EQ(driver.text(IDC_CANCEL_JOB), u"Cancel Job");
  const auto columns = ui::ListView_Columns(driver.item(IDC_JOB_LIST));
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_EQ(columns[3].text, u"Pages");
  EXPECT_EQ(ui::ListView_BkColor(driver.item(IDC_JOB_LIST)), kJobListBackground);
  const ui::RECT rect = ui::GetWindowRect(window);
  EXPECT_EQ(rect.right, 1920);
  EXPECT_EQ(rect.bottom, 1040);

  const HWND line = driver.item(IDC_STATUS_LINE);
  const ui::COLORREF normal = ui::ResolveControlColors(line).background;
  ASSERT_NE(normal, 0x009AFFu);
  ASSERT_TRUE(driver.advance(clock, kOpeningDelayMs));  // the opening record is queued
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return driver.text(IDC_STATUS_LINE) == u"Error Status:\r\n\tErro code : 0x450004"; }));
  // The error blinks the line's background once a second, opaque.
  ASSERT_TRUE(
      ui::WaitUntil([&] { return ui::ResolveControlColors(line).background == 0x009AFFu; }));
  EXPECT_FALSE(ui::ResolveControlColors(line).transparent);
  const ui::COLORREF blink[] = {normal, 0x009AFF, normal};
  for (ui::COLORREF expected : blink) {
    ASSERT_TRUE(driver.advance(clock, kBlinkPeriodMs - 1));
    EXPECT_NE(ui::ResolveControlColors(line).background, expected);
    ASSERT_TRUE(driver.advance(clock, 1));
    EXPECT_EQ(ui::ResolveControlColors(line).background, expected);
  }

  windows_.StartStatusWindowThread(
      Record(u"P1", kNoPrinterError, 0, 0, kStatusChanged, job));  // the same window
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return driver.text(IDC_STATUS_LINE).rfind(u"Main Status:\r\n", 0) == 0; }));
  EXPECT_EQ(ui::TopLevelWindows().size(), 1u);
  // The clear stops the blinking: the saved background, transparent again.
  ASSERT_TRUE(ui::WaitUntil([&] { return ui::ResolveControlColors(line).transparent; }));
  ASSERT_TRUE(driver.advance(clock, kCloseDelayMs - 1));
  EXPECT_EQ(ui::ResolveControlColors(line).background, normal);
  EXPECT_TRUE(ui::IsWindow(window));
  driver.advance(clock, 1);
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(window); }));
}

TEST_F(StatusWindowTest, TheShowFlagKeepsTheWindowOpenAndTheLabelsFollowThePrintersLanguage) {
  sys::TestClock clock;
  AddPrinter(u"P2", kLangChinese);
  const uint32_t job = test::SubmitQueuedJob(u"P2");
  ASSERT_NE(job, 0u);
  windows_.StartStatusWindowThread(Record(u"P2", kNoPrinterError, 0, 1, kJobStarted, job));
  HWND window = ui::WaitForWindow(u"P2 Status Monitor");
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  EXPECT_EQ(driver.text(IDC_SERIAL_LABEL), u"打印机设备序列号：");
  EXPECT_EQ(driver.text(IDC_CANCEL_JOB), u"取消任务");
  ASSERT_TRUE(driver.advance(clock, kOpeningDelayMs));
  windows_.StartStatusWindowThread(Record(u"P2", 0x00450004, 0, 1, kStatusChanged, job));
  ASSERT_TRUE(
      ui::WaitUntil([&] { return driver.text(IDC_STATUS_LINE).rfind(u"错误状态:\r\n", 0) == 0; }));
  windows_.StartStatusWindowThread(Record(u"P2", kNoPrinterError, 0, 1, kStatusChanged, job));
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return driver.text(IDC_STATUS_LINE).rfind(u"打印机状态:\r\n", 0) == 0; }));
  driver.advance(clock, 10 * kCloseDelayMs);
  EXPECT_TRUE(ui::IsWindow(window));
}

TEST_F(StatusWindowTest, EscapeAndReturnDoNotCloseTheWindowTheCloseBoxDoes) {
  windows_.StartStatusWindowThread(Record(u"P3", 0x00450004, 0, 1));
  HWND window = ui::WaitForWindow(u"P3 Status Monitor");
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  ASSERT_TRUE(driver.press(ui::VK_ESCAPE));
  ASSERT_TRUE(driver.press(ui::VK_RETURN));
  EXPECT_TRUE(ui::IsWindow(window));
  EXPECT_TRUE(driver.close());
}

TEST_F(StatusWindowTest, TwoPrintersGiveTwoWindowsAndTheTrayMenusExitClosesOne) {
  windows_.StartStatusWindowThread(Record(u"P1", 0x00450004, 0, 1));
  windows_.StartStatusWindowThread(Record(u"P2", 0x00450004, 0, 1));
  HWND first = ui::WaitForWindow(u"P1 Status Monitor");
  HWND second = ui::WaitForWindow(u"P2 Status Monitor");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ui::SendMessageW(first, WM_TRAY_NOTIFY, 5, ui::WM_RBUTTONUP), 1);
  ui::PopupMenuStandIn menu;
  menu.ChooseNext(kExitCommand);
  EXPECT_EQ(ui::SendMessageW(first, WM_TRAY_NOTIFY, kTrayIconId, ui::WM_RBUTTONUP), 0);
  ASSERT_EQ(menu.Calls().size(), 1u);
  EXPECT_EQ(menu.Calls()[0].items.at(0).text, u"Exit");
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(first); }));
  EXPECT_TRUE(ui::IsWindow(second));
}

TEST_F(StatusWindowTest, AWindowStartingWhileAnotherExistsForThePrinterEndsWithFour) {
  windows_.StartStatusWindowThread(Record(u"P4", 0x00450004, 0, 1));
  HWND window = ui::WaitForWindow(u"P4 Status Monitor");
  ASSERT_NE(window, nullptr);
  CStatusMonitorDlg second(Record(u"P4", 0x00450004, 0, 1));
  EXPECT_EQ(second.DoModal(), kAnotherWindowStarting);
  EXPECT_EQ(ui::TopLevelWindows().size(), 1u);
}

// The pipe server meets the real window threads: 200 "UpdateStatus" that
// clear the status of 200 installed queues, none of them shown, open no
// window and start no thread. An error for one of them opens its window on
// a thread of its own; the clear that follows reaches that window on another.
TEST_F(StatusWindowTest, ChangesNoWindowTakesStartNoThread) {
  sys::TestClock clock;
  StatusPipeServer server(windows_);
  const auto update = [&](std::u16string_view printer, uint32_t error, uint32_t job) {
    const std::u16string message = u"UpdateStatus/" + std::u16string(printer) + u"/" +
                                   text::FormatW(u"%u/0x%X/0/0/0/", job, error);
    server.HandleMessage(text::Utf16LeBytes(message + u'\0'), ::geteuid(),
                         [](std::u16string_view) {});
  };
  std::vector<std::u16string> printers;
  for (int n = 0; n < 200; ++n) printers.push_back(text::FormatW(u"Q%d", n));
  for (const auto& printer : printers) AddPrinter(printer, kLangEnglish);
  for (const auto& printer : printers) update(printer, kNoPrinterError, 7);
  EXPECT_EQ(server.RecordCount(), printers.size());
  EXPECT_EQ(windows_.ThreadsStarted(), 0u);
  EXPECT_TRUE(ui::TopLevelWindows().empty());

  const uint32_t job = test::SubmitQueuedJob(u"Q7");
  ASSERT_NE(job, 0u);
  update(u"Q7", 0x00450004, job);
  EXPECT_EQ(windows_.ThreadsStarted(), 1u);
  HWND window = ui::WaitForWindow(u"Q7 Status Monitor");
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  ASSERT_TRUE(driver.advance(clock, kOpeningDelayMs));  // the opening record is queued
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return driver.text(IDC_STATUS_LINE) == u"Error Status:\r\n\tErro code : 0x450004"; }));
  update(u"Q7", kNoPrinterError, job);
  EXPECT_EQ(windows_.ThreadsStarted(), 2u);
  EXPECT_TRUE(ui::WaitUntil(
      [&] { return driver.text(IDC_STATUS_LINE).rfind(u"Main Status:\r\n", 0) == 0; }));
  update(u"Q8", kNoPrinterError, 7);  // still nobody's
  EXPECT_EQ(windows_.ThreadsStarted(), 2u);
  EXPECT_EQ(ui::TopLevelWindows().size(), 1u);
}

std::vector<uint32_t> QueuedJobIds(std::u16string_view printer_name) {
  std::vector<uint32_t> ids;
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(printer_name, &printer)) return ids;
  spool::JOB_INFO_2W* queue = nullptr;
  spool::PRINTER_INFO_2W* info = nullptr;
  if (EnumPrinterJobs(printer, &queue, &info)) {
    for (uint32_t i = 0; i < info->cJobs; ++i) ids.push_back(queue[i].JobId);
    FreeJobBuffer(queue);
    FreeJobBuffer(info);
  }
  spool::ClosePrinter(printer);
  return ids;
}

// The README's road at its end, in one process: a window opened by an error
// holds the printer's one job; the job leaves the queue while the window
// reads it for the job's last status ("PageEnd"), after the printer's count
// said one job and before its jobs were read. The window keeps no row for a
// job the reading did not give: its list is empty, and it closes, whatever
// "EndPrintJob" then does.
TEST_F(StatusWindowTest, AJobThatLeavesWhileTheQueueIsReadLeavesNoRowAndTheWindowCloses) {
  constexpr uint32_t kOutOfRibbon = 0x45000301;
  sys::TestClock clock;
  AddPrinter(u"P6", kLangEnglish);
  const uint32_t job = test::SubmitQueuedJob(u"P6");
  ASSERT_NE(job, 0u);
  windows_.StartStatusWindowThread(Record(u"P6", kOutOfRibbon, 0, 0, kStatusChanged, job));
  HWND window = ui::WaitForWindow(u"P6 Status Monitor");
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  ASSERT_TRUE(driver.advance(clock, kOpeningDelayMs));
  ASSERT_TRUE(ui::WaitUntil([&] { return driver.rows(IDC_JOB_LIST) == 1; }));

  // The sizing call of the reading still sees the job; the reading does not.
  spool::RunBeforeNextCall(
      "EnumJobs",
      [job] {
        spool::PrinterHandle printer = nullptr;
        ASSERT_TRUE(spool::OpenPrinter(u"P6", &printer));
        EXPECT_TRUE(spool::SetJob(printer, job, spool::JOB_CONTROL_DELETE));
        spool::ClosePrinter(printer);
      },
      1);
  windows_.StartStatusWindowThread(Record(u"P6", kOutOfRibbon, 0, 0, kPagePrinted, job));
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(window); }))
      << "rows left: " << driver.rows(IDC_JOB_LIST);
  EXPECT_TRUE(QueuedJobIds(u"P6").empty());
  // Come after the window closed, the record may open one again (the printer
  // is still in error): its first reading of the queue finds no job, and it
  // closes.
  windows_.StartStatusWindowThread(Record(u"P6", kOutOfRibbon, 0, 0, kJobEnded, job));
  EXPECT_TRUE(ui::WaitUntil([&] {
    if (HWND again = ui::FindWindowW({}, u"P6 Status Monitor")) {
      UiDriver(again).advance(clock, kOpeningDelayMs);
    }
    return ui::TopLevelWindows().empty();
  }));
}

// The job ids of the list's rows, top to bottom.
std::vector<uint32_t> ListedJobIds(HWND list) {
  std::vector<uint32_t> ids;
  for (int row = 0; row < ui::ListView_GetItemCount(list); ++row)
    ids.push_back(static_cast<uint32_t>(ui::ListView_GetItemData(list, row)));
  return ids;
}

TEST_F(StatusWindowTest, TheJobListShowsTheQueueAndCancelJobDeletesTheSelectedJob) {
  sys::TestClock clock;
  AddPrinter(u"P5", kLangEnglish);
  const uint32_t first = test::SubmitQueuedJob(u"P5", u"front.prn");
  const uint32_t second = test::SubmitQueuedJob(u"P5", u"back.prn");
  const uint32_t third = test::SubmitQueuedJob(u"P5", std::u16string(130, u'x'));
  ASSERT_NE(third, 0u);
  HWND window = OpenJobWindow(u"P5", first, clock);
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  HWND list = driver.item(IDC_JOB_LIST);
  // A row's cells are filled one after another: wait for the last row's last.
  ASSERT_TRUE(ui::WaitUntil([&] {
    return driver.rows(IDC_JOB_LIST) == 3 && !driver.cell(IDC_JOB_LIST, 2, 4).empty();
  }));
  EXPECT_EQ(driver.cell(IDC_JOB_LIST, 0, 0), u"front.prn");
  EXPECT_EQ(driver.cell(IDC_JOB_LIST, 1, 0), u"back.prn");
  EXPECT_EQ(driver.cell(IDC_JOB_LIST, 2, 0), u"");   // 130 units: shown empty
  EXPECT_EQ(driver.cell(IDC_JOB_LIST, 0, 3), u"0");  // the current job: the status messages' count
  EXPECT_EQ(driver.cell(IDC_JOB_LIST, 1, 4).size(),
            std::u16string_view(u"2024/03/07 08:05:09").size());
  EXPECT_EQ(static_cast<uint32_t>(ui::ListView_GetItemData(list, 1)), second);

  // Without a selection: the message, and nothing changes.
  ui::MessageBoxStandIn boxes;
  ASSERT_TRUE(driver.click(IDC_CANCEL_JOB));
  ASSERT_EQ(boxes.Calls().size(), 1u);
  EXPECT_EQ(boxes.Calls()[0].text, u"Select a print job please");
  EXPECT_EQ(boxes.Calls()[0].caption, u"QVK7100SM");
  EXPECT_EQ(boxes.Calls()[0].type, ui::MB_OK);
  EXPECT_EQ(driver.rows(IDC_JOB_LIST), 3);
  EXPECT_EQ(QueuedJobIds(u"P5"), (std::vector<uint32_t>{first, second, third}));

  // The selected job leaves the queue and its row the list.
  ASSERT_TRUE(ui::ListView_SetItemState(list, 1, ui::LVIS_SELECTED, ui::LVIS_SELECTED));
  ASSERT_TRUE(driver.click(IDC_CANCEL_JOB));
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return driver.rows(IDC_JOB_LIST) == 2 && driver.enabled(IDC_CANCEL_JOB); }));
  EXPECT_EQ(driver.cell(IDC_JOB_LIST, 0, 0), u"front.prn");
  EXPECT_EQ(QueuedJobIds(u"P5"), (std::vector<uint32_t>{first, third}));
  EXPECT_EQ(boxes.Calls().size(), 1u);

  // With the last job gone the window closes itself. Each cancel waits for
  // the list to show the queue as it is: a row count alone is also met
  // halfway through a redraw of the list before it.
  for (size_t left = 2; left > 0; --left) {
    ASSERT_TRUE(ui::WaitUntil([&] {
      const std::vector<uint32_t> queued = QueuedJobIds(u"P5");
      return queued.size() == left && ListedJobIds(list) == queued &&
             driver.enabled(IDC_CANCEL_JOB);
    }));
    ASSERT_TRUE(ui::ListView_SetItemState(list, 0, ui::LVIS_SELECTED, ui::LVIS_SELECTED));
    // The last cancel may close the window before the click's sync comes back.
    ASSERT_TRUE(driver.click(IDC_CANCEL_JOB) || (left == 1 && !ui::IsWindow(window)));
  }
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(window); }));
  EXPECT_TRUE(QueuedJobIds(u"P5").empty());
}

// Ends the test program, saying why, when it is not disarmed within the
// bound: a window thread that hangs can be neither joined nor closed (the
// fixture's close would wait for it), and the case must still end with its
// reason rather than at CTest's time-out. Leaving the scope waits for one or
// the other.
class HangGuard {
 public:
  HangGuard(uint32_t bound_ms, std::string why)
      : thread_([this, bound_ms, why = std::move(why)] {
          if (disarmed_.Wait(bound_ms)) return;
          std::fprintf(stderr, "FAILED: %s\n", why.c_str());
          std::fflush(stderr);
          std::_Exit(1);
        }) {}
  ~HangGuard() { thread_.join(); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
  void Disarm() { disarmed_.Set(); }

 private:
  ipc::Event disarmed_{ipc::Event::ResetMode::Manual, false};
  std::thread thread_;
};

// The dialog's subclass that holds the window's thread on a Cancel Job click
// until the button (its reference data) is enabled again, without handling
// sends meanwhile: the click is then handled before the enabling's send.
ui::LRESULT HoldCancelClickUntilEnabled(HWND window, ui::UINT message, ui::WPARAM wparam,
                                        ui::LPARAM lparam, uintptr_t, uintptr_t button) {
  if (message == ui::WM_COMMAND && (wparam & 0xFFFF) == IDC_CANCEL_JOB)
    ui::WaitUntil([&] { return ui::IsWindowEnabled(reinterpret_cast<HWND>(button)); });
  return ui::DefSubclassProc(window, message, wparam, lparam);
}

int RowOf(HWND list, uint32_t job) {
  for (int row = 0; row < ui::ListView_GetItemCount(list); ++row)
    if (ui::ListView_GetItemData(list, row) == job) return row;
  return -1;
}

// A click on Cancel Job that the window's thread takes while the last
// cancel's thread is enabling the button again (a send to that thread, the
// cancel's last step) starts the next cancel: the window does not wait for
// that thread without answering it, which would hang both.
TEST_F(StatusWindowTest, CancelJobClickedWhileTheLastCancelEnablesTheButtonCancelsTheNextJob) {
  sys::TestClock clock;
  AddPrinter(u"P9", kLangEnglish);
  // The first job is still spooling: its cancel waits until its document ends.
  spool::PrinterHandle spooler = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P9", &spooler));
  const uint32_t held = spool::StartDocPrinter(spooler, {u"held.prn", u"", u"RAW"});
  const uint32_t next = test::SubmitQueuedJob(u"P9", u"next.prn");
  ASSERT_NE(held, 0u);
  ASSERT_NE(next, 0u);
  HWND window = OpenJobWindow(u"P9", held, clock);
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  HWND list = driver.item(IDC_JOB_LIST);
  HWND button = driver.item(IDC_CANCEL_JOB);
  ASSERT_TRUE(ui::WaitUntil([&] { return RowOf(list, held) >= 0 && RowOf(list, next) >= 0; }));

  ASSERT_TRUE(ui::ListView_SetItemState(list, RowOf(list, held), ui::LVIS_SELECTED,
                                        ui::LVIS_SELECTED));
  ASSERT_TRUE(driver.click(IDC_CANCEL_JOB));
  ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsWindowEnabled(button); }));
  // The next click waits in the window's thread for the button to come back.
  ASSERT_TRUE(ui::ListView_SetItemState(list, RowOf(list, held), 0, ui::LVIS_SELECTED));
  ASSERT_TRUE(ui::ListView_SetItemState(list, RowOf(list, next), ui::LVIS_SELECTED,
                                        ui::LVIS_SELECTED));
  ASSERT_TRUE(ui::SetWindowSubclass(window, HoldCancelClickUntilEnabled, 0,
                                    reinterpret_cast<uintptr_t>(button)));
  ASSERT_TRUE(ui::PostMessageW(window, ui::WM_COMMAND,
                               ui::MAKEWPARAM(IDC_CANCEL_JOB, ui::BN_CLICKED),
                               reinterpret_cast<ui::LPARAM>(button)));

  HangGuard guard(3 * ui::kDriverWaitMs,
                        "the status window hangs: Cancel Job clicked while the last cancel "
                        "enabled the button waits for that cancel without answering it");
  spool::EndDocPrinter(spooler);  // the held job goes, and its cancel ends
  spool::ClosePrinter(spooler);
  // The next job's cancel empties the queue, and the window closes itself.
  EXPECT_TRUE(ui::WaitUntil([&] { return QueuedJobIds(u"P9").empty(); }))
      << QueuedJobIds(u"P9").size() << " jobs left";
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(window); }));
  if (!ui::IsWindow(window)) guard.Disarm();
}

// The error the language monitor reports for a printer that does not answer.
constexpr uint32_t kPrinterUnreachable = 0x00450001;

bool DeleteQueuedJob(std::u16string_view printer_name, uint32_t job) {
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(printer_name, &printer)) return false;
  const bool deleted = spool::SetJob(printer, job, spool::JOB_CONTROL_DELETE);
  spool::ClosePrinter(printer);
  return deleted;
}

// A printer that does not answer keeps its jobs in the queue: its window
// opened by the connection failure lists each of them by name, follows the
// queue as other programs cancel them, and closes once none is left.
TEST_F(StatusWindowTest, AWindowOfAPrinterThatDoesNotAnswerListsAndFollowsItsQueue) {
  sys::TestClock clock;
  AddPrinter(u"P7", kLangEnglish);
  const uint32_t first = test::SubmitQueuedJob(u"P7", u"front.prn");
  const uint32_t second = test::SubmitQueuedJob(u"P7", u"back.prn");
  const uint32_t third = test::SubmitQueuedJob(u"P7", u"third.prn");
  ASSERT_NE(third, 0u);
  windows_.StartStatusWindowThread(Record(u"P7", kPrinterUnreachable, 0, 0, kStatusChanged, first));
  HWND window = ui::WaitForWindow(u"P7 Status Monitor");
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  HWND list = driver.item(IDC_JOB_LIST);
  ASSERT_TRUE(driver.advance(clock, kOpeningDelayMs));
  // A row's cells are filled one after another: wait for the last row's last.
  ASSERT_TRUE(ui::WaitUntil([&] {
    return ListedJobIds(list) == std::vector<uint32_t>{first, second, third} &&
           driver.cell(IDC_JOB_LIST, 2, 0) == u"third.prn" &&
           !driver.cell(IDC_JOB_LIST, 2, 4).empty();
  })) << "rows: " << driver.rows(IDC_JOB_LIST);
  EXPECT_EQ(driver.cell(IDC_JOB_LIST, 0, 0), u"front.prn");
  EXPECT_EQ(driver.cell(IDC_JOB_LIST, 1, 0), u"back.prn");
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(driver.cell(IDC_JOB_LIST, row, 1), u"Error") << row;
    EXPECT_EQ(driver.cell(IDC_JOB_LIST, row, 2), files::UserName()) << row;
    EXPECT_EQ(driver.cell(IDC_JOB_LIST, row, 3), u"0") << row;
    EXPECT_EQ(driver.cell(IDC_JOB_LIST, row, 4).size(),
              std::u16string_view(u"2024/03/07 08:05:09").size())
        << row;
  }

  // Another program cancels one: the window's next look at the queue drops it.
  ASSERT_TRUE(DeleteQueuedJob(u"P7", second));
  ASSERT_TRUE(driver.advance(clock, kJobPollMs));
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return ListedJobIds(list) == std::vector<uint32_t>{first, third}; }))
      << "rows: " << driver.rows(IDC_JOB_LIST);
  EXPECT_TRUE(ui::IsWindow(window));

  // The last ones go: the window has nothing left to show and closes.
  ASSERT_TRUE(DeleteQueuedJob(u"P7", first));
  ASSERT_TRUE(DeleteQueuedJob(u"P7", third));
  ASSERT_TRUE(driver.advance(clock, kJobPollMs));
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(window); }))
      << "rows left: " << driver.rows(IDC_JOB_LIST);
}

// The job end of a job the printer never took (the language monitor says
// it after the transfer failed) leaves it kept in the queue: its row stays
// and shows what the queue says of the job (here: paused by a person).
TEST_F(StatusWindowTest, AJobThatEndedUnprintedKeepsItsRow) {
  sys::TestClock clock;
  AddPrinter(u"P8", kLangEnglish);
  const uint32_t first = test::SubmitQueuedJob(u"P8", u"front.prn");
  const uint32_t second = test::SubmitQueuedJob(u"P8", u"back.prn");
  ASSERT_NE(second, 0u);
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P8", &printer));
  ASSERT_TRUE(spool::SetJob(printer, first, spool::JOB_CONTROL_PAUSE));
  spool::ClosePrinter(printer);
  windows_.StartStatusWindowThread(Record(u"P8", kPrinterUnreachable, 0, 0, kStatusChanged, first));
  HWND window = ui::WaitForWindow(u"P8 Status Monitor");
  ASSERT_NE(window, nullptr);
  UiDriver driver(window);
  HWND list = driver.item(IDC_JOB_LIST);
  ASSERT_TRUE(driver.advance(clock, kOpeningDelayMs));
  // The window's current job shows the printer's error.
  ASSERT_TRUE(ui::WaitUntil([&] {
    return ListedJobIds(list) == std::vector<uint32_t>{first, second} &&
           driver.cell(IDC_JOB_LIST, 0, 1) == u"Error";
  }));

  PrintStatusRecord page_end = Record(u"P8", kPrinterUnreachable, 0, 0, kPagePrinted, first);
  text::CopyBounded(page_end.szPages, u"1");
  // Handed to the window in their order, as the language monitor says them
  // (threads of their own could reach it in either order).
  StatusWindowThread(page_end);
  PrintStatusRecord job_end = Record(u"P8", kPrinterUnreachable, 0, 0, kJobEnded, first);
  text::CopyBounded(job_end.szPages, u"0");
  StatusWindowThread(job_end);
  EXPECT_TRUE(ui::WaitUntil([&] {
    return ListedJobIds(list) == std::vector<uint32_t>{first, second} &&
           driver.cell(IDC_JOB_LIST, 0, 1) == u"Print pause";
  })) << "rows: " << driver.rows(IDC_JOB_LIST) << ", first: " << text::ToUtf8(driver.cell(IDC_JOB_LIST, 0, 1));
  EXPECT_TRUE(ui::IsWindow(window));
}

}  // namespace
}  // namespace qvk::statusmonitor
