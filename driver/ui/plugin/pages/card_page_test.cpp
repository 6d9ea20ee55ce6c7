// The card and ribbon page and the sheet's look, as a person meets them: the
// printing preferences of a queue whose printer is the simulated one, opened
// through the core-driver stand-in on a thread of their own.
#include "driver/ui/plugin/pages/card_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "driver/settings/private_devmode.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "driver/ui/plugin/sheet/sheet_pages_fixture.h"
#include "driver/ui/plugin/sheet/sheet_thread_fixture.h"
#include "driver/ui/plugin/sheet/snapshot_fixture.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/image_io.h"
#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printers.h"
#include "platform/system/byte_order.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/up_down.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/html_help.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/unidrv/ui/core_ui.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::driver {
namespace {

using settings::PrivateDevmode;
// The queue name is the sheet fixture's own, so that queues installed here are the ones its sheets
// open. The page's message boxes carry the same name as their caption, which several cases check.
constexpr const char16_t* kCardQueue = test::kSheetQueue;

// Fills 36 bytes with 0x10, 0x11 and so on up to 0x33. As no two bytes are equal, a block copied
// from a wrong offset or with its bytes swapped cannot compare equal by chance. Behind a 22-byte
// reply header it makes the full 58-byte read reply: the 34 bytes a write takes, plus two.
std::vector<uint8_t> CardSetupBlock() {
  std::vector<uint8_t> block(36);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x10 + i);
  return block;
}

// Ties the sheet fixture to the simulated printer. SetUp gives the printer a known card setup
// block, and OpenSheet marks how many requests it had already received, so that NewRequests and
// WritesSeen speak about the latest sheet alone. A case prepares printer and stored settings
// before OpenSheet, because the page reads both while it opens.
class CardPageTest : public test::SheetPagesTest {
 protected:
  // The block is filed under the code of the read request, 1C 02 02 00, so a card input change
  // gets a whole block back unless a case puts a shorter one in its place before opening its
  // sheet.
  void SetUp() override {
    SheetPagesTest::SetUp();
    sim_->printer().state().SetBlock("1C020200", CardSetupBlock());
  }

  // The queue has to exist before it can be turned into a network one, hence the order.
  void InstallQueue(bool network = false) {
    SheetPagesTest::InstallQueue();
    if (network) qvk::test::MakeNetworkQueue(kCardQueue);
  }

  // The card page, once its 0 ms report timers have fired.
  void OpenSheet() {
    // The mark is taken before the sheet opens, so whatever the page asks during its
    // initialisation counts as new. Taken afterwards, it would hide those requests and the checks
    // that the printer was not asked would prove nothing.
    requests_before_ = sim_->Requests().size();
    SheetPagesTest::OpenSheet();
  }
  std::vector<ui::MessageBoxCall> Boxes() const { return boxes_->Calls(); }
  // Tells writes from reads by bytes 4 and 5, which follow the four leading bytes FE DC BA 98: 1C
  // 03 is a write, 1C 02 a read. The length is tested first so that a shorter request is never
  // indexed past its end.
  size_t WritesSeen() const {
    size_t writes = 0;
    for (const auto& request : NewRequests()) {
      if (request.size() >= 8 && request[4] == 0x1C && request[5] == 0x03) ++writes;
    }
    return writes;
  }

  // What reached the printer since the last sheet opened.
  std::vector<std::vector<uint8_t>> NewRequests() const {
    // The simulator returns all its requests since it started, so the first requests_before_ of
    // this copy are dropped. With 3 at the mark and 5 now, the last 2 remain. This relies on the
    // list growing and never being cleared between the mark and the call.
    auto all = sim_->Requests();
    all.erase(all.begin(), all.begin() + static_cast<ptrdiff_t>(requests_before_));
    return all;
  }

  // Until the first OpenSheet this is 0, and NewRequests then returns everything the simulator has
  // received.
  size_t requests_before_ = 0;
};

// ---- Ribbon ----

TEST_F(CardPageTest, TheDefaultOfferedMaskListsItsRibbonsInCodeOrderAndCode29SelectsYmck) {
  // Turns the automatic ribbon off, which leaves the list enabled and the printer unasked, so the
  // items come from the record's mask alone. The stored code 29 has no bit in that mask, and the
  // selection falls on item 0.
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    r.Ribbon = 29;
  });
  OpenSheet();
  // Bit n of the mask offers ribbon code n. 0x1170004E7 has bits 0, 1, 2, 5, 6, 7, 10, 24, 25, 26,
  // 28 and 32 set, which makes twelve items. Code 5 is the fourth, YMCKH, and code 10 the seventh,
  // K-Only.
  EXPECT_EQ(Context()->privateDm->SupportedRibbonMask, 0x1170004E7u);
  EXPECT_EQ(Items(kRibbonList), (std::vector<std::u16string>{
                                    u"YMCK", u"YMCKK", u"YMCK-Half", u"YMCKH", u"YMCFK", u"YMCKI",
                                    u"K-Only", u"YMCS", u"YMCSK", u"YMCKS", u"YMCKSI", u"YMCWK"}));
  EXPECT_EQ(Selected(kRibbonList), 0);
  EXPECT_TRUE(ui::IsWindowEnabled(Item(kRibbonList)));
  EXPECT_TRUE(Boxes().empty());  // the printer is not asked while the option is off
  EXPECT_TRUE(NewRequests().empty());
}

// Follows the split box through changes of the ribbon. YMCKK checks and enables it and sets
// RibbonMode to 1; the three other ribbons clear and disable it and set RibbonMode back to 0.
// Duplex is stored in both the public and the private record before the sheet opens.
TEST_F(CardPageTest, InDuplexYmckkChecksTheSplitBoxAndKOnlyYmcsAndWhiteClearAndDisableIt) {
  InstallQueue();
  StoreSettings([](spool::DevMode& dm, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    // The default mask lacks bit 27, the code of White. Without this bit the list would have no
    // such item to choose in the last round.
    r.SupportedRibbonMask |= uint64_t{1} << 27;
    dm.dmDuplex = spool::DMDUP_VERTICAL;
    r.Duplex = 1;
  });
  OpenSheet();
  const auto items = Items(kRibbonList);
  // Gives the item's position, or the number of items when the name is missing, so the names used
  // below must be offered by the mask.
  const auto index_of = [&](std::u16string_view name) {
    return static_cast<int>(std::find(items.begin(), items.end(), name) - items.begin());
  };
  Choose(kRibbonList, index_of(u"YMCKK"));
  EXPECT_EQ(Context()->privateDm->Ribbon, 1);
  EXPECT_TRUE(Checked(kSplitRibbonBox));
  EXPECT_TRUE(ui::IsWindowEnabled(Item(kSplitRibbonBox)));
  EXPECT_EQ(Context()->privateDm->RibbonMode, 1);
  for (const auto& [name, code] : {std::pair{u"K-Only", 10}, {u"YMCS", 24}, {u"White", 27}}) {
    SCOPED_TRACE(code);
    // Going back to YMCKK first checks the box again, so every round shows its own ribbon clearing
    // it. Otherwise the second and third rounds would find it already cleared by the first.
    Choose(kRibbonList, index_of(u"YMCKK"));
    Choose(kRibbonList, index_of(name));
    EXPECT_EQ(Context()->privateDm->Ribbon, code);
    EXPECT_FALSE(Checked(kSplitRibbonBox));
    EXPECT_FALSE(ui::IsWindowEnabled(Item(kSplitRibbonBox)));
    EXPECT_EQ(Context()->privateDm->RibbonMode, 0);
  }
}

// UseBack carries its meaning in the values 0 to 3. With 4 neither box is checked, and a click on
// the back box leaves the value alone. From 0 or 2 the same click adds bit 0, giving 1 or 3, and
// keeps bit 1 as it was.
TEST_F(CardPageTest, UseBackOutsideItsValuesShowsNeitherBoxAndTheBackBoxSetsBitZero) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    r.UseBack = 4;
    r.DuplexUnitPresent = 1;
  });
  OpenSheet();
  EXPECT_FALSE(Checked(kBackSideBox));
  EXPECT_FALSE(Checked(kSwapSidesBox));
  Click(kBackSideBox);
  EXPECT_EQ(Context()->privateDm->UseBack, 4);  // neither box changes it
  for (const auto& [before, after] : {std::pair{0, 1}, {2, 3}}) {
    // The value is put straight into the open sheet's record, which does not move the check box.
    // The box is therefore cleared by hand, so that the click turns it on whatever the round
    // before left there.
    Context()->privateDm->UseBack = static_cast<uint16_t>(before);
    ui::SendMessageW(Item(kBackSideBox), ui::BM_SETCHECK, ui::BST_UNCHECKED, 0);
    Click(kBackSideBox);
    EXPECT_EQ(Context()->privateDm->UseBack, after) << before;
  }
}

// ---- The printer's ribbon and status ----

TEST_F(CardPageTest, AnAdoptedRibbonIsReportedAsSynchronisedAndSelected) {
  // Nothing is stored for the queue, so the automatic ribbon is on by default and the page asks
  // the printer as it opens. The printer's ribbon must be set before that. Code 5 then lands in
  // the record, the list shows YMCKH, and the list stays disabled while the option is on.
  InstallQueue();
  std::string error;
  ASSERT_TRUE(sim_->printer().state().SetNamed("ribbon", "5", &error)) << error;
  OpenSheet();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Ribbon type synchronized successful");
  EXPECT_EQ(Boxes()[0].caption, kCardQueue);
  EXPECT_EQ(Boxes()[0].type, ui::MB_SYSTEMMODAL | ui::MB_ICONINFORMATION);
  EXPECT_EQ(Context()->privateDm->Ribbon, 5);
  EXPECT_EQ(Items(kRibbonList)[static_cast<size_t>(Selected(kRibbonList))], u"YMCKH");
  EXPECT_TRUE(Checked(kAutoRibbonBox));
  EXPECT_FALSE(ui::IsWindowEnabled(Item(kRibbonList)));
}

// The status code sits in the last four bytes of a 24-byte block, high byte first: 45 00 A0 01 at
// offsets 20 to 23. A single box is expected, so the warning stands in place of the report that
// the ribbon was synchronised.
TEST_F(CardPageTest, AnRfidStatusIsAWarning) {
  InstallQueue();
  std::vector<uint8_t> status(24, 0);
  sys::StoreBE32(&status[20], 0x4500A001);
  sim_->printer().state().SetBlock("1C010200", status);
  OpenSheet();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"RFID verify error");
  EXPECT_EQ(Boxes()[0].type, ui::MB_SYSTEMMODAL | ui::MB_ICONWARNING);
}

// The automatic ribbon is left at its default, on, because that is what makes the page ask; with
// it off, no box would appear. The queue is installed directly instead of through InstallQueue, so
// that it gets a port of its own.
TEST_F(CardPageTest, APrinterThatCannotBeReachedIsReported) {
  ASSERT_TRUE(printersim::InstallUsbQueue(kCardQueue, 9));  // no printer behind USB009
  OpenSheet();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Current port have no printer online");
  EXPECT_EQ(Boxes()[0].type, ui::MB_SYSTEMMODAL | ui::MB_ICONINFORMATION);
}

// The default record has the automatic ribbon on. For a network queue the page hides the box,
// clears it and stores 0 in the record, and it enables the list so that the ribbon can be chosen
// by hand. Both the requests and the simulator's queries must stay empty.
TEST_F(CardPageTest, ANetworkPrinterIsNeverAskedAndItsAutomaticRibbonIsTurnedOff) {
  InstallQueue(true);
  OpenSheet();
  EXPECT_TRUE(NewRequests().empty());
  EXPECT_TRUE(sim_->Queries().empty());  // nor pinged, nor queried
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(ui::IsWindowVisible(Item(kAutoRibbonBox)));
  EXPECT_FALSE(Checked(kAutoRibbonBox));
  EXPECT_TRUE(ui::IsWindowEnabled(Item(kRibbonList)));
  EXPECT_EQ(Context()->privateDm->AutoRbCheck, 0u);
}

TEST_F(CardPageTest, OkStoresTheAdoptedRibbonDuplexAndCopiesAsTheQueuesSettings) {
  InstallQueue();
  std::string error;
  ASSERT_TRUE(sim_->printer().state().SetNamed("ribbon", "5", &error)) << error;
  OpenSheet();
  Click(kDuplexRadio);
  ui::UiDriver driver(page_);
  // Typing alone does not store the copies; that happens when the edit loses the focus. The
  // notification is sent to the page by hand here, since OK closes the sheet right after.
  ASSERT_TRUE(driver.type(kCopiesEdit, u"7"));
  ui::SendMessageW(page_, ui::WM_COMMAND, ui::MAKEWPARAM(kCopiesEdit, ui::EN_KILLFOCUS),
                   reinterpret_cast<ui::LPARAM>(Item(kCopiesEdit)));
  CloseSheet(ui::IDOK_COMMAND);
  EXPECT_TRUE(accepted_);
  // The sheet and its record are gone by now, so the result is read back from the queue itself.
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(kCardQueue, &printer));
  const auto info = spool::GetPrinter2(printer);
  spool::ClosePrinter(printer);
  ASSERT_TRUE(info);
  // The private record lies directly behind the public DevMode. The size is checked before the two
  // copies below, which would otherwise read past the end of a shorter buffer.
  ASSERT_GE(info->devMode.size(), sizeof(spool::DevMode) + sizeof(PrivateDevmode));
  spool::DevMode dm;
  std::memcpy(&dm, info->devMode.data(), sizeof(dm));
  auto record = std::make_unique<PrivateDevmode>();
  std::memcpy(record.get(), info->devMode.data() + sizeof(dm), sizeof(PrivateDevmode));
  EXPECT_EQ(record->Ribbon, 5);
  // Duplex is kept twice, as 1 in the private record and as DMDUP_VERTICAL in the public one, and
  // one click on the radio button has to reach both.
  EXPECT_EQ(record->Duplex, 1);
  EXPECT_EQ(dm.dmDuplex, spool::DMDUP_VERTICAL);
  EXPECT_EQ(dm.dmCopies, 7);
}

// A new queue's public settings start at zero. Read through the field
// routine, a duplex of 0 is one-sided and is stored so, whether or not the
// sheet was ever painted (its sides picture reads the field too).
TEST_F(CardPageTest, ANewQueuesSheetClosedWithOkUnpaintedStoresItOneSided) {
  InstallQueue();
  OpenSheet();
  EXPECT_TRUE(Checked(kSimplexRadio));
  CloseSheet(ui::IDOK_COMMAND);
  EXPECT_TRUE(accepted_);
  const auto stored = Stored();
  ASSERT_TRUE(stored);
  // DMDUP_SIMPLEX is 1, so a starting 0 that was stored as it stood would fail here.
  EXPECT_EQ(stored->dm.dmDuplex, spool::DMDUP_SIMPLEX);
}

// The queue has no stored settings at the start. An empty devMode at the end therefore shows that
// neither opening the sheet nor the click on duplex wrote anything to the queue.
TEST_F(CardPageTest, CancelStoresNothing) {
  InstallQueue();
  OpenSheet();
  Click(kDuplexRadio);
  CloseSheet(ui::IDCANCEL_COMMAND);
  EXPECT_FALSE(accepted_);
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(kCardQueue, &printer));
  const auto info = spool::GetPrinter2(printer);
  spool::ClosePrinter(printer);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->devMode.empty());
}

// ---- Copies ----

TEST_F(CardPageTest, CopiesAreStoredWhenTheFocusLeavesAndOutOfRangeTextsAreUndone) {
  // First stores a valid number, then tries three texts that must be undone. 0 lies below
  // kCopiesMin, 251 above kCopiesMax, and the empty text is no number. After each one the record
  // still holds 7 and the edit shows 7 again.
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  ui::UiDriver driver(page_);
  // The leading zeros show that the edit is rewritten from the stored number: 007 is stored as 7
  // and then displayed as 7.
  ASSERT_TRUE(driver.type(kCopiesEdit, u"007"));
  ui::SendMessageW(Item(kCopiesEdit), ui::WM_KILLFOCUS, 0, 0);
  ui::SendMessageW(page_, ui::WM_COMMAND, ui::MAKEWPARAM(kCopiesEdit, ui::EN_KILLFOCUS),
                   reinterpret_cast<ui::LPARAM>(Item(kCopiesEdit)));
  EXPECT_EQ(Context()->publicDm->dmCopies, 7);
  EXPECT_EQ(driver.text(kCopiesEdit), u"7");
  for (const char16_t* typed : {u"0", u"251", u""}) {
    SCOPED_TRACE(std::string(typed, typed + std::char_traits<char16_t>::length(typed)));
    ASSERT_TRUE(driver.type(kCopiesEdit, typed));
    // For the empty text the edit is also cleared with WM_SETTEXT, so the case holds whether or
    // not typing nothing removes the 7 left by the round before.
    if (std::u16string_view(typed).empty()) {
      ui::SendMessageW(Item(kCopiesEdit), ui::WM_SETTEXT, 0, reinterpret_cast<ui::LPARAM>(u""));
    }
    ui::SendMessageW(page_, ui::WM_COMMAND, ui::MAKEWPARAM(kCopiesEdit, ui::EN_KILLFOCUS),
                     reinterpret_cast<ui::LPARAM>(Item(kCopiesEdit)));
    EXPECT_EQ(Context()->publicDm->dmCopies, 7);
    EXPECT_EQ(driver.text(kCopiesEdit), u"7");
  }
}

// Sends the notification an up-down control gives before it moves, with the present position and
// the wanted step. 250 + 1 = 251 and 1 - 1 = 0 are both out of range, so the record and the edit
// must stay at 250 and at 1.
TEST_F(CardPageTest, TheUpDownStopsAtItsEnds) {
  InstallQueue();
  for (const auto& [copies, delta] : {std::pair{250, 1}, {1, -1}}) {
    SCOPED_TRACE(copies);
    StoreSettings([copies = copies](spool::DevMode& dm, PrivateDevmode& r) {
      r.AutoRbCheck = 0;
      dm.dmCopies = static_cast<int16_t>(copies);
    });
    OpenSheet();
    ui::NMUPDOWN step;
    step.hdr = {Item(kCopiesUpDown), static_cast<uintptr_t>(kCopiesUpDown), ui::UDN_DELTAPOS};
    step.iPos = copies;
    step.iDelta = delta;
    ui::SendMessageW(page_, ui::WM_NOTIFY, kCopiesUpDown, reinterpret_cast<ui::LPARAM>(&step));
    EXPECT_EQ(Context()->publicDm->dmCopies, copies);
    EXPECT_EQ(ui::GetWindowTextW(Item(kCopiesEdit)), std::u16string(copies == 1 ? u"1" : u"250"));
    // Each round closes its sheet, because the copies stored for the next one are read when a
    // sheet opens.
    CloseSheet();
  }
}

// ---- Reset and the unit dialog ----

TEST_F(CardPageTest, ResetBringsBackThePagesDefaults) {
  // Every field checked below is first stored with a value other than its default, for example
  // copies 9 against 1, orientation 1 against 2 and Unit 0 against 1. A field that the reset
  // passed over would keep its old value and fail.
  InstallQueue();
  StoreSettings([](spool::DevMode& dm, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    dm.dmCopies = 9;
    dm.dmDuplex = spool::DMDUP_VERTICAL;
    dm.dmOrientation = 1;
    r.Duplex = 1;
    r.UseBack = 2;
    r.CardType = 1;
    r.Ribbon = 5;
    r.Unit = 0;
    r.OrientationLocked = 1;
  });
  OpenSheet();
  boxes_ = std::make_unique<ui::MessageBoxStandIn>();
  Click(kResetButton);
  const SheetContext* c = Context();
  EXPECT_EQ(c->publicDm->dmCopies, 1);
  EXPECT_EQ(c->publicDm->dmDuplex, 1);
  EXPECT_EQ(c->publicDm->dmOrientation, 2);
  EXPECT_EQ(c->privateDm->AutoRbCheck, 1u);
  EXPECT_EQ(c->privateDm->Unit, 1);
  EXPECT_EQ(c->privateDm->Duplex, 0);
  EXPECT_EQ(c->privateDm->UseBack, 0);
  EXPECT_EQ(c->privateDm->CardType, 0);
  EXPECT_EQ(c->privateDm->OrientationLocked, 0u);
  EXPECT_TRUE(ui::PropertySheetChanged(sheet_));
  EXPECT_EQ(ui::GetWindowTextW(Item(kCopiesEdit)), u"1");
  EXPECT_TRUE(Checked(kAutoRibbonBox));
}

TEST_F(CardPageTest, TheUnitDialogClosedWithOkEnablesApply) {
  // Opens the unit dialog from the page and closes it with OK from a watcher. Nothing in the
  // dialog is changed, so OK by itself must mark the sheet as changed and enable Apply.
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  ui::HWND apply = ui::GetDlgItem(sheet_, ui::kSheetApplyButton);
  ASSERT_TRUE(apply);
  EXPECT_FALSE(ui::IsWindowEnabled(apply));
  std::atomic<bool> opened{false};
  // The watcher is in place before the click, since the dialog may hold up the click until it
  // closes. It posts OK instead of sending it, so that the dialog handles it from its own message
  // loop. Dialogs with another title are ignored.
  const uint64_t token = ui::WatchDialogOpens([&](ui::HWND dialog) {
    if (ui::GetWindowTextW(dialog) != u"Unit Setting") return;
    opened = true;
    ui::PostMessageW(dialog, ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK_COMMAND, ui::BN_CLICKED), 0);
  });
  Click(kUnitButton);
  EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsWindowEnabled(apply); }));
  // The watcher holds a reference to the local flag, so it must be removed before this function
  // returns.
  ui::UnwatchDialogOpens(token);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(ui::PropertySheetChanged(sheet_));
}

TEST_F(CardPageTest, HelpOpensTheDriversHelpFile) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  ui::SendMessageW(sheet_, ui::WM_COMMAND, ui::MAKEWPARAM(ui::kSheetHelpButton, ui::BN_CLICKED), 0);
  const auto calls = ui::HostHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The end of the path is compared, as the folders before it depend on where the driver was
  // installed.
  EXPECT_TRUE(calls[0].file.ends_with(u"\\3\\zp380hhe.chm"));
  EXPECT_EQ(calls[0].command, ui::HH_DISPLAY_TOPIC);
}

// A new queue's public settings start at zero, so the three fields are first stored with the
// values that a reset gives: 1, DMDUP_SIMPLEX and 2. The reset then finds nothing to change and
// must not mark the sheet, in contrast to the case above.
TEST_F(CardPageTest, ResetOfTheDefaultsChangesNothingAndLeavesTheSheetUnchanged) {
  InstallQueue();
  StoreSettings([](spool::DevMode& dm, PrivateDevmode&) {  // the record's defaults
    dm.dmCopies = 1;
    dm.dmDuplex = spool::DMDUP_SIMPLEX;
    dm.dmOrientation = 2;
  });
  OpenSheet();
  ASSERT_FALSE(ui::PropertySheetChanged(sheet_));
  Click(kResetButton);
  EXPECT_FALSE(ui::PropertySheetChanged(sheet_));
  EXPECT_TRUE(Checked(kAutoRibbonBox));
}

// ---- Card input ----

TEST_F(CardPageTest, AutoWritesTheCardSetupBlockWithByteOneSix) {
  // Follows one change of the card input down to the bytes. Item 2 of the list is Auto, value 6.
  // The page sends a read and then a write, reports the change, stores 6 in its record and marks
  // the sheet as changed.
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  Choose(kCardInputList, 2);
  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Bytes 16 and 17 equal the sum of the 16 bytes before them, low byte first: 812 for the four
  // leading bytes plus 1C + 02 + 02, which is 32, gives 844 = 0x034C. There is no data after the
  // header, so bytes 18 and 19 are 0.
  const std::vector<uint8_t> read = {0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x02, 0x02, 0x00, 0, 0,
                                     0,    0,    0,    0,    0,    0,    0x4C, 0x03, 0, 0};
  EXPECT_EQ(requests[0], read);
  std::vector<uint8_t> block = CardSetupBlock();
  // The write carries the first 34 bytes that were read, changed in byte 1 alone, where 0x11
  // becomes 6. Their sum is 1105 - 17 + 6 = 1094 = 0x0446, so the header ends in 46 04.
  block.resize(34);
  block[1] = 6;
  uint16_t sum = 0;
  for (const uint8_t b : block) sum = static_cast<uint16_t>(sum + b);
  // Byte 12 is the length of the data, 0x24 = 36: the 34 block bytes and two zeros, which add
  // nothing to the sum. The header bytes before the sums add up to 812 + 34 + 36 = 882 = 0x0372.
  // With its 20 header bytes the request is 56 bytes long.
  std::vector<uint8_t> write = {0xFE,
                                0xDC,
                                0xBA,
                                0x98,
                                0x1C,
                                0x03,
                                0x02,
                                0x01,
                                0,
                                0,
                                0,
                                0,
                                0x24,
                                0,
                                0,
                                0,
                                0x72,
                                0x03,
                                static_cast<uint8_t>(sum & 0xFF),
                                static_cast<uint8_t>(sum >> 8)};
  write.insert(write.end(), block.begin(), block.end());
  write.insert(write.end(), {0, 0});
  EXPECT_EQ(requests[1], write);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Card input changed.");
  EXPECT_EQ(Boxes()[0].caption, kCardQueue);
  EXPECT_EQ(Context()->privateDm->PrinterCardInput, 6u);
  // The printer keeps its own last two bytes, 0x32 and 0x33. The two zeros that end the write
  // request must not appear in the stored block.
  std::vector<uint8_t> stored = block;
  stored.push_back(0x10 + 34);
  stored.push_back(0x10 + 35);
  EXPECT_EQ(sim_->printer().state().Block("1C020200"), stored);
  EXPECT_TRUE(ui::PropertySheetChanged(sheet_));
}

// Three sheets on one queue. In the first, a job arrives after the page has opened, so the list is
// still enabled and the choice itself is refused. The second opens with the job waiting and has
// its list disabled. The third has no job, but a read reply too short to be written back.
TEST_F(CardPageTest, AQueuedJobRefusesTheChangeAndAShortReadWritesNothing) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  EXPECT_TRUE(ui::IsWindowEnabled(Item(kCardInputList)));
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(kCardQueue, &printer));
  spool::DocInfo doc;
  doc.docName = u"held";
  // The document is started and not ended, which keeps the job in the queue until AbortPrinter
  // removes it. The printer receives nothing, so NewRequests stays empty unless the page itself
  // sends something.
  ASSERT_NE(spool::StartDocPrinter(printer, doc), 0u);
  Choose(kCardInputList, 2);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Can not change card input because printing job detected. ");
  EXPECT_TRUE(NewRequests().empty());
  CloseSheet();
  OpenSheet();  // with the job queued before the page opened
  EXPECT_FALSE(ui::IsWindowEnabled(Item(kCardInputList)));
  CloseSheet();
  spool::AbortPrinter(printer);
  spool::ClosePrinter(printer);

  // A fresh recorder forgets the refusal above, so the single box counted below can only come from
  // the short read.
  boxes_ = std::make_unique<ui::MessageBoxStandIn>();
  sim_->printer().state().SetBlock("1C020200", std::vector<uint8_t>(18, 0x55));  // a 40-byte reply
  OpenSheet();
  // Had the record held 6 already, finding the same value afterwards would not show that the
  // failed change left it alone.
  const uint32_t before = Context()->privateDm->PrinterCardInput;
  ASSERT_NE(before, 6u);  // what the choice would store
  Choose(kCardInputList, 2);
  EXPECT_EQ(WritesSeen(), 0u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Fail to change card input.");
  EXPECT_EQ(Context()->privateDm->PrinterCardInput, before);  // the record keeps its value
}

// Tests the exchange's functions alone, without sheet or printer. A reply is built from the first
// 12 bytes of the read request, zeros up to 22 and the 36-byte block, and then varied in length
// and content. For an accepted reply, the check of the write's answer is tried in the same manner.
TEST(CardInputExchange, OnlyAWholeBlockThatAnswersTheReadIsWrittenAndOnlyAnEchoCountsAsDone) {
  const auto read = CardInputReadRequest();
  std::vector<uint8_t> reply(read.begin(), read.begin() + 12);
  reply.resize(22, 0);
  const auto block = CardSetupBlock();
  reply.insert(reply.end(), block.begin(), block.end());
  ASSERT_EQ(reply.size(), 58u);
  std::vector<uint8_t> stranger = reply;
  stranger[4] = 0x1D;  // the reply of another request
  struct Case {
    std::string what;
    std::vector<uint8_t> reply;
    size_t received;
    bool written;
  };
  // The received count decides, not the size of the buffer. 22 header bytes and 34 block bytes
  // make 56, the least that is accepted; at 55 the block lacks a byte although the buffer still
  // holds it. 59 exceeds the 58-byte buffer, so part of such a reply was lost.
  std::vector<Case> cases = {{"the whole block", reply, 58, true},
                             {"56 bytes: the block without its printer's two", reply, 56, true},
                             {"55 bytes: one short of the block", reply, 55, false},
                             {"40 bytes", reply, 40, false},
                             {"a reply longer than the buffer", reply, 59, false},
                             {"another request's reply", stranger, 58, false},
                             {"the refusal", {'E'}, 1, false}};
  // Every byte of the echo counts, the code's and the tag's too.
  for (size_t at = 5; at < 12; ++at) {
    std::vector<uint8_t> other = reply;
    other[at] ^= 0x01;
    cases.push_back({"byte " + std::to_string(at) + " differs", other, 58, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto write = CardInputWriteRequest(read, c.reply, c.received, kCardInputAuto);
    ASSERT_EQ(write.has_value(), c.written);
    if (!write) continue;
    ASSERT_EQ(write->size(), 56u);
    // Index 21 is byte 1 of the block, behind the 20 header bytes of the request.
    EXPECT_EQ((*write)[21], 6);
    std::vector<uint8_t> echo(write->begin(), write->begin() + 12);
    echo.resize(22, 0);
    EXPECT_TRUE(CardInputWriteAnswered(*write, echo, echo.size()));
    EXPECT_FALSE(CardInputWriteAnswered(*write, std::vector<uint8_t>{'E'}, 1));
    EXPECT_FALSE(CardInputWriteAnswered(*write, std::vector<uint8_t>(22, 0), 22));
    // A perfect echo in the buffer does not count when nothing was received.
    EXPECT_FALSE(CardInputWriteAnswered(*write, echo, 0));
    // The read's answer again (1C 02 where the write has 1C 03) is no answer.
    std::vector<uint8_t> read_answer = echo;
    read_answer[5] = 0x02;
    EXPECT_FALSE(CardInputWriteAnswered(*write, read_answer, read_answer.size()));
    // Starts at 6 because the difference in byte 5 was tried just above.
    for (size_t at = 6; at < 12; ++at) {
      std::vector<uint8_t> other = echo;
      other[at] ^= 0x01;
      EXPECT_FALSE(CardInputWriteAnswered(*write, other, other.size())) << at;
    }
  }
}

// ---- The sheet's look ----

constexpr ui::UINT kWmMove = 0x0003;

// The page switches asked of the sheet (PSM_SETCURSEL's parameters).
std::mutex g_switch_mutex;
// Filled on the sheet's thread and read on the test's, so every access below takes the lock. It is
// a global and outlives a case, which is why ForgetPageSwitches exists.
std::vector<std::pair<ui::WPARAM, ui::LPARAM>> g_switches;
// Notes the message and then passes it on, so the page still changes. The lock ends with its
// block, before DefSubclassProc, and is not held while the sheet works on the switch.
ui::LRESULT RecordPageSwitch(ui::HWND sheet, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                             uintptr_t, uintptr_t) {
  if (message == ui::PSM_SETCURSEL) {
    std::lock_guard lock(g_switch_mutex);
    g_switches.emplace_back(wparam, lparam);
  }
  return ui::DefSubclassProc(sheet, message, wparam, lparam);
}
std::vector<std::pair<ui::WPARAM, ui::LPARAM>> PageSwitches() {
  std::lock_guard lock(g_switch_mutex);
  return g_switches;
}
void ForgetPageSwitches() {
  std::lock_guard lock(g_switch_mutex);
  g_switches.clear();
}

// Follows the bar, the sheet's current page and the overlay together. The sheet's own tab control
// is hidden, so the bar does the switching. On the two graphics pages the overlay covers the first
// page's area beside the bar, and on the others it is reduced to one pixel in the screen's corner.
TEST_F(CardPageTest, TheBarSwitchesPagesAndTheOverlayFollowsTheGraphicsPages) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  ui::HWND bar = Context()->shared.navBar;
  ASSERT_TRUE(bar);
  EXPECT_EQ(ui::PropertySheetCurrentPage(sheet_), 0);
  ui::HWND tabs = reinterpret_cast<ui::HWND>(ui::SendMessageW(sheet_, ui::PSM_GETTABCONTROL, 0, 0));
  EXPECT_FALSE(ui::IsWindowVisible(tabs));
  ui::HWND overlay = ui::FindWindowW(kMaskClass, u"");
  ASSERT_TRUE(overlay);
  // The extended style is masked first, so that the window may have further bits set.
  EXPECT_EQ(
      static_cast<uint32_t>(ui::GetWindowLongPtrW(overlay, ui::GWL_EXSTYLE)) & kOverlayExStyle,
      kOverlayExStyle);
  uint8_t alpha = 0;
  gdi::COLORREF key = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(ui::GetLayeredWindowAttributes(overlay, &key, &alpha, &flags));
  EXPECT_EQ(alpha, kOverlayAlpha);

  ui::SendMessageW(sheet_, kWmMove, 0, 0);  // on the first page the overlay is out of the way
  EXPECT_EQ(ui::GetWindowRect(overlay), (gdi::RECT{0, 0, 1, 1}));

  ForgetPageSwitches();  // those of an earlier run of the case in this process
  ASSERT_TRUE(ui::SetWindowSubclass(sheet_, &RecordPageSwitch, 0, 0));
  ASSERT_TRUE(ui::UiDriver(bar).click(1560));  // the page shown: no switch
  EXPECT_EQ(ui::PropertySheetCurrentPage(sheet_), 0);
  EXPECT_TRUE(PageSwitches().empty());
  ASSERT_TRUE(ui::UiDriver(bar).click(1563));
  EXPECT_EQ(ui::PropertySheetCurrentPage(sheet_), 2);
  EXPECT_EQ(SelectedNavIndex(Context()), 2);
  // One click must ask for one switch, with the page index 2 and -1 as its second parameter. The
  // button numbers do not follow the page order: 1563 shows page 2, while 1561 shows page 3.
  EXPECT_EQ(PageSwitches(), (std::vector<std::pair<ui::WPARAM, ui::LPARAM>>{{2, -1}}));
  ASSERT_TRUE(ui::RemoveWindowSubclass(sheet_, &RecordPageSwitch, 0));
  for (const int button : {1563, 1564}) {  // "Graphics(Back)", then "Graphics"
    SCOPED_TRACE(button);
    ASSERT_TRUE(ui::UiDriver(bar).click(button));
    ui::SendMessageW(sheet_, kWmMove, 0, 0);
    const gdi::RECT over = ui::GetWindowRect(overlay);
    const gdi::RECT page = ui::GetWindowRect(ui::PropertySheetPageWindow(sheet_, 0));
    const ui::POINT on_screen = ui::ClientOrigin(ui::PropertySheetPageWindow(sheet_, 0));
    EXPECT_EQ(over.left, on_screen.x);
    EXPECT_EQ(over.top, on_screen.y);
    // The overlay is narrower than the page by the width of the bar, so the bar stays uncovered
    // and can still be clicked.
    EXPECT_EQ(over.width(), page.width() - ui::GetClientRect(bar).width());
    EXPECT_EQ(over.height(), page.height());
  }

  // A page change the bar did not make moves its selection too.
  ui::SendMessageW(sheet_, ui::PSM_SETCURSEL, 3, 0);
  EXPECT_EQ(SelectedNavIndex(Context()), 3);
  ui::SendMessageW(sheet_, kWmMove, 0, 0);
  EXPECT_EQ(ui::GetWindowRect(overlay), (gdi::RECT{0, 0, 1, 1}));
}

// Guards against bar state shared through the process. The second queue reaches the same simulated
// printer by its address, and its sheet must have a chrome, a bar and six buttons of its own. A
// click there moves that sheet alone, and closing it leaves the first sheet's bar working.
TEST_F(CardPageTest, TwoSheetsInOneProcessKeepTheirBarsApart) {
  InstallQueue();
  ASSERT_TRUE(
      printersim::InstallTcpQueue(u"P2", u"IP_SIM2", qvk::test::Utf16(sim_->addressText())));
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  qvk::test::ProgramSheet other_sheet;
  ui::HWND second = other_sheet.Open(u"P2", unidrv::SheetKind::Document);
  ASSERT_TRUE(second);
  ui::HWND other_page = other_sheet.page();
  const auto* other =
      reinterpret_cast<SheetContext*>(ui::GetWindowLongPtrW(other_page, ui::DWLP_USER));
  ASSERT_TRUE(other && other->shared.chrome && Context()->shared.chrome);
  EXPECT_NE(other->shared.chrome, Context()->shared.chrome);
  EXPECT_NE(other->shared.navBar, Context()->shared.navBar);
  ASSERT_EQ(other->shared.chrome->navOrder.size(), 6u);
  // Each button must be a child of its own sheet's bar; one created under the first sheet's bar
  // would show here.
  for (const NavButtonState* state : other->shared.chrome->navOrder)
    EXPECT_EQ(ui::GetParent(state->window), other->shared.navBar);

  ASSERT_TRUE(ui::UiDriver(other->shared.navBar).click(1563));
  EXPECT_EQ(ui::PropertySheetCurrentPage(second), 2);
  EXPECT_EQ(SelectedNavIndex(other), 2);
  EXPECT_EQ(ui::PropertySheetCurrentPage(sheet_), 0);  // the first sheet stays where it was
  EXPECT_EQ(SelectedNavIndex(Context()), 0);
  other_sheet.Close();
  // The first sheet's bar still switches its own pages.
  ASSERT_TRUE(ui::UiDriver(Context()->shared.navBar).click(1561));
  EXPECT_EQ(ui::PropertySheetCurrentPage(sheet_), 3);
}

// A pixel of a window's snapshot, as red, green, blue.
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// The image stores blue, green, red, so the bytes are turned round here. Rows are RowBytes apart,
// which may be more than width times channels. The caller keeps x and y inside the image.
Rgb PixelAt(const gdi::Image& image, int x, int y) {
  const uint8_t* p = &image.pixels[static_cast<size_t>(y) * image.RowBytes() +
                                   static_cast<size_t>(x) * image.channels];
  return {p[2], p[1], p[0]};
}

// The overlay over a covered page is a veil of its class's black brush at
// its alpha: the page shows through at 179/255 of its brightness, as the
// desktop lays a layered window over what lies beneath it.
TEST_F(CardPageTest, TheOverlayVeilsThePageBeneathItWithItsBlackBrush) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  ui::HWND overlay = ui::FindWindowW(kMaskClass, u"");
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(ui::UiDriver(Context()->shared.navBar).click(1564));
  // Moving the sheet makes the overlay take up its place over the page that the click has just
  // shown.
  ui::SendMessageW(sheet_, kWmMove, 0, 0);
  const gdi::RECT over = ui::GetWindowRect(overlay), sheet = ui::GetWindowRect(sheet_);
  // A width above 10 also makes the horizontal step, width / 7, at least 1; with a step of 0 the
  // inner loop would not advance.
  ASSERT_GT(over.width(), 10);
  const gdi::Image veil = ui::PaintWindowImage(overlay);
  const gdi::Image beneath = ui::PaintWindowImage(sheet_);
  // Works out the expected colour, with 127 added so that the division rounds to the nearest
  // value. The page keeps 179 of 255 parts: white gives (255 * 179 + 127) / 255 = 179, and a
  // channel of 100 gives 18027 / 255 = 70.
  const auto veiled = [](const Rgb& under) {
    const auto dark = [](int v) { return (v * (255 - kOverlayAlpha) + 127) / 255; };
    return Rgb{dark(under.r), dark(under.g), dark(under.b)};
  };
  std::set<std::tuple<int, int, int>> shades;
  for (int y = 2; y < over.height(); y += over.height() / 7) {
    for (int x = 2; x < over.width(); x += over.width() / 7) {
      // The overlay's point is moved into the sheet's image through the screen positions of both
      // windows. With the overlay at 300 and the sheet at 100, x = 2 is column 202.
      const Rgb under = PixelAt(beneath, over.left - sheet.left + x, over.top - sheet.top + y);
      EXPECT_EQ(PixelAt(veil, x, y), veiled(under)) << x << ", " << y;
      shades.insert({under.r, under.g, under.b});
    }
  }
  EXPECT_GT(shades.size(), 1u);  // the page shows through, not a flat box
}

TEST_F(CardPageTest, TheBarShowsTheSelectedPageDarkerAndEveryButtonButTheLastWithASeparator) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  ui::HWND bar = Context()->shared.navBar;
  ASSERT_TRUE(bar);
  const auto png = root() / "bar.png";
  std::string error;
  ASSERT_TRUE(ui::SnapshotWindow(bar, png, &error)) << error;
  const auto image = gdi::ReadImageFile(png, &error);
  ASSERT_TRUE(image) << error;
  // The sheet opens on its first page, so button 1560 must have the selected colour and the others
  // the normal one. The separator is the bottom row of a button, and 1565, the last, goes without
  // it.
  const Rgb selected{76, 121, 220}, normal{87, 139, 253}, separator{141, 175, 255};
  for (const NavButtonRow& row : kNavButtons) {
    SCOPED_TRACE(row.control);
    const gdi::RECT place = ui::GetWindowRect(ui::GetDlgItem(bar, row.control));
    const int x = place.right - 3, middle = (place.top + place.bottom) / 2;
    EXPECT_EQ(PixelAt(*image, x, middle), row.control == 1560 ? selected : normal);
    const Rgb bottom = PixelAt(*image, x, place.bottom - 1);
    if (row.control == 1565) {
      EXPECT_NE(bottom, separator);
    } else {
      EXPECT_EQ(bottom, separator);
    }
  }
}

// The bar shows its brush: the blue with the logo drawn over it, 30 pixels
// from its top; the page shows the white it answers. The sheet's snapshots
// in both languages are kept for a person to look at.
TEST_F(CardPageTest, TheSnapshotShowsTheBarsLogoOnItsBlueAndTheWhitePage) {
  InstallQueue();
  for (const uint32_t language : {1033u, 2052u}) {
    SCOPED_TRACE(language);
    StoreSettings([language](spool::DevMode&, PrivateDevmode& r) {
      r.AutoRbCheck = 0;
      // The language has to be stored before the sheet opens, as the page settles it during its
      // initialisation. 1033 is US English and 2052 simplified Chinese.
      r.UiLanguage = language;
    });
    OpenSheet();
    std::string error;
    const auto name = [&](const char* which) {
      return qvk::test::SnapshotPath(std::string(which) + "_" + std::to_string(language) + ".png");
    };
    ASSERT_TRUE(ui::SnapshotWindow(sheet_, name("card_page"), &error)) << error;
    ui::HWND bar = Context()->shared.navBar;
    ASSERT_TRUE(ui::SnapshotWindow(bar, name("navigation_bar"), &error)) << error;
    const auto bar_image = gdi::ReadImageFile(name("navigation_bar"), &error);
    ASSERT_TRUE(bar_image) << error;
    const Rgb blue{87, 139, 253};
    EXPECT_EQ(PixelAt(*bar_image, 1, 1), blue);
    // Starts at the bar's lower edge and ends as the top of the highest button, measured from the
    // top of the bar. The rows from 30 down to there are searched for the logo.
    int first_button = ui::GetClientRect(bar).bottom;
    for (const NavButtonRow& row : kNavButtons) {
      first_button =
          std::min(first_button, ui::GetWindowRect(ui::GetDlgItem(bar, row.control)).top -
                                     ui::GetWindowRect(bar).top);
    }
    size_t logo = 0;
    for (int y = 30; y < first_button; ++y) {
      for (int x = 0; x < static_cast<int>(bar_image->width); ++x)
        if (!(PixelAt(*bar_image, x, y) == blue)) ++logo;
    }
    // Counting the pixels that differ from the blue avoids comparing the logo itself; more than
    // 100 rules out a few stray ones.
    EXPECT_GT(logo, 100u);
    for (int x = 0; x < static_cast<int>(bar_image->width); ++x)  // nothing above the logo
      EXPECT_EQ(PixelAt(*bar_image, x, 29), blue) << x;

    ASSERT_TRUE(ui::SnapshotWindow(page_, name("card_page_alone"), &error)) << error;
    const auto page_image = gdi::ReadImageFile(name("card_page_alone"), &error);
    ASSERT_TRUE(page_image) << error;
    // Between the ribbon list and the ribbon's picture.
    const gdi::RECT list = ui::GetWindowRect(Item(kRibbonList)), page = ui::GetWindowRect(page_);
    EXPECT_EQ(PixelAt(*page_image, list.left - page.left + 2, list.bottom - page.top + 20),
              (Rgb{255, 255, 255}));
    CloseSheet();
  }
}

TEST_F(CardPageTest, HoveringANavigationButtonPaintsItLighterUntilThePointerLeaves) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });
  OpenSheet();
  ui::HWND bar = Context()->shared.navBar;
  ui::HWND button = ui::GetDlgItem(bar, 1564);
  const gdi::RECT client = ui::GetClientRect(button);
  const ui::POINT origin = ui::ClientOrigin(button);
  // Reads the live pixel near the button's right edge, in the middle of its height. It asks the
  // window itself and not a snapshot, because a snapshot would paint the button anew.
  const auto colour_at_edge = [&] {
    gdi::HDC dc = ui::GetDC(button);
    const gdi::COLORREF colour = gdi::GetPixel(dc, client.width() - 3, client.height() / 2);
    ui::ReleaseDC(button, dc);
    return colour;
  };
  const uint64_t drawn_before = ui::InvalidationCount(button);
  // The pointer is moved for real, and the button reacts on the sheet's thread, so the checks that
  // follow wait for the colour.
  ASSERT_TRUE(ui::SetCursorPos(origin.x + client.width() / 2, origin.y + client.height() / 2));
  EXPECT_TRUE(ui::WaitUntil([&] { return colour_at_edge() == kNavHover; }));
  EXPECT_EQ(ui::InvalidationCount(button), drawn_before);  // drawn at once, not invalidated
  // The window as the desktop and a snapshot show it paints the hover too.
  const gdi::RECT sheet = ui::GetWindowRect(sheet_);
  const gdi::Image image = ui::PaintWindowImage(sheet_);
  EXPECT_EQ(PixelAt(image, origin.x - sheet.left + client.width() - 3,
                    origin.y - sheet.top + client.height() / 2),
            (Rgb{0x66, 0x96, 0xFD}));
  ASSERT_TRUE(ui::SetCursorPos(0, 0));
  // Leaving works the other way from entering: the button is invalidated and painted later, so the
  // count must rise above the one taken before the hover.
  EXPECT_TRUE(ui::WaitUntil([&] { return ui::InvalidationCount(button) > drawn_before; }));
}

// The labels are compared in the order of navOrder, which is the order of the pages: the back
// side's graphics page is index 2 here as in the case of the bar. The duplex button shows that the
// page's own controls are translated too, with the access key kept.
TEST_F(CardPageTest, InChineseTheNavigationAndPageLabelsAreTheChineseTexts) {
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) {
    r.AutoRbCheck = 0;
    r.UiLanguage = 2052;
  });
  OpenSheet();
  const SheetChrome* chrome = Context()->shared.chrome;
  ASSERT_TRUE(chrome);
  std::vector<std::u16string> labels;
  for (const NavButtonState* state : chrome->navOrder) labels.emplace_back(state->label);
  EXPECT_EQ(labels, (std::vector<std::u16string>{u"卡片和色带", u"图像设定", u"图像设定(背面)",
                                                 u"高级", u"编码", u"维护"}));
  EXPECT_EQ(ui::GetWindowTextW(Item(kDuplexRadio)), u"双面(&D)");
}

// Opens the sheet repeatedly and compares the process's counts of GDI objects and of registered
// fonts. Both must be the same after a later opening, since a sheet that left one object behind
// would add one every time.
TEST_F(CardPageTest, OpeningTheSheetTwiceRegistersTheFontOnceAndLeavesTheGdiObjectsOfTheFirstTime) {
  const size_t fonts_before = gdi::RegisteredMemoryFonts();
  // An earlier case of the same process may have registered it already.
  const bool registered_before = gdi::IsMemoryFace(uirc::kFontFace);
  InstallQueue();
  StoreSettings([](spool::DevMode&, PrivateDevmode& r) { r.AutoRbCheck = 0; });  // a first sheet
  const size_t fonts_after_first = gdi::RegisteredMemoryFonts();
  // In a process where an earlier case has registered the font, the count does not rise, so growth
  // is asked for only when the face was missing at the start.
  if (!registered_before) {
    EXPECT_GT(fonts_after_first, fonts_before);
  }
  EXPECT_TRUE(gdi::IsMemoryFace(uirc::kFontFace));
  OpenSheet();
  CloseSheet();
  // The base is taken after one whole opening and closing, so that objects made once and kept for
  // the process are already in it.
  const size_t after_first = gdi::LiveGdiObjects();
  OpenSheet();
  CloseSheet();
  EXPECT_EQ(gdi::LiveGdiObjects(), after_first);
  EXPECT_EQ(gdi::RegisteredMemoryFonts(), fonts_after_first);  // not registered again
}

}  // namespace
}  // namespace qvk::driver
