/*
 * Exercises the window directory by passing requests straight to the handler, and by finding,
 * dumping and clicking windows by title while a server runs. Two tests put the target window on a
 * second thread with its own message loop, so that it can answer while the test thread waits. That
 * thread hands its window over through an atomic, which the test waits for before it asks
 * anything, and it is told to leave its loop and joined at the end.
 */
#include "platform/ui/window_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_testing.h"

namespace qvk::ui {
namespace {

TEST(WindowDump, EscapesControlTexts) {
  // A dump separates fields with tabs and controls with line breaks, so neither may appear raw in
  // a text. The backslash is doubled to keep it distinct from the start of an escape.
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
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(HandleDirectoryRequest(request).rfind(u"ERR\x1f", 0), 0u);
  }
  EXPECT_EQ(HandleDirectoryRequest(u"list").rfind(u"OK\x1f", 0), 0u);
}

class WindowDirectoryTest : public test::HostRootTest {};

TEST_F(WindowDirectoryTest, AServedWindowIsListedDumpedAndRefusedByNameWhenUnknown) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  HWND top =
      CreateWindowExW(0, kStaticClass, u"Listed\tWindow", WS_POPUP, 0, 0, 50, 20, nullptr, 0);
  HWND child = CreateWindowExW(0, kButtonClass, u"OK", WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, top, 7);
  ASSERT_NE(child, nullptr);
  // The tab in the title checks that a character the dump uses as a separator does not upset the
  // lookup.
  const auto found = FindHostWindow(u"Listed\tWindow");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->class_name, u"STATIC");
  std::string error;
  const auto dump = DumpHostWindow(u"Listed\tWindow", &error);
  ASSERT_TRUE(dump) << error;
  // A control's row holds its id, class, enabled state, visibility and text, in that order.
  EXPECT_NE(dump->find(u"\n7\tBUTTON\tenabled\tvisible\tOK\n"), std::u16string::npos);
  EXPECT_FALSE(DumpHostWindow(u"Unknown", &error));
  EXPECT_EQ(error, "no window titled \"Unknown\"");
  DestroyWindow(top);
  EXPECT_FALSE(FindHostWindow(u"Listed\tWindow"));
}

TEST_F(WindowDirectoryTest, AnotherProcessFindsAWindowByTitleAloneAndBringsItToTheFront) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  std::atomic<HWND> target = nullptr;
  std::atomic<bool> done = false;
  // The window lives on a thread of its own, which handles the request to
  // bring it to the front while this thread waits for the other process.
  std::thread owner([&] {
    target = CreateWindowExW(0, kStaticClass, u"Tool Window", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20,
                             nullptr, 0);
    MSG msg;
    while (!done && GetMessageW(&msg)) DispatchMessageW(msg);
    DestroyWindow(target);
  });
  ASSERT_TRUE(WaitUntil([&] { return target.load() != nullptr; }));
  HWND other = CreateWindowExW(0, kStaticClass, u"Other", WS_POPUP, 0, 0, 50, 20, nullptr, 0);
  // Another window takes the foreground first, so the check after the probe shows that the probe
  // moved it.
  SetForegroundWindow(other);
  EXPECT_EQ(test::RunChild({"qvk_find_window_probe", "Tool Window"}).exit_code, 0);
  EXPECT_EQ(GetForegroundWindow(), target.load());
  const auto listed = FindHostWindow(u"Tool Window");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->foreground);
  EXPECT_FALSE(FindHostWindow(u"Other")->foreground);
  // The probe exits with 3 when no window has the title, which tells a failed search from the 0 of
  // a successful one.
  EXPECT_EQ(test::RunChild({"qvk_find_window_probe", "No Such Window"}).exit_code, 3);
  // This process's own search stays in this process.
  EXPECT_EQ(FindWindowW({}, u"Tool Window"), target.load());
  EXPECT_EQ(FindWindowW({}, u"No Such Window"), nullptr);
  done = true;
  // GetMessageW blocks while the queue is empty, so setting done is not enough to end the loop.
  // The empty message wakes it, and done must already be set when the loop tests it again.
  PostMessageW(target, WM_NULL, 0, 0);
  owner.join();
  DestroyWindow(other);
}

// uiview cell: a person's click on a cell of a window of another thread (or
// process), handled there before the request returns.
TEST_F(WindowDirectoryTest, ACellIsClickedAsAPersonWouldAndBadCellRequestsAreRefused) {
  WindowDirectoryServer server;
  ASSERT_TRUE(server.Serving());
  // These are static because the window procedure is a lambda without captures. The -9 is neither
  // a real index nor the usual -1 for no item, so an unset value cannot pass for a click.
  static std::atomic<int> clicked_item{-9}, clicked_column{-9};
  RegisterClassW(u"CellHost", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == NM_CLICK) {
      const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lp);
      clicked_item = click->iItem;
      clicked_column = click->iSubItem;
    }
    // PostQuitMessage acts on the queue of the calling thread, so the test posts WM_USER to have
    // it run on the thread that owns the window.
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
    // Published last, so that the test cannot see the window before its list has columns and rows.
    top = window;
    MSG msg;
    while (GetMessageW(&msg)) DispatchMessageW(msg);
    DestroyWindow(window);
  });
  ASSERT_TRUE(WaitUntil([&] { return top.load() != nullptr; }));
  std::string error;
  ASSERT_TRUE(ClickHostCell(u"Cells", 1002, 1, 1, &error)) << error;
  EXPECT_EQ(clicked_item, 1);
  EXPECT_EQ(clicked_column, 1);
  EXPECT_EQ(ListView_GetNextItem(GetDlgItem(top, 1002), -1, LVNI_SELECTED), 1);
  // Control 7 exists but is a button, while control 5 does not exist; the two refusals must be
  // told apart by their messages.
  EXPECT_FALSE(ClickHostCell(u"Cells", 7, 0, 0, &error));
  EXPECT_EQ(error, "control 7 is not a list view");
  EXPECT_FALSE(ClickHostCell(u"Cells", 5, 0, 0, &error));
  EXPECT_EQ(error, "no control 5");
  PostMessageW(top, WM_USER, 0, 0);
  owner.join();
}

}  // namespace
}  // namespace qvk::ui
