#include "platform/ui/dialogs/file_dialog.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/presenter.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/directory_internal.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

// Two pairs of texts. The explicit NUL at the end and the literal's own make the empty text that
// closes the list.
constexpr char16_t kFilter[] = u"Bitmap (*.bmp)\0*.bmp\0All files\0*.*\0";

class FileDialogTest : public test::HostRootTest {
 protected:
  // Each structure points at the one file_ of the fixture, so the path one call writes is the
  // suggested name the next one finds.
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
  // Zeroed, so a dialog starts with no name given and a text copied in without its NUL still ends.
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
  // The first call left this path in file_, which the second was opened with.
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
  // The folder's 9 characters, the 18 of the name and the 4 of .bmp make 31, so the first
  // character is set to 32, with the NUL counted.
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
  // Holding has to be on before the dialog opens, or it would be answered at once without a
  // window.
  ASSERT_TRUE(HostMessageBoxes::Enable());
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Cards"));
  const uint8_t bytes[] = {'B', 'M'};
  ASSERT_TRUE(files::WriteFileBytes(u"C:\\Cards\\there.bmp", bytes));
  OPENFILENAMEW dialog = Dialog(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  dialog.lpstrTitle = u"Choose a layer";
  // The call returns only when the dialog is answered, so it needs a thread of its own. That
  // thread writes dialog and file_ by reference; both are read again only after get().
  auto answered = std::async(std::launch::async, [&] { return GetOpenFileNameW(&dialog); });
  HWND window = WaitForWindow(u"Choose a layer");
  ASSERT_NE(window, nullptr);
  const std::u16string dump = DumpWindow(window);
  EXPECT_NE(dump.find(u"\n1152\tEDIT\tenabled\tvisible\t\n"), std::u16string::npos)
      << text::ToUtf8(dump);
  EXPECT_NE(dump.find(u"  item 0: Bitmap (*.bmp)\n  item 1: All files\n"), std::u16string::npos);
  // The dump doubles backslashes: the text shown is C:\Cards.
  EXPECT_NE(dump.find(u"\n1091\tSTATIC\tenabled\tvisible\tC:\\\\Cards\n"), std::u16string::npos);
  std::u16string error;
  auto act = [&](std::u16string_view verb, std::vector<std::u16string> args) {
    return ActOnControl(window, verb, args, &error);
  };
  // Queued before the click, as the box comes up while OK is being handled.
  ASSERT_TRUE(HostMessageBoxes::Answer(IDOK));  // for the box that tells why
  ASSERT_TRUE(act(u"type", {u"1152", u"missing"})) << text::ToUtf8(error);
  ASSERT_TRUE(act(u"click", {u"1"})) << text::ToUtf8(error);
  ASSERT_TRUE(HostMessageBoxes::WaitForCalls(1, 10'000));
  // The default extension is added before the file is looked for, so the text names missing.bmp.
  EXPECT_EQ(HostMessageBoxes::Calls()[0].text,
            u"missing.bmp\nFile not found.\nCheck the file name and try again.");
  EXPECT_TRUE(IsWindowVisible(window));  // stays open
  ASSERT_TRUE(act(u"choose", {u"1136", u"1"})) << text::ToUtf8(error);
  // "there" still becomes there.bmp under All files: the extension comes from lpstrDefExt, not
  // from the type chosen.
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
  // A cancel is an answer too: answered is true with no path, which tells it from a dialog still
  // open.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].save);
  EXPECT_TRUE(calls[0].answered);
  EXPECT_EQ(calls[0].chosen, std::nullopt);
}

// ---- the dialog as a window: folders, file types, names, cancel ----------

using Items = std::vector<std::u16string>;
// The second type has a space after its semicolon and one pattern in capitals, so a match has to
// drop the space and ignore case to list c.png.
constexpr char16_t kPictureFilter[] =
    u"Bitmap (*.bmp)\0*.bmp\0Pictures\0*.bmp; *.PNG\0All files\0*.*\0";

// Held dialogs over a small machine: C:\Cards with a folder, three files and
// a picture in the folder, and a drive D:.
class FileDialogWindowTest : public FileDialogTest {
 protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    ASSERT_TRUE(HostMessageBoxes::Enable());
    for (const char16_t* folder : {u"C:\\Cards\\old", u"D:\\"})
      ASSERT_TRUE(files::EnsureWindowsFolder(folder));
    const uint8_t bytes[] = {'B', 'M'};
    for (const char16_t* file : {u"C:\\Cards\\b.bmp", u"C:\\Cards\\A.bmp", u"C:\\Cards\\c.png",
                                 u"C:\\Cards\\notes.txt", u"C:\\Cards\\old\\first.bmp"})
      ASSERT_TRUE(files::WriteFileBytes(file, bytes));
  }
  // The dialog opened on a thread of its own, with the picture filter; its
  // window once it is shown.
  HWND Open(OPENFILENAMEW* dialog, bool save = false) {
    // Replaces the filter Dialog() set. The thread keeps the pointer, so the structure must live
    // until the dialog is answered.
    dialog->lpstrFilter = kPictureFilter;
    answered_ = std::async(std::launch::async, [dialog, save] {
      return save ? GetSaveFileNameW(dialog) : GetOpenFileNameW(dialog);
    });
    return WaitForWindow(save ? u"Save As" : u"Open");
  }
  bool Answered() {
    // False when the dialog was cancelled and also when it is still open after the wait. get()
    // empties the future, so this can be called once for each Open.
    return answered_.wait_for(std::chrono::seconds(kDriverWaitMs / 1000)) ==
               std::future_status::ready &&
           answered_.get();
  }
  static Items Listed(HWND window) {
    return ListBox_View(GetDlgItem(window, kFileFolderList)).items;
  }
  static std::u16string Selected(HWND window) {
    HWND list = GetDlgItem(window, kFileFolderList);
    return ListBox_GetText(list, ListBox_GetCurSel(list));
  }
  // A key as the desktop gives it to the control with the focus.
  static bool Key(HWND window, int id, WPARAM key) {
    HWND control = GetDlgItem(window, id);
    // PostMessageW returns before the key is handled; the sync lets the window catch up, so a
    // check right after sees the result.
    return PostMessageW(control, WM_KEYDOWN, key, 0) && SyncWithWindow(window);
  }
  static bool ChooseType(HWND window, int index) {
    std::u16string error;
    return ActOnControl(window, u"choose", {u"1136", text::FormatW(u"%d", index)}, &error) &&
           SyncWithWindow(window);
  }
  // The start of -1 searches from the first item. Folders are looked up as shown, in brackets:
  // [old].
  static int Index(HWND window, std::u16string_view shown) {
    return ListBox_FindStringExact(GetDlgItem(window, kFileFolderList), -1, shown);
  }

  // A future from std::async waits for its thread when it is replaced or destroyed. As a member of
  // the derived class it goes before file_, which that thread writes.
  std::future<bool> answered_;
};

TEST_F(FileDialogWindowTest, TheListShowsTheFoldersThenTheFilesOfTheTypeAndGoesInAndUp) {
  OPENFILENAMEW dialog = Dialog();
  HWND window = Open(&dialog);
  ASSERT_TRUE(window);
  UiDriver person(window);
  EXPECT_EQ(person.text(kFileFolderText), u"C:\\Cards");
  // c.png and notes.txt do not match *.bmp; the folder is listed whatever the type.
  EXPECT_EQ(Listed(window), (Items{u"..", u"[old]", u"A.bmp", u"b.bmp"}));
  // A double click on a folder opens it.
  ASSERT_TRUE(person.double_click_item(kFileFolderList, Index(window, u"[old]")));
  EXPECT_EQ(person.text(kFileFolderText), u"C:\\Cards\\old");
  EXPECT_EQ(Listed(window), (Items{u"..", u"first.bmp"}));
  // Backspace goes up, the folder it came from selected.
  ASSERT_TRUE(Key(window, kFileFolderList, VK_BACK));
  EXPECT_EQ(person.text(kFileFolderText), u"C:\\Cards");
  EXPECT_EQ(Selected(window), u"[old]");
  // Enter on a selected folder opens it; on ".." goes up, above the drive's
  // root to the drives.
  ASSERT_TRUE(Key(window, kFileFolderList, VK_RETURN));
  EXPECT_EQ(person.text(kFileFolderText), u"C:\\Cards\\old");
  // Item 0 is "..": Enter on it leads to C:\Cards, and Backspace from there to C:\.
  ASSERT_TRUE(person.click_item(kFileFolderList, 0));
  ASSERT_TRUE(Key(window, kFileFolderList, VK_RETURN));
  ASSERT_TRUE(Key(window, kFileFolderList, VK_BACK));
  EXPECT_EQ(person.text(kFileFolderText), u"C:\\");
  EXPECT_EQ(Selected(window), u"[Cards]");
  ASSERT_TRUE(Key(window, kFileFolderList, VK_BACK));
  EXPECT_EQ(person.text(kFileFolderText), u"Computer");
  EXPECT_EQ(Listed(window), (Items{u"[C:]", u"[D:]"}));
  EXPECT_EQ(Selected(window), u"[C:]");
  ASSERT_TRUE(Key(window, kFileFolderList, VK_BACK));  // nothing above
  EXPECT_EQ(Listed(window), (Items{u"[C:]", u"[D:]"}));
  ASSERT_TRUE(person.double_click_item(kFileFolderList, 1));
  EXPECT_EQ(person.text(kFileFolderText), u"D:\\");
  EXPECT_EQ(Listed(window), (Items{u".."}));
  // Backspace in the name edit is the edit's.
  ASSERT_TRUE(Key(window, kFileNameEdit, VK_BACK));
  EXPECT_EQ(person.text(kFileFolderText), u"D:\\");
  // A double click on a file takes it.
  ASSERT_TRUE(person.type(kFileNameEdit, u"C:\\Cards\\old"));
  // OK on a folder's path opens the folder and does not answer the dialog.
  ASSERT_TRUE(person.click(IDOK));
  ASSERT_TRUE(person.double_click_item(kFileFolderList, Index(window, u"first.bmp")));
  EXPECT_TRUE(Answered());
  EXPECT_EQ(std::u16string(file_), u"C:\\Cards\\old\\first.bmp");
}

TEST_F(FileDialogWindowTest, TheFileTypesAreTheCallersFilterAndChooseTheFilesListed) {
  OPENFILENAMEW dialog = Dialog();
  dialog.nFilterIndex = 2;
  HWND window = Open(&dialog);
  ASSERT_TRUE(window);
  UiDriver person(window);
  const ComboView types = ComboBox_View(GetDlgItem(window, kFileTypeCombo));
  EXPECT_EQ(types.items, (Items{u"Bitmap (*.bmp)", u"Pictures", u"All files"}));
  EXPECT_EQ(types.selected, 1);  // nFilterIndex counts from 1
  EXPECT_EQ(Listed(window), (Items{u"..", u"[old]", u"A.bmp", u"b.bmp", u"c.png"}));
  ASSERT_TRUE(ChooseType(window, 2));
  EXPECT_EQ(Listed(window), (Items{u"..", u"[old]", u"A.bmp", u"b.bmp", u"c.png", u"notes.txt"}));
  ASSERT_TRUE(ChooseType(window, 0));
  EXPECT_EQ(Listed(window), (Items{u"..", u"[old]", u"A.bmp", u"b.bmp"}));
  // A file picked in the list is the name; Enter takes it with its type.
  ASSERT_TRUE(person.click_item(kFileFolderList, Index(window, u"b.bmp")));
  EXPECT_EQ(person.text(kFileNameEdit), u"b.bmp");
  ASSERT_TRUE(Key(window, kFileFolderList, VK_RETURN));
  EXPECT_TRUE(Answered());
  EXPECT_EQ(std::u16string(file_), u"C:\\Cards\\b.bmp");
  // The index went from the 2 given to 1, the type shown when the file was taken.
  EXPECT_EQ(dialog.nFilterIndex, 1u);
}

TEST_F(FileDialogWindowTest, ANameIsTakenInTheFolderShownAndAFolderNameOpensTheFolder) {
  // The last name typed in a round and the path expected for it, counted from C:\Cards\old, which
  // the round has opened by then.
  struct Case {
    const char16_t* typed;
    const char16_t* chosen;
  };
  // A bare name, a step up with an extension of its own, which is kept, and a path on another
  // drive, whose letter comes back as a capital.
  for (const Case& c :
       {Case{u"new", u"C:\\Cards\\old\\new.bmp"}, Case{u"..\\made.png", u"C:\\Cards\\made.png"},
        Case{u"d:\\x.bmp", u"D:\\x.bmp"}}) {
    SCOPED_TRACE(text::ToUtf8(c.typed));
    // The last round left its chosen path here; without clearing, its tail would follow the
    // shorter suggestion.
    std::fill(std::begin(file_), std::end(file_), 0);
    std::u16string suggested = u"card.bmp";
    std::copy(suggested.begin(), suggested.end(), file_);
    OPENFILENAMEW dialog = Dialog(OFN_PATHMUSTEXIST);
    dialog.lpstrInitialDir = nullptr;
    HWND window = Open(&dialog, true);
    ASSERT_TRUE(window);
    UiDriver person(window);
    // Without a folder of the caller's: the user's documents, else drive C:.
    EXPECT_EQ(person.text(kFileFolderText), u"C:\\");
    EXPECT_EQ(person.text(kFileNameEdit), u"card.bmp");
    // A folder's name opens it and gives the caller's name back.
    ASSERT_TRUE(person.type(kFileNameEdit, u"cards\\OLD"));
    ASSERT_TRUE(Key(window, kFileNameEdit, VK_RETURN));
    EXPECT_EQ(person.text(kFileFolderText), u"C:\\Cards\\old");
    EXPECT_EQ(person.text(kFileNameEdit), u"card.bmp");
    // A name in a folder that is not there, or one Windows does not allow,
    // is refused, and the person is told why.
    const struct {
      const char16_t* typed;
      const char16_t* told;
    } refusals[] = {
        {u"missing\\x", u"x.bmp\nPath does not exist.\nCheck the path and try again."},
        {u"a*b", u"a*b.bmp\nThe file name is not valid."},
        {u"ab:c", u"ab:c.bmp\nThe file name is not valid."},
        {u"<>", u"<>.bmp\nThe file name is not valid."},
    };
    // Answers the refusal boxes, each from an answer queued before the click that brings its box
    // up. A new one each round starts the list of calls from nothing.
    MessageBoxStandIn boxes;
    for (const auto& refused : refusals) {
      boxes.AnswerNext(IDOK);
      ASSERT_TRUE(person.type(kFileNameEdit, refused.typed));
      ASSERT_TRUE(person.click(IDOK));
      EXPECT_TRUE(IsWindowVisible(window)) << text::ToUtf8(refused.typed);
    }
    const auto told = boxes.Calls();
    ASSERT_EQ(told.size(), std::size(refusals));
    for (size_t i = 0; i < told.size(); ++i) {
      EXPECT_EQ(told[i].text, refusals[i].told);
      EXPECT_EQ(told[i].caption, GetWindowTextW(window));
      EXPECT_EQ(told[i].owner, window);
    }
    ASSERT_TRUE(person.type(kFileNameEdit, c.typed));
    ASSERT_TRUE(Key(window, kFileNameEdit, VK_RETURN));
    EXPECT_TRUE(Answered());
    EXPECT_EQ(std::u16string(file_), c.chosen);
  }
}

TEST_F(FileDialogWindowTest, TheSaveDialogAsksBeforeItReplacesAFileWhenTheCallerAsks) {
  struct Case {
    const char* name;
    bool save;
    uint32_t flags;
    std::vector<int> answers;  // to the question, each asked once
  };
  // A.bmp exists in each case; only a save with OFN_OVERWRITEPROMPT has a question to answer.
  for (const Case& c : {Case{"asked, no then yes", true, OFN_OVERWRITEPROMPT, {IDNO, IDYES}},
                        Case{"save not asked", true, 0, {}},
                        Case{"open never asks", false, OFN_OVERWRITEPROMPT, {}}}) {
    SCOPED_TRACE(c.name);
    MessageBoxStandIn boxes;
    for (const int answer : c.answers) boxes.AnswerNext(answer);
    OPENFILENAMEW dialog = Dialog(c.flags);
    HWND window = Open(&dialog, c.save);
    ASSERT_TRUE(window);
    UiDriver person(window);
    // Runs once for each answer but the last, which the code below uses. The + 1 keeps an empty
    // list right: size() - 1 would wrap around to a huge number.
    for (size_t refused = 0; refused + 1 < c.answers.size(); ++refused) {
      ASSERT_TRUE(person.type(kFileNameEdit, u"A"));
      ASSERT_TRUE(person.click(IDOK));
      EXPECT_TRUE(IsWindowVisible(window));  // kept
    }
    ASSERT_TRUE(person.type(kFileNameEdit, u"A"));
    ASSERT_TRUE(person.click(IDOK));
    EXPECT_TRUE(Answered());
    EXPECT_EQ(std::u16string(file_), u"C:\\Cards\\A.bmp");
    const auto asked = boxes.Calls();
    ASSERT_EQ(asked.size(), c.answers.size());
    for (const MessageBoxCall& box : asked) {
      EXPECT_EQ(box.caption, u"Confirm Save As");
      EXPECT_EQ(box.text, u"A.bmp already exists.\nDo you want to replace it?");
      EXPECT_EQ(box.type, MB_YESNO | MB_ICONWARNING);
      EXPECT_EQ(box.owner, window);
    }
  }
}

TEST_F(FileDialogWindowTest, CancelEscapeAndTheCloseBoxAnswerNothingWhateverWasPicked) {
  enum class Way { kCancel, kEscape, kClose };
  for (const Way way : {Way::kCancel, Way::kEscape, Way::kClose}) {
    SCOPED_TRACE(static_cast<int>(way));
    OPENFILENAMEW dialog = Dialog();
    HWND window = Open(&dialog);
    ASSERT_TRUE(window);
    UiDriver person(window);
    // A name is in the edit before each way out, so the empty file_ below shows that a cancel does
    // not hand over the pick.
    ASSERT_TRUE(person.click_item(kFileFolderList, Index(window, u"b.bmp")));
    ASSERT_EQ(person.text(kFileNameEdit), u"b.bmp");
    switch (way) {
      case Way::kCancel:
        ASSERT_TRUE(person.click(IDCANCEL));
        break;
      case Way::kEscape:
        ASSERT_TRUE(Key(window, kFileFolderList, VK_ESCAPE));
        break;
      case Way::kClose:
        ASSERT_TRUE(person.close());
        break;
    }
    EXPECT_FALSE(Answered());
    EXPECT_EQ(std::u16string(file_), u"");
    // The rounds share one host root, so the records add up and this round's is the last.
    EXPECT_EQ(HostFileDialogs::Calls().back().chosen, std::nullopt);
  }
}

// On a desktop a person sees the dialog: it waits for them, even with no
// boxes held, and never takes the caller's name by itself.
class SilentPresenter : public WindowPresenter {
 public:
  // Draws nothing: the test needs just a presenter to be set, since that is what makes the dialog
  // wait.
  void Present(const PresentedWindow&) override {}
  void Withdraw(uint64_t) override {}
};

TEST_F(FileDialogTest, WhileTheWindowsAreSeenTheDialogWaitsForThePerson) {
  SilentPresenter presenter;
  SetWindowPresenter(&presenter);
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Cards"));
  std::u16string given = u"given.bmp";
  std::copy(given.begin(), given.end(), file_);
  OPENFILENAMEW dialog = Dialog();
  auto answered = std::async(std::launch::async, [&] { return GetSaveFileNameW(&dialog); });
  HWND window = WaitForWindow(u"Save As");
  // EXPECT and not ASSERT from here: a return would leave the presenter set after it is gone from
  // the stack.
  EXPECT_TRUE(window);
  if (window) {
    // Not ready although a name was given: with no one to see it, the dialog would have taken
    // given.bmp at once.
    EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_TRUE(UiDriver(window).close());
  }
  EXPECT_FALSE(answered.get());
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  SetWindowPresenter(nullptr);
  // A cancel never reaches Fill, so the suggested name is still in the buffer.
  EXPECT_EQ(std::u16string(file_), u"given.bmp");
}

}  // namespace
}  // namespace qvk::ui
