/*
 * Runs real dialogs and controls and checks what a program or user would notice: layout, focus,
 * keys, colours, how a dialog ends, and what is painted. Modal dialogs need a thread of their own,
 * since the call blocks until the dialog ends; ModalRun starts one, waits for the window and
 * closes it again, while the test drives it from outside. Modeless dialogs are made on the test's
 * thread, where the test pumps any messages itself. The handlers of SampleDialog write to a list
 * of events, which the tests compare with the order they expect.
 */
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi/image_io.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/controls_testing.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::ui {
namespace {

constexpr uint16_t kLabel = 100;
constexpr uint16_t kEdit = 101;
constexpr uint16_t kButton = 102;
constexpr uint16_t kList = 103;

// The order of the items is the tab order, and only the three buttons are tab stops. The edit is
// read-only, which decides the colour message it sends: WM_CTLCOLORSTATIC, the same as the
// label's.
DialogTemplate SampleTemplate() {
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;
  dialog.cx = 200;
  dialog.cy = 100;
  dialog.title = u"Sample";
  dialog.fontFace = u"MS Shell Dlg";
  dialog.fontSize = 8;
  dialog.items = {
      {WS_VISIBLE, 0, 6, 4, 92, 8, kLabel, std::u16string(kStaticClass), u"Label"},
      {WS_VISIBLE | WS_BORDER | ES_READONLY, 0, 6, 14, 92, 12, kEdit, std::u16string(kEditClass),
       u""},
      {WS_VISIBLE | WS_TABSTOP, 0, 120, 70, 60, 20, kButton, std::u16string(kButtonClass),
       u"Press"},
      {WS_VISIBLE | WS_BORDER | LVS_REPORT, 0, 6, 30, 180, 36, kList,
       std::u16string(kListViewClass), u""},
      {WS_VISIBLE | WS_TABSTOP, 0, 6, 70, 50, 20, IDOK_COMMAND, std::u16string(kButtonClass),
       u"OK"},
      {WS_VISIBLE | WS_TABSTOP, 0, 60, 70, 50, 20, IDCANCEL_COMMAND, std::u16string(kButtonClass),
       u"Cancel"},
  };
  return dialog;
}

// A dialog class as the programs write them.
class SampleDialog : public Dialog {
 public:
  SampleDialog() : Dialog(SampleTemplate()) {}
  std::vector<std::string> events;
  // Made at the first colour request and kept for later ones. ModalRun deletes it once the
  // dialog's thread has ended.
  HBRUSH brush = nullptr;
  bool swallowEscape = false;

 protected:
  bool OnInitDialog() override {
    events.push_back("init");
    // The controls exist by WM_INITDIALOG. Both columns must be there before the first click,
    // since a cell's text can be set only in a column that exists.
    ListView_InsertColumn(GetDlgItem(kList), 0, u"Name", 80, LVCFMT_CENTER);
    ListView_InsertColumn(GetDlgItem(kList), 1, u"State", 60, LVCFMT_LEFT);
    return true;
  }
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
    // The low word is the control's id and the high word what happened to it. OK and Cancel have
    // other ids, so they fall through to the false at the end and the framework acts on them.
    if (message == WM_COMMAND && LOWORD(wparam) == kButton && HIWORD(wparam) == BN_CLICKED) {
      events.push_back("clicked");
      // Inserting at the current count appends. The row that comes back is used for the second
      // column's text.
      const int row =
          ListView_InsertItem(GetDlgItem(kList), ListView_GetItemCount(GetDlgItem(kList)), u"job");
      ListView_SetItemText(GetDlgItem(kList), row, 1, u"Printing...");
      return true;
    }
    if (message == WM_NOTIFY) {
      // Every notification starts with the same header, so the code can be read first; the item
      // and subitem are read only for NM_CLICK.
      const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lparam);
      if (click->hdr.code == NM_CLICK)
        events.push_back("cell " + std::to_string(click->iItem) + "," +
                         std::to_string(click->iSubItem));
      return true;
    }
    // The label sends this message too, so the control's handle in `lparam` is compared. The label
    // is left to the framework and keeps the dialog's face colour.
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lparam) == GetDlgItem(kEdit)) {
      auto dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, RGB(200, 0, 0));
      SetBkMode(dc, TRANSPARENT);
      // The brush is answered each time the control asks for its colours, so it is made once; a
      // new one per request would leave the earlier ones undeleted.
      if (!brush) brush = CreateSolidBrush(RGB(0xE1, 0xE3, 0x63));
      *result = reinterpret_cast<LRESULT>(brush);
      return true;
    }
    if (message == WM_CLOSE) {
      // The close is noted and then passed on through Default, which is what turns it into a
      // cancel. Answering true without that call would leave the dialog open, and ModalRun's
      // destructor would wait for it without end.
      events.push_back("close");
      *result = Default(message, wparam, lparam);
      return true;
    }
    return false;
  }
  bool PreTranslateMessage(const MSG& msg) override {
    // Runs in the modal loop before the dialog manager sees the key, so a swallowed Escape never
    // becomes IDCANCEL.
    return swallowEscape && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
  }
};

// Runs a SampleDialog modally on its own thread, as a program's window thread.
struct ModalRun {
  SampleDialog dialog;
  // A value that neither a button's id (1 or 2) nor a failed DoModal (-1) gives, so it can only
  // mean that the dialog has not ended yet.
  std::atomic<intptr_t> result{-100};
  std::atomic<HWND> window{nullptr};
  std::thread thread;

  ModalRun() {
    // The watch is set before the thread starts, or a dialog that opens quickly could be missed.
    // It is dropped after the wait because the callback holds `this`.
    const uint64_t token = WatchDialogOpens([this](HWND opened) {
      if (GetWindowTextW(opened) == u"Sample") window = opened;
    });
    thread = std::thread([this] { result = dialog.DoModal(); });
    WaitUntil([this] { return window.load() != nullptr; });
    UnwatchDialogOpens(token);
  }
  ~ModalRun() {
    // A test may already have ended the dialog, hence the check. The close is what lets DoModal
    // return; without it the join below would block.
    if (IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
    thread.join();
    // Only after the join: until then the dialog's thread may still paint with the brush.
    if (dialog.brush) DeleteObject(dialog.brush);
  }
};

TEST(Dialog, IsBuiltFromItsTemplateInDialogUnits) {
  ModalRun run;
  ASSERT_NE(run.window.load(), nullptr);
  UiDriver driver(run.window);
  EXPECT_EQ(driver.title(), u"Sample");
  // 200 x 100 units become 350 x 200 pixels: 7/4 across and 2 down. The edit at 6, 14 with size 92
  // x 12 starts at 10 (10.5 rounded down), 28 and is 161 x 24, so it ends at 171, 52, counted from
  // the dialog's client area.
  EXPECT_EQ(GetClientRect(run.window), (RECT{0, 0, 350, 200}));
  EXPECT_EQ(GetWindowRect(driver.item(kEdit)), (RECT{10, 28, 171, 52}));
  EXPECT_EQ(driver.text(kLabel), u"Label");
  EXPECT_EQ(GetClassNameW(driver.item(kList)), u"SysListView32");
  EXPECT_EQ(run.dialog.events.front(), "init");
}

TEST(Dialog, AModalOneIsShownWithoutWsVisibleAndAModelessOneIsNot) {
  DialogTemplate hidden = SampleTemplate();
  hidden.style &= ~WS_VISIBLE;
  hidden.title = u"Hidden sample";
  // Handles nothing but the cancel command. That is enough to end the modal dialog, because the
  // WM_CLOSE posted below arrives here as IDCANCEL.
  const DialogProc proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
    if (message != WM_COMMAND || LOWORD(wparam) != IDCANCEL_COMMAND) return 0;
    return EndDialog(dialog, IDCANCEL_COMMAND);
  };
  HWND modeless = CreateDialogIndirectParamW(hidden, nullptr, proc, 0);
  ASSERT_NE(modeless, nullptr);
  EXPECT_FALSE(IsWindowVisible(modeless));
  DestroyWindow(modeless);
  // The same template and procedure as the modeless dialog, so the difference in visibility comes
  // from the modal call. It needs its own thread as it returns only once the dialog has ended.
  std::thread modal([&] { DialogBoxIndirectParamW(hidden, nullptr, proc, 0); });
  HWND shown = WaitForWindow(u"Hidden sample");
  EXPECT_NE(shown, nullptr);
  PostMessageW(FindWindowW({}, u"Hidden sample"), WM_CLOSE, 0, 0);
  modal.join();
}

TEST(Dialog, AButtonClickNotifiesTheParentAndAListClickCarriesItemAndSubItem) {
  ModalRun run;
  UiDriver driver(run.window);
  ASSERT_TRUE(driver.click(kButton));
  ASSERT_TRUE(driver.click(kButton));
  // Each click appends one row, so two clicks make rows 0 and 1, and the cell clicked next is in
  // the second row and second column.
  EXPECT_EQ(driver.rows(kList), 2);
  EXPECT_EQ(driver.cell(kList, 1, 1), u"Printing...");
  ASSERT_TRUE(driver.click_cell(kList, 1, 1));
  EXPECT_EQ(ListView_GetNextItem(driver.item(kList), -1, LVNI_SELECTED), 1);
  EnableWindow(driver.item(kButton), false);
  // The driver still reports success for the disabled button. That nothing happened shows in the
  // row count and in the events, which hold only two clicks.
  ASSERT_TRUE(driver.click(kButton));  // a disabled button does nothing
  EXPECT_EQ(driver.rows(kList), 2);
  const std::vector<std::string> expected = {"init", "clicked", "clicked", "cell 1,1"};
  EXPECT_EQ(run.dialog.events, expected);
}

TEST(Dialog, AColourRequestIsAnsweredWithTheBrushAndTheDcColours) {
  ModalRun run;
  UiDriver driver(run.window);
  // The three values come from different places: the text colour and the transparent mode from
  // what the handler set on the DC, the background from the brush it returned.
  const ControlColors colors = ResolveControlColors(driver.item(kEdit));
  EXPECT_EQ(colors.text, RGB(200, 0, 0));
  EXPECT_EQ(colors.background, RGB(0xE1, 0xE3, 0x63));
  EXPECT_TRUE(colors.transparent);
  const ControlColors label = ResolveControlColors(driver.item(kLabel));
  EXPECT_EQ(label.background, GetSysColor(COLOR_BTNFACE));
}

TEST(Dialog, AColourRequestAnsweredWithTheDcBrushTakesTheDcsBrushColour) {
  DialogTemplate dialog;
  dialog.style = WS_POPUP;
  dialog.cx = 60, dialog.cy = 20;
  DialogItemTemplate label;
  label.id = 7, label.className = u"STATIC", label.text = u"x", label.cx = 40, label.cy = 10;
  label.style = WS_CHILD | WS_VISIBLE;
  dialog.items.push_back(label);
  HWND window = CreateDialogIndirectParamW(
      dialog, nullptr,
      [](HWND, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
        if (message != WM_CTLCOLORSTATIC) return 0;
        // The DC brush is a stock object without a fixed colour: the colour belongs to the DC. It
        // has to be read from the DC of the request, which is why 1, 2, 3 is expected as the
        // background.
        gdi::SetDCBrushColor(reinterpret_cast<HDC>(wparam), RGB(1, 2, 3));
        return reinterpret_cast<intptr_t>(gdi::GetStockObject(gdi::DC_BRUSH));
      },
      0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ResolveControlColors(GetDlgItem(window, 7)).background, RGB(1, 2, 3));
  DestroyWindow(window);
}

// Three buttons in tab order, the first hidden when `hide_first`; the
// procedure's WM_INITDIALOG as each case sets it.
DialogTemplate FocusTemplate(bool hide_first) {
  // The ids are 10, 11 and 12 from left to right. All are tab stops, so a hidden first button is
  // passed by for being hidden and not for lack of the style.
  DialogTemplate dialog = TestDialogTemplate(u"Focus", 120, 40);
  const uint32_t stop = WS_TABSTOP | BS_PUSHBUTTON;
  dialog.items = {
      {(hide_first ? 0u : WS_VISIBLE) | stop, 0, 4, 4, 30, 14, 10, std::u16string(kButtonClass),
       u"A"},
      {WS_VISIBLE | stop, 0, 40, 4, 30, 14, 11, std::u16string(kButtonClass), u"B"},
      {WS_VISIBLE | stop, 0, 76, 4, 30, 14, 12, std::u16string(kButtonClass), u"C"},
  };
  return dialog;
}

// The control proposed in `wParam` is picked before the procedure runs, the focus after it
// returns. When WM_INITDIALOG disables button 10, the proposal is still 10 but the focus goes to
// 11. A focus set on 12 lasts only if the answer is 0; with 1 it goes back to 10.
TEST(Dialog, TheFirstFocusIsTheFirstTabStopThatTakesItUnlessInitDialogSetsOneAndAnswersFalse) {
  const struct {
    const char* name;
    bool hideFirst;
    std::function<intptr_t(HWND dialog)> init;
    int focused;   // the control's id
    int proposed;  // WM_INITDIALOG's wParam
  } cases[] = {
      {"the first tab stop", false, [](HWND) { return 1; }, 10, 10},
      {"a hidden one is passed by", true, [](HWND) { return 1; }, 11, 11},
      {"one disabled by WM_INITDIALOG is passed by", false,
       [](HWND dialog) {
         EnableWindow(GetDlgItem(dialog, 10), false);
         return 1;
       },
       11, 10},
      {"a focus set by WM_INITDIALOG answering FALSE is kept", false,
       [](HWND dialog) {
         SetFocus(GetDlgItem(dialog, 12));
         return 0;
       },
       12, 10},
      {"a focus set by WM_INITDIALOG answering TRUE is the first tab stop's", false,
       [](HWND dialog) {
         SetFocus(GetDlgItem(dialog, 12));
         return 1;
       },
       10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int proposed = 0;
    HWND dialog = CreateDialogIndirectParamW(
        FocusTemplate(c.hideFirst), nullptr,
        [&](HWND window, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
          if (message != WM_INITDIALOG) return 0;
          proposed = GetDlgCtrlID(reinterpret_cast<HWND>(wparam));
          return c.init(window);
        },
        0);
    ASSERT_NE(dialog, nullptr);
    // The dialog is modeless and belongs to the test's thread, so GetFocus, which answers for the
    // calling thread, can see it.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, c.focused));
    EXPECT_EQ(proposed, c.proposed);
    DestroyWindow(dialog);
  }
}

TEST(Dialog, ADialogOpenedByAKeyInItsOwnerShowsItsFocusMarkAndOneOpenedByAClickDoesNot) {
  // Answers true to WM_INITDIALOG, so each dialog starts with its focus on button 10, the control
  // whose state is asked for below.
  const DialogProc init_only = [](HWND, UINT message, WPARAM, LPARAM) -> intptr_t {
    return message == WM_INITDIALOG;
  };
  HWND owner = CreateDialogIndirectParamW(FocusTemplate(false), nullptr, init_only, 0);
  ASSERT_NE(owner, nullptr);
  auto pump = [&] {
    MSG msg;
    while (PeekMessageW(&msg)) {
      if (!IsDialogMessageW(owner, msg)) DispatchMessageW(msg);
    }
  };
  // Opens a fresh dialog each time, since the state is settled by the kind of input that came
  // before it opened.
  auto opened_state = [&] {
    HWND dialog = CreateDialogIndirectParamW(FocusTemplate(false), owner, init_only, 0);
    const auto state =
        static_cast<uint16_t>(SendMessageW(GetDlgItem(dialog, 10), WM_QUERYUISTATE, 0, 0));
    DestroyWindow(dialog);
    return state;
  };
  EXPECT_EQ(SendMessageW(owner, WM_QUERYUISTATE, 0, 0), UISF_HIDEFOCUS);
  ASSERT_TRUE(PressKey(owner, 'X'));  // no Tab, no arrow: the owner's own cues stay hidden
  pump();
  EXPECT_EQ(SendMessageW(owner, WM_QUERYUISTATE, 0, 0), UISF_HIDEFOCUS);
  // The owner still hides its focus mark, yet the new dialog shows one: the state follows the last
  // input, a key, and is not copied from the owner.
  EXPECT_EQ(opened_state() & UISF_HIDEFOCUS, 0);
  // A click is now the last input, so the next dialog opens with its mark hidden. One bit is
  // tested because the state may hold others.
  ASSERT_TRUE(ClickAt(WindowCentre(GetDlgItem(owner, 11))));
  pump();
  EXPECT_EQ(opened_state() & UISF_HIDEFOCUS, UISF_HIDEFOCUS);
  ReleaseCapture();
  DestroyWindow(owner);
}

TEST(Dialog, EscapeEndsItWithCancelUnlessPreTranslateSwallowsIt) {
  {
    ModalRun run;
    // Set before the key is pressed, as the modal loop is already running. The dialog outlives its
    // Escape here and is ended by ModalRun's destructor, whose WM_CLOSE the flag does not touch.
    run.dialog.swallowEscape = true;
    UiDriver driver(run.window);
    ASSERT_TRUE(driver.press(VK_ESCAPE));
    EXPECT_TRUE(IsWindow(run.window));
  }
  ModalRun run;
  UiDriver driver(run.window);
  ASSERT_TRUE(driver.press(VK_ESCAPE));
  // After the join the result has been stored and the window is gone, so both can be checked
  // without waiting. The destructor joins again, and joining a thread twice is an error, so an
  // empty thread takes its place.
  run.thread.join();
  run.thread = std::thread([] {});
  EXPECT_EQ(run.result, IDCANCEL_COMMAND);
  EXPECT_FALSE(IsWindow(run.window));
}

// The class leaves the two buttons to the framework, which ends the dialog
// with the button's id.
TEST(Dialog, TheOkAndCancelButtonsEndItWithTheirIds) {
  for (const int button : {IDOK_COMMAND, IDCANCEL_COMMAND}) {
    SCOPED_TRACE(button);
    ModalRun run;
    UiDriver driver(run.window);
    ASSERT_TRUE(driver.click(button));
    // The dialog's thread stores the result only after DoModal has returned, which can be later
    // than the click, so the test waits for it.
    ASSERT_TRUE(WaitUntil([&] { return run.result.load() == button; }));
    EXPECT_FALSE(IsWindow(run.window));
  }
}

TEST(Dialog, TheCloseBoxGoesThroughTheClassAndEndsWithCancel) {
  ModalRun run;
  UiDriver driver(run.window);
  ASSERT_TRUE(driver.close());
  run.thread.join();
  run.thread = std::thread([] {});
  EXPECT_EQ(run.result, IDCANCEL_COMMAND);
  // The last event is the close, which shows that the class saw the message before the framework
  // cancelled the dialog.
  EXPECT_EQ(run.dialog.events.back(), "close");
}

// The owner is disabled while its modal dialog runs and takes input again as
// EndDialog returns, before the modal loop has ended and the dialog is gone:
// a worker that ends the dialog with a sent close finds the owner enabled.
TEST(Dialog, EndDialogEnablesTheOwnerBeforeTheDialogIsGone) {
  DialogTemplate owner_template = SampleTemplate();
  owner_template.title = u"Owner sample";
  DialogTemplate modal_template = SampleTemplate();
  modal_template.title = u"Modal sample";
  std::atomic<HWND> owner{nullptr};
  // -1 means not observed, which differs from the 0 and 1 that the procedure stores.
  std::atomic<int> enabled_before_end{-1}, enabled_after_end{-1}, dialog_after_end{-1};
  std::thread thread([&] {
    // Owner and modal dialog share one thread, as in a program with a single window thread. The
    // owner is also destroyed there, since a window can be destroyed only by the thread that made
    // it.
    owner = CreateDialogIndirectParamW(owner_template, nullptr,
                                       [](HWND, UINT, WPARAM, LPARAM) -> intptr_t { return 0; }, 0);
    const DialogProc proc = [&](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
      if (message != WM_COMMAND || LOWORD(wparam) != IDCANCEL_COMMAND) return 0;
      enabled_before_end = IsWindowEnabled(owner);
      // EndDialog only marks the dialog as finished: the window is still there on the next lines,
      // and it goes once the procedure has returned to the modal loop.
      EndDialog(dialog, IDCANCEL_COMMAND);
      enabled_after_end = IsWindowEnabled(owner);
      dialog_after_end = IsWindow(dialog);
      return 1;
    };
    DialogBoxIndirectParamW(modal_template, owner, proc, 0);
    DestroyWindow(owner);
  });
  HWND modal = WaitForWindow(u"Modal sample");
  EXPECT_NE(modal, nullptr);
  // Sent, not posted: the call returns once the procedure has handled the close, which is when a
  // waiting worker would look at the owner.
  if (modal) SendMessageW(modal, WM_CLOSE, 0, 0);
  thread.join();
  EXPECT_EQ(enabled_before_end, 0);
  EXPECT_EQ(enabled_after_end, 1);
  EXPECT_EQ(dialog_after_end, 1);
}

TEST(Controls, ListViewRowsCellsDataAndSelection) {
  HWND list =
      CreateWindowExW(0, kListViewClass, u"", WS_POPUP | LVS_REPORT, 0, 0, 300, 100, nullptr, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListView_InsertColumn(list, 0, u"Document Name", 150, LVCFMT_CENTER), 0);
  EXPECT_EQ(ListView_InsertColumn(list, 1, u"Status", 120, LVCFMT_CENTER), 1);
  // The second insert at 0 pushes "b" down to row 1. An index past the end, 9 with two rows,
  // appends, so "c" becomes row 2.
  EXPECT_EQ(ListView_InsertItem(list, 0, u"b"), 0);
  EXPECT_EQ(ListView_InsertItem(list, 0, u"a"), 0);
  EXPECT_EQ(ListView_InsertItem(list, 9, u"c"), 2);
  EXPECT_TRUE(ListView_SetItemData(list, 2, 77));
  EXPECT_EQ(ListView_GetItemData(list, 2), 77);
  EXPECT_TRUE(ListView_SetItemText(list, 1, 1, u"Waiting..."));
  // The list has columns 0 and 1 only. The refused text leaves the row unchanged, as the
  // comparison of all rows confirms.
  EXPECT_FALSE(ListView_SetItemText(list, 1, 2, u"no column"));
  EXPECT_EQ(ListView_GetItemText(list, 1, 1), u"Waiting...");
  const std::vector<std::vector<std::u16string>> rows = {
      {u"a", u""}, {u"b", u"Waiting..."}, {u"c", u""}};
  EXPECT_EQ(ListView_Rows(list), rows);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), -1);
  ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(list, 2, LVIS_SELECTED, LVIS_SELECTED);
  // The search starts after the given row, so -1 means from the top. With rows 0 and 2 selected it
  // gives 0 first, and from 0 it gives 2.
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0);
  EXPECT_EQ(ListView_GetNextItem(list, 0, LVNI_SELECTED), 2);
  EXPECT_TRUE(ListView_DeleteAllItems(list));
  EXPECT_EQ(ListView_GetItemCount(list), 0);
  DestroyWindow(list);
}

TEST(Controls, PopupMenuTakesTheAnswerATestSet) {
  PopupMenuStandIn stand_in;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 2, u"Exit");
  // With no choice set the menu counts as dismissed and 0 comes back. A choice holds for the next
  // call, and TPM_RETURNCMD makes that call return the chosen id. Both calls are recorded, so the
  // second is at index 1.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 20, nullptr), 0);  // dismissed
  stand_in.ChooseNext(2);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_CENTERALIGN, 10, 20, nullptr), 2);
  ASSERT_EQ(stand_in.Calls().size(), 2u);
  EXPECT_EQ(stand_in.Calls()[1].items.at(0).text, u"Exit");
  EXPECT_EQ(stand_in.Calls()[1].x, 10);
  DestroyMenu(menu);
}

// A snapshot of a dialog in `face` holding a Chinese label and a combo box
// whose template height includes its dropped-down list.
gdi::Image SnapshotOfChineseDialog(std::u16string_view face, const std::filesystem::path& png) {
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  dialog.cx = 120;
  dialog.cy = 80;
  dialog.fontFace = face;
  dialog.fontSize = 8;
  dialog.items = {
      {WS_VISIBLE, 0, 4, 4, 60, 10, kLabel, std::u16string(kStaticClass), u"卡片尺寸"},
      {WS_VISIBLE, 0, 4, 20, 80, 50, kEdit, std::u16string(kComboBoxClass), u""},
  };
  // The template has no WS_VISIBLE, so the dialog is never shown; the snapshot paints it all the
  // same.
  HWND window = CreateDialogIndirectParamW(
      dialog, nullptr, [](HWND, UINT, WPARAM, LPARAM) { return intptr_t{0}; }, 0);
  EXPECT_NE(window, nullptr);
  std::string error;
  EXPECT_TRUE(SnapshotWindow(window, png, &error)) << error;
  DestroyWindow(window);
  auto image = gdi::ReadImageFile(png, &error);
  EXPECT_TRUE(image) << error;
  // A failed read gives an empty image, so the caller can stop on its width before it touches a
  // pixel.
  return image.value_or(gdi::Image{});
}

TEST(Paint, ChineseTextInALatinFaceComesFromTheCjkFaceAndAComboBoxShowsItsClosedField) {
  const auto folder = std::filesystem::path(testing::TempDir()) / "qvk_ui_paint";
  std::filesystem::create_directories(folder);
  const gdi::Image latin = SnapshotOfChineseDialog(u"MS Shell Dlg", folder / "latin.png");
  const gdi::Image cjk = SnapshotOfChineseDialog(u"SimSun", folder / "cjk.png");
  ASSERT_GT(latin.width, 0u);
  // The label shows the same glyphs, not the Latin face's empty boxes (on
  // the Latin face's baseline, which may lie a row apart from the CJK
  // face's own); the combo box's field starts 40 pixels down.
  const FrameInsets insets = FrameInsetsFor(WS_POPUP | WS_CAPTION);
  // Collects the black pixels of the 40 rows under the caption, which hold the label and end where
  // the combo box begins. Rows are scanned from the top, so the first entry has the smallest y;
  // subtracting it from all makes the two images comparable even when their baselines differ.
  auto ink = [&](const gdi::Image& image) {
    std::vector<std::pair<uint32_t, uint32_t>> inked;
    for (uint32_t y = uint32_t(insets.top); y < uint32_t(insets.top + 40); ++y)
      for (uint32_t x = 0; x < image.width; ++x) {
        // Three bytes per pixel. Rows are stepped by RowBytes and not by the width, as a row may
        // be longer than its pixels.
        const uint8_t* p = &image.pixels[size_t(y) * image.RowBytes() + size_t(x) * 3];
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) inked.emplace_back(x, y);
      }
    const uint32_t top = inked.empty() ? 0 : inked.front().second;
    for (auto& [x, y] : inked) y -= top;
    return inked;
  };
  ASSERT_EQ(latin.width, cjk.width);
  // Two blank labels would also compare equal, so a minimum of ink is asked for first.
  EXPECT_GT(ink(latin).size(), 40u);
  EXPECT_EQ(ink(latin), ink(cjk));
  // The field is 12 units (24 pixels) high from y = 40; below it the dialog's face shows.
  auto pixel = [&](int32_t x, int32_t y) {
    const size_t at = size_t(y + insets.top) * latin.RowBytes() + size_t(x + insets.left) * 3;
    return std::array{latin.pixels[at], latin.pixels[at + 1], latin.pixels[at + 2]};
  };
  // The field covers rows 40 to 64, so row 50 is white. The template's 50 units would reach down
  // to row 140; rows 70 and 130 lie within that and still show the dialog's face, so the closed
  // list takes no space.
  EXPECT_EQ(pixel(20, 50), (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(pixel(20, 70), (std::array<uint8_t, 3>{240, 240, 240}));
  EXPECT_EQ(pixel(20, 130), (std::array<uint8_t, 3>{240, 240, 240}));
  std::filesystem::remove_all(folder);
}

// Static text lies where its alignment style puts it: the ink of "I" in a
// wide label starts in the left, middle or right third.
TEST(Paint, AStaticLabelIsAlignedLeftCentredOrRightAsItsStyleSays) {
  constexpr uint16_t kFirst = 60;
  const uint32_t styles[] = {SS_LEFT, SS_CENTER, SS_RIGHT};
  DialogTemplate dialog;
  dialog.style = WS_POPUP;
  dialog.cx = 120;
  dialog.cy = 40;
  dialog.fontFace = u"MS Shell Dlg";
  dialog.fontSize = 8;
  for (uint16_t i = 0; i < 3; ++i) {
    // The labels are 10 units high and 12 apart, so they do not overlap, and all have the same
    // width: only the alignment style differs.
    dialog.items.push_back({WS_VISIBLE | styles[i], 0, 0, int16_t(i * 12), 120, 10,
                            uint16_t(kFirst + i), std::u16string(kStaticClass), u"I"});
  }
  HWND window = CreateDialogIndirectParamW(
      dialog, nullptr, [](HWND, UINT, WPARAM, LPARAM) { return intptr_t{0}; }, 0);
  ASSERT_NE(window, nullptr);
  for (uint16_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const gdi::Image label = PaintWindowImage(GetDlgItem(window, kFirst + i));
    ASSERT_GT(label.width, 0u);
    // Starts one past the last column, so a label without ink fails the check below and is not
    // taken for one aligned right.
    uint32_t first_ink = label.width;
    for (uint32_t y = 0; y < label.height; ++y) {
      for (uint32_t x = 0; x < label.width; ++x) {
        if (label.pixels[y * label.RowBytes() + x * 3] < 128) first_ink = std::min(first_ink, x);
      }
    }
    ASSERT_LT(first_ink, label.width);
    // Maps the column to its third, 0 to 2, in the order of the styles. With a width of 210, ink
    // that starts at 100 gives 300 / 210 = 1, the middle.
    EXPECT_EQ(first_ink * 3 / label.width, i);
  }
  DestroyWindow(window);
}

TEST(Paint, BrushesAreCountedUntilDeleted) {
  const size_t before = LiveGdiObjects();
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(LiveGdiObjects(), before + 1);
  // A colour keeps red in its lowest byte, so RGB(1, 2, 3) reads 0x030201.
  EXPECT_EQ(BrushColor(brush), 0x030201u);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(LiveGdiObjects(), before);
  HDC dc = gdi::CreateCompatibleDC(nullptr);
  // 3 is not a valid mode: the call returns 0 and the DC stays at its initial OPAQUE. A valid call
  // returns the mode it replaces, which is why setting TRANSPARENT gives OPAQUE.
  EXPECT_EQ(SetBkMode(dc, 3), 0);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_TRUE(gdi::DeleteDC(dc));
  // The count is back where it started, so neither the brush nor the DC is left over.
  EXPECT_EQ(LiveGdiObjects(), before);
}

}  // namespace
}  // namespace qvk::ui
