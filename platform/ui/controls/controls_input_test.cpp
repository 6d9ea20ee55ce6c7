// Edits, buttons, the pointer and window classes, driven on the test's own
// thread: posted input is pumped with PeekMessageW as a program's loop would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/image_io.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/dialog_fixture.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

// Drives the window layer's controls from inside one test dialog and checks what its procedure
// hears. A template places the edits, buttons, combo boxes and an up-down; the fixture builds it
// afresh for each of its tests and records commands, owner-draw requests, pointer messages and
// steps in one shared record. Tests either send a message straight to a control, which takes
// effect at once, or post pointer and key input, which does nothing until the queue is pumped. A
// second fixture sets a combo box inside a list view, and the last tests need no dialog at all.
constexpr uint16_t kNumber = 10;
constexpr uint16_t kPassword = 11;
constexpr uint16_t kPlain = 12;
constexpr uint16_t kCheck = 20;
constexpr uint16_t kPlainCheck = 21;
constexpr uint16_t kRadioA = 22;
constexpr uint16_t kRadioB = 23;
constexpr uint16_t kRadioC = 24;  // a group of its own
constexpr uint16_t kGroup = 25;
constexpr uint16_t kDrawn = 26;
constexpr uint16_t kSorted = 30;
constexpr uint16_t kUnsorted = 31;
constexpr uint16_t kBuddy = 32;
constexpr uint16_t kSpin = 33;

// Takes messages until PeekMessageW finds none left, so input that a handler posts meanwhile is
// dispatched too. A test has to call this between posting input and checking its effect.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg)) DispatchMessageW(msg);
}

DialogTemplate ControlsTemplate() {
  DialogTemplate dialog = TestDialogTemplate(u"Controls", 220, 120);
  const uint32_t child = WS_VISIBLE | WS_TABSTOP;
  // The order of the items carries meaning. WS_GROUP on A and again on C makes A and B one radio
  // group and leaves C alone in the next. The up-down has UDS_AUTOBUDDY, which takes the window
  // before it as its buddy, so it must come directly after the kBuddy edit; an item put between
  // them would become the buddy.
  dialog.items = {
      TestItem(child | WS_BORDER | ES_NUMBER, 4, 4, 60, 12, kNumber, kEditClass, u""),
      TestItem(child | WS_BORDER | ES_PASSWORD, 70, 4, 60, 12, kPassword, kEditClass, u""),
      TestItem(child | WS_BORDER, 136, 4, 60, 12, kPlain, kEditClass, u""),
      TestItem(child | BS_AUTOCHECKBOX, 4, 20, 80, 10, kCheck, kButtonClass, u"&Auto check"),
      TestItem(child | BS_CHECKBOX, 4, 32, 80, 10, kPlainCheck, kButtonClass, u"Plain check"),
      TestItem(child | BS_AUTORADIOBUTTON | WS_GROUP, 100, 24, 80, 10, kRadioA, kButtonClass, u"A"),
      TestItem(child | BS_AUTORADIOBUTTON, 100, 36, 80, 10, kRadioB, kButtonClass, u"B"),
      TestItem(child | BS_AUTORADIOBUTTON | WS_GROUP, 100, 48, 80, 10, kRadioC, kButtonClass, u"C"),
      TestItem(WS_VISIBLE | BS_GROUPBOX, 96, 16, 110, 46, kGroup, kButtonClass, u"Choice"),
      TestItem(child | BS_OWNERDRAW, 4, 70, 60, 20, kDrawn, kButtonClass, u""),
      TestItem(child | CBS_DROPDOWNLIST | CBS_SORT, 70, 66, 60, 60, kSorted, kComboBoxClass, u""),
      TestItem(child | CBS_DROPDOWNLIST, 136, 66, 60, 60, kUnsorted, kComboBoxClass, u""),
      TestItem(child | WS_BORDER | ES_NUMBER, 4, 96, 40, 12, kBuddy, kEditClass, u""),
      TestItem(WS_VISIBLE | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT, 0, 0, 10, 12, kSpin,
           kUpDownClass, u""),
  };
  return dialog;
}

// What the dialog's procedure heard.
struct Heard {
  std::vector<std::pair<int, int>> commands;  // id, notification
  // Copies, because the structure behind lParam is only good during the message. The hDC in a copy
  // may therefore be compared with null but not drawn on.
  std::vector<DRAWITEMSTRUCT> drawings;
  std::vector<UINT> pointer;  // mouse messages to the dialog itself
  std::vector<UINT> colourRequests;
  // Sampled inside the EN_KILLFOCUS handler; asked after SetFocus returns, GetFocus could not show
  // what the parent sees during the change.
  HWND focusDuringKill = nullptr;
  std::vector<NMUPDOWN> steps;
  // The answer given to each UDN_DELTAPOS: 0 lets the step happen, anything else refuses it.
  LRESULT stepAnswer = 0;
  int rewritesLeft = 0;  // EN_CHANGE of kPlain sets its text again this often
  int count(int id, int code) const {
    return static_cast<int>(std::count(commands.begin(), commands.end(), std::pair{id, code}));
  }
};

class ControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The procedure captures the fixture, so the dialog must not outlive it; TearDown destroys it
    // while the members still exist.
    dialog_ = CreateDialogIndirectParamW(
        ControlsTemplate(), nullptr,
        [this](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
          return Procedure(window, message, wparam, lparam);
        },
        0);
    ASSERT_NE(dialog_, nullptr);
    // Messages left over from creating the dialog are handled first and the record is emptied
    // afterwards, so each test counts from zero.
    Pump();
    heard_ = {};
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    // A test that stops between press and release would leave a window holding the pointer;
    // letting go here keeps that from reaching the next test.
    ReleaseCapture();
  }
  // Follows the rule for dialog procedures: the return value only says whether the message was
  // handled, and a result meant for the sender goes through DWLP_MSGRESULT.
  intptr_t Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_COMMAND:
        heard_.commands.emplace_back(LOWORD(wparam), HIWORD(wparam));
        if (HIWORD(wparam) == EN_KILLFOCUS) heard_.focusDuringKill = GetFocus();
        if (LOWORD(wparam) == kPlain && HIWORD(wparam) == EN_CHANGE && heard_.rewritesLeft > 0) {
          // Counted down before the text is set, because setting it sends EN_CHANGE and enters
          // this procedure again before the call returns. Counted down afterwards, the nested call
          // would still find the old number and rewrite without end.
          --heard_.rewritesLeft;
          SetDlgItemTextW(window, kPlain, u"again");
        }
        return 1;
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        // Checked before the cast below: lParam points to an NMUPDOWN only for this code, other
        // notifications carry other structures.
        if (header->code != UDN_DELTAPOS) return 0;
        heard_.steps.push_back(*reinterpret_cast<const NMUPDOWN*>(lparam));
        // The up-down reads its answer from here; the 1 returned below merely tells the dialog
        // that such an answer was set.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, heard_.stepAnswer);
        return 1;
      }
      case WM_DRAWITEM:
        heard_.drawings.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return 1;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_MOUSEHOVER:
      case WM_MOUSELEAVE:
        heard_.pointer.push_back(message);
        return 1;
      case WM_CTLCOLORSTATIC:
        // Only noted. Returning 0 leaves the choice of colours to the default handling.
        heard_.colourRequests.push_back(message);
        return 0;
      default:
        return 0;
    }
  }
  HWND item(int id) const { return GetDlgItem(dialog_, id); }
  // A failed ASSERT in here ends this helper only, not the test that called it, which runs on with
  // the text as it is.
  void Type(int id, std::u16string_view text) {
    ASSERT_TRUE(TypeInto(item(id), text));
    Pump();
  }
  HWND dialog_ = nullptr;
  Heard heard_;
};

TEST_F(ControlsTest, ADigitsOnlyEditRefusesATypedNonDigitButTakesASetText) {
  // The edit takes '1' and refuses 'a', so one change is reported, not two. Setting the text goes
  // round the digit check and raises the second EN_CHANGE.
  Type(kNumber, u"1a");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kNumber), u"1");
  EXPECT_EQ(heard_.count(kNumber, EN_CHANGE), 1);
  SetDlgItemTextW(dialog_, kNumber, u"1a");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kNumber), u"1a");
  EXPECT_EQ(heard_.count(kNumber, EN_CHANGE), 2);
}

TEST_F(ControlsTest, TheLimitBoundsTypingOnlyAndTypingReplacesTheSelection) {
  // With a limit of 3, typing 12345 puts in 1, 2 and 3; 4 and 5 are each refused with an
  // EN_MAXTEXT, hence two of them.
  SendMessageW(item(kPlain), EM_LIMITTEXT, 3, 0);
  Type(kPlain, u"12345");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kPlain), u"123");
  EXPECT_EQ(heard_.count(kPlain, EN_MAXTEXT), 2);
  SetDlgItemTextW(dialog_, kPlain, u"12345");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kPlain), u"12345");
  // The five characters already there exceed the limit of 3, yet 9 goes in: it replaces the
  // selected text, and the result is one character long.
  Type(kPlain, u"9");  // the whole text selected first
  EXPECT_EQ(GetDlgItemTextW(dialog_, kPlain), u"9");
}

TEST_F(ControlsTest, EveryChangeRaisesEnChangeAlsoOneMadeWhileTheFirstIsHandled) {
  // Setting "first" raises EN_CHANGE, whose handler sets "again" and so raises a second one while
  // the first is still being handled. By then no rewrites are left and it stops there: two
  // notifications, and the inner text stays.
  heard_.rewritesLeft = 1;
  SetDlgItemTextW(dialog_, kPlain, u"first");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kPlain), u"again");
  EXPECT_EQ(heard_.count(kPlain, EN_CHANGE), 2);
}

TEST_F(ControlsTest, APasswordIsMaskedInDumpsAndKeptForTheProgram) {
  Type(kPassword, u"secret");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kPassword), u"secret");
  EXPECT_EQ(ShownText(item(kPassword)), std::u16string(6, kDefaultPasswordChar));
  const std::u16string dump = DumpWindow(dialog_);
  EXPECT_EQ(dump.find(u"secret"), std::u16string::npos);
  // Keeps the check above honest: without it, a dump that left the edit out altogether would pass
  // as well.
  EXPECT_NE(dump.find(std::u16string(6, kDefaultPasswordChar)), std::u16string::npos);
}

TEST_F(ControlsTest, WhileTheParentHearsKillFocusGetFocusNamesTheNewWindow) {
  // Gives the first edit the focus, so that the next call has something to take away and
  // EN_KILLFOCUS is sent.
  SetFocus(item(kNumber));
  SetFocus(item(kPlain));
  EXPECT_EQ(heard_.count(kNumber, EN_KILLFOCUS), 1);
  EXPECT_EQ(heard_.focusDuringKill, item(kPlain));
  EXPECT_EQ(heard_.count(kPlain, EN_SETFOCUS), 1);
}

TEST_F(ControlsTest, TheCueBannerIsKeptAndReadBack) {
  SendMessageW(item(kPlain), EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(u"Password"));
  char16_t buffer[16] = {};
  // The buffer goes in wParam and its size in characters in lParam; 1 reports that the text was
  // copied.
  EXPECT_EQ(SendMessageW(item(kPlain), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(buffer), 16), 1);
  EXPECT_EQ(std::u16string(buffer), u"Password");
}

TEST_F(ControlsTest, DialogItemNumbers) {
  // Values come back as 32 unsigned bits, so a signed -5 reads as 0xFFFFFFFB, which is 4294967296
  // - 5. The last four rows stand at the edges: 4294967295 still fits unsigned and one more does
  // not; 2147483648 is one too many for a signed number, while -2147483648 just fits. What can't
  // be translated gives 0 and false, so the flag alone tells a failure from a real 0.
  const struct {
    const char16_t* text;
    bool isSigned;
    bool translated;
    uint32_t value;
  } cases[] = {
      {u"42", false, true, 42},
      {u"  7 ", false, true, 7},
      {u"-5", true, true, 0xFFFFFFFBu},
      {u"-5", false, false, 0},
      {u"1a", false, false, 0},
      {u"", false, false, 0},
      {u"4294967295", false, true, 0xFFFFFFFFu},
      {u"4294967296", false, false, 0},
      {u"2147483648", true, false, 0},
      {u"-2147483648", true, true, 0x80000000u},
  };
  for (const auto& c : cases) {
    SetDlgItemTextW(dialog_, kPlain, c.text);
    // Starts as the opposite of the expected answer, so a call that never writes the flag fails
    // the test.
    bool translated = !c.translated;
    EXPECT_EQ(GetDlgItemInt(dialog_, kPlain, &translated, c.isSigned), c.value);
    EXPECT_EQ(translated, c.translated);
  }
  // The cast keeps the bits of -12, and the signed flag makes them print with a minus sign again;
  // the edit is not digits-only, and set text would not be filtered anyway.
  SetDlgItemInt(dialog_, kPlain, static_cast<uint32_t>(-12), true);
  EXPECT_EQ(GetDlgItemTextW(dialog_, kPlain), u"-12");
}

TEST_F(ControlsTest, AutomaticButtonsCheckThemselvesBeforeTheParentHearsTheClick) {
  SendMessageW(item(kCheck), BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kCheck), BST_CHECKED);
  SendMessageW(item(kCheck), BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kCheck), BST_UNCHECKED);
  // Without the AUTO style the button only reports the click; its check mark is left to the
  // program, and this dialog's procedure doesn't set one.
  SendMessageW(item(kPlainCheck), BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kPlainCheck), BST_UNCHECKED);
  EXPECT_EQ(heard_.count(kPlainCheck, BN_CLICKED), 1);

  // C is checked beforehand so that the clicks on A and B could clear it by mistake. B must clear
  // A, its neighbour in the group, and leave C alone.
  CheckDlgButton(dialog_, kRadioC, BST_CHECKED);
  SendMessageW(item(kRadioA), BM_CLICK, 0, 0);
  SendMessageW(item(kRadioB), BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadioA), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadioB), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadioC), BST_CHECKED);  // another group
  EXPECT_EQ(heard_.count(kRadioB, BN_CLICKED), 1);
}

TEST_F(ControlsTest, SetCheckSendsNothing) {
  // The record is empty after SetUp, so anything heard here would have come from these two calls.
  // Code that sets checks this way must not count on a BN_CLICKED to react to them.
  CheckDlgButton(dialog_, kCheck, BST_CHECKED);
  CheckRadioButton(dialog_, kRadioA, kRadioB, kRadioB);
  EXPECT_TRUE(heard_.commands.empty());
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadioB), BST_CHECKED);
}

TEST_F(ControlsTest, AnOwnerDrawnButtonIsDrawnByItsOwnerWhenPressedFocusedAndPainted) {
  // Sent directly, without the queue or the real pointer. An lParam of 0 is the client point (0,
  // 0), the button's top left pixel, so the release further down also falls on the button and
  // counts as a click.
  SendMessageW(item(kDrawn), WM_LBUTTONDOWN, 0, 0);
  ASSERT_FALSE(heard_.drawings.empty());
  EXPECT_EQ(heard_.drawings.back().itemAction, ODA_SELECT);
  EXPECT_TRUE(heard_.drawings.back().itemState & ODS_SELECTED);
  EXPECT_EQ(heard_.drawings.back().CtlType, ODT_BUTTON);
  EXPECT_EQ(heard_.drawings.back().CtlID, kDrawn);
  EXPECT_NE(heard_.drawings.back().hDC, nullptr);
  SendMessageW(item(kDrawn), WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(heard_.drawings.back().itemState & ODS_SELECTED);
  EXPECT_EQ(heard_.count(kDrawn, BN_CLICKED), 1);

  SetFocus(item(kPlain));  // the press gave the button the focus
  // Cleared only after the focus has moved away, since losing it may draw the button too; what
  // follows must be the one drawing for gaining the focus.
  heard_.drawings.clear();
  SetFocus(item(kDrawn));
  ASSERT_EQ(heard_.drawings.size(), 1u);
  EXPECT_EQ(heard_.drawings[0].itemAction, ODA_FOCUS);
  EXPECT_TRUE(heard_.drawings[0].itemState & ODS_FOCUS);

  heard_.drawings.clear();
  const auto png = std::filesystem::temp_directory_path() / "qvk_ui_controls_drawn.png";
  std::string error;
  // The snapshot paints the whole dialog: one ODA_DRAWENTIRE for the owner-drawn button, and at
  // least six colour requests, from two check boxes, three radios and the group box.
  ASSERT_TRUE(SnapshotWindow(dialog_, png, &error)) << error;
  std::filesystem::remove(png);
  ASSERT_EQ(heard_.drawings.size(), 1u);
  EXPECT_EQ(heard_.drawings[0].itemAction, ODA_DRAWENTIRE);
  // Check boxes, radios and the group box asked as static controls.
  EXPECT_GE(heard_.colourRequests.size(), 6u);
}

TEST_F(ControlsTest, AHeldButtonLooksPushedOnlyWhileThePointerIsOverItAndClicksOnlyThere) {
  const POINT centre = WindowCentre(item(kDrawn));
  // The button's own height is added to its centre, which lands half a height below its lower edge
  // whatever size the dialog units give it.
  const RECT place = GetWindowRect(item(kDrawn));
  const POINT beside = {centre.x, centre.y + place.height()};  // below it, on the dialog
  const auto pushed = [&] { return (SendMessageW(item(kDrawn), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; };
  struct Case {
    const char* name;
    bool backOver;  // the pointer comes back over the button before the release
    int clicks;
  };
  for (const Case& c : {Case{"released beside it", false, 0}, Case{"released over it", true, 1}}) {
    SCOPED_TRACE(c.name);
    // The record is not cleared between the two cases, so each compares the count with the one
    // from before its own press.
    const int clicks_before = heard_.count(kDrawn, BN_CLICKED);
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    ASSERT_TRUE(MouseButton(true));
    Pump();
    EXPECT_TRUE(pushed());
    // The pressed button holds the capture and so still hears of moves outside its rectangle. That
    // is how it can raise itself here and go down again when the pointer returns.
    ASSERT_TRUE(SetCursorPos(beside.x, beside.y));
    Pump();
    EXPECT_FALSE(pushed());
    EXPECT_FALSE(heard_.drawings.back().itemState & ODS_SELECTED);
    if (c.backOver) {
      ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
      Pump();
      EXPECT_TRUE(pushed());
    }
    ASSERT_TRUE(MouseButton(false));
    Pump();
    EXPECT_FALSE(pushed());
    EXPECT_EQ(heard_.count(kDrawn, BN_CLICKED) - clicks_before, c.clicks);
    // Both ways of releasing must give the capture back, also the one that makes no click;
    // otherwise later pointer input would keep going to this button.
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(ControlsTest, PointerOverADisabledOwnerDrawnButtonReachesItsParent) {
  EnableWindow(item(kDrawn), false);
  const POINT centre = WindowCentre(item(kDrawn));
  // A disabled child is passed over when the window at a point is looked up, and the dialog behind
  // it is found. The move pumped below thus shows up in the dialog's own pointer messages.
  EXPECT_EQ(WindowFromPoint(centre), dialog_);
  ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
  Pump();
  ASSERT_EQ(heard_.pointer.size(), 1u);
  EXPECT_EQ(heard_.pointer[0], WM_MOUSEMOVE);
  EnableWindow(item(kDrawn), true);
  EXPECT_EQ(WindowFromPoint(centre), item(kDrawn));
  // A group box lets the pointer through to the radio inside it.
  EXPECT_EQ(WindowFromPoint(WindowCentre(item(kRadioA))), item(kRadioA));
}

TEST_F(ControlsTest, OneHoverGivesOneMouseHoverAndLeavingOneMouseLeave) {
  // Hover time runs on this clock and not on real time, so the test needs no waiting and can stop
  // exactly one step short of the limit.
  sys::TestClock clock;
  const POINT inside = WindowCentre(item(kDrawn));
  ASSERT_TRUE(SetCursorPos(inside.x - 40, inside.y));  // on the dialog, left of the button
  Pump();
  // Asks for hover and leave in one request. Each is reported once and then no longer tracked
  // until a program asks again, which the later steps rely on.
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_HOVER | TME_LEAVE;
  track.hwndTrack = dialog_;
  track.dwHoverTime = 100;
  ASSERT_TRUE(TrackMouseEvent(&track));
  // At 99 of 100 nothing may come yet; one more step makes it due. The 500 after that would be
  // time for five more hovers, so a count still at 1 shows that the hover does not repeat.
  clock.Advance(99);
  Pump();
  EXPECT_EQ(std::count(heard_.pointer.begin(), heard_.pointer.end(), WM_MOUSEHOVER), 0);
  clock.Advance(1);
  Pump();
  clock.Advance(500);
  Pump();
  EXPECT_EQ(std::count(heard_.pointer.begin(), heard_.pointer.end(), WM_MOUSEHOVER), 1);
  ASSERT_TRUE(SetCursorPos(inside.x, inside.y));  // onto the button: the dialog is left
  // A second move on the button, after the dialog was already left, must not bring another
  // WM_MOUSELEAVE.
  ASSERT_TRUE(SetCursorPos(inside.x + 1, inside.y));
  Pump();
  EXPECT_EQ(std::count(heard_.pointer.begin(), heard_.pointer.end(), WM_MOUSELEAVE), 1);
}

TEST_F(ControlsTest, MouseClickAtAButtonsCentreClicksIt) {
  // Press and release are both posted before the pump, so the whole click is handled in one go;
  // the capture taken by the press must be gone at the end.
  ASSERT_TRUE(ClickAt(WindowCentre(item(kCheck))));
  Pump();
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kCheck), BST_CHECKED);
  EXPECT_EQ(GetCapture(), nullptr);
}

// A press that a desktop posted just before a modal box disabled its owner
// reaches nothing once the owner is disabled, as input the home platform
// hands out only when it is taken: the owner's button does not keep the
// pointer, and the box's own button takes the next click.
TEST_F(ControlsTest, APressLeftInTheQueueWhenItsWindowIsDisabledReachesNothing) {
  const POINT on_check = WindowCentre(item(kCheck));
  ASSERT_TRUE(SetCursorPos(on_check.x, on_check.y));
  ASSERT_TRUE(MouseButton(true));  // posted, not yet taken
  EnableWindow(dialog_, false);    // a modal box opens over the dialog
  // Created without an owner or parent, so disabling the dialog does not affect it and it can take
  // the click that follows.
  HWND box = CreateWindowExW(0, kButtonClass, u"OK", WS_POPUP | WS_VISIBLE | BS_PUSHBUTTON, 300,
                             300, 80, 24, nullptr, 0);
  ASSERT_NE(box, nullptr);
  // The old press is handed out only now, with its window already disabled. Were it delivered, the
  // check box would take the capture and the release below would check it.
  Pump();
  ASSERT_TRUE(MouseButton(false));
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kCheck), BST_UNCHECKED);
  const POINT on_box = WindowCentre(box);
  ASSERT_TRUE(SetCursorPosOver(box, on_box.x, on_box.y));
  ASSERT_TRUE(MouseButton(true));
  Pump();
  EXPECT_EQ(GetCapture(), box);  // the box's button holds the pointer while pressed
  ASSERT_TRUE(MouseButton(false));
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  // The fixture destroys only its own dialog, so this separate window has to go here.
  DestroyWindow(box);
  EnableWindow(dialog_, true);
}

TEST_F(ControlsTest, KeysReachTheFocusWindowAndTheirStateFollowsTheQueue) {
  SetFocus(item(kPlain));
  std::vector<std::pair<UINT, WPARAM>> keys;
  MSG msg;
  ASSERT_TRUE(PressKey(dialog_, VK_TAB, true));
  // Starts at 0, which means not pressed: if the loop never meets the Tab key, the check for a
  // negative value fails instead of passing by chance.
  int16_t control_during_tab = 0;
  // The messages are taken but not dispatched, so no control reacts to the Tab. Key state changes
  // as messages are taken from the queue, so Control must be read at the moment the Tab comes out;
  // a negative value means held.
  while (PeekMessageW(&msg)) {
    if (msg.hwnd == item(kPlain)) keys.emplace_back(msg.message, msg.wParam);
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB)
      control_during_tab = GetKeyState(VK_CONTROL);
  }
  EXPECT_LT(control_during_tab, 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  // Control down, Tab down, Tab up, Control up: Tab's press is therefore at index 1.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1], (std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_TAB}));
}

TEST_F(ControlsTest, ComboBoxesSortFindAndNotifyAsTheirUsersExpect) {
  HWND sorted = item(kSorted);
  HWND plain = item(kUnsorted);
  // Letters compare without regard to case: "Black" comes before "blue" because a precedes u, and
  // "white" before "WHITE SPECIAL" because it is the shorter of two equal beginnings. The combo
  // without CBS_SORT keeps the order of adding.
  for (auto text : {u"white", u"Black", u"WHITE SPECIAL", u"blue"})
    ComboBox_AddString(sorted, text);
  EXPECT_EQ(ComboBox_View(sorted).items,
            (std::vector<std::u16string>{u"Black", u"blue", u"white", u"WHITE SPECIAL"}));
  for (auto text : {u"zeta", u"Alpha"}) ComboBox_AddString(plain, text);
  EXPECT_EQ(ComboBox_View(plain).items, (std::vector<std::u16string>{u"zeta", u"Alpha"}));
  // Inserted at a position, a sorted combo keeps the caller's order.
  SendMessageW(sorted, CB_RESETCONTENT, 0, 0);
  // Sorting would put HiCo first, so this order shows that the index was obeyed.
  ComboBox_InsertString(sorted, 0, u"LoCo");
  ComboBox_InsertString(sorted, 1, u"HiCo");
  EXPECT_EQ(ComboBox_View(sorted).items, (std::vector<std::u16string>{u"LoCo", u"HiCo"}));

  SendMessageW(plain, CB_RESETCONTENT, 0, 0);
  for (auto text : {u"Black", u"WHITE SPECIAL", u"Blue"}) ComboBox_AddString(plain, text);
  // The items are 0 Black, 1 WHITE SPECIAL, 2 Blue. The search begins after the start index: "bl"
  // from 0 looks at 1 and finds 2, while from 2 it wraps round to 0. The exact search for "white"
  // fails because the only item beginning with it is longer.
  const struct {
    UINT message;
    intptr_t start;
    const char16_t* text;
    LRESULT found;
  } finds[] = {
      {CB_FINDSTRING, -1, u"white", 1},
      {CB_FINDSTRING, -1, u"BL", 0},
      {CB_FINDSTRING, 0, u"bl", 2},
      {CB_FINDSTRING, 2, u"bl", 0},
      {CB_FINDSTRINGEXACT, -1, u"white", CB_ERR},
      {CB_FINDSTRINGEXACT, -1, u"blue", 2},
      {CB_FINDSTRING, -1, u"red", CB_ERR},
  };
  for (const auto& f : finds) {
    EXPECT_EQ(SendMessageW(plain, f.message, static_cast<WPARAM>(f.start),
                           reinterpret_cast<LPARAM>(f.text)),
              f.found)
        << std::string(f.text, f.text + std::char_traits<char16_t>::length(f.text));
  }
  SendMessageW(plain, CB_SETITEMDATA, 2, 77);
  EXPECT_EQ(SendMessageW(plain, CB_GETITEMDATA, 2, 0), 77);

  ComboBox_SetCurSel(plain, 0);
  // The record also covers everything done above, so adding, inserting, resetting and searching
  // have sent the parent nothing either.
  EXPECT_TRUE(heard_.commands.empty());  // CB_SETCURSEL sends nothing
  EXPECT_EQ(GetWindowTextW(plain), u"Black");
}

TEST_F(ControlsTest, AClickOpensTheListAndAClickOnAnItemPicksItAndClosesIt) {
  HWND combo = item(kUnsorted);
  for (auto text : {u"One", u"Two", u"Three"}) ComboBox_AddString(combo, text);
  ComboBox_SetCurSel(combo, 1);
  ASSERT_TRUE(ClickAt(WindowCentre(combo) /* the list: closed, the field only */));
  Pump();
  // The centre of the whole rectangle lies below the field: nothing opened.
  EXPECT_FALSE(ComboBox_View(combo).dropped);
  // The field's rectangle is in client coordinates and clicks are in screen coordinates, hence the
  // conversion before use.
  POINT field = {ComboBox_FieldRect(combo).right / 2, ComboBox_FieldRect(combo).bottom / 2};
  ClientToScreen(combo, &field);
  ASSERT_TRUE(ClickAt(field));
  Pump();
  EXPECT_TRUE(ComboBox_View(combo).dropped);
  EXPECT_EQ(heard_.count(kUnsorted, CBN_DROPDOWN), 1);
  auto pick = [&](int index) {
    const RECT rect = ComboBox_ItemRect(combo, index);
    POINT at = {rect.left + rect.width() / 2, rect.top + rect.height() / 2};
    ClientToScreen(combo, &at);
    ASSERT_TRUE(ClickAt(at));
    Pump();
  };
  // Picking the selected item closes the list and reports CBN_CLOSEUP but no CBN_SELCHANGE; a
  // program that acts on changes only hears nothing new. The later pick of item 2 is a real change
  // and brings the count to 1.
  pick(1);  // the item already selected
  EXPECT_FALSE(ComboBox_View(combo).dropped);
  EXPECT_EQ(heard_.count(kUnsorted, CBN_CLOSEUP), 1);
  EXPECT_EQ(heard_.count(kUnsorted, CBN_SELCHANGE), 0);
  ASSERT_TRUE(ClickAt(field));
  Pump();
  pick(2);
  EXPECT_EQ(ComboBox_GetCurSel(combo), 2);
  EXPECT_EQ(GetWindowTextW(combo), u"Three");
  EXPECT_EQ(heard_.count(kUnsorted, CBN_SELCHANGE), 1);
}

TEST_F(ControlsTest, AnOpenListShowsItsItemsBeyondTheTemplatesHeightAndTheComboShrinksBack) {
  HWND combo = item(kUnsorted);
  // Low enough for one item below its field.
  const int32_t low = ComboBox_ItemRect(combo, 0).bottom;
  // This combo has no border, so a client coordinate can serve as the window's height. Four items
  // then need more room than the window has, and opening must enlarge it.
  ASSERT_TRUE(SetWindowPos(combo, nullptr, 0, 0, GetWindowRect(combo).width(), low,
                           SWP_NOMOVE | SWP_NOZORDER));
  const RECT closed = GetWindowRect(combo);
  for (auto text : {u"One", u"Two", u"Three", u"Four"}) ComboBox_AddString(combo, text);
  POINT field = {ComboBox_FieldRect(combo).right / 2, ComboBox_FieldRect(combo).bottom / 2};
  ClientToScreen(combo, &field);
  ASSERT_TRUE(ClickAt(field));
  Pump();
  ASSERT_TRUE(ComboBox_View(combo).dropped);
  // Opened, the window ends exactly where the fourth item does.
  EXPECT_EQ(GetWindowRect(combo).height(), ComboBox_ItemRect(combo, 3).bottom);
  const RECT last = ComboBox_ItemRect(combo, 3);
  POINT at = {last.left + last.width() / 2, last.top + last.height() / 2};
  ClientToScreen(combo, &at);
  // The point lies below the closed window's lower edge, so finding the combo there proves that
  // the growth also counts for the pointer, not only for painting.
  EXPECT_EQ(WindowFromPoint(at), combo);
  ASSERT_TRUE(ClickAt(at));
  Pump();
  EXPECT_EQ(ComboBox_GetCurSel(combo), 3);
  EXPECT_FALSE(ComboBox_View(combo).dropped);
  EXPECT_EQ(GetWindowRect(combo), closed);
}

// A list's cell edited by a drop-down: a bordered combo as low as the cell,
// a child of the list, which its open list reaches past.
class CellComboTest : public testing::Test {
 protected:
  void SetUp() override {
    DialogTemplate dialog = TestDialogTemplate(u"Cells", 160, 80);
    dialog_ = CreateDialogIndirectParamW(
        dialog, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> intptr_t { return 0; }, 0);
    ASSERT_NE(dialog_, nullptr);
    // The list view is only two pixels higher than the combo box in it, so the combo's open list
    // has to reach outside its parent. That is the situation these tests are about.
    list_ = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT,
                            10, 10, 200, kCellHeight + 2, dialog_, 90);
    ASSERT_NE(list_, nullptr);
    combo_ =
        CreateWindowExW(0, kComboBoxClass, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | CBS_DROPDOWN,
                        60, 0, 80, kCellHeight, list_, 91);
    ASSERT_NE(combo_, nullptr);
    for (auto text : {u"OFF", u"ON"}) ComboBox_AddString(combo_, text);
    // OFF is selected at the start, so taking ON first is a change that can be seen.
    ComboBox_SetCurSel(combo_, 0);
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    ReleaseCapture();
  }
  void Open() {
    // Worked out anew at each call, as the combo box may have changed its size since the last
    // opening. A failed ASSERT in here returns to the test, which then goes on.
    POINT field = {ComboBox_FieldRect(combo_).right / 2, ComboBox_FieldRect(combo_).bottom / 2};
    ClientToScreen(combo_, &field);
    ASSERT_TRUE(ClickAt(field));
    Pump();
    ASSERT_TRUE(ComboBox_View(combo_).dropped);
  }
  // A point of item `index`'s line, `y` pixels below its top (client coordinates of the combo).
  POINT OnItem(int index, int32_t y) {
    const RECT line = ComboBox_ItemRect(combo_, index);
    POINT at = {line.left + line.width() / 2, line.top + y};
    ClientToScreen(combo_, &at);
    return at;
  }
  static constexpr int32_t kCellHeight = 18;
  HWND dialog_ = nullptr;
  HWND list_ = nullptr;
  HWND combo_ = nullptr;
};

TEST_F(CellComboTest, TheOpenListShowsEachItemWholeBelowAFieldThatKeepsItsHeight) {
  // Read before opening, to compare with the field afterwards: growth must go to the list and not
  // stretch the field.
  const RECT closed_field = ComboBox_FieldRect(combo_);
  EXPECT_EQ(closed_field.bottom, kCellHeight - 2);  // the cell inside the combo's border
  Open();
  EXPECT_EQ(ComboBox_FieldRect(combo_), closed_field);
  const RECT on = ComboBox_ItemRect(combo_, 1);
  EXPECT_EQ(ComboBox_ItemRect(combo_, 0).top, closed_field.bottom);
  EXPECT_EQ(on.bottom, GetClientRect(combo_).bottom);  // whole, and no room wasted
  EXPECT_EQ(on.height(), ComboBox_ItemRect(combo_, 0).height());
  // Highlighted, "ON" is painted where the pointer finds it: its whole line
  // inside the list's frame, below the list view, over the dialog.
  ASSERT_TRUE(PressKey(combo_, VK_DOWN));
  Pump();
  // The highlight moved from the selected OFF to ON. An ASSERT, since the pixel checks below mean
  // nothing if another item is highlighted.
  ASSERT_EQ(ComboBox_View(combo_).highlighted, 1);
  const gdi::Image picture = PaintWindowImage(dialog_);
  const RECT dialog = GetWindowRect(dialog_);
  // Near the top and near the bottom of the line: a list cut off at its parent's edge would lack
  // the lower row even if the upper one were there.
  for (int32_t y : {1, on.height() - 2}) {
    const POINT at = OnItem(1, y);
    // The picture starts at the dialog's top left corner, so its screen position is subtracted
    // first. Rows are RowBytes() apart and a pixel takes three bytes in the order blue, green,
    // red, which is why RGB gets them in reverse.
    const uint8_t* p = &picture.pixels[picture.RowBytes() * (at.y - dialog.top) +
                                       3 * static_cast<size_t>(at.x - dialog.left)];
    EXPECT_EQ(RGB(p[2], p[1], p[0]), GetSysColor(COLOR_HIGHLIGHT)) << y;
  }
}

TEST_F(CellComboTest, AClickAnywhereOnAnItemTakesItAlsoPastTheListItLiesIn) {
  // From OFF at the start, the cases pick ON, OFF and ON, so each must change the selection and
  // none can pass on what the one before left. The rows tested are the outermost of an item, where
  // an error of one pixel would hit the neighbour or miss the list.
  const struct {
    const char* name;
    int index;
    int32_t y;  // below the item's top; -1: its last row
  } cases[] = {
      {"the top row of ON", 1, 0},
      {"the last row of OFF", 0, -1},
      {"the last row of ON, past the list", 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    // Turns -1 into the last row: a line of height h has the rows 0 to h - 1.
    const int32_t y = c.y >= 0 ? c.y : ComboBox_ItemRect(combo_, c.index).height() - 1;
    const POINT at = OnItem(c.index, y);
    EXPECT_EQ(WindowFromPoint(at), combo_);
    ASSERT_TRUE(ClickAt(at));
    Pump();
    EXPECT_FALSE(ComboBox_View(combo_).dropped);
    EXPECT_EQ(ComboBox_GetCurSel(combo_), c.index);
  }
  EXPECT_EQ(GetWindowRect(combo_).height(), kCellHeight);
}

TEST_F(ControlsTest, AnUpDownStepsItsBuddyUnlessTheParentRefusesTheStep) {
  HWND spin = item(kSpin);
  EXPECT_EQ(UpDown_View(spin).buddy, item(kBuddy));
  EXPECT_EQ(GetWindowRect(spin).left, GetWindowRect(item(kBuddy)).right);  // at its right edge
  SendMessageW(spin, UDM_SETRANGE32, 0, 1500);
  // UDS_SETBUDDYINT writes the position into the buddy edit. 999 is chosen because one step up
  // crosses into four digits and brings in the thousands separator.
  SendMessageW(spin, UDM_SETPOS32, 0, 999);
  EXPECT_EQ(GetDlgItemTextW(dialog_, kBuddy), u"999");
  ASSERT_TRUE(UpDown_Click(spin, true));
  Pump();
  ASSERT_EQ(heard_.steps.size(), 1u);
  // The notification carries the position before the step and the step itself, 999 and 1, so the
  // parent can refuse before anything changes.
  EXPECT_EQ(heard_.steps[0].iPos, 999);
  EXPECT_EQ(heard_.steps[0].iDelta, 1);
  EXPECT_EQ(GetDlgItemTextW(dialog_, kBuddy), u"1,000");
  // Reading the position must understand the separator that the up-down itself wrote into the
  // buddy.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1000);

  // Any nonzero answer refuses. The parent is still asked, with -1 for a step down, but both
  // position and text stay at 1,000.
  heard_.stepAnswer = 1;
  ASSERT_TRUE(UpDown_Click(spin, false));
  Pump();
  EXPECT_EQ(heard_.steps.back().iDelta, -1);
  EXPECT_EQ(UpDown_View(spin).position, 1000);
  EXPECT_EQ(GetDlgItemTextW(dialog_, kBuddy), u"1,000");

  heard_.stepAnswer = 0;
  // One entry: from 0 seconds on, a step is 5, so a single click goes from 1000 to 1005.
  const UDACCEL accel[] = {{0, 5}};
  SendMessageW(spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(accel));
  ASSERT_TRUE(UpDown_Click(spin, true));
  Pump();
  EXPECT_EQ(UpDown_View(spin).position, 1005);
  // The position is read from the buddy's text; as "abc" is no number, the flag passed in lParam
  // is set.
  SetDlgItemTextW(dialog_, kBuddy, u"abc");
  int error = 0;
  SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  EXPECT_EQ(error, 1);
}

TEST_F(ControlsTest, ATooltipAddsOrReplacesAToolsTextAndKeepsItsWidth) {
  HWND tip = CreateWindowExW(0, kToolTipClass, u"", WS_POPUP, 0, 0, 0, 0, dialog_, 0);
  TOOLINFOW info;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = dialog_;
  // With TTF_IDISHWND the id is the tool's window handle. Together with hwnd it names the tool, so
  // adding the same pair again replaces the text instead of making a second tool.
  info.uId = reinterpret_cast<uintptr_t>(item(kCheck));
  info.lpszText = u"first";
  EXPECT_EQ(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)), 1);
  info.lpszText = u"second";
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  ASSERT_EQ(ToolTip_Tools(tip).size(), 1u);
  EXPECT_EQ(ToolTip_Tools(tip)[0].text, u"second");
  // The return value is the width set before; -1 means there was none.
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300), -1);
  EXPECT_EQ(ToolTip_MaxWidth(tip), 300);
  char16_t buffer[80] = {};
  // For reading, the text pointer is where the answer gets written, so it must point to a writable
  // buffer first; the 80 in wParam is that buffer's size.
  info.lpszText = buffer;
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::u16string(buffer), u"second");
  DestroyWindow(tip);
}

// Subclass chains: the newest first, each passing on with DefSubclassProc.
std::vector<std::string>* g_chain_log = nullptr;
// Passes the result on unchanged and uses the log for WM_USER only, so other messages may arrive
// while the log pointer is null.
LRESULT Outer(HWND window, UINT message, WPARAM wparam, LPARAM lparam, uintptr_t id,
              uintptr_t ref) {
  if (message == WM_USER)
    g_chain_log->push_back("outer " + std::to_string(id) + "/" + std::to_string(ref));
  return DefSubclassProc(window, message, wparam, lparam);
}
// Adds 7 to whatever comes from further down, so the sender's result shows that the chain really
// returned through here.
LRESULT Inner(HWND window, UINT message, WPARAM wparam, LPARAM lparam, uintptr_t id,
              uintptr_t ref) {
  if (message == WM_USER) {
    g_chain_log->push_back("inner " + std::to_string(id) + "/" + std::to_string(ref));
    return 7 + DefSubclassProc(window, message, wparam, lparam);
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

TEST_F(ControlsTest, SubclassChainsRunNewestFirstAndCanBeTakenApart) {
  std::vector<std::string> log;
  g_chain_log = &log;
  HWND edit = item(kPlain);
  ASSERT_TRUE(SetWindowSubclass(edit, Inner, 1, 10));
  ASSERT_TRUE(SetWindowSubclass(edit, Outer, 2, 20));
  // The same procedure and id are already installed, so only the reference data changes from 10 to
  // 11 and the place in the chain stays. A new entry would have run ahead of Outer.
  ASSERT_TRUE(SetWindowSubclass(edit, Inner, 1, 11));  // new reference data, same place
  // Outer runs first and passes on; Inner adds 7 to the 0 of the default handling, and Outer hands
  // the 7 back.
  EXPECT_EQ(SendMessageW(edit, WM_USER, 0, 0), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"outer 2/20", "inner 1/11"}));
  ASSERT_TRUE(RemoveWindowSubclass(edit, Outer, 2));
  EXPECT_FALSE(RemoveWindowSubclass(edit, Outer, 2));
  log.clear();
  SendMessageW(edit, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"inner 1/11"}));
  SetDlgItemTextW(dialog_, kPlain, u"through");  // the edit's own handling still runs
  EXPECT_EQ(GetDlgItemTextW(dialog_, kPlain), u"through");
  // The log is a local variable and must not be reached after this test. Inner stays installed
  // until TearDown destroys the dialog, but touches the log only for WM_USER.
  g_chain_log = nullptr;
}

TEST(WindowClasses, ASecondRegistrationIsRefusedWith1410AndUnregisteringFreesTheName) {
  WNDCLASSEXW window_class;
  window_class.lpszClassName = u"QvkTestClassOnce";
  window_class.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
  };
  window_class.hCursor = LoadCursorW(nullptr, IDC_HAND);
  ASSERT_NE(RegisterClassExW(&window_class), 0);
  EXPECT_EQ(RegisterClassExW(&window_class), 0);
  EXPECT_EQ(sys::GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // The name is given in lower case: classes are found without regard to case.
  HWND window = CreateWindowExW(0, u"qvktestclassonce", u"w", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(CursorId(reinterpret_cast<HCURSOR>(GetClassLongPtrW(window, GCL_HCURSOR))), IDC_HAND);
  // A class can't be removed while a window of it exists. The same call succeeds once the window
  // is destroyed.
  EXPECT_FALSE(UnregisterClassW(u"QvkTestClassOnce", nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterClassW(u"QvkTestClassOnce", nullptr));
  // Registers again to show that the name is free, then unregisters so that nothing is left for
  // other tests.
  EXPECT_NE(RegisterClassExW(&window_class), 0);
  EXPECT_TRUE(UnregisterClassW(u"QvkTestClassOnce", nullptr));
}

TEST(WindowClasses, SystemColoursAndTheirBrushesComeFromOneTable) {
  EXPECT_EQ(BrushColor(GetSysColorBrush(COLOR_BTNFACE)), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(BrushColor(GetSysColorBrush(COLOR_ACTIVECAPTION)), GetSysColor(COLOR_ACTIVECAPTION));
  // Deleting a system brush reports success but must not lower the count of live objects, since
  // every later caller shares that brush.
  const size_t live = LiveGdiObjects();
  EXPECT_TRUE(DeleteObject(GetSysColorBrush(COLOR_WINDOW)));  // a stock brush stays
  EXPECT_EQ(LiveGdiObjects(), live);
  EXPECT_EQ(BrushColor(GetSysColorBrush(COLOR_WINDOW)), RGB(255, 255, 255));
  // Valid indexes end one below the count, so the count itself gives no brush.
  EXPECT_EQ(GetSysColorBrush(kSysColorCount), nullptr);
}

TEST(WindowClasses, ALayeredWindowIsSnappedWithItsAlphaOverWhite) {
  HWND window = CreateWindowExW(WS_EX_LAYERED, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 4, 4,
                                nullptr, 0);
  // Only LWA_ALPHA is given, so the colour key of 0 is ignored. The expected channel value is
  // (30720 + 32385 + 127) / 255 = 247, where the added 127 rounds the division to the nearest
  // whole.
  ASSERT_TRUE(SetLayeredWindowAttributes(window, 0, 128, LWA_ALPHA));
  const auto png = std::filesystem::temp_directory_path() / "qvk_ui_layered.png";
  std::string error;
  ASSERT_TRUE(SnapshotWindow(window, png, &error)) << error;
  const auto image = gdi::ReadImageFile(png, &error);
  // Removed before the checks, so a failing test leaves no file behind.
  std::filesystem::remove(png);
  ASSERT_TRUE(image);
  // Button face 240 at alpha 128 over white 255: (240 * 128 + 255 * 127) / 255.
  EXPECT_EQ(image->pixels[0], (240 * 128 + 255 * 127 + 127) / 255);
  DestroyWindow(window);
}

TEST(WindowClasses, SetWindowPosKeepsWhatItsFlagsSay) {
  HWND window = CreateWindowExW(0, kStaticClass, u"", WS_POPUP, 10, 20, 30, 40, nullptr, 0);
  // SWP_NOSIZE makes the two zeros for the size meaningless: 30 by 40 stays, so the right edge is
  // 100 + 30 and the bottom 200 + 40. The next call does the reverse, ignoring the zero position
  // and ending at 105 and 206.
  SetWindowPos(window, nullptr, 100, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(GetWindowRect(window), (RECT{100, 200, 130, 240}));
  SetWindowPos(window, nullptr, 0, 0, 5, 6, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(GetWindowRect(window), (RECT{100, 200, 105, 206}));
  DestroyWindow(window);
}

}  // namespace
}  // namespace qvk::ui
