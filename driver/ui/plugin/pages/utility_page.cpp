/*
 * Runs the device sheet's utility page: it draws the images, starts the firmware tool from a click
 * and keeps the display language in step with the queue. UtilityPageProc stores the sheet's
 * context at WM_INITDIALOG, and the other messages do nothing without it. Icons and the replaced
 * cursor belong to one page and hang from its GWLP_USERDATA until WM_DESTROY; the languages belong
 * to the process and are used under one lock. A choice in the list changes only the chosen
 * language, and PSN_APPLY carries it to the queue.
 */
#include "driver/ui/plugin/pages/utility_page.h"

#include <memory>
#include <mutex>

#include "driver/shared/helpers/system_helpers.h"
#include "driver/ui/plugin/pages/dialog_helpers.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/queue_devmode.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/ui/toollaunch/tool_launch.h"
#include "platform/gdi/cimage.h"
#include "platform/gdi/load_image.h"
#include "platform/registry/registry.h"
#include "platform/spool/printer_data.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

constexpr int32_t kTextLanguageName = 138;
// Each pair is a text id and the control that shows the text.
constexpr std::pair<int32_t, int> kUtilityTexts[] = {
    {135, 1280}, {136, 1324}, {137, kLanguageLabel}};
constexpr int kChineseItem = 0;
constexpr int kEnglishItem = 1;

// The display language of every device sheet of the process.
struct LanguageState {
  std::mutex lock;
  uint32_t current = 0;
  // Stays 0 until the list is used or an apply takes over the current language.
  uint32_t chosen = 0;
};
LanguageState& Languages() {
  // Static storage rather than the heap: a plug-in unloaded after its sheets
  // leaves no block behind.
  static LanguageState state;
  return state;
}
// Returns a copy, so the lock is not held while controls are filled or the tool is started. The
// mutex is not recursive: a caller must not hold it already.
uint32_t CurrentLanguage() {
  std::lock_guard guard(Languages().lock);
  return Languages().current;
}

// One image of the page and the icons it shows.
struct UtilityImage {
  int control;
  uint16_t normal;
  uint16_t pressed;
};
constexpr UtilityImage kHelp = {kHelpImage, kHelpIcon, kHelpPressedIcon};
constexpr UtilityImage kFirmware = {kFirmwareImage, kFirmwareIcon, kFirmwarePressedIcon};
constexpr UtilityImage kSettings = {kSettingsImage, kSettingsIcon, kSettingsPressedIcon};
// The position here is the image's slot in UtilityPageState::icons. The entries are pointers
// because images are told apart by address.
constexpr const UtilityImage* kImages[] = {&kHelp, &kFirmware, &kSettings};

// What one page keeps (in its GWLP_USERDATA): an icon per image, and the
// cursor its last move replaced.
struct UtilityPageState {
  gdi::HICON icons[std::size(kImages)] = {};
  ui::HCURSOR replaced = nullptr;
};

UtilityPageState* StateOf(ui::HWND page) {
  return reinterpret_cast<UtilityPageState*>(ui::GetWindowLongPtrW(page, ui::GWLP_USERDATA));
}

// Compares addresses, so callers must pass one of the constants above by reference. A copy would
// match none and end up with slot 0, the help image's.
size_t ImageIndex(const UtilityImage& image) {
  for (size_t i = 0; i < std::size(kImages); ++i) {
    if (kImages[i] == &image) return i;
  }
  return 0;
}

// A new icon replaces the image's old one, which is destroyed; a missing
// resource leaves the image empty.
void SetIcon(UtilityPageState& state, const UtilityImage& image, uint16_t icon) {
  gdi::HICON& slot = state.icons[ImageIndex(image)];
  if (slot) gdi::DestroyIcon(slot);
  slot = static_cast<gdi::HICON>(
      gdi::LoadImageHandle(UiModule().resources, process::ResourceName::Id(icon), gdi::IMAGE_ICON,
                           kUtilityIconSize, kUtilityIconSize, 0));
}

// Called at page start and after each button release, so a pressed icon lasts only until the
// button comes up. A network connection gets its own firmware icon both times.
void LoadNormalIcons(UtilityPageState& state, const SheetContext* context) {
  SetIcon(state, kHelp, kHelpIcon);
  SetIcon(state, kFirmware, context->isNetwork ? kNetworkFirmwareIcon : kFirmwareIcon);
  SetIcon(state, kSettings, kSettingsIcon);
}

// The queue's default settings with the plug-in's record, or null.
std::unique_ptr<spool::PrinterInfo2> QueueSettings(const SheetContext* context) {
  std::unique_ptr<spool::PrinterInfo2> info;
  if (!LoadPrinterInfo2(context->printer, info) || !info) return nullptr;
  return info;
}

// The queue's own language becomes the current one; none there is 1033,
// stored at once.
void ReadQueueLanguage(const SheetContext* context) {
  // When the settings or the language in their record cannot be read, the current language stays
  // as an earlier sheet left it, or 0 in a fresh process.
  auto info = QueueSettings(context);
  if (!info) return;
  auto language = RecordUiLanguage(info->devMode);
  if (!language) return;
  // Only the settings record is written here; "PresetLangID" waits for an apply. English becomes
  // current whether or not the queue takes the write.
  if (*language == 0) {
    *language = kLanguageEnglish;
    SetRecordUiLanguage(info->devMode, *language);
    spool::SetPrinter2(context->printer, *info);
  }
  std::lock_guard guard(Languages().lock);
  Languages().current = *language;
}

void FillLanguageList(ui::HWND page, uint32_t current) {
  page::SendItem(page, kLanguageList, ui::CB_RESETCONTENT, 0, 0);
  // Each name is read in its own language, so the list looks the same whichever one is current.
  // The order has to match kChineseItem and kEnglishItem, because LanguageChosen goes by position.
  for (const uint32_t language : {kLanguageChinese, kLanguageEnglish})
    page::AppendItem(page, kLanguageList, page::Text(kTextLanguageName, language));
  page::Select(page, kLanguageList, current == kLanguageChinese ? kChineseItem : kEnglishItem);
}

void InitUtilityPage(ui::HWND page, SheetContext* context) {
  // The page owns this through GWLP_USERDATA, and ForgetUtilityPage deletes it.
  auto* state = new UtilityPageState;
  ui::SetWindowLongPtrW(page, ui::GWLP_USERDATA, reinterpret_cast<intptr_t>(state));
  LoadNormalIcons(*state, context);
  // Has to come before the texts and the list are filled, since both use the language it makes
  // current.
  ReadQueueLanguage(context);
  const uint32_t current = CurrentLanguage();
  page::SetControlTexts(page, kUtilityTexts, current);
  for (const int control : {kHelpImage, kLanguageLabel, kLanguageList})
    ui::ShowWindow(ui::GetDlgItem(page, control), ui::SW_HIDE);
  FillLanguageList(page, current);
}

void LanguageChosen(ui::HWND page) {
  const int item = page::Selection(page, kLanguageList);
  bool unchanged = false;
  {
    std::lock_guard guard(Languages().lock);
    // Any position other than 0 counts as English.
    Languages().chosen = item == kChineseItem ? kLanguageChinese : kLanguageEnglish;
    unchanged = Languages().chosen == Languages().current;
  }
  // Going back to the current language withdraws the page's mark: with 1033 current, choosing
  // Chinese marks the sheet and choosing English again unmarks it. The messages go out after the
  // lock is released, so window code they reach can take it.
  if (unchanged) {
    ui::SendMessageW(ui::GetParent(page), ui::PSM_UNCHANGED, reinterpret_cast<ui::WPARAM>(page), 0);
  } else {
    page::Changed(page);
  }
}

// The chosen language into the queue's settings and its "PresetLangID".
void ApplyLanguage(const SheetContext* context) {
  uint32_t chosen = 0;
  {
    std::lock_guard guard(Languages().lock);
    LanguageState& languages = Languages();
    // In a fresh process with 1033 current, chosen is 0: the two differ, chosen becomes 1033 and
    // the queue is written although nobody chose. The next apply compares 1033 with 1033 and stops
    // here.
    if (languages.current == languages.chosen) return;
    if (languages.chosen == 0) languages.chosen = languages.current;
    // The copy lets the spooler calls run without the lock, and gives both writes the same
    // language even if another sheet's choice comes in between.
    chosen = languages.chosen;
  }
  auto info = QueueSettings(context);
  if (!info) return;
  SetRecordUiLanguage(info->devMode, chosen);
  const bool stored = spool::SetPrinter2(context->printer, *info);
  // Written whatever SetPrinter said: the status monitor reads this value.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&chosen);
  spool::SetPrinterDataEx(context->printer, kPresetLanguageKey, kPresetLanguageValue,
                          reg::REG_DWORD, {bytes, sizeof(chosen)});
  // The current language stays behind, for example 1033 with 2052 chosen, so the two still differ
  // and a later apply tries again.
  if (!stored) return;
  std::lock_guard guard(Languages().lock);
  Languages().current = chosen;
}

// The returned 1 only says that the notification was handled; the sheet reads the answer itself
// from DWLP_MSGRESULT. There 0 accepts the activation, and PSNRET_NOERROR lets the sheet go on
// even when the language could not be stored.
intptr_t UtilityPageNotify(ui::HWND page, SheetContext* context, const ui::NMHDR* header) {
  if (!header) return 0;
  switch (header->code) {
    case ui::PSN_SETACTIVE:
      page::Enable(page, kHelpImage, true);
      ui::SetWindowLongPtrW(page, ui::DWLP_MSGRESULT, 0);
      return 1;
    case ui::PSN_HELP:
      ShowDriverHelp(page);
      return 1;
    case ui::PSN_APPLY:
      ApplyLanguage(context);
      ui::SetWindowLongPtrW(page, ui::DWLP_MSGRESULT, ui::PSNRET_NOERROR);
      return 1;
    default:
      return 0;
  }
}

// Whether the page's client point lies on the image (its window rectangle,
// in the page's client coordinates as a child's rectangle is kept).
bool Over(ui::HWND page, const UtilityImage& image, ui::POINT point) {
  const ui::RECT rect = ui::GetWindowRect(ui::GetDlgItem(page, image.control));
  // The right and bottom edges are left out, as usual for a RECT: from 10 to 20, the points 10 to
  // 19 count.
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

ui::POINT PointOf(ui::LPARAM lparam) {
  // The casts keep the sign: a coordinate of 0xFFFF is -1, just outside the page, and not 65535.
  return {static_cast<int16_t>(ui::LOWORD(static_cast<uintptr_t>(lparam))),
          static_cast<int16_t>(ui::HIWORD(static_cast<uintptr_t>(lparam)))};
}

void HandCursor() { ui::SetCursor(ui::LoadCursorW(nullptr, ui::IDC_HAND)); }

void OnImageMouse(ui::HWND page, SheetContext* context, ui::UINT message, ui::POINT point) {
  UtilityPageState* state = StateOf(page);
  if (!state) return;
  const bool firmware_usable = context->isNetwork == 0;
  switch (message) {
    case ui::WM_MOUSEMOVE: {
      const uintptr_t cursor = Over(page, kFirmware, point) ? ui::IDC_HAND : ui::IDC_ARROW;
      state->replaced = ui::SetCursor(ui::LoadCursorW(nullptr, cursor));
      return;
    }
    case ui::WM_LBUTTONDOWN:
      for (const UtilityImage* image : kImages) {
        if (!Over(page, *image, point)) continue;
        // On a network connection the firmware image takes no press and keeps its network icon.
        if (image == &kFirmware && !firmware_usable) continue;
        SetIcon(*state, *image, image->pressed);
        HandCursor();
        ui::InvalidateRect(page, true);
      }
      return;
    case ui::WM_LBUTTONUP:
      // The tool starts on the release, not on the press, and is given the current language, not
      // one that is merely chosen in the list and not yet applied.
      if (Over(page, kFirmware, point) && firmware_usable) {
        LaunchFirmwareTool(ToolFolderOfModule(UiModule().resources), context->printerName,
                           static_cast<int32_t>(CurrentLanguage()));
        HandCursor();
      }
      LoadNormalIcons(*state, context);
      ui::InvalidateRect(page, true);
      return;
    case ui::WM_MOUSELEAVE:
      ui::ReleaseCapture();
      ui::SetCursor(state->replaced);
      return;
    default:
      return;
  }
}

intptr_t DrawUtilityIcon(ui::HWND page, const ui::DRAWITEMSTRUCT* item) {
  const UtilityPageState* state = StateOf(page);
  if (!item || !state) return 0;
  for (const UtilityImage* image : kImages) {
    if (static_cast<int>(item->CtlID) != image->control) continue;
    // An empty slot draws nothing, but the item still counts as handled.
    if (const gdi::HICON icon = state->icons[ImageIndex(*image)]) {
      gdi::DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top, icon,
                      item->rcItem.right - item->rcItem.left,
                      item->rcItem.bottom - item->rcItem.top, 0, nullptr, gdi::DI_NORMAL);
    }
    return 1;
  }
  return 0;
}

void ForgetUtilityPage(ui::HWND page) {
  // Comes before the test of the state, so that the firmware tool is ended even for a page that
  // never got one.
  EndThreadTool(FirmwareToolRegistry());
  UtilityPageState* state = StateOf(page);
  if (!state) return;
  for (gdi::HICON icon : state->icons) {
    if (icon) gdi::DestroyIcon(icon);
  }
  delete state;
  // Cleared after the delete, so that a later StateOf gives null and the mouse and drawing code
  // returns early instead of using freed memory.
  ui::SetWindowLongPtrW(page, ui::GWLP_USERDATA, 0);
}

}  // namespace

intptr_t UtilityPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  // Handled before the context is looked up, because this message brings it. Windows sends a
  // dialog some messages earlier, such as WM_SETFONT; they find no context and return 0.
  if (message == ui::WM_INITDIALOG) {
    KeepPageContext(page, lparam);
    if (SheetContext* context = page::ContextOf(page)) InitUtilityPage(page, context);
    return 1;
  }
  SheetContext* context = page::ContextOf(page);
  if (!context) return 0;
  switch (message) {
    case ui::WM_COMMAND:
      if (ui::LOWORD(wparam) == kLanguageList && ui::HIWORD(wparam) == ui::CBN_SELCHANGE)
        LanguageChosen(page);
      return 0;
    case ui::WM_NOTIFY:
      return UtilityPageNotify(page, context, reinterpret_cast<const ui::NMHDR*>(lparam));
    case ui::WM_DRAWITEM:
      return DrawUtilityIcon(page, reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam));
    case ui::WM_MOUSEMOVE:
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONUP:
    case ui::WM_MOUSELEAVE:
      OnImageMouse(page, context, message, PointOf(lparam));
      return 0;
    case ui::WM_DESTROY:
      ForgetUtilityPage(page);
      return 0;
    default:
      return 0;
  }
}

}  // namespace qvk::driver
