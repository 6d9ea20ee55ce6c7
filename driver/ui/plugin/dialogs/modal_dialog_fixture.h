#pragma once
// What the tests of the plug-in's modal dialogs share: a host root (or a
// fixture built on one, as the printer port's), the resource library loaded
// as the plug-in's own, a SheetContext over a settings record with its
// defaults, each dialog opened modally on a thread of its own from its
// template, 32-bit canvases to draw owner-drawn items into, and the
// snapshots' folder.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/settings/settings.h"
#include "driver/ui/plugin/dialogs/unit_dialog.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/snapshot_fixture.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/gdi/dc.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::driver {

// A top-down 32-bit bitmap in a memory DC: what a drawing left, by pixel.
class TestCanvas {
 public:
  TestCanvas(int32_t width, int32_t height, uint8_t grey = 255) : width_(width), height_(height) {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    dc_ = gdi::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = gdi::CreateDIBSection(dc_, &info, gdi::DIB_RGB_COLORS, &bits);
    bits_ = static_cast<uint8_t*>(bits);
    old_ = gdi::SelectObject(dc_, bitmap_);
    std::memset(bits_, grey, static_cast<size_t>(width) * height * 4);
  }
  ~TestCanvas() {
    gdi::SelectObject(dc_, old_);
    gdi::DeleteObject(bitmap_);
    gdi::DeleteDC(dc_);
  }
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;

  gdi::HDC dc() const { return dc_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // {red, green, blue}
  std::array<uint8_t, 3> Pixel(int32_t x, int32_t y) const {
    const uint8_t* at = bits_ + (static_cast<size_t>(y) * width_ + x) * 4;
    return {at[2], at[1], at[0]};
  }
  bool SamePixels(const TestCanvas& other) const {
    return width_ == other.width_ && height_ == other.height_ &&
           std::memcmp(bits_, other.bits_, static_cast<size_t>(width_) * height_ * 4) == 0;
  }

 private:
  int32_t width_, height_;
  gdi::HDC dc_ = nullptr;
  gdi::HBITMAP bitmap_ = nullptr;
  gdi::HGDIOBJ old_ = nullptr;
  uint8_t* bits_ = nullptr;
};

template <typename Base = test::HostRootTest>
class ModalDialogTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    BuildUiStringTable();
    LoadResources(uirc::kLibraryFile);
    heap_ = sys::HeapCreate(0, 0, 0);
    context_ = NewSheetContext(heap_);
    settings::BuildPrivateFieldTable(&context_->fieldTable);
    record_ = std::make_unique<settings::PrivateDevmode>();
    ASSERT_EQ(settings::SetPrivateDefaults(nullptr, record_.get()), S_OK);
    record_->UiLanguage = kLanguageEnglish;
    public_ = std::make_unique<spool::DevMode>();
    public_->dmOrientation = 2;
    public_->dmDuplex = 1;
    context_->privateDm = record_.get();
    context_->publicDm = public_.get();
    context_->pageIndex = 2;
    std::u16string_view printer = u"P1";
    std::copy(printer.begin(), printer.end(), context_->printerName);
    caller_.sheet = context_;
  }
  void TearDown() override {
    UiModule().resources = nullptr;
    FreeSheetContext(context_);
    sys::HeapDestroy(heap_);
    Base::TearDown();
  }

  // The resource library `file` (a Windows module name or a path) from
  // `folder` (the test program's own by default) as the plug-in's own.
  void LoadResources(std::u16string_view file,
                     const std::filesystem::path& folder = process::OwnModuleFolder()) {
    library_ = process::LoadLibraryW(file, folder);
    ASSERT_TRUE(library_);
    resources_ = process::ModuleHandleOf(library_);
    UiModule().resources = resources_;
  }

  ui::DialogTemplate Template(uint16_t id) const {
    const auto loaded = process::LoadDialogTemplate(resources_, process::ResourceName::Id(id));
    EXPECT_TRUE(loaded) << id;
    return loaded.value_or(ui::DialogTemplate{});
  }

  // Opens dialog `id` modally on its own thread with `param` (the caller's
  // record unless given), runs `act` once it is shown, and gives its result
  // (-100 when it never showed). A dialog that `act` left open (an assertion
  // in it failed) fails the test and is cancelled, so that the test ends.
  template <typename Act>
  intptr_t Run(uint16_t id, ui::DialogProc proc, Act act, ui::LPARAM param = 0) {
    if (!param) param = reinterpret_cast<ui::LPARAM>(&caller_);
    const ui::DialogTemplate dialog = Template(id);
    std::atomic<ui::HWND> opened{nullptr};
    const uint64_t token = ui::WatchDialogOpens([&](ui::HWND window) { opened = window; });
    std::atomic<intptr_t> result{-100};
    std::atomic<bool> ended{false};
    std::thread thread([&] {
      result = ui::DialogBoxIndirectParamW(dialog, nullptr, proc, param);
      ended = true;
    });
    ui::WaitUntil([&] { return opened.load() != nullptr || ended.load(); });
    ui::UnwatchDialogOpens(token);
    if (opened.load()) act(ui::UiDriver(opened.load()));
    if (!ui::WaitUntil([&] { return ended.load(); })) {
      ADD_FAILURE() << "the dialog was still open after the test's actions";
      ui::PostMessageW(opened.load(), ui::WM_COMMAND, ui::IDCANCEL_COMMAND, 0);
    }
    thread.join();
    return result;
  }

  // A person's choice in a drop-down list, by its text.
  static void Choose(const ui::UiDriver& driver, int list, std::u16string_view item) {
    const std::vector<std::u16string> items = ui::ComboBox_View(driver.item(list)).items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] != item) continue;
      ui::SendMessageW(driver.item(list), ui::CB_SETCURSEL, i, 0);
      ui::SendMessageW(driver.window(), ui::WM_COMMAND,
                       ui::MAKEWPARAM(static_cast<uint16_t>(list), ui::CBN_SELCHANGE),
                       reinterpret_cast<ui::LPARAM>(driver.item(list)));
      return;
    }
    ADD_FAILURE() << "no such item";
  }

  static bool Checked(const ui::UiDriver& driver, int id) {
    return ui::IsDlgButtonChecked(driver.window(), id) == ui::BST_CHECKED;
  }

  // What the dialog draws for owner-drawn control `id` into `canvas`.
  static void DrawItemInto(const ui::UiDriver& driver, int id, const TestCanvas& canvas) {
    ui::DRAWITEMSTRUCT item;
    item.CtlType = ui::ODT_BUTTON;
    item.CtlID = static_cast<uint32_t>(id);
    item.itemAction = ui::ODA_DRAWENTIRE;
    item.hwndItem = driver.item(id);
    item.hDC = canvas.dc();
    item.rcItem = {0, 0, canvas.width(), canvas.height()};
    ui::SendMessageW(driver.window(), ui::WM_DRAWITEM, static_cast<ui::WPARAM>(id),
                     reinterpret_cast<ui::LPARAM>(&item));
  }

  static void Snap(const ui::UiDriver& driver, const std::string& name) {
    std::string error;
    EXPECT_TRUE(ui::SnapshotWindow(driver.window(), test::SnapshotPath(name + ".png"), &error))
        << error;
  }

  settings::GraphicSettings& Front() { return record_->Graphic[settings::kFrontSide]; }
  settings::GraphicSettings& Back() { return record_->Graphic[settings::kBackSide]; }

  process::Module library_;
  const void* resources_ = nullptr;
  sys::HANDLE_HEAP heap_ = nullptr;
  SheetContext* context_ = nullptr;
  std::unique_ptr<settings::PrivateDevmode> record_;
  std::unique_ptr<spool::DevMode> public_;
  DialogRecord caller_;
};

}  // namespace qvk::driver
