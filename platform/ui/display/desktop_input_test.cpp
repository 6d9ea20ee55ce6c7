// A person at the desktop (an Xvfb of the test's own, real pointer and key
// events through XTest): a modal dialog over its owner takes the clicks and
// keys, its owner none; Alt and a letter types nothing; a message box waits
// on the screen until it is clicked or answered from the host root; a click
// on a list row selects it; windows are placed inside the desktop's own
// screen.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/presenter.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/display/desktop_display.h"
#include "platform/ui/display/testing/desktop_fixture.h"

namespace qvk::ui {
namespace {

constexpr char16_t kOwnerTitle[] = u"Owner Window";
constexpr char16_t kDialogTitle[] = u"Modal Settings";
constexpr char16_t kCaption[] = u"Card Printer";
constexpr int kOwnerButton = 10;
constexpr int kDialogEdit = 20;
constexpr int kList = 30;
constexpr RECT kOwnerPlace = {100, 100, 700, 560};
constexpr uint32_t kWindowWaitMs = 30'000;
// Where an owned dialog of this test lies on the owner's client area, in
// dialog units: over nothing of the owner, so that a click that reaches
// the owner by mistake is seen only by its counter.
constexpr int16_t kDialogX = 20, kDialogY = 60;

// What the owner's thread saw.
struct OwnerEvents {
  std::atomic<int> ownerClicks{0};
  std::atomic<int> clickedItem{-2};
  std::atomic<int> clickedSubItem{-2};
};
OwnerEvents* g_owner = nullptr;

void RegisterOwnerClass() {
  static const bool registered =
      RegisterClassW(u"DesktopOwner", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_COMMAND && LOWORD(wp) == kOwnerButton && HIWORD(wp) == BN_CLICKED)
          ++g_owner->ownerClicks;
        if (m == WM_NOTIFY) {
          const auto* header = reinterpret_cast<const NMHDR*>(lp);
          if (header->code == NM_CLICK) {
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lp);
            g_owner->clickedSubItem = click->iSubItem;
            g_owner->clickedItem = click->iItem;
          }
        }
        if (m == WM_CLOSE) {
          DestroyWindow(w);
          PostQuitMessage(0);
          return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
      });
  ASSERT_TRUE(registered);
}

// An owner window (a button, a list of four rows in three columns) on a
// thread of its own; Run() does work on that thread, as its program would.
class OwnerThread {
 public:
  OwnerThread() {
    thread_ = std::thread([this] {
      HWND window = CreateWindowExW(
          0, u"DesktopOwner", kOwnerTitle, WS_CAPTION | WS_SYSMENU | WS_VISIBLE, kOwnerPlace.left,
          kOwnerPlace.top, kOwnerPlace.width(), kOwnerPlace.height(), nullptr, 0);
      HWND button = CreateWindowExW(0, kButtonClass, u"Owner's", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                    10, 10, 90, 24, window, kOwnerButton);
      HWND list =
          CreateWindowExW(WS_EX_CLIENTEDGE, kListViewClass, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT,
                          10, 300, 400, 120, window, kList);
      for (int column = 0; column < 3; ++column)
        ListView_InsertColumn(list, column, u"Column", 100, LVCFMT_LEFT);
      for (int row = 0; row < 4; ++row) {
        ListView_InsertItem(list, row, u"Row");
        ListView_SetItemText(list, row, 1, u"Cell");
      }
      // As a program brings its window to the front with a control focused.
      SetForegroundWindow(window);
      SetFocus(button);
      window_ = window;
      MSG msg;
      while (GetMessageW(&msg)) {
        if (msg.message == kRunMessage) {
          (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
          continue;
        }
        DispatchMessageW(msg);
      }
    });
    WaitUntil([this] { return window_.load() != nullptr; });
  }
  ~OwnerThread() {
    if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }
  // Starts `work` on the owner's thread (it may run a modal loop).
  void Run(std::function<void()>* work) {
    PostMessageW(window_, kRunMessage, 0, reinterpret_cast<LPARAM>(work));
  }

 private:
  static constexpr UINT kRunMessage = WM_USER + 77;
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

// A modal dialog whose WM_INITDIALOG leaves the focus alone (returns FALSE),
// with an edit as its first tab stop, then OK and Cancel.
DialogTemplate SettingsTemplate() {
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  dialog.x = kDialogX;
  dialog.y = kDialogY;
  dialog.cx = 160;
  dialog.cy = 60;
  dialog.title = kDialogTitle;
  dialog.items.push_back({WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 7, 7, 80, 12, kDialogEdit,
                          std::u16string(kEditClass), u""});
  dialog.items.push_back({WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 30, 36, 50, 14,
                          static_cast<uint16_t>(IDOK), std::u16string(kButtonClass), u"OK"});
  dialog.items.push_back({WS_VISIBLE | WS_TABSTOP, 0, 90, 36, 50, 14,
                          static_cast<uint16_t>(IDCANCEL), std::u16string(kButtonClass),
                          u"Cancel"});
  return dialog;
}

intptr_t SettingsProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wparam));
    return 1;
  }
  return 0;
}

class DesktopInput : public test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    desktop_.emplace();
    ASSERT_TRUE(desktop_->Active());
    RegisterOwnerClass();
    g_owner = &events_;
    owner_.emplace();
    ASSERT_TRUE(OnScreen(owner_->window()));
  }
  void TearDown() override {
    owner_.reset();
    desktop_.reset();
    g_owner = nullptr;
    DesktopTest::TearDown();
  }

  bool Click(HWND control, const std::function<bool()>& done) {
    const POINT centre = WindowCentre(control);
    return screen_->ClickUntil(centre.x, centre.y, done);
  }
  // The keyboard's focus to the window on the screen, proven by a letter
  // typed into `edit` (a desktop takes keys only once it knows the focus).
  bool FocusProvenBy(HWND window, HWND edit) {
    const std::string title = text::ToUtf8(GetWindowTextW(window));
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (!screen_->Focus(title)) return false;
      screen_->Key(XK_x);
      if (WaitUntil([&] { return !GetWindowTextW(edit).empty(); }, 5000)) return true;
    }
    return false;
  }

  // Runs `call` on the owner's thread (it may run a modal loop); its result
  // arrives in the future. The promise is the fixture's: it outlives a test
  // that fails while the call still runs.
  template <typename Result>
  std::future<Result> RunOnOwner(std::function<Result()> call,
                                 std::deque<std::promise<Result>>* promises) {
    std::promise<Result>& promise = promises->emplace_back();
    work_.emplace_back([call, &promise] { promise.set_value(call()); });
    owner_->Run(&work_.back());
    return promise.get_future();
  }
  // Opens the modal dialog `dialog` over the owner; its result arrives in the future.
  std::future<intptr_t> OpenSettings(const DialogTemplate& dialog = SettingsTemplate()) {
    return RunOnOwner<intptr_t>(
        [this, dialog] {
          return DialogBoxIndirectParamW(dialog, owner_->window(), SettingsProc, 0);
        },
        &dialog_results_);
  }

  std::optional<DesktopDisplay> desktop_;
  OwnerEvents events_;
  std::deque<std::promise<intptr_t>> dialog_results_;
  std::deque<std::promise<int>> box_results_;
  std::deque<std::function<void()>> work_;
  std::optional<OwnerThread> owner_;  // ends before the promises and work it was handed
};

TEST_F(DesktopInput, AModalDialogTakesClicksAndKeysAndItsOwnerNone) {
  enum class Act { kClickOk, kClickCancel, kReturn, kEscape };
  struct Case {
    const char* name;
    Act act;
    intptr_t result;
  };
  for (const Case& c :
       {Case{"click OK", Act::kClickOk, IDOK}, Case{"click Cancel", Act::kClickCancel, IDCANCEL},
        Case{"Return", Act::kReturn, IDOK}, Case{"Escape", Act::kEscape, IDCANCEL}}) {
    SCOPED_TRACE(c.name);
    auto answered = OpenSettings();
    HWND dialog = WaitForWindow(kDialogTitle, kWindowWaitMs);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(OnScreen(dialog));
    HWND edit = GetDlgItem(dialog, kDialogEdit);
    // The first tab stop has the focus, though WM_INITDIALOG put it nowhere.
    ASSERT_TRUE(FocusProvenBy(dialog, edit));
    EXPECT_FALSE(IsWindowEnabled(owner_->window()));

    // The owner's button lies beside the dialog: a click there reaches nothing.
    HWND owner_button = GetDlgItem(owner_->window(), kOwnerButton);
    const POINT beside = WindowCentre(owner_button);
    screen_->Click(beside.x, beside.y);
    ASSERT_TRUE(SyncWithWindow(owner_->window()));

    const auto done = [&] {
      return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    switch (c.act) {
      case Act::kClickOk:
        EXPECT_TRUE(Click(GetDlgItem(dialog, IDOK), done));
        break;
      case Act::kClickCancel:
        EXPECT_TRUE(Click(GetDlgItem(dialog, IDCANCEL), done));
        break;
      case Act::kReturn:
        screen_->Key(XK_Return);
        break;
      case Act::kEscape:
        screen_->Key(XK_Escape);
        break;
    }
    ASSERT_EQ(answered.wait_for(test::kScreenWait), std::future_status::ready);
    EXPECT_EQ(answered.get(), c.result);
    EXPECT_EQ(events_.ownerClicks.load(), 0);
    EXPECT_TRUE(screen_->WaitUntilGone(text::ToUtf8(kDialogTitle)));
    EXPECT_TRUE(IsWindowEnabled(owner_->window()));
  }
  // Once the dialog is gone the owner takes clicks again.
  EXPECT_TRUE(Click(GetDlgItem(owner_->window(), kOwnerButton),
                    [&] { return events_.ownerClicks.load() > 0; }));
}

// Alt and a letter is the dialog's mnemonic key, as on Windows, never a
// character typed into the focused edit.
TEST_F(DesktopInput, AltAndALetterTypesNothingIntoTheFocusedEdit) {
  auto answered = OpenSettings();
  HWND dialog = WaitForWindow(kDialogTitle, kWindowWaitMs);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(OnScreen(dialog));
  HWND edit = GetDlgItem(dialog, kDialogEdit);
  ASSERT_TRUE(FocusProvenBy(dialog, edit));
  const std::u16string before = GetWindowTextW(edit);
  screen_->Key(XK_n, XK_Alt_L);
  screen_->Key(XK_7);  // keys arrive in order: once the 7 is there, the Alt+N was handled
  EXPECT_TRUE(WaitUntil([&] { return GetWindowTextW(edit).size() > before.size(); }, 5000));
  EXPECT_EQ(text::ToUtf8(GetWindowTextW(edit)), text::ToUtf8(before) + "7");
  screen_->Key(XK_Escape);
  ASSERT_EQ(answered.wait_for(test::kScreenWait), std::future_status::ready);
  EXPECT_EQ(answered.get(), IDCANCEL);
}

TEST_F(DesktopInput, AMessageBoxWaitsOnTheScreenForAClickOrTheHostRootsAnswer) {
  struct Case {
    const char* name;
    bool byClick;
    int clicked;  // the button clicked, or the host root's answer
  };
  size_t box = 0;
  for (const Case& c :
       {Case{"a click on Cancel", true, IDCANCEL}, Case{"a click on OK", true, IDOK},
        Case{"the host root's answer", false, IDCANCEL}}) {
    SCOPED_TRACE(c.name);
    auto answered = RunOnOwner<int>(
        [this] {
          return MessageBoxW(owner_->window(), u"The port is busy.", kCaption,
                             MB_OKCANCEL | MB_ICONWARNING);
        },
        &box_results_);
    HWND shown = WaitForWindow(kCaption, kWindowWaitMs);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(OnScreen(shown));
    // Held there: no answer comes by itself.
    EXPECT_NE(answered.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    const auto done = [&] {
      return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    if (c.byClick) {
      EXPECT_TRUE(Click(GetDlgItem(shown, c.clicked), done));
    } else {
      EXPECT_TRUE(HostMessageBoxes::AnswerBox(box, c.clicked));
    }
    ASSERT_EQ(answered.wait_for(test::kScreenWait), std::future_status::ready);
    EXPECT_EQ(answered.get(), c.clicked);
    EXPECT_TRUE(screen_->WaitUntilGone(text::ToUtf8(kCaption)));
    const auto calls = HostMessageBoxes::Calls();
    ASSERT_EQ(calls.size(), box + 1);
    EXPECT_EQ(calls[box].text, u"The port is busy.");
    EXPECT_EQ(calls[box].answer, c.clicked);
    ++box;
  }
}

TEST_F(DesktopInput, AMessageBoxIsCentredOnItsOwnerKeptAboveItAndAClickOnTheOwnerBringsItUp) {
  auto answered = RunOnOwner<int>(
      [this] {
        return MessageBoxW(owner_->window(), u"The encoder did not answer.", kCaption,
                           MB_OK | MB_ICONERROR);
      },
      &box_results_);
  HWND shown = WaitForWindow(kCaption, kWindowWaitMs);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(OnScreen(shown));
  const RECT box = GetWindowRect(shown), owner = GetWindowRect(owner_->window());
  EXPECT_LE(std::abs((box.left + box.right) / 2 - (owner.left + owner.right) / 2), 1);
  EXPECT_LE(std::abs((box.top + box.bottom) / 2 - (owner.top + owner.bottom) / 2), 1);

  // Transient for its owner: a window manager keeps it above the owner.
  const unsigned long box_x = screen_->WindowTitled(text::ToUtf8(kCaption));
  const unsigned long owner_x = screen_->WindowTitled(text::ToUtf8(kOwnerTitle));
  ASSERT_NE(box_x, 0u);
  ASSERT_NE(owner_x, 0u);
  EXPECT_EQ(screen_->TransientFor(box_x), owner_x);

  // The owner on top, as a desktop raises the window clicked: a click on the
  // disabled owner brings the box up with the keyboard's focus, and the
  // owner hears nothing of it.
  screen_->Raise(owner_x);
  ASSERT_TRUE(screen_->StackedAbove(owner_x, box_x));
  const POINT beside = WindowCentre(GetDlgItem(owner_->window(), kOwnerButton));
  EXPECT_TRUE(screen_->ClickUntil(beside.x, beside.y, [&] {
    return screen_->StackedAbove(box_x, owner_x) && screen_->FocusedWindow() == box_x;
  }));
  ASSERT_TRUE(SyncWithWindow(owner_->window()));
  EXPECT_EQ(events_.ownerClicks.load(), 0);
  // Its keys are the box's: Return takes its default button.
  screen_->Key(XK_Return);
  ASSERT_EQ(answered.wait_for(test::kScreenWait), std::future_status::ready);
  EXPECT_EQ(answered.get(), IDOK);
  EXPECT_TRUE(screen_->WaitUntilGone(text::ToUtf8(kCaption)));
  // The box gone, its owner has the keyboard again.
  EXPECT_TRUE(WaitUntil([&] { return screen_->FocusedWindow() == owner_x; }));
}

TEST_F(DesktopInput, AClickOnAListRowSelectsItAndTellsTheCell) {
  HWND list = GetDlgItem(owner_->window(), kList);
  RECT row;
  ASSERT_TRUE(ListView_GetItemRect(list, 2, &row, LVIR_BOUNDS));
  POINT cell = {150, row.top + row.height() / 2};  // the second column
  ClientToScreen(list, &cell);
  EXPECT_TRUE(screen_->ClickUntil(cell.x, cell.y, [&] { return events_.clickedItem.load() == 2; }));
  EXPECT_EQ(events_.clickedSubItem.load(), 1);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2);
  EXPECT_TRUE(OnScreen(owner_->window()));  // the selection shows

  // A click on the header row is not one on a row.
  POINT header = {50, ListViewRowHeight(list) / 2};
  ClientToScreen(list, &header);
  events_.clickedItem = -2;
  screen_->Click(header.x, header.y);
  ASSERT_TRUE(SyncWithWindow(owner_->window()));
  EXPECT_EQ(events_.clickedItem.load(), -2);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2);
}

// A screen smaller than the layer's simulated one.
class SmallDesktop : public DesktopInput {
 protected:
  SmallDesktop() { screen_geometry_ = "1280x1024x24"; }
};

TEST_F(SmallDesktop, TheWorkAreaIsTheDesktopsAndDialogsStayInsideIt) {
  RECT area;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(area, (RECT{0, 0, 1280, 1024}));
  // A dialog whose template would reach past the right and bottom edges.
  DialogTemplate far_out = SettingsTemplate();
  far_out.x = 700;
  far_out.y = 500;
  auto answered = OpenSettings(far_out);
  HWND dialog = WaitForWindow(kDialogTitle, kWindowWaitMs);
  ASSERT_TRUE(dialog);
  const RECT place = GetWindowRect(dialog);
  EXPECT_EQ(place.right, 1280);
  EXPECT_EQ(place.bottom, 1024);
  EXPECT_TRUE(OnScreen(dialog));
  EXPECT_TRUE(Click(GetDlgItem(dialog, IDCANCEL), [&] {
    return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  ASSERT_EQ(answered.wait_for(test::kScreenWait), std::future_status::ready);
  EXPECT_EQ(answered.get(), IDCANCEL);

  // Without the desktop, the simulated screen again.
  owner_.reset();
  desktop_.reset();
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(area, (RECT{0, 0, 1920, 1040}));
}

}  // namespace
}  // namespace qvk::ui
