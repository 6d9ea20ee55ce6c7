#include "driver/ui/plugin/pages/dialog_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/host_root_fixture.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/dialogs/html_help.h"

namespace qvk::driver {
namespace {

class DialogHelpersTest : public qvk::test::HostRootTest {};

TEST_F(DialogHelpersTest, TheHelpFileIsBelowTheDriverDirectoryAndOpensAtItsTopic) {
  EXPECT_TRUE(ShowDriverHelp(nullptr));
  const auto calls = ui::HostHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zp380hhe.chm");
  EXPECT_EQ(calls[0].command, ui::HH_DISPLAY_TOPIC);
  EXPECT_EQ(calls[0].data, 0u);
}

// Pairs of description and pattern, each ended by a null; the literal's own terminator closes the
// list.
constexpr char16_t kFilter[] = u"Bitmap (*.bmp)\0*.bmp\0";

TEST_F(DialogHelpersTest, BrowseStartsInTheGivenFolderAndGivesTheChosenFile) {
  ui::FileDialogStandIn dialogs;
  dialogs.AnswerNext(u"layer.bmp");
  char16_t path[260] = u"C:\\Layers";
  // The 7 goes to the parameter that is not read.
  ASSERT_TRUE(BrowseForFile(nullptr, 7, path, kFilter));
  EXPECT_EQ(std::u16string(path), u"C:\\Layers\\layer.bmp");
  const auto calls = dialogs.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].initialDir, u"C:\\Layers");
  EXPECT_EQ(calls[0].initialName, u"");
  EXPECT_EQ(calls[0].filter, u"Bitmap (*.bmp)|*.bmp");
  EXPECT_EQ(calls[0].filterIndex, 1u);
  // Overwrite prompt 0x2, hide read-only 0x4, path must exist 0x800 and no long names 0x40000 add
  // up to this.
  EXPECT_EQ(calls[0].flags, 0x40806u);
  EXPECT_EQ(calls[0].title, u"Open");
}

TEST_F(DialogHelpersTest, ACancelledBrowseAndALongerChoiceLeaveThePath) {
  ui::FileDialogStandIn dialogs;
  // The answers are used in the order queued: a cancel, then 257 characters, then 255, the longest
  // that is accepted.
  dialogs.AnswerNext(std::nullopt);
  const std::u16string long_name = u"C:\\" + std::u16string(250, u'n') + u".bmp";  // 257
  dialogs.AnswerNext(long_name);
  const std::u16string longest = u"C:\\" + std::u16string(248, u'n') + u".bmp";  // 255
  dialogs.AnswerNext(longest);
  char16_t path[260] = u"C:\\Layers";
  EXPECT_FALSE(BrowseForFile(nullptr, 0, path, kFilter));
  EXPECT_EQ(std::u16string(path), u"C:\\Layers");
  EXPECT_FALSE(BrowseForFile(nullptr, 0, path, kFilter));  // never cut to another name
  EXPECT_EQ(std::u16string(path), u"C:\\Layers");
  ASSERT_TRUE(BrowseForFile(nullptr, 0, path, kFilter));
  EXPECT_EQ(std::u16string(path), longest);
}

}  // namespace
}  // namespace qvk::driver
