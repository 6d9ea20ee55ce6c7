// The dialog as a person uses it, in this process, against the simulated
// printer on a USB queue; the printer's pauses run on the test clock.
#include "utilitytool/encoding/app/encoding_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "common/encodingtexts/encoding_strings.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/system_testing.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/ui_testing.h"
#include "tools/printersim/testing/port_fixture.h"
#include "utilitytool/encoding/app/encoding_app.h"

namespace qvk::encoding {
namespace {

// Given to both the simulated printer and the queue, which is what connects the two.
constexpr uint32_t kUsbPort = 1;

class EncodingDialogTest : public test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    sim_ = StartSim({.usbPortNumber = kUsbPort});
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallUsbQueue(u"P1", kUsbPort));
  }
  // A test may leave its dialog open: the posted cancel command makes DoModal return, without
  // which the join would not end. The thread has to be finished before the base fixture is torn
  // down, and the language variable is removed so that it does not reach later tests.
  void TearDown() override {
    if (runner_.joinable()) {
      if (window_) ui::PostMessageW(window_, ui::WM_COMMAND, ui::IDCANCEL_COMMAND, 0);
      runner_.join();
    }
    ::unsetenv("QVK_USER_LANGID");
    PortTest::TearDown();
  }
  // Opens the dialog on a thread of its own, as the program runs it.
  ui::UiDriver Open(uint32_t language, std::u16string printer = u"P1") {
    // An earlier dialog must have gone through Ended first: this replaces the object its thread
    // uses, and assigning to a std::thread that is still joinable terminates the program.
    dialog_ = std::make_unique<CEncodingToolDlg>(
        printer, language, test::AnsweringPrinterSettings(printerport::PortSettings::EncodingTool()));
    runner_ = std::thread([this] { result_ = dialog_->DoModal(); });
    // DoModal creates the window on the other thread, so its handle appears only some time after
    // the start.
    EXPECT_TRUE(ui::WaitUntil([&] { return (window_ = dialog_->GetSafeHwnd()) != nullptr; }));
    EXPECT_TRUE(ui::SyncWithWindow(window_));
    return ui::UiDriver(window_);
  }
  // A key or value the printer refuses is reported with its own error text. The assertion leaves
  // only this helper, not the calling test.
  void Set(const std::string& key, const std::string& value) {
    std::string error;
    ASSERT_TRUE(sim_->printer().state().SetNamed(key, value, &error)) << error;
  }
  // A key without a value reads as an empty string.
  std::string Get(const std::string& key) { return sim_->printer().state().Value(key, ""); }
  // Waits for DoModal to return. Only after this may result_ be read or Open be called again; with
  // no thread running it returns at once.
  bool Ended() {
    if (!runner_.joinable()) return true;
    runner_.join();
    window_ = nullptr;
    return true;
  }

  // Declared first and so destroyed last, after the dialog and the simulated printer.
  sys::TestClock clock_;
  ui::MessageBoxStandIn boxes_;
  std::unique_ptr<printersim::SimServer> sim_;
  std::unique_ptr<CEncodingToolDlg> dialog_;
  std::thread runner_;
  ui::HWND window_ = nullptr;
  intptr_t result_ = 0;
};

// Covers a language with its own texts, two of them beyond Latin-1 or ASCII, and 1028, for which
// the English texts are expected although 2052 has Chinese ones.
TEST_F(EncodingDialogTest, OpensWithTheTextsOfItsLanguage) {
  struct Case {
    uint32_t language;
    const char16_t* title;
    const char16_t* read;
    const char16_t* track1;
  } cases[] = {
      {1033, u"P1 Encoding Tool", u"Read", u"Track1:"},
      {3082, u"P1 Herramienta de codificación", u"Leer", u"Pista 1:"},
      {2052, u"P1 编码工具", u"读磁卡", u"磁道1:"},
      {1028, u"P1 Encoding Tool", u"Read", u"Track1:"},
  };
  for (const Case& c : cases) {
    // The language is fixed when the dialog is constructed, so each case needs a dialog of its
    // own.
    ui::UiDriver dialog = Open(c.language);
    EXPECT_EQ(dialog.title(), c.title);
    EXPECT_EQ(dialog.text(kReadButton), c.read);
    EXPECT_EQ(dialog.text(kTrackLabels[0]), c.track1);
    EXPECT_EQ(ui::SendMessageW(dialog.item(kTypeCombo), ui::CB_GETCOUNT, 0, 0), 2);
    // Hi-Co is the entry selected at the start.
    EXPECT_EQ(ui::ComboBox_GetCurSel(dialog.item(kTypeCombo)), kHiCoIndex);
    ASSERT_TRUE(dialog.close());
    ASSERT_TRUE(Ended());
  }
}

// Language 0 makes OnInitDialog ask for the user's default, which the variable sets to Japanese
// here. It has to be set before Open, as the texts are loaded while the dialog opens.
TEST_F(EncodingDialogTest, WithoutALanguageTheUsersDefaultIsTaken) {
  ::setenv("QVK_USER_LANGID", "1041", 1);
  ui::UiDriver dialog = Open(0);
  EXPECT_EQ(dialog.title(), u"P1 エンコーディングツール");
  EXPECT_EQ(dialog.text(kWriteButton), u"書き込み");
}

// The cases lie just outside different limits: "a" (0x61) is above track 1's 0x5F, "A" (0x41)
// above track 3's 0x3F, and "É" takes two bytes and so the text conversion. In the last one "="
// and "?" are allowed and only the final X is refused.
TEST_F(EncodingDialogTest, AnIllegalCharacterIsToldAndNothingIsSent) {
  struct Case {
    int track;
    const char16_t* typed;
    const char16_t* told;
  } cases[] = {
      {1, u"abc", u"Track1 has illegal character a"},
      {3, u"12A", u"Track3 has illegal character A"},
      {1, u"CAFÉ", u"Track1 has illegal character É"},
      {2, u"1234=5678?X", u"Track2 has illegal character X"},
  };
  ui::UiDriver dialog = Open(1033);
  for (const Case& c : cases) {
    ASSERT_TRUE(dialog.type(kTrackEdits[c.track - 1], c.typed));
    // A click toggles the box, so it is clicked only when not yet ticked.
    if (ui::IsDlgButtonChecked(window_, kTrackChecks[c.track - 1]) != ui::BST_CHECKED) {
      ASSERT_TRUE(dialog.click(kTrackChecks[c.track - 1]));
    }
    const size_t before = boxes_.Calls().size();
    ASSERT_TRUE(dialog.click(kWriteButton));
    ASSERT_EQ(boxes_.Calls().size(), before + 1);
    EXPECT_EQ(boxes_.Calls().back().text, c.told);
    EXPECT_EQ(boxes_.Calls().back().caption, u"Error");
    // A box left ticked would be checked again in the next case, and a lower track's error is told
    // before a higher one's.
    ASSERT_TRUE(dialog.click(kTrackChecks[c.track - 1]));  // unticked for the next case
    // The refusal has its own way out of the write flow, which must enable the buttons too.
    EXPECT_TRUE(dialog.enabled(kWriteButton));
  }
  // The texts are checked before any card operation starts, so the printer has received nothing at
  // all.
  EXPECT_TRUE(sim_->Requests().empty());
}

// 129 digits are one more than the 128 the message names. Digits are allowed on track 2, so the
// length alone can cause the refusal.
TEST_F(EncodingDialogTest, ATrackTooLongForTheCardIsRefused) {
  ui::UiDriver dialog = Open(1033);
  ASSERT_TRUE(dialog.type(kTrackEdits[1], std::u16string(129, u'1')));
  ASSERT_TRUE(dialog.click(kTrackChecks[1]));
  ASSERT_TRUE(dialog.click(kWriteButton));
  ASSERT_EQ(boxes_.Calls().size(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, u"Track2 is longer than 128 characters");
  EXPECT_TRUE(sim_->Requests().empty());
}

// Track 1 is on the card beforehand, track 2 is typed and ticked, track 3 is typed but not ticked.
// The edits at the end come from the read that follows a successful write.
TEST_F(EncodingDialogTest, AWrittenTrackIsReadBackFromTheCard) {
  Set("card.track1", "%B1^X?");
  ui::UiDriver dialog = Open(1033);
  ASSERT_TRUE(ui::ComboBox_SetCurSel(dialog.item(kTypeCombo), kLoCoIndex) >= 0);
  ASSERT_TRUE(dialog.type(kTrackEdits[1], u"1234=5678?"));
  ASSERT_TRUE(dialog.click(kTrackChecks[1]));
  // Its lower-case letters would be refused on track 3, so the absence of a box also shows that
  // unticked text is not checked.
  ASSERT_TRUE(dialog.type(kTrackEdits[2], u"typed, not written"));
  ASSERT_TRUE(dialog.click(kWriteButton));
  EXPECT_TRUE(boxes_.Calls().empty());
  EXPECT_EQ(Get("card.track2"), "1234=5678?");
  EXPECT_EQ(Get("card.coercivity"), "lo");
  // Track 1 was not sent, and the card still holds it after the write.
  EXPECT_EQ(dialog.text(kTrackEdits[0]), u"%B1^X?");
  EXPECT_EQ(dialog.text(kTrackEdits[1]), u"1234=5678?");
  // The typed text is gone: the read flow cleared the edit and then showed the card's empty track.
  EXPECT_EQ(dialog.text(kTrackEdits[2]), u"Empty or Error: 24");
}

// With no box ticked the write still counts as successful and goes on to the read, which replaces
// the typed text with the card's tracks.
TEST_F(EncodingDialogTest, WritingWithNoBoxTickedSendsNoTrackAndShowsTheCard) {
  Set("card.track3", "987");
  ui::UiDriver dialog = Open(1033);
  ASSERT_TRUE(dialog.type(kTrackEdits[0], u"NOT TICKED"));
  ASSERT_TRUE(dialog.click(kWriteButton));
  // The size is tested first, as the condition reads up to byte 12 of requests that may be
  // shorter.
  for (const auto& request : sim_->Requests()) {
    // No C76 to C79 frame: bytes 8 to 12 of an encoder write would be F2 .. 43 37.
    const bool cache = request.size() > 13 && request[2] == kEncoderWriteCommand &&
                       request[11] == 'C' && request[12] == '7';
    EXPECT_FALSE(cache);
  }
  EXPECT_EQ(dialog.text(kTrackEdits[0]), u"Empty or Error: 24");
  EXPECT_EQ(dialog.text(kTrackEdits[2]), u"987");
}

// One readable track is enough for the read to succeed, so no error box is expected and each edit
// shows its own track's outcome. Error 9 is not the empty-track error and appears by its number.
TEST_F(EncodingDialogTest, TrackErrorsAreShownInTheirEdits) {
  Set("card.track1", "error:24");
  Set("card.track2", "error:9");
  Set("card.track3", "555");
  ui::UiDriver dialog = Open(1033);
  ASSERT_TRUE(dialog.click(kReadButton));
  EXPECT_EQ(dialog.text(kTrackEdits[0]), u"Empty or Error: 24");
  EXPECT_EQ(dialog.text(kTrackEdits[1]), u"Error: 9");
  EXPECT_EQ(dialog.text(kTrackEdits[2]), u"555");
}

TEST_F(EncodingDialogTest, AFailedWriteIsToldWithTheButtonsDisabledAndEnablesThemAfter) {
  Set("encoder.reply.C70", "negative:10");
  ui::UiDriver dialog = Open(1033);
  std::vector<bool> enabled_meanwhile;
  // Called while the box is up, which is before the write flow enables the buttons again; it
  // answers OK so that the flow can go on.
  boxes_.SetHandler([&](const ui::MessageBoxCall&) {
    for (const int id : {kReadButton, kWriteButton, kEjectButton, kCloseButton}) {
      enabled_meanwhile.push_back(ui::IsWindowEnabled(ui::GetDlgItem(window_, id)));
    }
    return ui::IDOK;
  });
  ASSERT_TRUE(dialog.type(kTrackEdits[1], u"123"));
  ASSERT_TRUE(dialog.click(kTrackChecks[1]));
  ASSERT_TRUE(dialog.click(kWriteButton));
  ASSERT_EQ(boxes_.Calls().size(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, u"Setup write mode fail");
  EXPECT_EQ(boxes_.Calls()[0].caption, u"Error");
  // Four entries, one for each button, which also shows that the handler ran just once.
  EXPECT_EQ(enabled_meanwhile, std::vector<bool>(4, false));
  for (const int id : {kReadButton, kWriteButton, kEjectButton, kCloseButton}) {
    EXPECT_TRUE(dialog.enabled(id));
  }
  // The failure comes before the typed track is written to the card.
  EXPECT_EQ(Get("card.track2"), "");
}

// Each case sets the card's position before its fault, as the eject starts from another position
// than the read. The first fault stays set during the second case.
TEST_F(EncodingDialogTest, ResultsAreToldWithTheirTexts) {
  struct Case {
    const char* key;
    const char* value;
    int button;
    const char16_t* told;
  } cases[] = {
      {"card.box", "0", kReadButton, u"Load card fail"},
      {"card.stuck", "leave", kEjectButton, u"Unknown error"},
  };
  ui::UiDriver dialog = Open(1033);
  for (const Case& c : cases) {
    Set("card.position", c.button == kEjectButton ? "2" : "0");
    Set(c.key, c.value);
    const size_t before = boxes_.Calls().size();
    ASSERT_TRUE(dialog.click(c.button));
    ASSERT_EQ(boxes_.Calls().size(), before + 1);
    EXPECT_EQ(boxes_.Calls().back().text, c.told);
  }
}

// Every result of a card operation with its text, made by the printer's
// fault where it has one; the others as the operation would hand them over.
TEST_F(EncodingDialogTest, EveryResultIsToldWithItsTextUnderTheErrorCaption) {
  constexpr int kNoButton = 0;  // no printer fault gives the result
  // Rows without a button are passed straight to ShowResultMessage. The last row is a result that
  // has no text of its own and falls back to "Error".
  struct Case {
    EncoderResult result;
    const char16_t* told;
    int button;
    const char* fault_key;
    const char* fault;
    int typed_track;  // the track a write sends
  } cases[] = {
      {EncoderResult::LoadCardFailed, u"Load card fail", kReadButton, "card.box", "0", 0},
      {EncoderResult::CardMoveFailed, u"Move card to read/write pos fail", kNoButton, "", "", 0},
      {EncoderResult::CardStopFailed, u"Move card to print pos fail", kNoButton, "", "", 0},
      {EncoderResult::ReadCardFailed, u"Read card fail", kReadButton, "card.track1", "error:09", 0},
      {EncoderResult::WriteCardFailed, u"Write card fail", kWriteButton, "encoder.reply.C79",
       "silent", 2},
      {EncoderResult::EjectFailed, u"Eject card fail", kNoButton, "", "", 0},
      {EncoderResult::CleanBufferFailed, u"Clean data buffer fail", kNoButton, "", "", 0},
      {EncoderResult::WriteModeFailed, u"Setup write mode fail", kWriteButton,
       "encoder.reply.C70", "negative:10", 2},
      {EncoderResult::Track1CacheFailed, u"Write track 1 cache fail", kWriteButton,
       "encoder.reply.C76", "negative:11", 1},
      {EncoderResult::Track2CacheFailed, u"Write track 2 cache fail", kWriteButton,
       "encoder.reply.C77", "negative:11", 2},
      {EncoderResult::Track3CacheFailed, u"Write track 3 cache fail", kWriteButton,
       "encoder.reply.C78", "negative:11", 3},
      {EncoderResult::CacheToCardFailed, u"Write cache to card fail", kNoButton, "", "", 0},
      {EncoderResult::NoTrackData, u"No data found or no track", kReadButton, "card.track1",
       "", 0},
      {EncoderResult::CommunicationFailed, u"Communication fail", kNoButton, "", "", 0},
      {EncoderResult::CardStayed, u"Unknown error", kEjectButton, "card.stuck", "leave", 0},
      {EncoderResult{2}, u"Error", kNoButton, "", "", 0},
  };
  ui::UiDriver dialog = Open(1033);
  // All cases share one dialog and one printer, so each must put back what it changed. With the
  // other tracks empty, error 9 on track 1 fails the read as a whole, whereas an empty track 1
  // leaves only empty-track errors and gives "No data found".
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    const size_t before = boxes_.Calls().size();
    if (c.button == kNoButton) {
      dialog_->ShowResultMessage(c.result);
    } else {
      Set("card.position", c.button == kEjectButton ? "2" : "0");
      // For the no-data row this sets an empty track 1: the missing data is the fault.
      Set(c.fault_key, c.fault);
      for (int track = 1; track <= kTrackCount; ++track) {
        const bool sent = track == c.typed_track;
        ASSERT_TRUE(dialog.type(kTrackEdits[track - 1], sent ? u"123" : u""));
        // Clicks only where the tick differs from what the case needs, since earlier cases leave
        // their ticks behind.
        if ((ui::IsDlgButtonChecked(window_, kTrackChecks[track - 1]) == ui::BST_CHECKED) != sent) {
          ASSERT_TRUE(dialog.click(kTrackChecks[track - 1]));
        }
      }
      ASSERT_TRUE(dialog.click(c.button));
      // Removes the fault, so that the next case meets only its own.
      Set(c.fault_key, "");
    }
    ASSERT_EQ(boxes_.Calls().size(), before + 1);
    EXPECT_EQ(boxes_.Calls().back().text, c.told);
    EXPECT_EQ(boxes_.Calls().back().caption, u"Error");
    if (c.button == kWriteButton) {
      // A refused write never runs the read-back of a written card.
      EXPECT_EQ(Get("card.track" + std::to_string(c.typed_track)), "");
      // The read flow begins by clearing the edits, so text that is still there shows it did not
      // run.
      EXPECT_EQ(dialog.text(kTrackEdits[c.typed_track - 1]), u"123");
    }
  }
  dialog_->ShowResultMessage(EncoderResult::Success);
  // Equal counts mean one box for each case and none for success.
  EXPECT_EQ(boxes_.Calls().size(), std::size(cases));
}

// Pressing Read with no card in place makes the printer load one. The load request is picked out
// by its first two bytes, 0x1B 0x50, and then compared as a whole, all 16 bytes.
TEST_F(EncodingDialogTest, ALoadedCardIsAskedForWithOneInByteTwoOfTheLoadPacket) {
  ui::UiDriver dialog = Open(1033);
  ASSERT_TRUE(dialog.click(kReadButton));
  const auto requests = sim_->Requests();
  const auto load = std::find_if(requests.begin(), requests.end(), [](const auto& request) {
    return request.size() >= 2 && request[0] == 0x1B && request[1] == 0x50;
  });
  // Has to stop the test here, as the next check dereferences the iterator.
  ASSERT_NE(load, requests.end());
  EXPECT_EQ(*load, (std::vector<uint8_t>{0x1B, 0x50, 0x01, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0}));
}

// The queue exists, but its port is a parallel one. The dialog opens all the same, because a
// session is made only at a press, and each of the two presses tells the failure anew.
TEST_F(EncodingDialogTest, AQueueWithoutAUsablePortIsACommunicationFailure) {
  spool::PrinterInfo2 info;
  info.printerName = u"Parallel";
  info.portName = u"LPT1:";
  ASSERT_TRUE(spool::AddPrinter(info));
  ui::UiDriver dialog = Open(1033, u"Parallel");
  for (const int button : {kReadButton, kEjectButton}) ASSERT_TRUE(dialog.click(button));
  ASSERT_EQ(boxes_.Calls().size(), 2u);
  EXPECT_EQ(boxes_.Calls()[0].text, u"Communication fail");
  EXPECT_EQ(boxes_.Calls()[1].text, u"Communication fail");
}

// The two ways out differ in DoModal's result: Close carries the OK command's id, Escape the
// cancel command's.
TEST_F(EncodingDialogTest, CloseAndEscapeEndTheDialog) {
  ui::UiDriver dialog = Open(1033);
  ASSERT_TRUE(dialog.click(kCloseButton));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(result_, ui::IDOK_COMMAND);
  // Allowed because Ended has joined the first dialog's thread.
  ui::UiDriver again = Open(1033);
  ASSERT_TRUE(again.press(ui::VK_ESCAPE));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(result_, ui::IDCANCEL_COMMAND);
}

// The dialogs here are never opened; the check needs only their printer name and language.
TEST_F(EncodingDialogTest, TheStartRefusesAQueueWithJobsSilentlyAndAnUnknownPrinterWithABox) {
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P1", &printer));
  CEncodingToolDlg dialog(u"P1", 1033);
  EXPECT_TRUE(CheckPendingJobs(dialog));
  spool::DocInfo doc;
  doc.docName = u"card";
  // The started document is a job in the queue until it is aborted below, and that is enough for
  // the refusal.
  ASSERT_NE(spool::StartDocPrinter(printer, doc), 0u);
  EXPECT_FALSE(CheckPendingJobs(dialog));
  EXPECT_TRUE(boxes_.Calls().empty());
  spool::AbortPrinter(printer);
  spool::ClosePrinter(printer);
  // French shows that the box follows the language given to the dialog, even before its window
  // exists.
  CEncodingToolDlg unknown(u"Nowhere", 1036);
  EXPECT_FALSE(CheckPendingJobs(unknown));
  ASSERT_EQ(boxes_.Calls().size(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, u"Échec de l'ouverture de l'imprimante");
  EXPECT_EQ(boxes_.Calls()[0].caption, u"Erreur");
}

}  // namespace
}  // namespace qvk::encoding
