#include "platform/ui/dialogs/file_dialog.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/directory/directory_internal.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

constexpr char16_t kFilter[] = u"Bitmap (*.bmp)\0*.bmp\0All files\0*.*\0";

class FileDialogTest : public test::HostRootTest {
 protected:
  OPENFILENAMEW Dialog(uint32_t flags = 0) {
    OPENFILENAMEW dialog;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file_;
    dialog.nMaxFile = 260;
    dialog.lpstrInitialDir = u"C:\\Cards";
    dialog.lpstrDefExt = u"bmp";
    dialog.Flags = flags;
    return dialog;
  }
  char16_t file_[260] = {};
};

TEST_F(FileDialogTest, AStandInsNameIsPutInTheFolderWithTheDefaultExtension) {
  FileDialogStandIn stand_in;
  stand_in.AnswerNext(u"card");
  stand_in.AnswerNext(u"D:\\other\\plain.png");
  stand_in.AnswerNext(std::nullopt);
  char16_t title[8] = {};
  OPENFILENAMEW dialog = Dialog();
  dialog.lpstrFileTitle = title;
  dialog.nMaxFileTitle = 8;
  ASSERT_TRUE(GetOpenFileNameW(&dialog));
  EXPECT_EQ(std::u16string(file_), u"C:\\Cards\\card.bmp");
  EXPECT_EQ(dialog.nFileOffset, 9);
  EXPECT_EQ(dialog.nFileExtension, 14);
  EXPECT_EQ(std::u16string(title), u"card.bm");  // cut to its buffer
  ASSERT_TRUE(GetSaveFileNameW(&dialog));
  EXPECT_EQ(std::u16string(file_), u"D:\\other\\plain.png");
  EXPECT_FALSE(GetOpenFileNameW(&dialog));
  EXPECT_EQ(CommDlgExtendedError(), 0u);  // cancelled
  const auto calls = stand_in.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FALSE(calls[0].save);
  EXPECT_EQ(calls[0].title, u"Open");
  EXPECT_EQ(calls[1].title, u"Save As");
  EXPECT_EQ(calls[1].initialName, u"C:\\Cards\\card.bmp");
  EXPECT_EQ(calls[0].filter, u"Bitmap (*.bmp)|*.bmp|All files|*.*");
  EXPECT_EQ(calls[2].chosen, std::nullopt);
  EXPECT_TRUE(HostFileDialogs::Calls().empty());  // the stand-in's own
}

TEST_F(FileDialogTest, APathTooLongForTheBufferAndABadStructureFail) {
  FileDialogStandIn stand_in;
  stand_in.AnswerNext(u"a-rather-long-name");
  OPENFILENAMEW dialog = Dialog();
  dialog.nMaxFile = 10;
  EXPECT_FALSE(GetOpenFileNameW(&dialog));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(file_[0], std::u16string_view(u"C:\\Cards\\a-rather-long-name.bmp").size() + 1);
  dialog.lStructSize = 76;
  EXPECT_FALSE(GetOpenFileNameW(&dialog));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(FileDialogTest, NotHeldADialogTakesItsGivenNameOrIsCancelledAndIsRecorded) {
  OPENFILENAMEW dialog = Dialog(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
  EXPECT_FALSE(GetOpenFileNameW(&dialog));  // no name given
  std::u16string given = u"C:\\x\\given.bmp";
  std::copy(given.begin(), given.end(), file_);
  EXPECT_TRUE(GetOpenFileNameW(&dialog));
  EXPECT_EQ(std::u16string(file_), given);
  const auto calls = HostFileDialogs::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
  EXPECT_EQ(calls[0].initialDir, u"C:\\Cards");
  EXPECT_EQ(calls[0].defaultExt, u"bmp");
  EXPECT_EQ(calls[0].filterIndex, 1u);
  EXPECT_TRUE(calls[0].answered);
  EXPECT_EQ(calls[0].chosen, std::nullopt);
  EXPECT_EQ(calls[1].initialName, given);
  EXPECT_EQ(calls[1].chosen, given);
}

// Held, the dialog is a window: a name typed into its edit and OK answer it;
// OK on a file that must exist and does not keeps it open.
TEST_F(FileDialogTest, HeldTheDialogIsAWindowThatAPersonAnswers) {
  ASSERT_TRUE(HostMessageBoxes::Enable());
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Cards"));
  const uint8_t bytes[] = {'B', 'M'};
  ASSERT_TRUE(files::WriteFileBytes(u"C:\\Cards\\there.bmp", bytes));
  OPENFILENAMEW dialog = Dialog(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  dialog.lpstrTitle = u"Choose a layer";
  auto answered = std::async(std::launch::async, [&] { return GetOpenFileNameW(&dialog); });
  HWND window = WaitForWindow(u"Choose a layer");
  ASSERT_NE(window, nullptr);
  const std::u16string dump = DumpWindow(window);
  EXPECT_NE(dump.find(u"\n1152\tEDIT\tenabled\tvisible\t\n"), std::u16string::npos)
      << text::ToUtf8(dump);
  EXPECT_NE(dump.find(u"  item 0: Bitmap (*.bmp)\n  item 1: All files\n"), std::u16string::npos);
  EXPECT_NE(dump.find(u"\n1091\tSTATIC\tenabled\tvisible\tC:\\\\Cards\n"), std::u16string::npos);
  std::u16string error;
  auto act = [&](std::u16string_view verb, std::vector<std::u16string> args) {
    return ActOnControl(window, verb, args, &error);
  };
  ASSERT_TRUE(act(u"type", {u"1152", u"missing"})) << text::ToUtf8(error);
  ASSERT_TRUE(act(u"click", {u"1"})) << text::ToUtf8(error);
  EXPECT_TRUE(IsWindowVisible(window));  // stays open
  ASSERT_TRUE(act(u"choose", {u"1136", u"1"})) << text::ToUtf8(error);
  ASSERT_TRUE(act(u"type", {u"1152", u"there"})) << text::ToUtf8(error);
  ASSERT_TRUE(act(u"click", {u"1"})) << text::ToUtf8(error);
  EXPECT_TRUE(answered.get());
  EXPECT_EQ(std::u16string(file_), u"C:\\Cards\\there.bmp");
  EXPECT_EQ(dialog.nFilterIndex, 2u);
  const auto calls = HostFileDialogs::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, u"Choose a layer");
  EXPECT_EQ(calls[0].chosen, u"C:\\Cards\\there.bmp");
}

TEST_F(FileDialogTest, HeldCancelGivesFalse) {
  ASSERT_TRUE(HostMessageBoxes::Enable());
  OPENFILENAMEW dialog = Dialog();
  auto answered = std::async(std::launch::async, [&] { return GetSaveFileNameW(&dialog); });
  HWND window = WaitForWindow(u"Save As");
  ASSERT_NE(window, nullptr);
  std::u16string error;
  ASSERT_TRUE(ActOnControl(window, u"click", {u"2"}, &error)) << text::ToUtf8(error);
  EXPECT_FALSE(answered.get());
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  const auto calls = HostFileDialogs::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].save);
  EXPECT_TRUE(calls[0].answered);
  EXPECT_EQ(calls[0].chosen, std::nullopt);
}

}  // namespace
}  // namespace qvk::ui
