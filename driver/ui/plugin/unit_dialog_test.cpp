#include "driver/ui/plugin/unit_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "driver/ui/plugin/feature_bridge.h"
#include "driver/ui/plugin/page_texts.h"
#include "driver/ui/plugin/sheet_thread_fixture.h"
#include "driver/ui/settings/settings.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/ui_testing.h"

namespace qvk::driver {
namespace {

using DllMainFn = int(void*, uint32_t, void*);

class UnitDialogTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    BuildUiStringTable();
    library_ = process::LoadLibraryW(uirc::kLibraryFile);
    ASSERT_TRUE(library_);
    const void* module = process::ModuleHandleOfAddress(
        reinterpret_cast<const void*>(library_.Proc<DllMainFn>("DllMain")));
    const auto loaded =
        process::LoadDialogTemplate(module, process::ResourceName::Id(kUnitDialogTemplate));
    ASSERT_TRUE(loaded);
    template_ = *loaded;
    heap_ = sys::HeapCreate(0, 0, 0);
    context_ = NewSheetContext(heap_);
    settings::BuildPrivateFieldTable(&context_->fieldTable);
    record_ = std::make_unique<settings::PrivateDevmode>();
    ASSERT_EQ(settings::SetPrivateDefaults(nullptr, record_.get()), S_OK);
    record_->UiLanguage = kLanguageEnglish;
    context_->privateDm = record_.get();
    dialog_record_.sheet = context_;
  }
  void TearDown() override {
    FreeSheetContext(context_);
    sys::HeapDestroy(heap_);
    HostRootTest::TearDown();
  }

  template <typename Act>
  intptr_t Run(Act act) {
    return test::RunModalDialog(template_, &UnitDialogProc,
                                reinterpret_cast<ui::LPARAM>(&dialog_record_), act);
  }
  static bool Checked(const ui::UiDriver& driver, int id) {
    return ui::SendMessageW(driver.item(id), ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED;
  }

  process::Module library_;
  ui::DialogTemplate template_;
  sys::HANDLE_HEAP heap_ = nullptr;
  SheetContext* context_ = nullptr;
  std::unique_ptr<settings::PrivateDevmode> record_;
  DialogRecord dialog_record_;
};

TEST_F(UnitDialogTest, AnUnknownUnitChecksInchAndOkKeepsItButMarksTheSheetChanged) {
  record_->Unit = 7;
  EXPECT_EQ(Run([&](ui::UiDriver driver) {
              EXPECT_EQ(driver.title(), u"Unit Setting");
              EXPECT_EQ(driver.text(kUnitGroupBox), u"Unit");
              EXPECT_EQ(driver.text(ui::IDOK_COMMAND), u"OK");
              EXPECT_EQ(driver.text(ui::IDCANCEL_COMMAND), u"Cancel");
              EXPECT_EQ(driver.text(kUnitMmButton), u"mm(&M)");
              EXPECT_TRUE(Checked(driver, kUnitInchButton));
              EXPECT_FALSE(Checked(driver, kUnitMmButton));
              driver.click(ui::IDOK_COMMAND);
            }),
            1);
  EXPECT_EQ(record_->Unit, 7);
  EXPECT_EQ(dialog_record_.changed, 1);
}

TEST_F(UnitDialogTest, ClicksOnTheRadiosChooseTheUnitOkStores) {
  const struct {
    uint16_t start;
    int click;
    uint16_t stored;
  } cases[] = {{7, kUnitInchButton, 0},
               {0, kUnitMmButton, 1},
               {0, kUnitPixelButton, 2},
               {2, kUnitInchButton, 0}};
  for (const auto& c : cases) {
    record_->Unit = c.start;
    dialog_record_.changed = 0;
    EXPECT_EQ(Run([&](ui::UiDriver driver) {
                driver.click(c.click);
                EXPECT_TRUE(Checked(driver, c.click));
                driver.click(ui::IDOK_COMMAND);
              }),
              1);
    EXPECT_EQ(record_->Unit, c.stored) << c.click;
    EXPECT_EQ(dialog_record_.changed, 1);
  }
}

TEST_F(UnitDialogTest, TheStoredUnitChecksItsButtonAndCancelStoresNothing) {
  record_->Unit = 2;
  EXPECT_EQ(Run([&](ui::UiDriver driver) {
              EXPECT_TRUE(Checked(driver, kUnitPixelButton));
              EXPECT_FALSE(Checked(driver, kUnitInchButton));
              driver.click(kUnitMmButton);
              driver.click(ui::IDCANCEL_COMMAND);
            }),
            0);
  EXPECT_EQ(record_->Unit, 2);
  EXPECT_EQ(dialog_record_.changed, 0);
}

TEST_F(UnitDialogTest, WithoutASettingsRecordOkStoresNothing) {
  context_->privateDm = nullptr;
  EXPECT_EQ(Run([&](ui::UiDriver driver) {
              EXPECT_TRUE(Checked(driver, kUnitInchButton));
              driver.click(kUnitPixelButton);
              driver.click(ui::IDOK_COMMAND);
            }),
            1);
  EXPECT_EQ(dialog_record_.changed, 0);
}

TEST_F(UnitDialogTest, TheGroupBoxIsInTheActiveCaptionColourOnTheButtonFace) {
  Run([&](ui::UiDriver driver) {
    ui::HDC dc = gdi::CreateCompatibleDC(nullptr);
    const auto brush =
        ui::SendMessageW(driver.window(), ui::WM_CTLCOLORSTATIC, reinterpret_cast<ui::WPARAM>(dc),
                         reinterpret_cast<ui::LPARAM>(driver.item(kUnitGroupBox)));
    EXPECT_EQ(ui::BrushColor(reinterpret_cast<ui::HBRUSH>(brush)),
              ui::GetSysColor(ui::COLOR_BTNFACE));
    EXPECT_EQ(ui::GetTextColor(dc), ui::GetSysColor(ui::COLOR_ACTIVECAPTION));
    EXPECT_EQ(ui::GetBkMode(dc), ui::TRANSPARENT);
    gdi::DeleteDC(dc);
    const auto snapshot = root() / "snapshots" / "unit_dialog.png";
    std::filesystem::create_directories(snapshot.parent_path());
    std::string error;
    EXPECT_TRUE(ui::SnapshotWindow(driver.window(), snapshot, &error)) << error;
    driver.click(ui::IDCANCEL_COMMAND);
  });
}

}  // namespace
}  // namespace qvk::driver
