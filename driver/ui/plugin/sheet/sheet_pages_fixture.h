#pragma once
// The printing preferences of a queue whose printer is the simulated one,
// opened on a thread of their own as a program's would be (SheetThread), for the tests of the pages
// after the card page: a page is shown as the navigation bar shows it, then acted on as a person
// would, and OK stores the settings as the queue's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/settings/private_devmode.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_thread_fixture.h"
#include "platform/spool/printers.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/unidrv/ui/core_ui.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::driver::test {

inline constexpr char16_t kSheetQueue[] = u"P1";

// The queue's stored settings: the public part, then the plug-in's record.
struct StoredSettings {
  spool::DevMode dm{};
  std::unique_ptr<settings::PrivateDevmode> record;
};

class SheetPagesTest : public qvk::test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    sim_ = StartSim();
    ASSERT_TRUE(sim_);
  }
  void TearDown() override {
    CloseSheet();
    PortTest::TearDown();
  }

  void InstallQueue() {
    ASSERT_TRUE(
        printersim::InstallTcpQueue(kSheetQueue, u"IP_SIM", qvk::test::Utf16(sim_->addressText())));
  }

  std::optional<StoredSettings> Stored() const {
    spool::PrinterHandle printer = nullptr;
    if (!spool::OpenPrinter(kSheetQueue, &printer)) return std::nullopt;
    const auto info = spool::GetPrinter2(printer);
    spool::ClosePrinter(printer);
    if (!info || info->devMode.size() < sizeof(spool::DevMode) + sizeof(settings::PrivateDevmode))
      return std::nullopt;
    StoredSettings stored;
    std::memcpy(&stored.dm, info->devMode.data(), sizeof(stored.dm));
    stored.record = std::make_unique<settings::PrivateDevmode>();
    std::memcpy(stored.record.get(), info->devMode.data() + sizeof(spool::DevMode),
                sizeof(settings::PrivateDevmode));
    return stored;
  }

  // The settings of a first sheet, changed, become the queue's.
  void StoreSettings(
      const std::function<void(spool::DevMode&, settings::PrivateDevmode&)>& change) {
    OpenSheet();
    spool::DevMode dm = *Context()->publicDm;
    auto record = std::make_unique<settings::PrivateDevmode>();
    std::memcpy(record.get(), Context()->privateDm, sizeof(settings::PrivateDevmode));
    CloseSheet();
    boxes_ = std::make_unique<ui::MessageBoxStandIn>();  // the boxes of the sheets to come
    change(dm, *record);
    spool::PrinterHandle printer = nullptr;
    ASSERT_TRUE(spool::OpenPrinter(kSheetQueue, &printer));
    auto info = spool::GetPrinter2(printer);
    const auto* head = reinterpret_cast<const uint8_t*>(&dm);
    info->devMode.assign(head, head + sizeof(dm));
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.get());
    info->devMode.insert(info->devMode.end(), bytes, bytes + sizeof(settings::PrivateDevmode));
    ASSERT_TRUE(spool::SetPrinter2(printer, *info));
    spool::ClosePrinter(printer);
  }

  // Opens the sheet with the plug-in of `folder` (the build's by default)
  // and shows the page of `index`.
  void OpenSheet(int index = 0, const std::filesystem::path& folder = qvk::test::BinDir()) {
    sheet_ =
        sheet_thread_.Open(kSheetQueue, unidrv::SheetKind::Document, index, folder, param_flags_);
    ASSERT_TRUE(sheet_);
    page_ = sheet_thread_.page();
  }
  void ShowPage(int index) {
    page_ = sheet_thread_.ShowPage(index);
    ASSERT_TRUE(page_);
  }
  void CloseSheet(int button = ui::IDCANCEL_COMMAND) {
    sheet_thread_.Close(button);
    sheet_ = page_ = nullptr;
    accepted_ = sheet_thread_.Accepted();
  }

  SheetContext* Context() const {
    return reinterpret_cast<SheetContext*>(ui::GetWindowLongPtrW(page_, ui::DWLP_USER));
  }
  settings::PrivateDevmode& Record() const { return *Context()->privateDm; }
  ui::HWND Item(int id) const { return ui::GetDlgItem(page_, id); }
  std::u16string TextOf(int id) const { return ui::GetWindowTextW(Item(id)); }
  bool Enabled(int id) const { return ui::IsWindowEnabled(Item(id)); }
  bool Visible(int id) const { return ui::IsWindowVisible(Item(id)); }
  bool Checked(int id) const {
    return ui::SendMessageW(Item(id), ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED;
  }
  std::vector<std::u16string> Items(int id) const {
    std::vector<std::u16string> items;
    const auto count = ui::SendMessageW(Item(id), ui::CB_GETCOUNT, 0, 0);
    for (ui::LRESULT i = 0; i < count; ++i) {
      const auto length = ui::SendMessageW(Item(id), ui::CB_GETLBTEXTLEN, i, 0);
      std::u16string text(static_cast<size_t>(length) + 1, u'\0');
      ui::SendMessageW(Item(id), ui::CB_GETLBTEXT, i, reinterpret_cast<ui::LPARAM>(text.data()));
      text.resize(static_cast<size_t>(length));
      items.push_back(text);
    }
    return items;
  }
  int Selected(int id) const {
    return static_cast<int>(ui::SendMessageW(Item(id), ui::CB_GETCURSEL, 0, 0));
  }
  // A person's choice of a list item: the selection, then its notification.
  void Choose(int id, int index) {
    ui::SendMessageW(Item(id), ui::CB_SETCURSEL, static_cast<ui::WPARAM>(index), 0);
    ui::SendMessageW(page_, ui::WM_COMMAND,
                     ui::MAKEWPARAM(static_cast<uint16_t>(id), ui::CBN_SELCHANGE),
                     reinterpret_cast<ui::LPARAM>(Item(id)));
  }
  void Click(int id) { ASSERT_TRUE(ui::UiDriver(page_).click(id)); }
  bool Type(int id, std::u16string_view text) { return ui::UiDriver(page_).type(id, text); }
  bool SheetChanged() const { return ui::PropertySheetChanged(sheet_); }
  // The boxes with this caption (the card page reports the printer in its own).
  std::vector<ui::MessageBoxCall> BoxesCaptioned(std::u16string_view caption) const {
    std::vector<ui::MessageBoxCall> found;
    for (const auto& call : boxes_->Calls()) {
      if (call.caption == caption) found.push_back(call);
    }
    return found;
  }
  // The core options the plug-in set, once the sheet is closed.
  std::vector<unidrv::SetOptionsCall> OptionsSet() const { return sheet_thread_.OptionsSet(); }

  std::unique_ptr<printersim::SimServer> sim_;
  std::unique_ptr<ui::MessageBoxStandIn> boxes_ = std::make_unique<ui::MessageBoxStandIn>();
  qvk::test::SheetThread sheet_thread_;
  // The open sheet and its page shown, null once it is closed; whether the
  // last sheet closed ended with its settings stored.
  ui::HWND sheet_ = nullptr;
  ui::HWND page_ = nullptr;
  uint32_t param_flags_ = 0;  // the page parameters' dwFlags of the sheets to come
  bool accepted_ = false;
};

}  // namespace qvk::driver::test
