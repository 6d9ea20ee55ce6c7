// The Maintenance page, the print-test dialog and the information sheet as a
// person meets them: the printing preferences of a queue whose printer is the
// simulated one, through the core-driver stand-in on a thread of their own;
// the print-test dialog also on its own, to read how it ends.
#include "driver/ui/plugin/pages/maintenance_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "driver/settings/settings.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/dialogs/modal_dialog_fixture.h"
#include "driver/ui/plugin/dialogs/unit_dialog.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_pages_fixture.h"
#include "driver/ui/plugin/sheet/sheet_thread_fixture.h"
#include "driver/ui/plugin/sheet/snapshot_fixture.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/gdi/dc.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/spool/drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printers.h"
#include "platform/system/win32_errors.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/unidrv/ui/core_ui.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::driver {
namespace {

// The same queue that the sheet fixture installs, so both test classes below speak of one printer.
constexpr const char16_t* kMaintenanceQueue = test::kSheetQueue;
// Upper limit for a job to travel from the spooler to the simulated printer, which happens after
// the dialog has already closed.
constexpr uint32_t kStreamWaitMs = 10'000;
using Bytes = std::vector<uint8_t>;

// Runs the print-test dialog without a surrounding sheet, over a TCP queue that leads to the
// simulated printer. What a job sends can then be read back from sim_->Streams(), and the dialog's
// result comes back from Run.
class PrintTestDialogTest : public ModalDialogTest<qvk::test::PortTest> {
 protected:
  void SetUp() override {
    ModalDialogTest::SetUp();
    // The simulator has to run first, because the queue's port is created with its address.
    sim_ = StartSim();
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallTcpQueue(kMaintenanceQueue, u"IP_SIM",
                                            qvk::test::Utf16(sim_->addressText())));
    pages::SetPreviewResources(resources_);
    // The dialog finds its printer through the sheet context, so this name decides which queue
    // receives the job.
    text::CopyBounded(context_->printerName, kMaintenanceQueue);
  }
  void TearDown() override {
    // Cleared before the base class tears down, so that an injected failure a test left unused
    // cannot hit the cleanup or the next test.
    spool::ClearInjectedFailures();
    ModalDialogTest::TearDown();
  }

  // Opens the dialog, lets `act` operate it, and returns the value the dialog ended with: 1 after
  // OK, 0 after Cancel.
  template <typename Act>
  intptr_t Run(Act act) {
    return ModalDialogTest::Run(kPrintTestTemplate, &PrintTestDialogProc, act);
  }

  std::unique_ptr<printersim::SimServer> sim_;
};

TEST_F(PrintTestDialogTest, OpensWithItsTextsAndNoRadioChecked) {
  EXPECT_EQ(Run([&](ui::UiDriver driver) {
              EXPECT_EQ(driver.title(), u"Print Test");
              EXPECT_EQ(driver.text(1512),
                        u"Clicking OK button, printer will make test data printing.");
              EXPECT_EQ(driver.text(kTestCardRadio), u"Test Card");
              EXPECT_EQ(driver.text(kTechnologicalTestRadio), u"Technological Test Card");
              EXPECT_EQ(driver.text(ui::IDOK_COMMAND), u"OK");
              EXPECT_EQ(driver.text(ui::IDCANCEL_COMMAND), u"Cancel");
              // With no radio preselected, a plain OK sends an empty job; a later test covers
              // that.
              EXPECT_FALSE(Checked(driver, kTestCardRadio));
              EXPECT_FALSE(Checked(driver, kTechnologicalTestRadio));
              Snap(driver, "print_test_dialog");
              driver.click(ui::IDCANCEL_COMMAND);
            }),
            0);
  // Cancel ends the dialog before anything reaches the spooler.
  EXPECT_TRUE(sim_->Streams().empty());
}

// Compares complete streams, so an extra byte before or after the command would fail as surely as
// a wrong one. The expected bytes are written out here instead of taken from the header's
// constants, so a change to those constants shows up.
TEST_F(PrintTestDialogTest, OkSendsTheCheckedTestCommandAsTheWholeJobAndEndsWithOne) {
  const struct {
    int radio;  // 0: none checked
    Bytes sent;
  } cases[] = {
      {kTestCardRadio,
       {0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00, 0x54, 0x45, 0x53, 0x54, 0x50, 0x00, 0x00,
        0x00}},
      {kTechnologicalTestRadio, {0x1D, 0x54, 0x04, 0x00}},
  };
  // The simulator keeps the streams of both rounds, so the expected count grows: 1 after the test
  // card, 2 after the technological one. The newest is at the back.
  size_t streams = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Run([&](ui::UiDriver driver) {
                driver.click(c.radio);
                driver.click(ui::IDOK_COMMAND);
              }),
              1);
    // An ASSERT, because back() on an empty list would be undefined if no stream arrived.
    ASSERT_TRUE(sim_->AwaitStreams(++streams, kStreamWaitMs)) << c.radio;
    EXPECT_EQ(sim_->Streams().back(), c.sent) << c.radio;
  }
}

TEST_F(PrintTestDialogTest, WithNeitherRadioTheJobIsAnEmptyRawPrintTest) {
  // A queue whose port leads nowhere keeps its jobs, to be looked at.
  spool::PrinterInfo2 info;
  info.printerName = u"P2";
  info.portName = u"NOWHERE";
  ASSERT_TRUE(spool::AddPrinter(info));
  // Points the dialog at the new queue in place of the one from SetUp.
  text::CopyBounded(context_->printerName, u"P2");
  // Stands in for the message boxes and records them, so the test can show that none was raised.
  ui::MessageBoxStandIn boxes;
  EXPECT_EQ(Run([&](ui::UiDriver driver) { driver.click(ui::IDOK_COMMAND); }), 1);
  EXPECT_TRUE(boxes.Calls().empty());  // an empty job is a job sent
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P2", &printer));
  const auto jobs = spool::EnumJobs(printer, 0, 10);
  // Checked with ASSERT since the lines below index the first job.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"Print Test");
  EXPECT_EQ(jobs[0].datatype, u"RAW");
  EXPECT_EQ(jobs[0].size, 0u);
  // SendPrintTest starts and ends a page even when there are no bytes, so the job counts one page
  // at size 0.
  EXPECT_EQ(jobs[0].totalPages, 1u);
  spool::ClosePrinter(printer);
}

// Fails the sequence at three depths: before there is a handle, before there is a document, and
// with document and page already open. The dialog treats them alike, with one box and a result of
// 1.
TEST_F(PrintTestDialogTest,
       ATestThatCouldNotBeSentIsToldCaptionedWithThePrinterAndStillEndsWithOne) {
  const struct {
    const char* failing;
    uint32_t language;
    std::u16string text;
  } cases[] = {
      {"OpenPrinter", kLanguageEnglish, u"The test data could not be sent to the printer."},
      {"StartDocPrinter", kLanguageEnglish, u"The test data could not be sent to the printer."},
      {"WritePrinter", kLanguageChinese, u"测试数据未能发送到打印机。"},
  };
  for (const auto& c : cases) {
    // Set before the dialog opens; the last case uses Chinese to show that the message follows the
    // sheet's language.
    record_->UiLanguage = c.language;
    ui::MessageBoxStandIn boxes;
    EXPECT_EQ(Run([&](ui::UiDriver driver) {
                driver.click(kTestCardRadio);
                // Injected only after the dialog is up and directly before OK, so that the failure
                // meets the call made by SendPrintTest and not an earlier one.
                spool::FailNextCall(c.failing, ERROR_ACCESS_DENIED);
                driver.click(ui::IDOK_COMMAND);
              }),
              1)
        << c.failing;
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u) << c.failing;
    // The caption is the printer's name and not the dialog's title.
    EXPECT_EQ(calls[0].caption, kMaintenanceQueue);
    EXPECT_EQ(calls[0].text, c.text);
    spool::ClearInjectedFailures();
  }
  // Holds for the WritePrinter case as well: its document was opened and ended, but no data
  // reached the printer.
  EXPECT_TRUE(sim_->Streams().empty());
}

TEST(DriverVersionText, IsTheFourPartsMostSignificantFirst) {
  EXPECT_EQ(DriverVersionText(spool::DriverVersion(5, 1, 2600, 0)), u"Driver Version: 5.1.2600.0");
  // 65535 fills all 16 bits of a part. Placed first and last, it shows that neither end is cut,
  // printed as a negative number or mixed into its neighbour.
  EXPECT_EQ(DriverVersionText(spool::DriverVersion(65535, 0, 1, 65535)),
            u"Driver Version: 65535.0.1.65535");
}

// The printing preferences with the Maintenance page shown.
class MaintenancePageTest : public test::SheetPagesTest {
 protected:
  // Has to run before OpenSheet: the page reads the driver version and the network state once,
  // while it initialises, so later changes would not show.
  void InstallQueue(bool network = false) {
    SheetPagesTest::InstallQueue();
    ASSERT_TRUE(
        spool::SetPrinterDriverVersion(kMaintenanceQueue, spool::DriverVersion(5, 1, 2600, 0)));
    if (network) qvk::test::MakeNetworkQueue(kMaintenanceQueue);
  }
  void OpenSheet() { SheetPagesTest::OpenSheet(kMaintenanceIndex); }
  void PostClick(int id) const { sheet_thread_.PostClick(id); }

  // Zero-based position of the tab. The id that the page records for itself is 6, a separate
  // numbering.
  static constexpr int kMaintenanceIndex = 5;
};

TEST_F(MaintenancePageTest, ShowsThePrinterTheDriverVersionAndItsLabelsInTheirColours) {
  InstallQueue();
  OpenSheet();
  // Written through the PSN_SETACTIVE branch when the tab was shown.
  EXPECT_EQ(Context()->pageIndex, 6u);
  EXPECT_EQ(TextOf(kMaintenancePrinterName), kMaintenanceQueue);
  EXPECT_EQ(TextOf(kDriverVersionText), u"Driver Version: 5.1.2600.0");
  EXPECT_EQ(TextOf(kPrintTestLabel), u"Test Data");
  EXPECT_EQ(TextOf(1050), u"Perform a test card");
  EXPECT_EQ(TextOf(kPrinterInfoLabel), u"Printer Information");
  EXPECT_EQ(TextOf(kPrinterSettingLabel), u"Printer Setting");
  // The queue is a local one here, so the printer-setting button is enabled as well.
  for (const int id : {kPrintTestButton, kPrinterInfoButton, kPrinterSettingButton})
    EXPECT_TRUE(Enabled(id)) << id;
  // The three headings have colours of their own; the version text and control 1050 stand for the
  // labels that fall back to grey.
  const struct {
    int id;
    gdi::COLORREF colour;
  } colours[] = {
      {kPrintTestLabel, gdi::RGB(32, 189, 204)},
      {kPrinterSettingLabel, gdi::RGB(252, 176, 4)},
      {kPrinterInfoLabel, gdi::RGB(46, 126, 232)},
      {kDriverVersionText, gdi::RGB(144, 144, 144)},
      {1050, gdi::RGB(144, 144, 144)},
  };
  for (const auto& c : colours) {
    const ui::ControlColors painted = ui::ResolveControlColors(ui::GetDlgItem(page_, c.id));
    EXPECT_EQ(painted.text, c.colour) << c.id;
    EXPECT_TRUE(painted.transparent) << c.id;
  }
  // A frame strip takes the other path in MaintenanceStaticColour: it gets a solid brush and no
  // transparent text.
  EXPECT_EQ(ui::ResolveControlColors(ui::GetDlgItem(page_, 1569)).background,
            gdi::RGB(232, 237, 245));
  std::string error;
  EXPECT_TRUE(ui::SnapshotWindow(sheet_, qvk::test::SnapshotPath("maintenance_page.png"), &error))
      << error;
}

TEST_F(MaintenancePageTest, ATileShowsItsHoverPictureUnderThePointerAndItsPressedOneWhilePressed) {
  InstallQueue();
  OpenSheet();
  // Two places of a tile's picture, as 0xRRGGBB: its left edge half way
  // down (the hover look's border) and its fill near the top.
  struct Look {
    uint32_t edge, fill;
    bool operator==(const Look&) const = default;
  };
  const struct {
    int id;
    Look normal, hover, pressed;  // pictures 1263, 1262, 1264 and so on
  } tiles[] = {
      {kPrintTestButton, {0xB4EBF5, 0xB4EBF5}, {0x3C6EAA, 0xB4EBF5}, {0x87B0B7, 0x87B0B7}},
      {kPrinterInfoButton, {0xBED2FA, 0xBED2FA}, {0x3C6EAA, 0xBED2FA}, {0x8E9DBB, 0x8E9DBB}},
      {kPrinterSettingButton, {0xFFD7AA, 0xFFD7AA}, {0x3C6EAA, 0xFFD7AA}, {0xBFA17F, 0xBFA17F}},
  };
  // Pointer positions are in screen coordinates, but the painted image starts at the sheet's
  // corner; this rectangle converts between them.
  const gdi::RECT sheet = ui::GetWindowRect(sheet_);
  bool pinned = false;
  for (const auto& t : tiles) {
    SCOPED_TRACE(t.id);
    ui::HWND tile = ui::GetDlgItem(page_, t.id);
    const gdi::RECT client = ui::GetClientRect(tile);
    const ui::POINT origin = ui::ClientOrigin(tile);
    // As the desktop and a snapshot show the sheet.
    const auto shown = [&] {
      const gdi::Image image = ui::PaintWindowImage(sheet_);
      const int x = origin.x - sheet.left, y = origin.y - sheet.top;
      return Look{qvk::test::ColourAt(image, x, y + client.height() / 2),
                  qvk::test::ColourAt(image, x + client.width() / 2, y + client.height() / 10)};
    };
    EXPECT_EQ(shown(), t.normal);
    // The middle of the tile, clear of its borders.
    ASSERT_TRUE(ui::SetCursorPos(origin.x + client.width() / 2, origin.y + client.height() / 2));
    // Polled, because the sheet lives on another thread and repaints in its own time.
    EXPECT_TRUE(ui::WaitUntil([&] { return shown() == t.hover; }));
    // One picture of the hover look is enough, so only the first tile is saved.
    if (!pinned) {
      std::string error;
      EXPECT_TRUE(ui::SnapshotWindow(sheet_, qvk::test::SnapshotPath("maintenance_page_hover.png"),
                                     &error))
          << error;
      pinned = true;
    }
    ASSERT_TRUE(ui::MouseButton(true));
    EXPECT_TRUE(ui::WaitUntil([&] { return shown() == t.pressed; }));
    // Moved off while held: the normal look, and no click at the release.
    ASSERT_TRUE(ui::SetCursorPos(sheet.left + 1, sheet.bottom - 2));
    // Waits for the normal look before the button is let go, so the release surely happens with
    // the pointer already off the tile.
    EXPECT_TRUE(ui::WaitUntil([&] { return shown() == t.normal; }));
    ASSERT_TRUE(ui::MouseButton(false));
  }
  // Lets the sheet work through its pending messages first. Without this, a dialog that was about
  // to open could be missed and the check below would pass too early.
  ASSERT_TRUE(ui::SyncWithWindow(sheet_));
  EXPECT_EQ(ui::FindWindowW({}, u"Print Test"), nullptr);
}

TEST_F(MaintenancePageTest, ForANetworkConnectionThePrinterSettingButtonIsDisabled) {
  InstallQueue(true);
  OpenSheet();
  EXPECT_FALSE(Enabled(kPrinterSettingButton));
  // The network state affects only the utility's button; test printing stays available.
  EXPECT_TRUE(Enabled(kPrintTestButton));
}

TEST_F(MaintenancePageTest, ADriverThatCannotBeReadLeavesTheVersionEmpty) {
  InstallQueue();
  // In place before the sheet opens, since the version is read during page initialisation and not
  // again afterwards.
  spool::FailNextCall("GetPrinterDriver", ERROR_ACCESS_DENIED, 1000);
  OpenSheet();
  spool::ClearInjectedFailures();
  // The label remains, with its trailing space and no number.
  EXPECT_EQ(TextOf(kDriverVersionText), u"Driver Version: ");
}

TEST_F(MaintenancePageTest, TheTestCardsOfTheDialogReachThePrinter) {
  InstallQueue();
  OpenSheet();
  // Posted and not sent: the click opens a modal dialog on the sheet's thread, and a sent message
  // would not return until that dialog closed.
  PostClick(kPrintTestButton);
  const ui::HWND dialog = ui::WaitForWindow(u"Print Test");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(ui::UiDriver(dialog).click(kTechnologicalTestRadio));
  ASSERT_TRUE(ui::UiDriver(dialog).click(ui::IDOK_COMMAND));
  // Among the card page's own exchanges with the printer.
  EXPECT_TRUE(ui::WaitUntil([&] {
    const auto streams = sim_->Streams();
    return std::find(streams.begin(), streams.end(), Bytes{0x1D, 0x54, 0x04, 0x00}) !=
           streams.end();
  }));
  // The dialog closes only after the send has returned, so its end is awaited separately from the
  // stream.
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(dialog); }));
}

TEST_F(MaintenancePageTest, PrinterInformationOpensASheetOfOnePageWithTheCardArea) {
  InstallQueue();
  OpenSheet();
  PostClick(kPrinterInfoButton);
  const ui::HWND info = ui::WaitForWindow(u"Priner Information");
  ASSERT_TRUE(info);
  // The sheet ends with the test, also when it fails: the page's sheet
  // waits for it.
  struct CloseAtEnd {
    ui::HWND sheet;
    ~CloseAtEnd() {
      if (ui::IsWindow(sheet)) ui::PostMessageW(sheet, ui::WM_COMMAND, ui::IDCANCEL_COMMAND, 0);
    }
  } close_at_end{info};
  ASSERT_TRUE(ui::SyncWithWindow(info));
  ASSERT_EQ(ui::PropertySheetPageCount(info), 1);
  ui::HWND page = nullptr;
  // The page window may not exist as soon as the sheet does, so the pointer is polled; the
  // assignment inside the condition keeps the window found for the checks below.
  ASSERT_TRUE(
      ui::WaitUntil([&] { return (page = ui::PropertySheetPageWindow(info, 0)) != nullptr; }));
  ASSERT_TRUE(ui::SyncWithWindow(page));
  const ui::UiDriver driver(page);
  EXPECT_EQ(ui::UiDriver(info).text(ui::kSheetTabFirst), u"System Information");
  // Missing because the sheet is opened with PSH_NOAPPLYNOW.
  EXPECT_EQ(ui::GetDlgItem(info, ui::kSheetApplyButton), nullptr);
  // The card area of 2112 by 1324 is expected twice, for graphics and for text. Ids 1104 and 1107
  // are the two ends of the range the page fills with zeros.
  const struct {
    int id;
    std::u16string text;
  } shown[] = {
      {kResolutionValue, u"600"},
      {kGraphicsWidthValue, u"2112"},
      {kGraphicsHeightValue, u"1324"},
      {kTextWidthValue, u"2112"},
      {kTextHeightValue, u"1324"},
      {1104, u"0"},
      {1107, u"0"},
      {1473, u"Printer Resolution(DPI):"},
      {1095, u"Max Printable Area(dot)"},
      {1483, u"Horizontal"},
      {1484, u"Vertical"},
      {1486, u"Text:"},
  };
  for (const auto& s : shown) EXPECT_EQ(driver.text(s.id), s.text) << s.id;
  std::string error;
  EXPECT_TRUE(ui::SnapshotWindow(info, qvk::test::SnapshotPath("printer_information.png"), &error))
      << error;
  ASSERT_TRUE(ui::UiDriver(info).click(ui::IDOK_COMMAND));
  EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(info); }));
  // Closing the information sheet must leave the preferences underneath it open.
  EXPECT_TRUE(ui::IsWindow(page_));
}

// A queue whose name ends in white space: the utility would trim it and
// serve another queue, so nothing starts and the page says why.
TEST_F(MaintenancePageTest, APrinterNameEndingInWhiteSpaceStartsNoUtilityAndIsTold) {
  // The trailing space is the point of this test; P1 without it would be another queue.
  constexpr char16_t kTrailing[] = u"P1 ";
  ASSERT_TRUE(
      printersim::InstallTcpQueue(kTrailing, u"IP_SIM2", qvk::test::Utf16(sim_->addressText())));
  // Opened directly, because the fixture's InstallQueue is not used and the sheet must belong to
  // the queue installed here.
  sheet_ = sheet_thread_.Open(kTrailing, unidrv::SheetKind::Document, kMaintenanceIndex);
  ASSERT_TRUE(sheet_);
  page_ = sheet_thread_.page();
  // The queue is not a network connection, so the button works and the refusal comes from the
  // launch itself.
  ASSERT_TRUE(Enabled(kPrinterSettingButton));
  PostClick(kPrinterSettingButton);
  const std::u16string refused =
      u"The printer's name ends in white space or holds a double quote or a line break: the tool "
      u"cannot be started for it.";
  // (The card page tells in its own box that it cannot reach this printer.)
  const auto told = [&] {
    std::vector<ui::MessageBoxCall> found;
    for (const auto& box : BoxesCaptioned(kTrailing)) {
      if (box.text == refused) found.push_back(box);
    }
    return found;
  };
  ASSERT_TRUE(ui::WaitUntil([&] { return !told().empty(); }));
  // One click, one box: this catches a refusal that is told twice.
  ASSERT_EQ(told().size(), 1u);
  EXPECT_EQ(told()[0].type, ui::MB_OK | ui::MB_ICONWARNING);
}

// Each sheet starts its utility from its own thread, and a page's WM_DESTROY ends the one
// belonging to its thread. Two sheets open together show that the two are kept apart.
TEST_F(MaintenancePageTest, TwoSheetsOnTwoThreadsRunTheirOwnUtilitiesAndEachEndsItsOwn) {
  InstallQueue();
  ASSERT_TRUE(
      printersim::InstallTcpQueue(u"P2", u"IP_SIM2", qvk::test::Utf16(sim_->addressText())));
  qvk::test::ProgramSheet second;
  ASSERT_TRUE(second.Open(u"P2", unidrv::SheetKind::Document, kMaintenanceIndex));
  OpenSheet();
  PostClick(kPrinterSettingButton);
  second.PostClick(kPrinterSettingButton);
  // Each utility is recognised by its window title, which starts with its queue's name. Both must
  // be up before one sheet closes, or the later checks would prove nothing.
  EXPECT_TRUE(ui::WaitUntil([] { return ui::FindHostWindow(u"P1_UtilityTool").has_value(); },
                            qvk::test::kProgramWindowWaitMs));
  EXPECT_TRUE(ui::WaitUntil([] { return ui::FindHostWindow(u"P2_UtilityTool").has_value(); },
                            qvk::test::kProgramWindowWaitMs));
  second.Close();  // its page ends its thread's utility only
  EXPECT_TRUE(ui::WaitUntil([] { return !ui::FindHostWindow(u"P2_UtilityTool").has_value(); },
                            qvk::test::kProgramWindowWaitMs));
  // Checked once the P2 window is gone, when ending the wrong utility would already have shown.
  EXPECT_TRUE(ui::FindHostWindow(u"P1_UtilityTool").has_value());
  // The first sheet then ends its own utility in the same way.
  CloseSheet();
  EXPECT_TRUE(ui::WaitUntil([] { return !ui::FindHostWindow(u"P1_UtilityTool").has_value(); },
                            qvk::test::kProgramWindowWaitMs));
}

}  // namespace
}  // namespace qvk::driver
