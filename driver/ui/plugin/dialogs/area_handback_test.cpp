// The print-area editor's result handed back across processes: the editor's
// test double, started by the black-data dialog's button, reads the side's
// record from this process and sends message 0x4C8 back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/ui/plugin/dialogs/black_detail.h"
#include "driver/ui/plugin/dialogs/modal_dialog_fixture.h"
#include "driver/ui/toollaunch/tool_launch.h"
#include "platform/testing/child_process.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::driver {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kEditorTitle[] = u"P1_BlackValidArea";
constexpr int kEditorOk = 1016;
constexpr int kEditorClose = 2;

// A package folder of the test's own: the resource library beside the
// editor's double, so that the dialog finds the editor where it looks.
class AreaHandbackTest : public ModalDialogTest<> {
 protected:
  void SetUp() override {
    ModalDialogTest::SetUp();
    directory_ = std::make_unique<ui::WindowDirectoryServer>();
    ASSERT_TRUE(directory_->Serving());
    package_ = root() / "package";
    fs::create_directories(package_);
    const fs::path bin = test::BinDir();
    fs::copy_file(bin / "QVK7100RC.so", package_ / "QVK7100RC.so");
    fs::copy_file(bin / "tool_doubles" / "QVK7100 BlackValidArea",
                  package_ / "QVK7100 BlackValidArea");
    LoadResources(uirc::kLibraryFile, package_);
    read_file_ = root() / "area_read.bin";
    ::setenv("QVK_AREA_READ_FILE", read_file_.c_str(), 1);
    settings::BlackAreaRecord& areas = Front().printArea;
    areas.mode = kAreaInside;
    areas.orientation = public_->dmOrientation;  // as the launch writes it
    areas.count = 2;
    areas.rects[0] = {1, 2, 3, 4};
    areas.rects[1] = {0, 0, 661, 1056};
    before_ = areas;
  }
  void TearDown() override {
    ::unsetenv("QVK_AREA_READ_FILE");
    ::unsetenv("QVK_AREA_EDIT");
    ui::WaitForHostWindow(kEditorTitle, true, test::kProgramWindowWaitMs);
    WaitUntilForgotten();
    directory_.reset();
    ModalDialogTest::TearDown();
  }
  // The editor's watcher forgets it once it has ended.
  static bool WaitUntilForgotten() {
    return ui::WaitUntil(
        [] {
          ToolProcessRegistry& registry = UtilityToolRegistry();
          std::lock_guard lock(registry.mutex);
          return registry.entries.empty();
        },
        test::kProgramWindowWaitMs);
  }

  // Opens the dialog, starts the editor with `edits`, ends the editor with
  // `editor_button` and the dialog with `dialog_button`; `between` runs
  // while both are open.
  void HandBack(std::string_view edits, int editor_button, int dialog_button,
                const std::function<void(ui::UiDriver&)>& between = {}) {
    ASSERT_TRUE(WaitUntilForgotten()) << "the last editor was never forgotten";
    ::setenv("QVK_AREA_EDIT", std::string(edits).c_str(), 1);
    Run(kBlackDetailTemplate, &BlackDetailDialogProc, [&](ui::UiDriver driver) {
      dialog_ = driver.window();
      ASSERT_TRUE(driver.click(kEditBlackAreaButton));
      ASSERT_TRUE(ui::WaitForHostWindow(kEditorTitle, false, test::kProgramWindowWaitMs));
      if (between) between(driver);
      invalidated_[0] = ui::InvalidationCount(driver.item(kLandscapePreview));
      invalidated_[1] = ui::InvalidationCount(driver.item(kPortraitPreview));
      std::string error;
      EXPECT_TRUE(ui::ClickHostWindow(kEditorTitle, editor_button, &error)) << error;
      EXPECT_TRUE(ui::WaitForHostWindow(kEditorTitle, true, test::kProgramWindowWaitMs));
      repainted_ = ui::InvalidationCount(driver.item(kLandscapePreview)) > invalidated_[0] &&
                   ui::InvalidationCount(driver.item(kPortraitPreview)) > invalidated_[1];
      driver.click(dialog_button);
    });
  }
  std::vector<uint8_t> ReadByEditor() const {
    std::ifstream in(read_file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Unchanged() const {
    return std::memcmp(&record_->Graphic[settings::kFrontSide].printArea, &before_,
                       sizeof before_) == 0;
  }

  std::unique_ptr<ui::WindowDirectoryServer> directory_;  // the editor sends through it
  fs::path package_;
  fs::path read_file_;
  settings::BlackAreaRecord before_{};
  ui::HWND dialog_ = nullptr;
  uint64_t invalidated_[2] = {};
  bool repainted_ = false;
};

TEST_F(AreaHandbackTest,
       TheEditorsRecordReplacesTheSidesWholeAndStaysWhetherTheDialogEndsWithOkOrCancel) {
  for (const int dialog_button : {ui::IDCANCEL_COMMAND, ui::IDOK_COMMAND}) {
    Front().printArea = before_;
    HandBack(
        "mode=2;count=3;rect0=10,20,110,70;rect1=5,5,9,9;rect2=0,0,661,1056;"
        "picture=C:\\card.bmp",
        kEditorOk, dialog_button);
    // The editor read this process's record, with the orientation the launch wrote.
    const settings::BlackAreaRecord sent = before_;
    const std::vector<uint8_t> read = ReadByEditor();
    ASSERT_EQ(read.size(), sizeof sent);
    EXPECT_EQ(std::memcmp(read.data(), &sent, sizeof sent), 0);
    // What came back is the editor's copy, byte for byte, at PrivateDevmode byte 7620.
    settings::BlackAreaRecord expected = sent;
    expected.mode = 2;
    expected.count = 3;
    expected.rects[0] = {10, 20, 110, 70};
    expected.rects[1] = {5, 5, 9, 9};
    expected.rects[2] = {0, 0, 661, 1056};
    std::fill(std::begin(expected.picturePath), std::end(expected.picturePath), u'\0');
    std::u16string_view picture = u"C:\\card.bmp";
    std::copy(picture.begin(), picture.end(), expected.picturePath);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record_.get());
    EXPECT_EQ(std::memcmp(bytes + 7620, &expected, sizeof expected), 0) << dialog_button;
    EXPECT_TRUE(repainted_);
  }
}

TEST_F(AreaHandbackTest, ACountOrModeThePreviewCannotUseIsRefused) {
  for (const char* edits : {"count=0", "count=33", "mode=3", "mode=-1"}) {
    HandBack(edits, kEditorOk, ui::IDOK_COMMAND);
    EXPECT_TRUE(Unchanged()) << edits;
  }
}

TEST_F(AreaHandbackTest, AnEditorClosedOtherwiseSendsNothing) {
  HandBack("mode=0;count=1", kEditorClose, ui::IDOK_COMMAND);
  EXPECT_EQ(ReadByEditor().size(), sizeof before_);  // it did read the record
  EXPECT_TRUE(Unchanged());
}

TEST_F(AreaHandbackTest, TheResultMessageOfAnotherProcessIsIgnored) {
  HandBack("mode=0;count=1", kEditorClose, ui::IDOK_COMMAND, [&](ui::UiDriver& driver) {
    // A process that is not the editor this thread started offers a record
    // (an address in this process, which it names as its own).
    settings::BlackAreaRecord offered{};
    offered.count = 1;
    const auto sent = test::RunChild(
        {"qvk_find_window_probe", "--send", std::to_string(sys::GetCurrentProcessId()),
         std::to_string(reinterpret_cast<uintptr_t>(driver.window())), "1224",
         std::to_string(reinterpret_cast<uintptr_t>(&offered))});
    EXPECT_EQ(sent.exitCode, 0) << sent.output;  // delivered, and ignored
    EXPECT_TRUE(Unchanged());
  });
  EXPECT_TRUE(Unchanged());
}

}  // namespace
}  // namespace qvk::driver
