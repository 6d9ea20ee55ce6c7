/*
 * Drives property sheets through their public calls and messages and checks what their pages are
 * told, in which order, and which page ends up current. Pages made by Page() share RecordingPage,
 * which logs each notification with the page's tag in Seen() and takes its answer to PSN_APPLY
 * from ApplyAnswers(). Both stores outlive a single test, so a test that compares the log clears
 * it first. Most sheets are modeless and run on the test's own thread; the modal ones need OK
 * posted to them, from a callback or from a second thread, before PropertySheetW returns.
 */
#include "platform/ui/dialogs/property_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "platform/ui/controls/button.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::ui {
namespace {

// What the pages of the test saw, in order.
std::vector<std::pair<intptr_t, int>>& Seen() {
  // One list for the whole run: entries from earlier tests stay in it until somebody clears it.
  static std::vector<std::pair<intptr_t, int>> seen;
  return seen;
}

// What a page answers PSN_APPLY with, by its tag (default: no error).
std::map<intptr_t, intptr_t>& ApplyAnswers() {
  // Empty means the defaults in RecordingPage apply; an entry counts from the next PSN_APPLY on,
  // even for a sheet that is already open.
  static std::map<intptr_t, intptr_t> answers;
  return answers;
}
// Set by tests that follow WM_SHOWWINDOW too.
bool g_seen_shows = false;
// The PSN_ codes are all negative, so a positive code in the log can't be mistaken for a
// notification.
constexpr int kShown = 1;

// The dialog procedure of every test page. WM_INITDIALOG brings the page's description, whose
// lParam is the tag; keeping it in DWLP_USER lets later messages tell which page they belong to.
intptr_t RecordingPage(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    SetWindowLongPtrW(page, DWLP_USER, description->lParam);
    return 1;
  }
  const intptr_t tag = GetWindowLongPtrW(page, DWLP_USER);
  // Only logged, not handled: the message goes on to return 0 below. Hiding a page has a zero
  // wparam and leaves no entry.
  if (message == WM_SHOWWINDOW && wparam && g_seen_shows) Seen().push_back({tag, kShown});
  if (message != WM_NOTIFY) return 0;
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  Seen().push_back({tag, header->code});
  // Page 3 refuses its apply unless a test says otherwise.
  intptr_t answer = header->code == PSN_APPLY && tag == 3 ? PSNRET_INVALID : PSNRET_NOERROR;
  // The count check comes first because operator[] would insert a 0 for an unknown tag, and page 3
  // would then accept instead of refusing.
  if (header->code == PSN_APPLY && ApplyAnswers().count(tag)) answer = ApplyAnswers()[tag];
  // The sheet reads the answer from DWLP_MSGRESULT; the 1 returned only says the notification was
  // handled. For codes other than PSN_APPLY the answer is 0, so a page never objects to being left
  // or shown.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
  return 1;
}

// Makes a page whose tag travels in lParam to RecordingPage. The handle belongs to the caller
// until a sheet takes it over. Tag 3 carries the default refusal, so use another tag for a page
// that should accept.
HPROPSHEETPAGE Page(const char16_t* title, intptr_t tag) {
  PROPSHEETPAGEW page;
  page.dwFlags = PSP_USETITLE;
  page.pszTemplate = 1107;  // no module: shown empty
  page.pszTitle = title;
  page.pfnDlgProc = &RecordingPage;
  page.lParam = tag;
  return CreatePropertySheetPageW(&page);
}

TEST(PropertySheetTest, PagesAreMadeWhenShownAndAppliedInIndexOrder) {
  Seen().clear();
  std::u16string title = u"First";
  HPROPSHEETPAGE first = Page(title.data(), 1);
  // The assignment replaces the characters pszTitle pointed to, so a page holding only the pointer
  // would no longer read "First".
  title = u"Changed";  // the page keeps its own copy
  EXPECT_EQ(PageTitle(first), u"First");
  HWND sheet = CreatePropertySheet(u"Sheet", {first, Page(u"Second", 2), Page(u"Third", 3)});
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(GetWindowTextW(GetDlgItem(sheet, kSheetTabFirst + 1)), u"Second");
  EXPECT_NE(PropertySheetPageWindow(sheet, 0), nullptr);
  EXPECT_EQ(PropertySheetPageWindow(sheet, 1), nullptr);  // not shown yet
  // Shows are not logged in this test, since g_seen_shows is false, so the first page leaves a
  // single entry.
  EXPECT_EQ(Seen(), (std::vector<std::pair<intptr_t, int>>{{1, PSN_SETACTIVE}}));

  SendMessageW(GetDlgItem(sheet, kSheetTabFirst + 1), BM_CLICK, 0, 0);
  EXPECT_EQ(PropertySheetCurrentPage(sheet), 1);
  // Drops what the page change logged, leaving only the two PSN_APPLY entries for the comparison
  // below.
  Seen().clear();
  SendMessageW(PropertySheetPageWindow(sheet, 1), PSM_CHANGED, 0, 0);  // to the page: not the sheet
  SendMessageW(sheet, PSM_CHANGED, 0, 0);
  EXPECT_TRUE(PropertySheetChanged(sheet));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, kSheetApplyButton)));
  // Succeeds although the third page would refuse: it has not been shown, so it has no dialog and
  // isn't asked.
  EXPECT_TRUE(PropertySheetApply(sheet));
  EXPECT_EQ(Seen(), (std::vector<std::pair<intptr_t, int>>{{1, PSN_APPLY}, {2, PSN_APPLY}}));
  EXPECT_FALSE(PropertySheetChanged(sheet));

  // A page that refuses keeps the sheet open on OK.
  SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
  // Selecting index 2 created the third page, so its default PSNRET_INVALID now stops both Apply
  // and OK.
  EXPECT_FALSE(PropertySheetApply(sheet));
  SendMessageW(GetDlgItem(sheet, IDOK_COMMAND), BM_CLICK, 0, 0);
  EXPECT_TRUE(IsWindow(sheet));
  Seen().clear();
  SendMessageW(GetDlgItem(sheet, IDCANCEL_COMMAND), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindow(sheet));
  EXPECT_EQ(Seen(), (std::vector<std::pair<intptr_t, int>>{
                        {1, PSN_RESET}, {2, PSN_RESET}, {3, PSN_RESET}}));
}

using Seen_ = std::vector<std::pair<intptr_t, int>>;

// Gives a test an empty log, default answers and logging of shows. The destructor also runs when
// an ASSERT leaves the test early, so neither the answers nor the flag reach a test that doesn't
// use the scope.
struct SheetTestScope {
  SheetTestScope() {
    Seen().clear();
    ApplyAnswers().clear();
    g_seen_shows = true;
  }
  ~SheetTestScope() {
    g_seen_shows = false;
    ApplyAnswers().clear();
  }
};

TEST(PropertySheetTest, OkAppliesOnlyThePagesShownAndSetActiveComesBeforeTheShow) {
  SheetTestScope scope;
  HWND sheet = CreatePropertySheet(u"Three", {Page(u"A", 1), Page(u"B", 2), Page(u"C", 3)});
  ASSERT_NE(sheet, nullptr);
  // Without this, tag 3 would refuse and the OK click further down would not close the sheet.
  ApplyAnswers()[3] = PSNRET_NOERROR;
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(GetClassNameW(tabs), kTabControlClass);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(Seen(), (Seen_{{1, PSN_SETACTIVE}, {1, kShown}}));
  Seen().clear();
  EXPECT_EQ(SendMessageW(sheet, PSM_SETCURSEL, 2, 0), 1);
  // The old page is asked to leave before the new one is activated, and the new one is shown last.
  EXPECT_EQ(Seen(), (Seen_{{1, PSN_KILLACTIVE}, {3, PSN_SETACTIVE}, {3, kShown}}));
  HWND third = PropertySheetPageWindow(sheet, 2);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)), third);
  EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(third), 0), 2);
  EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(sheet), 0), -1);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
  Seen().clear();
  SendMessageW(GetDlgItem(sheet, IDOK_COMMAND), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindow(sheet));
  EXPECT_EQ(Seen(), (Seen_{{1, PSN_APPLY}, {3, PSN_APPLY}}));  // never to the page not shown
}

TEST(PropertySheetTest, ARefusedApplyKeepsTheSheetOpenOnThePageAsTheAnswerSays) {
  SheetTestScope scope;
  HPROPSHEETPAGE second = Page(u"B", 2);
  // The last page has tag 4, not 3, so that it refuses only when the test says so.
  HWND sheet = CreatePropertySheet(u"Refusing", {Page(u"A", 1), second, Page(u"C", 4)});
  ASSERT_NE(sheet, nullptr);
  // The page in lParam decides; the 0 in wParam would otherwise mean the first page. This also
  // creates the second page.
  SendMessageW(sheet, PSM_SETCURSEL, 0, reinterpret_cast<LPARAM>(second));  // by page
  EXPECT_EQ(PropertySheetCurrentPage(sheet), 1);
  SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
  ApplyAnswers()[4] = PSNRET_INVALID_NOCHANGEPAGE;
  SendMessageW(GetDlgItem(sheet, IDOK_COMMAND), BM_CLICK, 0, 0);
  ASSERT_TRUE(IsWindow(sheet));
  EXPECT_EQ(PropertySheetCurrentPage(sheet), 2);
  ApplyAnswers()[4] = PSNRET_NOERROR;
  // Page 1 is at index 0 and is asked first, so the current page goes from 2 back to 0.
  ApplyAnswers()[1] = PSNRET_INVALID;  // the refusing page becomes the current one
  SendMessageW(GetDlgItem(sheet, IDOK_COMMAND), BM_CLICK, 0, 0);
  ASSERT_TRUE(IsWindow(sheet));
  EXPECT_EQ(PropertySheetCurrentPage(sheet), 0);
  DestroyWindow(sheet);
}

TEST(PropertySheetTest, CtrlTabMovesOnAndCtrlShiftTabBack) {
  SheetTestScope scope;
  HWND sheet = CreatePropertySheet(u"Keys", {Page(u"A", 1), Page(u"B", 2)});
  ASSERT_NE(sheet, nullptr);
  SetFocus(GetDlgItem(sheet, IDOK_COMMAND));
  // Queues the key, then empties the queue through IsDialogMessageW, which is where the page
  // change happens. The ASSERT leaves only this lambda, not the test.
  auto press = [&](bool shift) {
    ASSERT_TRUE(PressKey(sheet, VK_TAB, true, shift));
    MSG msg;
    while (PeekMessageW(&msg)) {
      if (!IsDialogMessageW(sheet, msg)) DispatchMessageW(msg);
    }
  };
  press(false);
  EXPECT_EQ(PropertySheetCurrentPage(sheet), 1);
  // With two pages both directions wrap: forward goes 0, 1, 0, and back from 0 lands on 1.
  press(false);
  EXPECT_EQ(PropertySheetCurrentPage(sheet), 0);
  press(true);
  EXPECT_EQ(PropertySheetCurrentPage(sheet), 1);
  DestroyWindow(sheet);
}

// A sheet that draws its own page selector hides the tab control: its tabs
// hide with it, out of the Tab order and out of the pointer's reach.
TEST(PropertySheetTest, TheTabsHideWithTheTabControlAndTabAndThePointerPassThemBy) {
  SheetTestScope scope;
  HWND sheet = CreatePropertySheet(u"Tabs", {Page(u"A", 1), Page(u"B", 2)});
  ASSERT_NE(sheet, nullptr);
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  ASSERT_NE(tabs, nullptr);
  HWND ok = GetDlgItem(sheet, IDOK_COMMAND);
  // The windows Tab reaches from OK round the sheet back to OK.
  auto round = [&] {
    SetFocus(ok);
    std::vector<HWND> reached;
    // Stops once the focus is back on OK; the limit of 10 presses ends the loop if it never gets
    // there, and the check after it then fails. The empty test guards back() on the first pass.
    for (int press = 0; press < 10 && (reached.empty() || reached.back() != ok); ++press) {
      EXPECT_TRUE(PressKey(sheet, VK_TAB));
      MSG msg;
      while (PeekMessageW(&msg)) {
        if (!IsDialogMessageW(sheet, msg)) DispatchMessageW(msg);
      }
      reached.push_back(GetFocus());
    }
    EXPECT_EQ(reached.back(), ok);
    return reached;
  };
  auto reaches = [](const std::vector<HWND>& reached, HWND window) {
    return std::find(reached.begin(), reached.end(), window) != reached.end();
  };
  HWND first_tab = GetDlgItem(sheet, kSheetTabFirst);
  HWND second_tab = GetDlgItem(sheet, kSheetTabFirst + 1);
  // What the pointer reaches at the second tab's centre.
  auto pointed = [&] {
    // The rectangle is taken as relative to the sheet's client area, hence the ClientToScreen
    // before WindowFromPoint, which wants a screen position.
    const RECT place = GetWindowRect(second_tab);
    POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    ClientToScreen(sheet, &centre);
    return WindowFromPoint(centre);
  };
  std::vector<HWND> reached = round();
  EXPECT_TRUE(reaches(reached, first_tab) && reaches(reached, second_tab));
  EXPECT_EQ(pointed(), second_tab);
  ShowWindow(tabs, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(first_tab) || IsWindowVisible(second_tab));
  reached = round();
  EXPECT_FALSE(reaches(reached, first_tab) || reaches(reached, second_tab));
  EXPECT_NE(pointed(), second_tab);
  ShowWindow(tabs, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(first_tab) && IsWindowVisible(second_tab));
  reached = round();
  EXPECT_TRUE(reaches(reached, first_tab) && reaches(reached, second_tab));
  EXPECT_EQ(pointed(), second_tab);
  DestroyWindow(sheet);
}

TEST(PropertySheetTest, AModalSheetStartsOnItsPageAndClampsOneBeyondTheLast) {
  SheetTestScope scope;
  // Pages, start index and the index expected. A start past the end falls back to the first page,
  // not the last: with 2 pages, start 1 is kept but 5 gives 0.
  const struct {
    uint32_t pages;
    uint32_t start;
    int expected;
  } cases[] = {{1, 1, 0}, {2, 1, 1}, {2, 5, 0}};
  for (const auto& c : cases) {
    std::vector<HPROPSHEETPAGE> pages;
    // Tags from 10 up let the page index be read back as tag - 10, and keep clear of tag 3, which
    // would refuse the OK.
    for (uint32_t i = 0; i < c.pages; ++i) pages.push_back(Page(u"P", 10 + i));
    PROPSHEETHEADERW header;
    header.dwFlags = PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    header.pszCaption = u"Modal";
    header.nPages = c.pages;
    header.nStartPage = c.start;
    header.phpage = pages.data();
    int started_on = -1;
    bool apply_shown = true, help_shown = true;
    // PropertySheetW doesn't return until the sheet closes, so the watcher must be set before the
    // call. It posts the click instead of sending it, leaving it for the modal loop to handle once
    // the sheet is running.
    const uint64_t token = WatchDialogOpens([&](HWND dialog) {
      if (GetWindowTextW(dialog) != u"Modal") return;
      apply_shown = GetDlgItem(dialog, kSheetApplyButton) != nullptr;
      help_shown = GetDlgItem(dialog, kSheetHelpButton) != nullptr;
      PostMessageW(GetDlgItem(dialog, IDOK_COMMAND), BM_CLICK, 0, 0);
    });
    Seen().clear();
    const intptr_t result = PropertySheetW(&header);
    // The callback refers to locals of this pass of the loop, so it must be gone before they are.
    UnwatchDialogOpens(token);
    // The first PSN_SETACTIVE in the log names the page the sheet started on; -1 would mean none
    // was activated.
    for (const auto& [tag, code] : Seen()) {
      if (code == PSN_SETACTIVE && started_on < 0) started_on = static_cast<int>(tag - 10);
    }
    EXPECT_FALSE(apply_shown);
    EXPECT_FALSE(help_shown);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(started_on, c.expected) << c.pages << " " << c.start;
  }
}

// Another thread may look at the pages (a test, the window directory's dump)
// while the sheet's thread adds pages, as an installer page's start does.
TEST(PropertySheetTest, PagesAddedWhileAnotherThreadLooksAtThemAreAllThere) {
  constexpr int kAdded = 300;
  std::vector<HPROPSHEETPAGE> first = {Page(u"First", 1)};
  PROPSHEETHEADERW header;
  header.dwFlags = PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
  header.pszCaption = u"Growing";
  header.nPages = 1;
  header.phpage = first.data();
  // The sheet lives on this thread, which reads header and first by reference; both stay alive
  // until the join at the end.
  std::thread sheet_thread([&] { PropertySheetW(&header); });
  HWND sheet = WaitForWindow(u"Growing");
  ASSERT_NE(sheet, nullptr);
  std::atomic<bool> adding{true};
  std::thread looker([&] {
    while (adding) {
      const int count = PropertySheetPageCount(sheet);
      // Pages are only appended here, so an index below the count just read stays valid while more
      // arrive.
      for (int i = 0; i < count; ++i) PropertySheetPageWindow(sheet, i);
    }
  });
  int added = 0;
  for (int i = 0; i < kAdded; ++i) {
    // SendMessageW waits for the sheet's thread to answer, so each page is either in the sheet or
    // counted as missing before the next is made.
    added += SendMessageW(sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(Page(u"More", 100 + i)))
                 ? 1
                 : 0;
  }
  // The looker is stopped and joined before OK closes the sheet, so it never asks about a
  // destroyed window.
  adding = false;
  looker.join();
  EXPECT_EQ(added, kAdded);
  EXPECT_EQ(PropertySheetPageCount(sheet), kAdded + 1);
  PostMessageW(GetDlgItem(sheet, IDOK_COMMAND), BM_CLICK, 0, 0);
  sheet_thread.join();
}

// A page keeps its template's caption as its text, but a child dialog has no
// caption bar: the sheet looks the same whatever that text is.
TEST(PropertySheetTest, APageDrawsNoneOfItsTemplatesCaption) {
  HWND sheet = CreatePropertySheet(u"Sheet", {Page(u"Tab", 1)});
  ASSERT_NE(sheet, nullptr);
  HWND page = PropertySheetPageWindow(sheet, 0);
  ASSERT_NE(page, nullptr);
  SetWindowTextW(page, u"");
  // Both pictures come from the same sheet with only the page's text changed in between, so a
  // drawn caption would be the only difference.
  const gdi::Image without = PaintWindowImage(sheet);
  SetWindowTextW(page, u"Template caption");
  const gdi::Image with = PaintWindowImage(sheet);
  EXPECT_EQ(with.pixels, without.pixels);
  DestroyWindow(sheet);
}

TEST(PropertySheetTest, RefusesWhatItCannotShow) {
  PROPSHEETPAGEW wrong;
  // Any size but that of PROPSHEETPAGEW, 104 bytes, is refused.
  wrong.dwSize = 96;
  EXPECT_EQ(CreatePropertySheetPageW(&wrong), nullptr);
  EXPECT_EQ(CreatePropertySheetPageW(nullptr), nullptr);
  EXPECT_EQ(CreatePropertySheet(u"Empty", {}), nullptr);
  INITCOMMONCONTROLSEX init;
  init.dwICC = 0xFF;
  EXPECT_TRUE(InitCommonControlsEx(&init));
}

}  // namespace
}  // namespace qvk::ui
