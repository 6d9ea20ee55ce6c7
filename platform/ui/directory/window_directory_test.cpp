/*
 * Checks the window directory from both ends: plain tests hand a request's text straight to
 * HandleDirectoryRequest or to the window helpers, while the fixture tests start a
 * WindowDirectoryServer and go through the client functions, in two tests also from a child
 * process. Many of the windows live on a thread of their own that pumps messages, because the
 * test's thread is blocked in the request while the window has to handle it. Such a thread
 * publishes its window through an atomic once it is ready, and ends when the test sets a flag or
 * posts a message and then joins it. Window procedures cannot capture, so what they record goes
 * into statics, which a test resets or measures against an earlier count.
 */
#include "platform/ui/directory/window_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/presenter.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/directory_internal.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::ui {
namespace {

TEST(WindowDump, EscapesControlTexts) {
  // CR and LF are escaped one by one, and a backslash is doubled so that a real backslash followed
  // by "n" cannot be taken for an escaped line feed. The expected literal doubles every backslash
  // once more for C++.
  EXPECT_EQ(EscapeControlText(u"a\r\nb\tc\\d"), u"a\\r\\nb\\tc\\\\d");
}

TEST(WindowDirectory, AnswersEveryRequestEvenMalformedOnes) {
  const std::u16string requests[] = {u"",
                                     u"dump",
                                     u"dump\x1f",
                                     u"snap\x1fnone",
                                     u"click\x1fnone\x1fx",
                                     u"cell\x1fnone\x1f1\x1f0\x1f0",
                                     u"\x1f\x1f",
                                     u"unknown\x1fthing"};
  for (const std::u16string& request : requests) {
    // rfind with start position 0 can match only at the very beginning, so the result is 0 when
    // the reply starts with "ERR" and the separator, and npos otherwise.
    EXPECT_EQ(HandleDirectoryRequest(request).rfind(u"ERR\x1f", 0), 0u);
  }
  // "list" takes no further field and succeeds whether or not the process has windows; the payload
  // is left unchecked here.
  EXPECT_EQ(HandleDirectoryRequest(u"list").rfind(u"OK\x1f", 0), 0u);
}

// A program may end as soon as its window closes: the close is posted only
// once the reply is written, or the asker would hear nothing.
TEST(WindowDirectory, ACloseIsPostedOnlyAfterTheReply) {
  // Static because the window procedure is a lambda without captures, turned into a plain function
  // pointer. The next line resets it, since a static keeps its value when the test is repeated in
  // one process.
  static int closes = 0;
  closes = 0;
  RegisterClassW(u"ClosedLater", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_CLOSE) ++closes;
    return DefWindowProcW(w, m, wp, lp);
  });
  HWND top = CreateWindowExW(0, u"ClosedLater", u"Closed later", WS_POPUP | WS_VISIBLE, 0, 0, 50,
                             20, nullptr, 0);
  // Dispatches what is queued for this thread and returns when nothing is left. The window belongs
  // to this thread, so a posted WM_CLOSE can reach its procedure only through this pump.
  auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg)) DispatchMessageW(msg);
  };
  std::function<void()> after_reply;
  // The literal is in two pieces because a hex escape swallows every hex digit after it: written
  // together, \x1f and the C of "Closed" would become the single unit U+01FC.
  EXPECT_EQ(HandleDirectoryRequest(u"close\x1f"
                                   u"Closed later",
                                   &after_reply),
            u"OK\x1f");
  // Pumping before after_reply runs shows that the handler has not posted the close yet: a
  // WM_CLOSE already in the queue would be counted here.
  pump();
  EXPECT_EQ(closes, 0);
  ASSERT_TRUE(after_reply);
  // Stands in for the server, which runs this step once the reply is written. The close is then in
  // the queue, and the next pump delivers it.
  after_reply();
  pump();
  EXPECT_EQ(closes, 1);
  DestroyWindow(top);
}

// For the tests that start a server, which marks itself in the host root's folder. The plain TEST
// cases call the handler or the window helpers directly and start none.
class WindowDirectoryTest : public test::HostRootTest {};

TEST_F(WindowDirectoryTest, AServedWindowIsListedDumpedAndRefusedByNameWhenUnknown) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  // The window has no WS_VISIBLE and is still expected to be found, so the listing covers hidden
  // windows too. The tab in the title checks that it comes through the reply unchanged.
  HWND top =
      CreateWindowExW(0, kStaticClass, u"Listed\tWindow", WS_POPUP, 0, 0, 50, 20, nullptr, 0);
  HWND child = CreateWindowExW(0, kButtonClass, u"OK", WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, top, 7);
  ASSERT_NE(child, nullptr);
  const auto found = FindHostWindow(u"Listed\tWindow");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->className, u"STATIC");
  std::string error;
  const auto dump = DumpHostWindow(u"Listed\tWindow", &error);
  ASSERT_TRUE(dump) << error;
  // The fields are id, class, enabled, visible and text, with tabs between them. The button counts
  // as visible by its own state, although its parent is not shown.
  EXPECT_NE(dump->find(u"\n7\tBUTTON\tenabled\tvisible\tOK\n"), std::u16string::npos);
  EXPECT_FALSE(DumpHostWindow(u"Unknown", &error));
  EXPECT_EQ(error, "no window titled \"Unknown\"");
  DestroyWindow(top);
  // Each search has to reflect the present state: directly after DestroyWindow the title must no
  // longer be found.
  EXPECT_FALSE(FindHostWindow(u"Listed\tWindow"));
}

// Which process each window was last brought to the front for, as the
// desktop hears it.
class RaiseRecordingPresenter final : public WindowPresenter {
 public:
  void Present(const PresentedWindow& window) override {
    // Windows on more than one thread are presented while the test polls RaisedBy, so both sides
    // take the lock.
    std::lock_guard lock(mutex_);
    // Presentations without a raise are ignored, so a later repaint does not overwrite for whom
    // the window last came to the front.
    if (window.raised) raised_by_[window.title] = window.raisedBy;
  }
  void Withdraw(uint64_t) override {}
  // nullopt means that no raise was recorded for the title, which is different from a recorded
  // process id of 0. The test waits on the first and then checks against the second.
  std::optional<uint32_t> RaisedBy(const std::u16string& title) {
    std::lock_guard lock(mutex_);
    const auto found = raised_by_.find(title);
    if (found == raised_by_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::u16string, uint32_t> raised_by_;
};

TEST_F(WindowDirectoryTest, AnotherProcessFindsAWindowByTitleAloneAndBringsItToTheFront) {
  RaiseRecordingPresenter presenter;
  // The presenter is a local object, so it is unregistered at the end of the test, before it goes
  // out of scope.
  SetWindowPresenter(&presenter);
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  std::atomic<HWND> target = nullptr;
  std::atomic<bool> done = false;
  // The window lives on a thread of its own, which handles the request to
  // bring it to the front while this thread waits for the other process.
  std::thread owner([&] {
    // Created inside the thread because a window's messages go to the queue of the thread that
    // created it; that thread must also be the one to destroy it.
    target = CreateWindowExW(0, kStaticClass, u"Tool Window", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20,
                             nullptr, 0);
    MSG msg;
    while (!done && GetMessageW(&msg)) DispatchMessageW(msg);
    DestroyWindow(target);
  });
  ASSERT_TRUE(WaitUntil([&] { return target.load() != nullptr; }));
  HWND other = CreateWindowExW(0, kStaticClass, u"Other", WS_POPUP, 0, 0, 50, 20, nullptr, 0);
  // Puts another window in front first, so that the target being in the foreground afterwards can
  // be put down to the probe.
  SetForegroundWindow(other);
  // The probe exits with 0 when it found the window and brought it to the front, and with 3 when
  // no window has the title. The foreground is checked without a wait, so the change must be
  // complete when the child ends.
  EXPECT_EQ(test::RunChild({"qvk_find_window_probe", "Tool Window"}).exitCode, 0);
  EXPECT_EQ(GetForegroundWindow(), target.load());
  const auto listed = FindHostWindow(u"Tool Window");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->foreground);
  EXPECT_FALSE(FindHostWindow(u"Other")->foreground);
  EXPECT_EQ(test::RunChild({"qvk_find_window_probe", "No Such Window"}).exitCode, 3);
  // This process's own search stays in this process.
  EXPECT_EQ(FindWindowW({}, u"Tool Window"), target.load());
  EXPECT_EQ(FindWindowW({}, u"No Such Window"), nullptr);
  // The desktop hears for whom each came to the front: the other process
  // asked for the tool's window, this one for its own.
  ASSERT_TRUE(WaitUntil([&] { return presenter.RaisedBy(u"Tool Window").has_value(); }));
  // The child's process id is not at hand here, so the test narrows it down: neither this process
  // nor 0.
  EXPECT_NE(*presenter.RaisedBy(u"Tool Window"), sys::GetCurrentProcessId());
  EXPECT_NE(*presenter.RaisedBy(u"Tool Window"), 0u);
  // "Other" belongs to this thread, which runs no message loop in this test, so its presentation
  // is triggered by hand before the presenter is asked.
  PresentIdleWindows();
  EXPECT_EQ(presenter.RaisedBy(u"Other"), sys::GetCurrentProcessId());
  // The flag is set before the message is posted. The owner may be blocked in GetMessageW; WM_NULL
  // wakes it, the loop then sees the flag, and join can return.
  done = true;
  PostMessageW(target, WM_NULL, 0, 0);
  owner.join();
  DestroyWindow(other);
  SetWindowPresenter(nullptr);
}

// A window on a thread of its own that answers message 0x4C8 with lParam + 1
// and records who sent it.
class SendTarget {
 public:
  SendTarget() {
    RegisterClassW(u"SendTarget", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m != kMessage) return DefWindowProcW(w, m, wp, lp);
      // Written on the owner thread without a lock. The tests read the list after a synchronous
      // send has returned, when the procedure is done with it.
      senders().push_back(SendingProcessId());
      return lp + 1;
    });
    // Started in the constructor's body, when window_ and done_ are already initialised, as the
    // thread uses both at once.
    owner_ = std::thread([this] {
      window_ = CreateWindowExW(0, u"SendTarget", u"Target", WS_POPUP, 0, 0, 50, 20, nullptr, 0);
      MSG msg;
      while (!done_ && GetMessageW(&msg)) DispatchMessageW(msg);
      DestroyWindow(window_);
    });
    // Holds the constructor back until the owner has created the window, so that a test can use
    // window() straight away.
    WaitUntil([&] { return window_.load() != nullptr; });
  }
  // Sets the flag, wakes the loop and joins, in this order. The owner destroys the window itself,
  // since a window can only be destroyed by the thread that created it.
  ~SendTarget() {
    done_ = true;
    PostMessageW(window_, WM_NULL, 0, 0);
    owner_.join();
  }
  HWND window() const { return window_; }
  // One list shared by every SendTarget of the process, which outlives each of them. A test
  // therefore clears it first or compares with the size it had before.
  static std::vector<uint32_t>& senders() {
    static std::vector<uint32_t> heard;
    return heard;
  }
  // 0x4C8 is 1224 in decimal, the number the tests put into their requests as text. It lies in the
  // private range, at WM_USER + 200.
  static constexpr UINT kMessage = 0x4C8;

 private:
  std::atomic<HWND> window_ = nullptr;
  std::atomic<bool> done_ = false;
  std::thread owner_;
};

TEST_F(WindowDirectoryTest, AnotherProcessSendsToALiveWindowByItsHandleAndIsNamedAsTheSender) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  SendTarget target;
  SendTarget::senders().clear();
  const std::string own = std::to_string(sys::GetCurrentProcessId());
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(target.window()));
  // The child sends to this process by process id and handle, both in decimal. With lParam 41 the
  // target answers 42.
  const auto sent = test::RunChild({"qvk_find_window_probe", "--send", own, handle, "1224", "41"});
  ASSERT_EQ(sent.exitCode, 0) << sent.output;
  // The probe prints its own process id, a blank and the result. The part before the blank is
  // later compared with the sender the window procedure saw.
  const auto blank = sent.output.find(' ');
  ASSERT_NE(blank, std::string::npos);
  EXPECT_EQ(sent.output.substr(blank + 1), "42\n");  // answered once handled
  ASSERT_EQ(SendTarget::senders().size(), 1u);
  EXPECT_EQ(std::to_string(SendTarget::senders()[0]), sent.output.substr(0, blank));
  EXPECT_NE(SendTarget::senders()[0], sys::GetCurrentProcessId());

  // This process's own messages name this process.
  EXPECT_EQ(SendMessageW(target.window(), SendTarget::kMessage, 0, 1), 2);
  EXPECT_EQ(SendTarget::senders().back(), sys::GetCurrentProcessId());

  // Numbers that are not a live window of that process are refused unused.
  HWND gone = CreateWindowExW(0, kStaticClass, u"", WS_POPUP, 0, 0, 5, 5, nullptr, 0);
  // The value is taken while the window still exists, to have a number that was once a valid
  // handle and no longer is.
  const std::string dead = std::to_string(reinterpret_cast<uintptr_t>(gone));
  DestroyWindow(gone);
  // A destroyed window's handle, an arbitrary number and zero must all make the probe exit with 5.
  for (const std::string& bad : {dead, std::string("12345"), std::string("0")}) {
    EXPECT_EQ(test::RunChild({"qvk_find_window_probe", "--send", own, bad, "1224", "1"}).exitCode,
              5)
        << bad;
  }
  std::string error;
  EXPECT_FALSE(SendHostMessage(0x7FFFFFF0, 1, SendTarget::kMessage, 0, 0, &error));
  // The two entries are the child's send and this process's own; none of the refused sends reached
  // the window procedure.
  EXPECT_EQ(SendTarget::senders().size(), 2u);
}

// A request of fields separated by U+001F.
std::u16string Request(std::initializer_list<std::u16string_view> fields) {
  std::u16string joined;
  for (std::u16string_view field : fields) {
    if (!joined.empty()) joined += u'\x1f';
    joined += field;
  }
  return joined;
}

TEST(WindowDirectory, ASendWithoutAKnownSenderOrWithBadNumbersIsRefused) {
  SendTarget target;
  const std::u16string handle = text::FormatW(
      u"%llu", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(target.window())));
  std::function<void()> after_reply;
  // Without peer credentials there is no sender to name.
  EXPECT_EQ(
      HandleDirectoryRequest(Request({u"send", handle, u"1224", u"0", u"0"})).rfind(u"ERR", 0), 0u);
  // In order: a field too few, a negative message, a message of 2^32, which is one more than 32
  // bits hold, an lParam beyond 64 bits, an empty handle, and a handle with a letter after its
  // digits. Each must be refused as a whole and not cut down to a number that fits.
  const std::u16string bad[] = {
      Request({u"send", handle, u"1224", u"0"}),
      Request({u"send", handle, u"-1", u"0", u"0"}),
      Request({u"send", handle, u"4294967296", u"0", u"0"}),
      Request({u"send", handle, u"1224", u"0", u"99999999999999999999"}),
      Request({u"send", u"", u"1224", u"0", u"0"}),
      Request({u"send", u"12x", u"1224", u"0", u"0"}),
  };
  // The list may hold entries of earlier tests, so the checks compare with this count instead of
  // zero.
  const size_t heard = SendTarget::senders().size();
  for (const std::u16string& request : bad) {
    EXPECT_EQ(HandleDirectoryRequest(request, &after_reply, 77).rfind(u"ERR", 0), 0u);
  }
  EXPECT_EQ(SendTarget::senders().size(), heard);
  // 18446744073709551615 is 2^64 - 1, the largest value 64 bits hold, and as a signed LPARAM it is
  // -1. The 77 is passed as the peer's process id and must come back as the sender.
  const std::u16string ok = HandleDirectoryRequest(
      Request({u"send", handle, u"1224", u"0", u"18446744073709551615"}), &after_reply, 77);
  EXPECT_EQ(ok, Request({u"OK", u"0"}));  // lParam -1, plus 1
  ASSERT_EQ(SendTarget::senders().size(), heard + 1);
  EXPECT_EQ(SendTarget::senders().back(), 77u);
}

// "sync" answers once the window's thread has taken what was posted before
// it: a thread still busy with an earlier message makes it wait, within its
// bound, and a bound that is not a number is refused.
TEST(WindowDirectory, ASyncAnswersOnceTheWindowsThreadTookWhatWasPostedBefore) {
  // Read by the window procedure on the owner thread and changed by the test's thread, so both are
  // atomic as well as static.
  static std::atomic<bool> busy{true};
  static std::atomic<int> handled{0};
  busy = true;
  handled = 0;
  RegisterClassW(u"SlowToTake", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // The quit has to be posted from inside the procedure, because PostQuitMessage ends the loop
    // of the thread that calls it.
    if (m == WM_USER + 1) PostQuitMessage(0);
    if (m != WM_USER) return DefWindowProcW(w, m, wp, lp);
    while (busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++handled;
    return 0;
  });
  std::atomic<HWND> window{nullptr};
  std::thread owner([&] {
    window = CreateWindowExW(0, u"SlowToTake", u"Slow to take", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20,
                             nullptr, 0);
    MSG msg;
    while (GetMessageW(&msg)) DispatchMessageW(msg);
    DestroyWindow(window);
  });
  while (!window) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(PostMessageW(window, WM_USER, 0, 0));
  // With two messages, one can be in progress while the other still waits in the queue, so a sync
  // that waited just for the current message would answer too early.
  ASSERT_TRUE(PostMessageW(window, WM_USER, 0, 0));
  const std::u16string title = u"Slow to take";
  // While busy is set the owner cannot get past the first message, so the 50 ms run out and the
  // reply is an error.
  EXPECT_EQ(HandleDirectoryRequest(Request({u"sync", title, u"50"})).rfind(u"ERR", 0), 0u);
  EXPECT_EQ(HandleDirectoryRequest(Request({u"sync", title, u"x"})).rfind(u"ERR", 0), 0u);
  busy = false;
  EXPECT_EQ(HandleDirectoryRequest(Request({u"sync", title, u"10000"})), u"OK\x1f");
  // Needs no wait of its own: the sync has answered, so both messages posted before it have been
  // handled.
  EXPECT_EQ(handled, 2);
  PostMessageW(window, WM_USER + 1, 0, 0);
  owner.join();
}

// A dialog a person uses through the directory, run modally on its own thread.
class DirectoryInputTest : public WindowDirectoryTest {
 protected:
  static constexpr uint16_t kNumber = 10, kPassword = 11, kCheck = 12, kCombo = 13, kHidden = 14,
                            kDisabled = 15, kList = 16;
  // The order matters: the base fixture sets up the host root, then the server marks itself there,
  // and only then does the dialog start.
  void SetUp() override {
    WindowDirectoryTest::SetUp();
    server_ = std::make_unique<WindowDirectoryServer>();
    DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    dialog.cx = 200;
    dialog.cy = 120;
    dialog.title = u"Served";
    const uint32_t child = WS_VISIBLE | WS_TABSTOP;
    auto item = [](uint32_t style, int16_t y, uint16_t id, std::u16string_view cls) {
      return DialogItemTemplate{style, 0, 4, y, 80, 12, id, std::u16string(cls), u""};
    };
    // Each control serves a case: digits only, masked text, a check box, a drop-down list, a
    // button without WS_VISIBLE, a disabled button and a list box. The combo must stay at index 3,
    // which is used just below.
    dialog.items = {item(child | ES_NUMBER | WS_BORDER, 4, kNumber, kEditClass),
                    item(child | ES_PASSWORD | WS_BORDER, 18, kPassword, kEditClass),
                    item(child | BS_AUTOCHECKBOX, 32, kCheck, kButtonClass),
                    item(child | CBS_DROPDOWNLIST, 46, kCombo, kComboBoxClass),
                    item(WS_TABSTOP, 80, kHidden, kButtonClass),
                    item(child | WS_DISABLED, 94, kDisabled, kButtonClass),
                    {child | WS_BORDER | LBS_NOTIFY, 0, 100, 4, 80, 30, kList,
                     std::u16string(kListBoxClass), u""}};
    // A combo box's height in a template includes its dropped list, so 12 units would leave no
    // room for the items.
    dialog.items[3].cy = 40;
    // The template is captured by copy, because SetUp returns while the thread still runs. The
    // modal call blocks its thread until EndDialog.
    thread_ = std::thread([dialog] {
      DialogBoxIndirectParamW(
          dialog, nullptr,
          [](HWND window, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
            // This is the dialog's one way out of its modal loop. Escape and the WM_CLOSE posted
            // by TearDown both have to arrive here, or the join would never return.
            if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL_COMMAND) {
              EndDialog(window, IDCANCEL_COMMAND);
              return 1;
            }
            if (message != WM_INITDIALOG) return 0;
            for (auto text : {u"Black", u"White", u"Clear"})
              ComboBox_AddString(GetDlgItem(window, kCombo), text);
            for (auto text : {u"USB001", u"USB002", u"P1", u"P2", u"P3"})
              ListBox_AddString(GetDlgItem(window, kList), text);
            SetWindowSubclass(GetDlgItem(window, kCheck), RecordMouse, 0, 0);
            SetDlgItemTextW(window, kPassword, u"secret");
            return 1;
          },
          0);
    });
    window_ = WaitForWindow(u"Served");
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // A test may have closed the dialog already, so the close is posted only to a live window. The
    // thread is joined before the server goes, and the server goes before the host root is taken
    // down.
    if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
    server_.reset();
    WindowDirectoryTest::TearDown();
  }
  // The check box's mouse messages, in client pixels; a move sets the four-way cursor.
  struct MouseEvent {
    UINT message;
    POINT at;
    WPARAM keys;
  };
  static std::mutex& mouse_mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<MouseEvent>& mouse() {
    static std::vector<MouseEvent> events;
    return events;
  }
  static LRESULT RecordMouse(HWND window, UINT message, WPARAM wparam, LPARAM lparam, uintptr_t,
                             uintptr_t) {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
      std::lock_guard lock(mouse_mutex());
      // The position is packed as two 16-bit halves, and the cast to int16_t restores the sign: a
      // y of -4 arrives as 0xFFFC, which would otherwise read as 65532.
      mouse().push_back({message,
                         {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam))),
                          static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)))},
                         wparam});
      if (message == WM_MOUSEMOVE) SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
    }
    // Recording does not consume the message; the check box still gets it and toggles as usual.
    return DefSubclassProc(window, message, wparam, lparam);
  }
  bool Act(std::u16string_view verb, std::vector<std::u16string> args) {
    error_.clear();
    return ActOnHostWindow(u"Served", verb, args, &error_);
  }
  std::u16string Dump() {
    std::string error;
    // A failed dump gives an empty text, so a search in it returns npos just as it does for a
    // missing line.
    return DumpHostWindow(u"Served", &error).value_or(u"");
  }
  std::unique_ptr<WindowDirectoryServer> server_;  // made in the test's own host root
  std::thread thread_;
  HWND window_ = nullptr;
  std::string error_;
};

TEST_F(DirectoryInputTest, AListBoxItemIsChosenByTextOrIndexAndScrolledIntoView) {
  HWND list = GetDlgItem(window_, kList);
  ASSERT_EQ(ListBox_VisibleCount(list), 3);
  ASSERT_TRUE(Act(u"choose", {u"16", u"p3"})) << error_;  // below the shown rows
  EXPECT_EQ(ListBox_GetCurSel(list), 4);
  // The list scrolls just far enough: with three rows showing, item 4 becomes the last one when
  // the top is 4 - 3 + 1 = 2. The match with "P3" ignores case.
  EXPECT_EQ(ListBox_View(list).topIndex, 2);
  // "0" is no item's text, so it is taken as an index; the dump below then shows the list scrolled
  // back to the top.
  ASSERT_TRUE(Act(u"choose", {u"16", u"0"})) << error_;
  EXPECT_EQ(ListBox_GetCurSel(list), 0);
  EXPECT_FALSE(Act(u"choose", {u"16", u"P9"}));
  EXPECT_EQ(error_, "no item P9 in control 16");
  SendMessageW(list, LB_SETHORIZONTALEXTENT, 300, 0);
  const std::u16string dump = Dump();
  EXPECT_NE(dump.find(u"\n16\tLISTBOX\tenabled\tvisible\t\n"), std::u16string::npos)
      << text::ToUtf8(dump);
  EXPECT_NE(dump.find(u"  list: selected 0, top 0, extent 300\n  item 0: USB001\n"
                      u"  item 1: USB002\n  item 2: P1\n  item 3: P2\n  item 4: P3\n"),
            std::u16string::npos)
      << text::ToUtf8(dump);
}

TEST_F(DirectoryInputTest, APersonTypesChoosesAndChecksThroughTheDirectory) {
  // The text is entered as typing, so the ES_NUMBER edit drops the "a" and keeps "12".
  ASSERT_TRUE(Act(u"type", {u"10", u"1a2"})) << error_;
  EXPECT_EQ(GetDlgItemTextW(window_, kNumber), u"12");
  ASSERT_TRUE(Act(u"choose", {u"13", u"white"})) << error_;
  EXPECT_EQ(ComboBox_GetCurSel(GetDlgItem(window_, kCombo)), 1);
  ASSERT_TRUE(Act(u"choose", {u"13", u"2"})) << error_;
  EXPECT_EQ(GetDlgItemTextW(window_, kCombo), u"Clear");
  ASSERT_TRUE(Act(u"check", {u"12"})) << error_;
  EXPECT_EQ(IsDlgButtonChecked(window_, kCheck), BST_CHECKED);
  const std::u16string dump = Dump();
  // The rectangle is left, top, right, bottom. The item's 80 by 12 dialog units become 140 by 24
  // pixels, that is 7/4 and 2 pixels a unit. Its position 4,32 is thus 7,64 in the client area,
  // and the remaining 3 and 25 come from the frame and caption.
  EXPECT_NE(
      dump.find(u"\n12\tBUTTON\tenabled\tvisible\t\n  rect: 10,89,150,113\n  check: checked\n"),
      std::u16string::npos)
      << text::ToUtf8(dump);
  EXPECT_NE(dump.find(u"  combo: selected 2, closed\n  item 0: Black\n  item 1: White\n"),
            std::u16string::npos);
  EXPECT_EQ(dump.find(u"secret"), std::u16string::npos);
  // The masked edit is marked as a password in the dump, while its text, set to "secret" at start,
  // must not appear anywhere.
  EXPECT_NE(dump.find(u"  password\n"), std::u16string::npos);
}

TEST_F(DirectoryInputTest, ADragPressesMovesAndReleasesAndTheDumpShowsTheCursorSet) {
  {
    std::lock_guard lock(mouse_mutex());
    // The events are static and would otherwise still hold those of earlier tests.
    mouse().clear();
  }
  EXPECT_EQ(Dump().find(u"cursor:"), std::u16string::npos);
  // The drag ends at y -4, above the check box. The release still reaches it only because the
  // press captured the mouse.
  ASSERT_TRUE(Act(u"drag", {u"12", u"2", u"3", u"30", u"-4"})) << error_;
  std::vector<MouseEvent> events;
  {
    std::lock_guard lock(mouse_mutex());
    events = mouse();
  }
  const auto first_press = std::find_if(events.begin(), events.end(), [](const MouseEvent& e) {
    return e.message == WM_LBUTTONDOWN;
  });
  ASSERT_NE(first_press, events.end());
  EXPECT_EQ(first_press->at, (POINT{2, 3}));
  // The search starts at the press, so that the range between the two iterators covers exactly the
  // held part of the drag.
  const auto release = std::find_if(first_press, events.end(),
                                    [](const MouseEvent& e) { return e.message == WM_LBUTTONUP; });
  ASSERT_NE(release, events.end());
  EXPECT_EQ(release->at, (POINT{30, -4}));  // the press captured the pointer
  // The moves between carry the held button.
  EXPECT_GT(std::count_if(first_press, release,
                          [](const MouseEvent& e) {
                            return e.message == WM_MOUSEMOVE && (e.keys & MK_LBUTTON);
                          }),
            1);
  EXPECT_NE(Dump().find(u"\n  cursor: IDC_SIZEALL\n"), std::u16string::npos);
  EXPECT_FALSE(Act(u"drag", {u"12", u"2", u"3", u"30"}));
  EXPECT_EQ(error_, "no X1 Y1 X2 Y2");
}

TEST_F(DirectoryInputTest, HiddenDisabledAndMissingControlsAreRefused) {
  EXPECT_FALSE(Act(u"click", {u"14"}));
  EXPECT_EQ(error_, "control 14 is hidden");
  EXPECT_FALSE(Act(u"click", {u"15"}));
  EXPECT_EQ(error_, "control 15 is disabled");
  EXPECT_FALSE(Act(u"click", {u"99"}));
  EXPECT_EQ(error_, "no control 99");
  // While a modal dialog is open over it, the window drops every click.
  EnableWindow(window_, false);
  EXPECT_FALSE(Act(u"click", {u"12"}));
  EXPECT_EQ(error_, "control 12 lies in the disabled window \"Served\"");
  EXPECT_FALSE(Act(u"type", {u"10", u"5"}));
  EnableWindow(window_, true);
  // The same click that was refused a moment ago works once the window is enabled again, so the
  // refusal depended on the window and not on the control.
  EXPECT_TRUE(Act(u"click", {u"12"})) << error_;
  EXPECT_FALSE(Act(u"choose", {u"13", u"Purple"}));
  EXPECT_FALSE(Act(u"key", {u"ctrl+nothing"}));
}

TEST_F(DirectoryInputTest, EscapeClosesTheDialogAndWaitSeesItGo) {
  // Key names ignore case. Escape ends the dialog through IDCANCEL, and TearDown then finds no
  // live window to close.
  ASSERT_TRUE(Act(u"key", {u"Escape"})) << error_;
  EXPECT_TRUE(WaitForHostWindow(u"Served", true, kDriverWaitMs));
}

TEST(WindowDirectoryAddress, AnIdFoundTwiceIsAmbiguousAndPageSlashIdPicksOne) {
  HWND top =
      CreateWindowExW(0, kStaticClass, u"Top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0);
  CreateWindowExW(0, kButtonClass, u"mine", WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, top, 1);
  DialogTemplate inner;
  inner.style = WS_CHILD | WS_VISIBLE;
  inner.cx = 50;
  inner.cy = 30;
  inner.items = {{WS_VISIBLE, 0, 0, 0, 20, 10, 1, std::u16string(kButtonClass), u"inner"}};
  HWND child = CreateDialogIndirectParamW(
      inner, top, [](HWND, UINT, WPARAM, LPARAM) { return intptr_t{0}; }, 0);
  ASSERT_NE(child, nullptr);
  // The child dialog's id becomes the PAGE part of its controls' addresses, so its button 1 is
  // "7/1", while the button directly on the top window stays "1".
  SetWindowLongPtrW(child, GWLP_ID, 7);
  std::u16string error;
  EXPECT_EQ(FindControl(top, u"1", &error), nullptr);
  // Instead of picking one, the search fails and names every address that would fit, so the caller
  // can repeat it with one of them.
  EXPECT_EQ(error, u"control 1 is ambiguous: 1, 7/1");
  EXPECT_EQ(GetWindowTextW(FindControl(top, u"7/1", &error)), u"inner");
  EXPECT_NE(DumpWindow(top).find(u"page 7 \"\"\n7/1\tBUTTON"), std::u16string::npos);
  DestroyWindow(top);
}

// uiview cell: a person's click on a cell of a window of another thread (or
// process), handled there before the request returns.
TEST_F(WindowDirectoryTest, ACellIsClickedAsAPersonWouldAndBadCellRequestsAreRefused) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  // -9 is no item or column index, so a value left at -9 means that no click was reported.
  static std::atomic<int> clicked_item{-9}, clicked_column{-9};
  RegisterClassW(u"CellHost", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // The list notifies its parent with a pointer to an NMHDR. That is the first member of
    // NMITEMACTIVATE, so after the code has been checked the same pointer can be read as the
    // larger structure.
    if (m == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == NM_CLICK) {
      const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lp);
      clicked_item = click->iItem;
      clicked_column = click->iSubItem;
    }
    if (m == WM_USER) PostQuitMessage(0);
    return DefWindowProcW(w, m, wp, lp);
  });
  std::atomic<HWND> top{nullptr};
  std::thread owner([&] {
    HWND window = CreateWindowExW(0, u"CellHost", u"Cells", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                  nullptr, 0);
    HWND list = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0,
                                200, 100, window, 1002);
    CreateWindowExW(0, kButtonClass, u"OK", WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, window, 7);
    ListView_InsertColumn(list, 0, u"Name", 50, LVCFMT_LEFT);
    ListView_InsertColumn(list, 1, u"Value", 50, LVCFMT_LEFT);
    ListView_InsertItem(list, 0, u"a");
    ListView_InsertItem(list, 1, u"b");
    // Published last, when the columns, rows and button exist, so waiting for top means waiting
    // for the complete window.
    top = window;
    MSG msg;
    while (GetMessageW(&msg)) DispatchMessageW(msg);
    DestroyWindow(window);
  });
  ASSERT_TRUE(WaitUntil([&] { return top.load() != nullptr; }));
  std::string error;
  // Row 1, column 1 is the "Value" cell of "b". The call returns once the click is handled, so the
  // values can be checked without waiting.
  ASSERT_TRUE(ClickHostCell(u"Cells", 1002, 1, 1, &error)) << error;
  EXPECT_EQ(clicked_item, 1);
  EXPECT_EQ(clicked_column, 1);
  EXPECT_EQ(ListView_GetNextItem(GetDlgItem(top, 1002), -1, LVNI_SELECTED), 1);
  EXPECT_FALSE(ClickHostCell(u"Cells", 7, 0, 0, &error));
  EXPECT_EQ(error, "control 7 is not a list view");
  EXPECT_FALSE(ClickHostCell(u"Cells", 5, 0, 0, &error));
  EXPECT_EQ(error, "no control 5");
  PostMessageW(top, WM_USER, 0, 0);
  owner.join();
}

// Untitled windows (an overlay, a dialog without a caption) are reached by
// process and class or by handle; a list's cell editors through the list.
TEST_F(WindowDirectoryTest, UntitledWindowsAreFoundByClassOrHandleAndCellEditorsThroughTheirList) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  RegisterClassW(u"EditorHost", DefWindowProcW);
  std::atomic<HWND> overlay{nullptr}, host{nullptr};
  std::atomic<bool> done = false;
  std::thread owner([&] {
    // Created before the host window, as the search for an empty title below expects this one to
    // be the first untitled window.
    HWND veil =
        CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, 400, 0, 50, 20, nullptr, 0);
    HWND window =
        CreateWindowExW(0, u"EditorHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0);
    HWND list = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0,
                                250, 150, window, 1002);
    // The combo and the edit are children of the list, not of the window, so their addresses carry
    // the list's id: "1002/2001" and "1002/2000".
    HWND combo = CreateWindowExW(0, kComboBoxClass, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
                                 0, 20, 100, 80, list, 2001);
    for (auto item : {u"Off", u"On"}) ComboBox_AddString(combo, item);
    CreateWindowExW(0, kEditClass, u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 120, 20, 80, 16, list,
                    2000);
    overlay = veil;
    // Stored after overlay, because the test waits for host alone and then uses both.
    host = window;
    MSG msg;
    while (!done && GetMessageW(&msg)) DispatchMessageW(msg);
    // The test closes this window through the directory, so it is normally gone by now; the check
    // covers a test that ended earlier.
    if (IsWindow(window)) DestroyWindow(window);
    DestroyWindow(veil);
  });
  ASSERT_TRUE(WaitUntil([&] { return host.load() != nullptr; }));
  const std::u16string pid = text::FormatW(u"%u", sys::GetCurrentProcessId());
  EXPECT_EQ(FindHostWindow(u"")->className, u"STATIC");  // the first untitled window
  const auto found = FindHostWindow(u"@" + pid + u"/EditorHost");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->handle, reinterpret_cast<uintptr_t>(host.load()));
  const std::u16string address = HostWindowAddress(*found);
  EXPECT_EQ(address, u"@" + pid + u":" + text::ToUtf16(std::to_string(found->handle)));
  EXPECT_EQ(FindHostWindow(address)->className, u"EditorHost");

  std::string error;
  const auto dump = DumpHostWindow(address, &error);
  ASSERT_TRUE(dump) << error;
  EXPECT_NE(dump->find(u"\n1002/2001\tCOMBOBOX\tenabled\tvisible\t\n"), std::u16string::npos)
      << text::ToUtf8(*dump);
  EXPECT_NE(dump->find(u"\n1002/2000\t"), std::u16string::npos);
  ASSERT_TRUE(ActOnHostWindow(address, u"choose", {u"1002/2001", u"On"}, &error)) << error;
  EXPECT_EQ(ComboBox_GetCurSel(GetDlgItem(GetDlgItem(host, 1002), 2001)), 1);
  // Keys pressed from outside become characters in the focused edit.
  ASSERT_TRUE(ActOnHostWindow(address, u"type", {u"1002/2000", u"ab"}, &error)) << error;
  // After "ab", c and shift+d give "abcD" and 7 gives "abcD7". The space is removed again by the
  // backspace, and ctrl+e and return add no character, so "abcD7" remains.
  for (auto key : {u"c", u"shift+d", u"7", u"space", u"backspace", u"ctrl+e", u"return"})
    ASSERT_TRUE(ActOnHostWindow(address, u"key", {key}, &error)) << error;
  EXPECT_EQ(GetWindowTextW(GetDlgItem(GetDlgItem(host, 1002), 2000)), u"abcD7");

  // The bare id is not searched for inside the list; an editor is reached only through the list's
  // id.
  EXPECT_FALSE(ActOnHostWindow(address, u"click", {u"2001"}, &error));
  EXPECT_EQ(error, "no control 2001");
  EXPECT_FALSE(FindHostWindow(u"@" + pid + u"/NoSuchClass"));
  EXPECT_FALSE(DumpHostWindow(u"@" + pid + u":1", &error));
  EXPECT_EQ(error, "no window @" + text::ToUtf8(pid) + ":1");
  // Without a "/" or ":" after the "@" the text is no address, so it is looked up, and reported,
  // as a title.
  EXPECT_FALSE(DumpHostWindow(u"@nothing", &error));
  EXPECT_EQ(error, "no window titled \"@nothing\"");

  ASSERT_TRUE(CloseHostWindow(address, &error)) << error;
  // The close is posted after the reply, so the window may outlive the call for a moment and has
  // to be waited for.
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(host); }));
  EXPECT_TRUE(IsWindow(overlay));
  done = true;
  // The wake-up goes to the overlay, the one window this thread still has after the host was
  // closed.
  PostMessageW(overlay, WM_NULL, 0, 0);
  owner.join();
}

}  // namespace
}  // namespace qvk::ui
