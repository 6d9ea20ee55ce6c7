/*
 * Drives a property sheet through its messages and buttons and checks which notifications its
 * pages get, and in what order. The pages share one dialog procedure, which logs a tag and a
 * notification code, and the log is compared with an exact sequence. The log is static and
 * outlives a test, so it is cleared before each stretch that gets compared.
 */
#include "platform/ui/property_sheet.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/dialog.h"

namespace qvk::ui {
namespace {

// What the pages of the test saw, in order.
std::vector<std::pair<intptr_t, int>>& Seen() {
  static std::vector<std::pair<intptr_t, int>> seen;
  return seen;
}

intptr_t RecordingPage(HWND page, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    // The tag is kept in the window now because the notifications handled below bring an NMHDR,
    // not the page description.
    SetWindowLongPtrW(page, DWLP_USER, description->lParam);
    return 1;
  }
  if (message != WM_NOTIFY) return 0;
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  const intptr_t tag = GetWindowLongPtrW(page, DWLP_USER);
  Seen().push_back({tag, header->code});
  // Page 3 refuses its apply.
  SetWindowLongPtrW(page, DWLP_MSGRESULT,
                    header->code == PSN_APPLY && tag == 3 ? PSNRET_INVALID : PSNRET_NOERROR);
  // The 1 says that the message was handled; the answer to the notification itself is the value
  // left in DWLP_MSGRESULT.
  return 1;
}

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
  title = u"Changed";  // the page keeps its own copy
  EXPECT_EQ(PageTitle(first), u"First");
  HWND sheet = CreatePropertySheet(u"Sheet", {first, Page(u"Second", 2), Page(u"Third", 3)});
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(GetWindowTextW(GetDlgItem(sheet, kSheetTabFirst + 1)), u"Second");
  EXPECT_NE(PropertySheetPageWindow(sheet, 0), nullptr);
  EXPECT_EQ(PropertySheetPageWindow(sheet, 1), nullptr);  // not shown yet
  EXPECT_EQ(Seen(), (std::vector<std::pair<intptr_t, int>>{{1, PSN_SETACTIVE}}));

  SendMessageW(GetDlgItem(sheet, kSheetTabFirst + 1), BM_CLICK, 0, 0);
  EXPECT_EQ(PropertySheetCurrentPage(sheet), 1);
  Seen().clear();
  SendMessageW(PropertySheetPageWindow(sheet, 1), PSM_CHANGED, 0, 0);  // to the page: not the sheet
  SendMessageW(sheet, PSM_CHANGED, 0, 0);
  EXPECT_TRUE(PropertySheetChanged(sheet));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, kSheetApplyButton)));
  EXPECT_TRUE(PropertySheetApply(sheet));
  // Page 2 is the current one, yet page 1 is asked first. Page 3 is absent because it has not been
  // shown and so has no window to notify.
  EXPECT_EQ(Seen(), (std::vector<std::pair<intptr_t, int>>{{1, PSN_APPLY}, {2, PSN_APPLY}}));
  EXPECT_FALSE(PropertySheetChanged(sheet));

  // A page that refuses keeps the sheet open on OK.
  SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
  // Selecting index 2 has just shown the page tagged 3, the one that refuses, so the same call
  // that succeeded above now fails.
  EXPECT_FALSE(PropertySheetApply(sheet));
  SendMessageW(GetDlgItem(sheet, IDOK_COMMAND), BM_CLICK, 0, 0);
  EXPECT_TRUE(IsWindow(sheet));
  Seen().clear();
  SendMessageW(GetDlgItem(sheet, IDCANCEL_COMMAND), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindow(sheet));
  // By now all three pages have been shown, so cancelling resets all three.
  EXPECT_EQ(Seen(), (std::vector<std::pair<intptr_t, int>>{
                        {1, PSN_RESET}, {2, PSN_RESET}, {3, PSN_RESET}}));
}

TEST(PropertySheetTest, RefusesWhatItCannotShow) {
  PROPSHEETPAGEW wrong;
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
