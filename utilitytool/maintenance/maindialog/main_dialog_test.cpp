#include "utilitytool/maintenance/maindialog/main_dialog.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/testing/host_root_fixture.h"
#include "platform/ui/ui_testing.h"
#include "utilitytool/maintenance/resources/utility_resources.h"
#include "utilitytool/maintenance/texts/user_language_fixture.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility {
namespace {

TEST(MainWindowTitle, IsThePrinterThenUtilityTool) {
  EXPECT_EQ(MainWindowTitle(u"Card Printer A"), u"Card Printer A_UtilityTool");
  EXPECT_EQ(MainWindowTitle(u""), u"UtilityTool");
}

TEST(SetUiLanguage, KeepsChineseMakesAllElseEnglishAndSetsTheLookupLanguage) {
  struct Case {
    int32_t id;
    uint16_t user_default;
    uint32_t language;
  };
  const Case cases[] = {{2052, 1033, 2052}, {1041, 2052, 1033}, {0, 2052, 2052}, {0, 1041, 1033}};
  VE930DaduvarErudEve dialog(u"P", nullptr);
  for (const Case& c : cases) {
    ScopedUserLanguage user(c.user_default);
    SetUiLanguage(dialog, c.id);
    EXPECT_EQ(dialog.language(), c.language) << c.id;
    EXPECT_EQ(DialogLanguage(), c.language) << c.id;
  }
  SetDialogLanguage(0);
}

TEST(MainDialogTemplate, HasItsSizeStylesAndControlsInOrder) {
  const auto dialog = LoadUtilityTemplate(kMainDialogTemplate);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->cx, 427);
  EXPECT_EQ(dialog->cy, 367);
  EXPECT_EQ(dialog->title, u"K930 UtilityTool");
  EXPECT_EQ(dialog->font_face, u"MS Shell Dlg");
  EXPECT_EQ(dialog->font_size, 9);
  const uint16_t order[] = {1009, 1000, 1010, 1002, 1011, 1003, 1013, 1014, 1016, 1015, 1017,
                            1018, 1005, 1004, 2,    3,    1028, 1024, 1025, 1035, 1026, 1027,
                            1036, 1031, 1029, 1030, 1034, 1032, 1038, 1041, 1043, 1039, 1040,
                            1042, 1012, 1037, 1044, 1045, 1046, 4,    5};
  ASSERT_EQ(dialog->items.size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(dialog->items[i].id, order[i]) << i;
}

class MainDialogWindow : public test::HostRootTest {};

TEST_F(MainDialogWindow, OpensTitledWithTheTemplatesCaptions) {
  std::thread ui_thread([] {
    VE930DaduvarErudEve dialog(u"Card Printer A", nullptr);
    dialog.DoModal();
  });
  ui::HWND window = ui::WaitForWindow(u"Card Printer A_UtilityTool");
  ASSERT_NE(window, nullptr);
  ui::UiDriver driver(window);
  EXPECT_EQ(driver.text(1009), u"Main Item List:");
  EXPECT_EQ(driver.text(1005), u"Read");
  EXPECT_FALSE(driver.enabled(1004));
  EXPECT_FALSE(driver.visible(1015));
  EXPECT_TRUE(driver.close());
  ui_thread.join();
}

}  // namespace
}  // namespace qvk::utility
