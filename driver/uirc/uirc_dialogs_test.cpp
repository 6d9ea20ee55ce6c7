// Templates of the library built as dialogs by the window layer: every
// control where its template puts it, and a snapshot of each dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "driver/uirc/uirc_ids.h"
#include "platform/gdi/image_io.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/controls/up_down.h"

namespace qvk::uirc {
namespace {

using DllMainFn = int(void*, uint32_t, void*);

class UiResourceDialogsTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    library_ = process::LoadLibraryW(kLibraryFile);
    ASSERT_TRUE(library_);
    auto* entry = library_.Proc<DllMainFn>("DllMain");
    ASSERT_NE(entry, nullptr);
    module_ = process::ModuleHandleOfAddress(reinterpret_cast<const void*>(entry));
  }
  void TearDown() override {
    if (dialog_) ui::DestroyWindow(dialog_);
    HostRootTest::TearDown();
  }

  // The template `id` as a modeless dialog (hidden: its template has no
  // WS_VISIBLE), checked control by control against the template.
  void Build(uint16_t id) {
    const auto loaded = process::LoadDialogTemplate(module_, process::ResourceName::Id(id));
    ASSERT_TRUE(loaded) << id;
    template_ = *loaded;
    dialog_ = ui::CreateDialogIndirectParamW(
        template_, nullptr, [](ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM) { return intptr_t{0}; },
        0);
    ASSERT_NE(dialog_, nullptr) << id;
    const auto children = ui::GetChildren(dialog_);
    ASSERT_EQ(children.size(), template_.items.size()) << id;
    std::vector<ui::RECT> expected;
    for (const auto& item : template_.items)
      expected.push_back(ui::MapDialogRect({item.x, item.y, item.x + item.cx, item.y + item.cy}));
    // An up-down aligned to its automatic buddy (the control before it) sits
    // at that edge of the buddy, which is narrowed by its width.
    for (size_t i = 1; i < template_.items.size(); ++i) {
      const auto& item = template_.items[i];
      const uint32_t aligned = item.style & (ui::UDS_ALIGNRIGHT | ui::UDS_ALIGNLEFT);
      if (item.className != ui::kUpDownClass || !(item.style & ui::UDS_AUTOBUDDY) || !aligned)
        continue;
      ui::RECT& buddy = expected[i - 1];
      const int32_t width = expected[i].width();
      if (aligned & ui::UDS_ALIGNRIGHT) {
        expected[i] = {buddy.right - width, buddy.top, buddy.right, buddy.bottom};
        buddy.right -= width;
      } else {
        expected[i] = {buddy.left, buddy.top, buddy.left + width, buddy.bottom};
        buddy.left += width;
      }
    }
    for (size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(ui::GetDlgCtrlID(children[i]), template_.items[i].id) << id << " #" << i;
      EXPECT_EQ(ui::GetWindowRect(children[i]), expected[i])
          << id << " control " << template_.items[i].id;
    }
  }

  // Snapshots go under the test's own host root, which goes with the test.
  std::filesystem::path SnapshotFolder() const {
    const auto folder = root() / "snapshots";
    std::filesystem::create_directories(folder);
    return folder;
  }

  // Writes the dialog's snapshot and reads it back: the dialog's frame
  // around its client area.
  void Snapshot(const std::string& name) {
    const auto png = SnapshotFolder() / name;
    std::filesystem::remove(png);
    std::string error;
    ASSERT_TRUE(ui::SnapshotWindow(dialog_, png, &error)) << error;
    const auto image = gdi::ReadImageFile(png, &error);
    ASSERT_TRUE(image) << error;
    const ui::RECT frame = ui::GetWindowRect(dialog_);
    EXPECT_EQ(image->width, uint32_t(frame.width()));
    EXPECT_EQ(image->height, uint32_t(frame.height()));
  }

  process::Module library_;
  const void* module_ = nullptr;
  ui::DialogTemplate template_;
  ui::HWND dialog_ = nullptr;
};

TEST_F(UiResourceDialogsTest, CardPageControlsSitWhereTheTemplatePutsThem) {
  ASSERT_NO_FATAL_FAILURE(Build(1107));
  EXPECT_EQ(template_.items.size(), 36u);
  // 593 x 356 units; 19, 18, 93 x 10 for the card-size label (7/4 pixel
  // across, 2 pixels down, rounded down); the spinner, 10 x 13 units at 188,
  // 33, moves into the right edge of its buddy 1010 (140, 34, 48 x 12).
  EXPECT_EQ(ui::GetClientRect(dialog_), (ui::RECT{0, 0, 1037, 712}));
  EXPECT_EQ(ui::GetWindowRect(ui::GetDlgItem(dialog_, 1166)), (ui::RECT{33, 36, 196, 56}));
  EXPECT_EQ(ui::GetWindowTextW(ui::GetDlgItem(dialog_, 1166)), u"卡片尺寸(&S):");
  EXPECT_EQ(ui::GetWindowRect(ui::GetDlgItem(dialog_, 1010)), (ui::RECT{245, 68, 312, 92}));
  EXPECT_EQ(ui::GetWindowRect(ui::GetDlgItem(dialog_, 1011)), (ui::RECT{312, 68, 329, 92}));
  EXPECT_FALSE(ui::IsWindowVisible(ui::GetDlgItem(dialog_, 104)));
  Snapshot("uirc_1107.png");
}

TEST_F(UiResourceDialogsTest, PrintModePageControlsSitWhereTheTemplatePutsThem) {
  ASSERT_NO_FATAL_FAILURE(Build(1201));
  EXPECT_EQ(template_.items.size(), 42u);
  // The output preview at 221, 45, 230 x 87; the profile path at 303, 320, 163 x 24.
  EXPECT_EQ(ui::GetWindowRect(ui::GetDlgItem(dialog_, 1596)), (ui::RECT{386, 90, 789, 264}));
  EXPECT_EQ(ui::GetWindowRect(ui::GetDlgItem(dialog_, 1603)), (ui::RECT{530, 640, 815, 688}));
  EXPECT_EQ(ui::GetClassNameW(ui::GetDlgItem(dialog_, 1603)), u"EDIT");
  Snapshot("uirc_1201.png");
}

// Every edit box of the library is bordered, as the resource compiler makes
// an edit box: the layer pages' path box shows its frame also while it is
// disabled on the white page.
TEST_F(UiResourceDialogsTest, EveryEditBoxIsBordered) {
  size_t edits = 0;
  for (const uint16_t id : {1107, 1109, 1132, 1180, 1181, 1201, 1255}) {
    const auto loaded = process::LoadDialogTemplate(module_, process::ResourceName::Id(id));
    ASSERT_TRUE(loaded) << id;
    for (const auto& item : loaded->items) {
      if (item.className != ui::kEditClass) continue;
      ++edits;
      EXPECT_TRUE(item.style & ui::WS_BORDER) << id << " control " << item.id;
    }
  }
  EXPECT_GE(edits, 10u);
  const auto layer = process::LoadDialogTemplate(module_, process::ResourceName::Id(1181));
  ASSERT_TRUE(layer);
  const auto path = std::find_if(layer->items.begin(), layer->items.end(),
                                 [](const auto& item) { return item.id == 1495; });
  ASSERT_NE(path, layer->items.end());
  EXPECT_EQ(path->style & ui::WS_BORDER, ui::WS_BORDER);
}

}  // namespace
}  // namespace qvk::uirc
