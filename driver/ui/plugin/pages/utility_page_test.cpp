// The device sheet's "Utility" page as a person meets it: the display
// language kept in the queue's default settings and its "PresetLangID", and
// the firmware image that starts the firmware-update program.
#include "driver/ui/plugin/pages/utility_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "driver/settings/settings.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/sheet/queue_devmode.h"
#include "driver/ui/plugin/sheet/sheet_thread_fixture.h"
#include "driver/ui/plugin/sheet/snapshot_fixture.h"
#include "platform/registry/registry.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/testing/child_process.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::driver {
namespace {

using settings::PrivateDevmode;
constexpr char16_t kUtilityQueue[] = u"P1";
constexpr char16_t kFirmwareTitle[] = u"P1_FW Update";

class UtilityPageTest : public qvk::test::PrintQueueTest {
 protected:
  UtilityPageTest() { queue_.printerName = kUtilityQueue; }
  void TearDown() override {
    sheet_.Close();
    PrintQueueTest::TearDown();
  }

  // The queue's default settings: the public part, then the plug-in's
  // record with its defaults and this display language.
  void StoreLanguage(uint32_t language, bool network = false) {
    spool::DevMode dm{};
    dm.dmSize = sizeof(dm);
    dm.dmDriverExtra = sizeof(PrivateDevmode);
    auto record = std::make_unique<PrivateDevmode>();
    ASSERT_EQ(settings::SetPrivateDefaults(nullptr, record.get()), S_OK);
    record->UiLanguage = language;
    auto info = spool::GetPrinter2(printer_);
    ASSERT_TRUE(info);
    const auto* head = reinterpret_cast<const uint8_t*>(&dm);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.get());
    info->devMode.assign(head, head + sizeof(dm));
    info->devMode.insert(info->devMode.end(), bytes, bytes + sizeof(PrivateDevmode));
    if (network) info->attributes |= spool::PRINTER_ATTRIBUTE_NETWORK;
    ASSERT_TRUE(spool::SetPrinter2(printer_, *info));
  }
  std::optional<uint32_t> StoredLanguage() {
    auto info = spool::GetPrinter2(printer_);
    return info ? RecordUiLanguage(info->devMode) : std::nullopt;
  }
  // "PresetLangID": its value, nullopt when it is missing or not 4 bytes
  // of REG_DWORD.
  std::optional<uint32_t> PresetLanguage() {
    uint32_t type = 0, needed = 0, value = 0;
    if (spool::GetPrinterDataEx(printer_, kPresetLanguageKey, kPresetLanguageValue, &type,
                                reinterpret_cast<uint8_t*>(&value), sizeof(value), &needed) != 0 ||
        type != reg::REG_DWORD || needed != sizeof(value))
      return std::nullopt;
    return value;
  }
  void ForgetPresetLanguage() {
    spool::DeletePrinterDataEx(printer_, kPresetLanguageKey, kPresetLanguageValue);
  }

  ui::HWND OpenDeviceSheet() {
    const ui::HWND sheet = sheet_.Open(kUtilityQueue, unidrv::SheetKind::Device);
    page_ = sheet_.page();
    return sheet;
  }
  // The language chosen as the test driver does it: the list is hidden.
  void Choose(int item) {
    const ui::HWND list = ui::GetDlgItem(page_, kLanguageList);
    ui::SendMessageW(list, ui::CB_SETCURSEL, static_cast<ui::WPARAM>(item), 0);
    ui::SendMessageW(page_, ui::WM_COMMAND,
                     ui::MAKEWPARAM(static_cast<uint16_t>(kLanguageList), ui::CBN_SELCHANGE),
                     reinterpret_cast<ui::LPARAM>(list));
  }
  void ClickImage(int id) {
    ASSERT_TRUE(ui::ClickAt(ui::WindowCentre(ui::GetDlgItem(page_, id))));
    ASSERT_TRUE(ui::SyncWithWindow(page_));
  }

  qvk::test::ProgramSheet sheet_;
  ui::HWND page_ = nullptr;
};

TEST_F(UtilityPageTest, ALanguageOfZeroBecomesEnglishAtOnceAndTheFirstOkWritesIt) {
  // The sheets' language belongs to the process, and the plug-in stays loaded
  // once the spooler used it: only the case's first run has its first OK.
  static int runs = 0;
  if (++runs > 1) GTEST_SKIP() << "the process had its first OK in an earlier run of the case";
  StoreLanguage(0);
  ASSERT_TRUE(OpenDeviceSheet());
  EXPECT_EQ(StoredLanguage(), 1033u);
  const ui::UiDriver driver(page_);
  EXPECT_EQ(driver.text(1280), u"Updating firmware");
  EXPECT_EQ(driver.text(1324), u"Click on the button to perform a printer firmware update.");
  EXPECT_EQ(driver.text(kLanguageLabel), u"Language Selection:");
  for (const int hidden : {kHelpImage, kLanguageLabel, kLanguageList, kSettingsImage})
    EXPECT_FALSE(driver.visible(hidden)) << hidden;
  EXPECT_TRUE(driver.visible(kFirmwareImage));
  const ui::HWND list = ui::GetDlgItem(page_, kLanguageList);
  ASSERT_EQ(ui::SendMessageW(list, ui::CB_GETCOUNT, 0, 0), 2);
  for (const auto& [item, name] : {std::pair{0, u"简体中文"}, std::pair{1, u"English"}}) {
    char16_t text[32] = {};
    ui::SendMessageW(list, ui::CB_GETLBTEXT, item, reinterpret_cast<ui::LPARAM>(text));
    EXPECT_EQ(std::u16string(text), name);
  }
  EXPECT_EQ(ui::SendMessageW(ui::GetDlgItem(page_, kLanguageList), ui::CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(PresetLanguage(), std::nullopt);
  std::string error;
  EXPECT_TRUE(
      ui::SnapshotWindow(sheet_.sheet(), qvk::test::SnapshotPath("utility_page.png"), &error))
      << error;
  sheet_.Close(ui::IDOK_COMMAND);
  EXPECT_EQ(PresetLanguage(), 1033u);

  // The next OK of the process, with nothing chosen, writes neither.
  ForgetPresetLanguage();
  ASSERT_TRUE(OpenDeviceSheet());
  sheet_.Close(ui::IDOK_COMMAND);
  EXPECT_EQ(PresetLanguage(), std::nullopt);
}

TEST_F(UtilityPageTest, ChoosingChineseMarksTheSheetAndOkStoresItForTheNextSheets) {
  StoreLanguage(1033);
  ASSERT_TRUE(OpenDeviceSheet());
  Choose(1);  // English, the current one
  EXPECT_FALSE(ui::PropertySheetChanged(sheet_.sheet()));
  Choose(0);
  EXPECT_TRUE(ui::PropertySheetChanged(sheet_.sheet()));
  sheet_.Close(ui::IDOK_COMMAND);
  EXPECT_EQ(StoredLanguage(), 2052u);
  EXPECT_EQ(PresetLanguage(), 2052u);

  // A second OK without a change writes neither.
  ForgetPresetLanguage();
  ASSERT_TRUE(OpenDeviceSheet());
  EXPECT_EQ(ui::UiDriver(page_).text(1280), u"正在更新固件");
  EXPECT_EQ(ui::SendMessageW(ui::GetDlgItem(page_, kLanguageList), ui::CB_GETCURSEL, 0, 0), 0);
  sheet_.Close(ui::IDOK_COMMAND);
  EXPECT_EQ(PresetLanguage(), std::nullopt);
  EXPECT_EQ(StoredLanguage(), 2052u);

  // The printing preferences show their texts in Chinese.
  ASSERT_TRUE(sheet_.Open(kUtilityQueue, unidrv::SheetKind::Document));
  EXPECT_EQ(ui::UiDriver(sheet_.page()).text(1166), u"卡片类型:");
}

TEST_F(UtilityPageTest, AStoreThatIsRefusedLeavesTheLanguageButWritesPresetLangIdAllTheSame) {
  StoreLanguage(1033);
  ASSERT_TRUE(OpenDeviceSheet());
  Choose(0);
  spool::FailNextCall("SetPrinter", ERROR_ACCESS_DENIED);
  sheet_.Close(ui::IDOK_COMMAND);
  spool::ClearInjectedFailures();
  EXPECT_EQ(StoredLanguage(), 1033u);
  EXPECT_EQ(PresetLanguage(), 2052u);
}

TEST_F(UtilityPageTest, TheFirmwareImageStartsTheProgramOnceAndTheSheetEndsIt) {
  StoreLanguage(1033);
  ASSERT_TRUE(OpenDeviceSheet());
  const ui::HWND image = ui::GetDlgItem(page_, kFirmwareImage);
  const ui::POINT centre = ui::WindowCentre(image);
  ASSERT_TRUE(ui::SetCursorPos(centre.x, centre.y));
  ASSERT_TRUE(ui::SyncWithWindow(page_));
  EXPECT_EQ(ui::CursorId(ui::GetCursor()), ui::IDC_HAND);
  ClickImage(kFirmwareImage);
  ASSERT_TRUE(ui::WaitUntil([] { return ui::FindHostWindow(kFirmwareTitle).has_value(); },
                            qvk::test::kProgramWindowWaitMs));
  const auto first = ui::FindHostWindow(kFirmwareTitle);
  ClickImage(kFirmwareImage);  // brings it to the front, starts none
  ASSERT_TRUE(ui::FindHostWindow(kFirmwareTitle));
  EXPECT_EQ(ui::FindHostWindow(kFirmwareTitle)->processId, first->processId);
  // Closing the sheet ends the program.
  sheet_.Close();
  EXPECT_TRUE(ui::WaitUntil([] { return !ui::FindHostWindow(kFirmwareTitle).has_value(); },
                            qvk::test::kProgramWindowWaitMs));
}

TEST_F(UtilityPageTest, AClosedFirmwareProgramIsForgottenAndTheNextClickStartsItAgain) {
  StoreLanguage(1033);
  ASSERT_TRUE(OpenDeviceSheet());
  ClickImage(kFirmwareImage);
  ASSERT_TRUE(ui::WaitUntil([] { return ui::FindHostWindow(kFirmwareTitle).has_value(); },
                            qvk::test::kProgramWindowWaitMs));
  const uint32_t first = ui::FindHostWindow(kFirmwareTitle)->processId;
  std::string error;
  ASSERT_TRUE(ui::CloseHostWindow(kFirmwareTitle, &error)) << error;
  ASSERT_TRUE(ui::WaitUntil([] { return !ui::FindHostWindow(kFirmwareTitle).has_value(); },
                            qvk::test::kProgramWindowWaitMs));
  // Once the watcher has forgotten it (within its poll), a click starts
  // another; a click before that finds no window and does nothing.
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        ClickImage(kFirmwareImage);
        return ui::FindHostWindow(kFirmwareTitle).has_value();
      },
      qvk::test::kProgramWindowWaitMs));
  EXPECT_NE(ui::FindHostWindow(kFirmwareTitle)->processId, first);
}

// The processes this test process has started (every thread's children).
size_t ChildProcessCount() {
  size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (int pid = 0; children >> pid;) ++count;
  }
  return count;
}

TEST_F(UtilityPageTest, ForANetworkConnectionTheFirmwareImageStartsNothing) {
  StoreLanguage(1033, true);
  ASSERT_TRUE(OpenDeviceSheet());
  const size_t before = ChildProcessCount();
  ClickImage(kFirmwareImage);  // the launch would have happened inside the click
  EXPECT_EQ(ChildProcessCount(), before);
  EXPECT_FALSE(ui::FindHostWindow(kFirmwareTitle).has_value());
}

}  // namespace
}  // namespace qvk::driver
