/*
 * Exercises the window layer through its Win32-style calls: message order, title lookup, sends
 * between threads, timers, dialog units, filtered peeks and keyboard cue state. The fixture tests
 * make windows of a logging class on the test's own thread and compare the lines its procedure
 * wrote through a global pointer to the fixture's log. The cross-thread tests use a helper that
 * owns one window on its own thread. They pass results back through atomics and must post WM_CLOSE
 * before the helper is destroyed, since that ends its message loop.
 */
#include "platform/ui/core/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/system/system_testing.h"
#include "platform/ui/core/input.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::ui {
namespace {

// A class whose windows log "<text>:<message>" for the messages a test follows.
struct Log {
  // Guards Add alone. The tests read and clear the lines without it, which holds while the logging
  // windows belong to the test's own thread.
  std::mutex mutex;
  std::vector<std::string> lines;
  void Add(HWND window, const char* what) {
    std::lock_guard lock(mutex);
    std::string name;
    // Narrowing keeps the character for ASCII titles only, so give logged windows ASCII names.
    for (char16_t c : GetWindowTextW(window)) name += static_cast<char>(c);
    lines.push_back(name + ":" + what);
  }
};

// The window procedure captures nothing, so it reaches the running test's log through this
// pointer. It is null outside SetUp and TearDown, and then nothing is logged.
Log* g_log = nullptr;

void RegisterLoggingClass() {
  // The static's initializer runs once per process, so later tests reuse the class instead of
  // registering its name again.
  static bool registered =
      RegisterClassW(u"LoggingWindow", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (g_log) {
          if (m == WM_CREATE) g_log->Add(w, "create");
          if (m == WM_DESTROY) g_log->Add(w, "destroy");
          if (m == WM_NCDESTROY) g_log->Add(w, "ncdestroy");
          if (m == WM_SHOWWINDOW) g_log->Add(w, "show");
          if (m == WM_TIMER) g_log->Add(w, wp == 1 ? "timer1" : "timer2");
          if (m == WM_UPDATEUISTATE) g_log->Add(w, "update");
        }
        // A live window gives a nonzero answer for a nonzero wparam, which tells it apart from the
        // 0 of a dead handle.
        if (m == WM_USER + 1) return static_cast<LRESULT>(wp * 2);
        return DefWindowProcW(w, m, wp, lp);
      });
  (void)registered;
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterLoggingClass();
    g_log = &log_;
  }
  void TearDown() override { g_log = nullptr; }
  // The parent decides the kind: WS_CHILD with one, WS_POPUP without. The window stays hidden
  // unless the caller passes WS_VISIBLE. Tests destroy the top-level window, and its children go
  // with it.
  HWND Make(std::u16string_view name, HWND parent, uint32_t style = 0) {
    return CreateWindowExW(0, u"LoggingWindow", name, style | (parent ? WS_CHILD : WS_POPUP), 0, 0,
                           100, 50, parent, 0);
  }
  Log log_;
};

TEST_F(WindowTest, DestroyGoesToTheWindowThenItsChildrenEachBeforeItsOwnChildren) {
  HWND top = Make(u"top", nullptr, WS_VISIBLE);
  HWND a = Make(u"a", top);
  Make(u"a1", a);
  Make(u"b", top);
  ASSERT_TRUE(DestroyWindow(top));
  // Each window hears destroy before its children and ncdestroy after them, so a's whole branch
  // ends before its sibling b hears anything. There is one show line because only top is made
  // WS_VISIBLE.
  const std::vector<std::string> expected = {
      "top:create",  "top:show",    "a:create",     "a1:create",    "b:create",
      "top:destroy", "a:destroy",   "a1:destroy",   "a1:ncdestroy", "a:ncdestroy",
      "b:destroy",   "b:ncdestroy", "top:ncdestroy"};
  EXPECT_EQ(log_.lines, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(a));
  // A live window would answer 2 (1 * 2), so 0 shows that the send reached no procedure.
  EXPECT_EQ(SendMessageW(a, WM_USER + 1, 1, 0), 0);
}

TEST_F(WindowTest, FindsATopLevelWindowByItsExactTitle) {
  HWND top = Make(u"P1 Status Monitor", nullptr);
  EXPECT_EQ(FindWindowW({}, u"P1 Status Monitor"), top);
  // An empty class name matches any class, and a given one is compared without regard to case. The
  // title must match whole and in case, as the next lookups show.
  EXPECT_EQ(FindWindowW(u"loggingwindow", u"P1 Status Monitor"), top);
  EXPECT_EQ(FindWindowW({}, u"P1 Status"), nullptr);
  EXPECT_EQ(FindWindowW({}, u"p1 status monitor"), nullptr);
  EXPECT_EQ(FindWindowW(u"EDIT", u"P1 Status Monitor"), nullptr);
  DestroyWindow(top);
  EXPECT_EQ(FindWindowW({}, u"P1 Status Monitor"), nullptr);
}

// A window on its own thread, pumping until told to close.
class WindowThread {
 public:
  // The window is created on the new thread, which therefore owns it and handles its messages. The
  // constructor waits for the handle to be published, so callers can use window() at once.
  explicit WindowThread(std::function<void(HWND)> on_close = {}) : on_close_(std::move(on_close)) {
    thread_ = std::thread([this] {
      static bool registered =
          RegisterClassW(u"ClosingWindow", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            // Null for a window of this class that no WindowThread set up, such as the probe
            // window in a later test. Its WM_CLOSE takes the default path.
            auto* self = reinterpret_cast<WindowThread*>(GetWindowLongPtrW(w, GWLP_USERDATA));
            if (m == WM_USER + 1) return static_cast<LRESULT>(wp + 1);
            if (m == WM_CLOSE && self) {
              // The hook runs on the owning thread while the window still exists. Only after it
              // returns is the window destroyed and the loop told to quit.
              if (self->on_close_) self->on_close_(w);
              DestroyWindow(w);
              PostQuitMessage(0);
              return 0;
            }
            return DefWindowProcW(w, m, wp, lp);
          });
      (void)registered;
      HWND window =
          CreateWindowExW(0, u"ClosingWindow", u"closing", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
      window_ = window;
      MSG msg;
      while (GetMessageW(&msg)) DispatchMessageW(msg);
    });
    WaitUntil([&] { return window_.load() != nullptr; });
  }
  // Joins without asking the thread to stop: unless WM_CLOSE was posted before, the loop keeps
  // running and this waits forever.
  ~WindowThread() { thread_.join(); }
  HWND window() const { return window_; }

 private:
  std::function<void(HWND)> on_close_;
  // Written by the window's thread and read by others. It is not reset on destruction, so tests
  // can still pass the old handle to IsWindow.
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

TEST(WindowThreads, SendFromAnotherThreadWaitsForTheOwnersAnswer) {
  WindowThread owner;
  EXPECT_EQ(SendMessageW(owner.window(), WM_USER + 1, 41, 0), 42);
  PostMessageW(owner.window(), WM_CLOSE, 0, 0);
}

TEST(WindowThreads, AWorkerSendingToAClosingWindowFinishesAndTheCloseJoinsIt) {
  // The window's close waits for its worker, while the worker is in the
  // middle of a send to the window: the close handles the send, the worker
  // ends, and nothing hangs.
  std::atomic<bool> worker_started{false};
  // -1 stands for no answer yet; the handler's answer here is 7 (6 + 1).
  std::atomic<LRESULT> worker_answer{-1};
  std::thread worker;
  // Declared after the atomics and the worker, so it is destroyed first and its thread is joined
  // before the variables the hook refers to go away.
  WindowThread owner([&](HWND window) {
    worker = std::thread([&, window] {
      worker_started = true;
      worker_answer = SendMessageW(window, WM_USER + 1, 6, 0);
    });
    // A plain join here would hang: the worker waits for this thread to answer its send. This wait
    // answers it, after which the join is short.
    bool joined = WaitHandlingSends([&] { return worker_answer.load() != -1; }, kDriverWaitMs);
    EXPECT_TRUE(joined);
    worker.join();
  });
  PostMessageW(owner.window(), WM_CLOSE, 0, 0);
  // DestroyWindow follows the hook, so once the window is gone the worker has been joined and its
  // results are final.
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(owner.window()); }));
  EXPECT_TRUE(worker_started);
  EXPECT_EQ(worker_answer, 7);
}

TEST(WindowThreads, ASendArrivingBeforeTheCloseIsAnsweredByTheHandler) {
  WindowThread owner;
  std::atomic<LRESULT> answer{-1};
  std::thread sender([&] { answer = SendMessageW(owner.window(), WM_USER + 1, 1, 0); });
  ASSERT_TRUE(WaitUntil([&] { return answer.load() != -1; }));  // the owner's loop handles it
  sender.join();
  EXPECT_EQ(answer, 2);
  PostMessageW(owner.window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(owner.window()); }));
}

TEST(WindowThreads, ASendStillWaitingWhenTheWindowIsDestroyedAnswersZero) {
  std::atomic<LRESULT> answer{-1};
  std::atomic<HWND> probe_window{nullptr};
  std::atomic<bool> sender_waits{false};
  std::thread sender, probe;
  WindowThread owner([&](HWND window) {
    // The sender runs no message loop: a send to its own window is handled
    // only while it waits in its send to the owner, which is then queued.
    sender = std::thread([&, window] {
      // Created on the sender's thread, so only that thread can answer a send to it.
      probe_window =
          CreateWindowExW(0, u"ClosingWindow", u"probe", WS_POPUP, 0, 0, 1, 1, nullptr, 0);
      answer = SendMessageW(window, WM_USER + 1, 1, 0);
    });
    ASSERT_TRUE(WaitUntil([&] { return probe_window.load() != nullptr; }));
    probe = std::thread([&] {
      SendMessageW(probe_window, WM_USER + 1, 0, 0);
      // Reached only when the probe's send has returned, which proves that the sender is already
      // waiting inside its own send.
      sender_waits = true;
    });
    // The owner handles no send until the window is gone.
    ASSERT_TRUE(WaitUntil([&] { return sender_waits.load(); }));
    EXPECT_EQ(answer, -1);
  });
  PostMessageW(owner.window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return answer.load() != -1; }));
  sender.join();
  probe.join();
  // The handler would have answered 2 (1 + 1), so 0 shows that destroying the window released the
  // send unhandled.
  EXPECT_EQ(answer, 0);
}

TEST_F(WindowTest, TimersFireOnTheTestClock) {
  sys::TestClock clock;
  HWND top = Make(u"t", nullptr);
  ASSERT_EQ(SetTimer(top, 1, 200), 1u);
  ASSERT_EQ(SetTimer(top, 2, 5000), 2u);
  auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg)) DispatchMessageW(msg);
  };
  pump();
  EXPECT_TRUE(log_.lines.empty() || log_.lines.back() != "t:timer1");
  // Timer 1 is due at 200: nothing at 199, one message after the next step of 1.
  clock.Advance(199);
  pump();
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "t:timer1"), 0);
  clock.Advance(1);
  pump();
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "t:timer1"), 1);
  EXPECT_TRUE(KillTimer(top, 1));
  // 200 + 4800 = 5000, the first time timer 2 is due. Timer 1 would be due again by now had it not
  // been killed.
  clock.Advance(4800);
  pump();
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "t:timer1"), 1);
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "t:timer2"), 1);
  // A timer repeats until killed, so timer 2 fires a second time at 10000.
  clock.Advance(5000);
  pump();
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), "t:timer2"), 2);
  EXPECT_FALSE(KillTimer(top, 1));
  DestroyWindow(top);
}

// Horizontal units count 7/4 pixel with the fraction dropped, vertical ones 2 pixels: x 98 gives
// 171.5, so 171, and y 119 gives 238. Each edge is mapped by itself, not the width or height.
TEST(DialogUnits, MapToPixelsByTheFixedRule) {
  struct Case {
    RECT units, pixels;
  } cases[] = {
      {{0, 0, 4, 8}, {0, 0, 7, 16}},
      {{6, 4, 98, 12}, {10, 8, 171, 24}},
      {{0, 0, 399, 119}, {0, 0, 698, 238}},
      {{102, 13, 394, 72}, {178, 26, 689, 144}},
  };
  for (const Case& c : cases) EXPECT_EQ(MapDialogRect(c.units), c.pixels);
}

TEST_F(WindowTest, PeekWithAFilterTakesTheFirstMatchOfTheWindowOrItsChildren) {
  HWND dialog = Make(u"dialog", nullptr);
  HWND button = Make(u"button", dialog);
  HWND other = Make(u"other", nullptr);
  PostMessageW(other, WM_COMMAND, 1, 0);
  PostMessageW(dialog, WM_TIMER, 7, 0);
  PostMessageW(button, WM_COMMAND, 2, 0);
  PostMessageW(dialog, WM_COMMAND, 3, 0);
  MSG msg;
  // Left in the queue without PM_REMOVE.
  ASSERT_TRUE(PeekMessageW(&msg, dialog, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
  // The button's command was posted before the dialog's own, and a child counts as a match for its
  // parent.
  EXPECT_EQ(msg.hwnd, button);
  ASSERT_TRUE(PeekMessageW(&msg, dialog, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, dialog, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  // The command for the other window is still queued, but the filter does not reach it.
  EXPECT_FALSE(PeekMessageW(&msg, dialog, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  // What the filter passed over stays, in order.
  std::vector<std::pair<HWND, WPARAM>> left;
  while (PeekMessageW(&msg)) left.emplace_back(msg.hwnd, msg.wParam);
  EXPECT_EQ(left, (std::vector<std::pair<HWND, WPARAM>>{{other, 1}, {dialog, 7}}));
  DestroyWindow(dialog);
  DestroyWindow(other);
}

// A set bit means that cue is hidden, so 0 means all are shown.
uint16_t UiState(HWND window) {
  return static_cast<uint16_t>(SendMessageW(window, WM_QUERYUISTATE, 0, 0));
}

// Returns once the queue is empty, where a GetMessageW loop would wait for more.
void PumpQueue() {
  MSG msg;
  while (PeekMessageW(&msg)) DispatchMessageW(msg);
}

TEST_F(WindowTest, AUiStateChangeGoesUpToTheTopLevelWindowAndItsUpdateDownToEveryChild) {
  HWND top = Make(u"top", nullptr);
  HWND child = Make(u"child", top);
  HWND grandchild = Make(u"grandchild", child);
  // Focus marks hidden, access keys shown, until a key says otherwise.
  for (HWND window : {top, child, grandchild}) EXPECT_EQ(UiState(window), UISF_HIDEFOCUS);
  // The rows run in order on the same windows, each starting from the state the last one left. The
  // second hears no update only because the first already cleared the flag.
  const struct {
    const char* name;
    HWND to;
    uint16_t action, flags;
    uint16_t state;                  // every window's after it
    std::vector<std::string> heard;  // WM_UPDATEUISTATE, in order
  } cases[] = {
      {"cleared from the grandchild", grandchild, UIS_CLEAR, UISF_HIDEFOCUS, 0,
       {"top:update", "child:update", "grandchild:update"}},
      {"cleared again: no change, no update", child, UIS_CLEAR, UISF_HIDEFOCUS, 0, {}},
      {"access keys hidden from the child", child, UIS_SET, UISF_HIDEACCEL, UISF_HIDEACCEL,
       {"top:update", "child:update", "grandchild:update"}},
      {"both set at the top", top, UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL,
       UISF_HIDEFOCUS | UISF_HIDEACCEL, {"top:update", "child:update", "grandchild:update"}},
      {"an unknown action changes nothing", grandchild, 7, UISF_HIDEFOCUS,
       UISF_HIDEFOCUS | UISF_HIDEACCEL, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.lines.clear();
    SendMessageW(c.to, WM_CHANGEUISTATE, MAKEWPARAM(c.action, c.flags), 0);
    EXPECT_EQ(log_.lines, c.heard);
    for (HWND window : {top, child, grandchild}) EXPECT_EQ(UiState(window), c.state);
  }
  // A child made now starts with its parent's state.
  EXPECT_EQ(UiState(Make(u"late", child)), UISF_HIDEFOCUS | UISF_HIDEACCEL);
  DestroyWindow(top);
}

TEST_F(WindowTest, UiStateInitializeShowsTheCuesAfterAKeyInTheWindowOrItsOwnerOnly) {
  HWND owner = Make(u"owner", nullptr, WS_VISIBLE);
  // Made directly because Make would turn a window with a parent into a WS_CHILD. With WS_POPUP
  // the same argument names an owner.
  HWND owned = CreateWindowExW(0, u"LoggingWindow", u"owned", WS_POPUP, 0, 0, 10, 10, owner, 0);
  HWND stranger = Make(u"stranger", nullptr);
  const WPARAM initialize = MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS);
  // The state is the focus bit expected after UIS_INITIALIZE: 0 when the last input was a key in
  // that window or its owner, hidden after a click or a key elsewhere.
  const struct {
    const char* name;
    std::function<void()> input;
    HWND initialized;
    uint16_t state;
  } cases[] = {
      {"a key in the window", [&] { PressKey(owner, VK_TAB); }, owner, 0},
      {"then a click", [&] { ClickAt(WindowCentre(owner)); }, owner, UISF_HIDEFOCUS},
      {"a key in its owner", [&] { PressKey(owner, VK_TAB); }, owned, 0},
      {"a key in another window", [&] { PressKey(stranger, VK_TAB); }, owner, UISF_HIDEFOCUS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // From the other state, so that the initialization shows.
    const uint16_t before = c.state ? UIS_CLEAR : UIS_SET;
    SendMessageW(c.initialized, WM_CHANGEUISTATE, MAKEWPARAM(before, UISF_HIDEFOCUS), 0);
    // Confirms that the starting state is the opposite of the expected one; otherwise an
    // initialization that did nothing would pass.
    ASSERT_NE(UiState(c.initialized) & UISF_HIDEFOCUS, c.state);
    c.input();
    PumpQueue();
    SendMessageW(c.initialized, WM_CHANGEUISTATE, initialize, 0);
    EXPECT_EQ(UiState(c.initialized) & UISF_HIDEFOCUS, c.state);
  }
  ReleaseCapture();
  DestroyWindow(owned);
  DestroyWindow(owner);
  DestroyWindow(stranger);
}

}  // namespace
}  // namespace qvk::ui
