/*
 * Lets the user pick one of several USB printers and stores the choice, and the port found for it,
 * in the shared InstallerState. Activation parses each entry's device id and interface path into a
 * model and a serial number and lists them. Row n of the list must stay entry n of
 * state_.usbPrinters, because Next uses the list's selection mark directly as an index into that
 * array. A double click on a row runs the same step as Next and then presses the button.
 */
#include "silentinstall/setupwizard/pages/page_ptr_sel.h"

#include <algorithm>

#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::setup {
namespace {

constexpr char16_t kPtrSelPromptText[] =
    u"There ara more than one USB printer online. \nSelect one from the list below. And then, "
    u"click [OK] to continue.";
constexpr char16_t kListLabelText[] = u"Printer List:";
constexpr char16_t kModelColumn[] = u"Printer Model";
constexpr char16_t kSerialColumn[] = u"Printer S/N.";

std::u16string Cell(std::u16string_view text) {
  return std::u16string(text.substr(0, kPrinterCellChars));
}

// The text from `from` up to the next `end`, nullopt without it.
std::optional<std::u16string> TextUpTo(std::u16string_view text, size_t from, char16_t end) {
  // When `end` follows at once the result is an empty text, not nullopt: "MDL:;" gives an empty
  // model.
  const size_t stop = text.find(end, from);
  if (stop == text.npos) return std::nullopt;
  return std::u16string(text.substr(from, stop - from));
}

}  // namespace

// In "MFG:A;MDL:X200;CMD:B;" the key is at 6, the value starts at 10 and the semicolon at 14 ends
// it: "X200". The first key found decides: an MDL: value without a closing semicolon gives
// nullopt, and MODEL: is not tried. The keys are matched by case.
std::optional<std::u16string> ParseModelFromDeviceId(std::u16string_view device_id) {
  constexpr std::u16string_view kKeys[] = {u"MDL:", u"MODEL:"};
  for (const std::u16string_view key : kKeys) {
    const size_t at = device_id.find(key);
    if (at != device_id.npos) return TextUpTo(device_id, at + key.size(), u';');
  }
  return std::nullopt;
}

// The serial is the part after the product id: "usb#vid_1234&pid_5678#SN01#{...}" gives "SN01".
// Searching for the # from the product id onwards skips the one in front of the vendor id. The key
// is found in all capitals or all small letters, not mixed.
std::optional<std::u16string> ParseSerialFromPath(std::u16string_view interface_path) {
  size_t at = interface_path.find(u"PID_");
  if (at == interface_path.npos) at = interface_path.find(u"pid_");
  if (at == interface_path.npos) return std::nullopt;
  const size_t first = interface_path.find(u'#', at);
  if (first == interface_path.npos) return std::nullopt;
  return TextUpTo(interface_path, first + 1, u'#');
}

int FillUsbPrinterList(ui::HWND list, std::span<const UsbPrinterEntry> rows) {
  // Emptied first, so that coming back to the page does not list the printers twice.
  ui::ListView_DeleteAllItems(list);
  int listed = 0;
  for (const UsbPrinterEntry& row : rows) {
    const auto model = ParseModelFromDeviceId(text::View(row.deviceId));
    const auto serial = ParseSerialFromPath(text::View(row.interfacePath));
    // Stops instead of skipping: passing over one entry would move the later rows up, and their
    // row numbers would no longer be their indexes in the array.
    if (!model || !serial) break;
    const int item = ui::ListView_InsertItem(list, listed, Cell(*model));
    if (item < 0) break;
    ui::ListView_SetItemText(list, item, 1, Cell(*serial));
    ++listed;
  }
  return listed;
}

CPagePtrSel::CPagePtrSel(InstallerState& state, const PageServices& services)
    : BackgroundPage(kPtrSelTemplate), state_(state), services_(services) {}

bool CPagePtrSel::OnInitDialog() {
  BackgroundPage::OnInitDialog();
  ui::SetDlgItemTextW(GetSafeHwnd(), kPtrSelPrompt, kPtrSelPromptText);
  ui::SetDlgItemTextW(GetSafeHwnd(), kPrinterListLabel, kListLabelText);
  ui::HWND list = GetDlgItem(kPrinterList);
  ui::ListView_SetExtendedListViewStyle(list, kPrinterListStyles);
  // The columns are added once, here; filling the list removes its rows only.
  ui::ListView_InsertColumn(list, 0, kModelColumn, kPrinterColumnWidth, ui::LVCFMT_CENTER);
  ui::ListView_InsertColumn(list, 1, kSerialColumn, kPrinterColumnWidth, ui::LVCFMT_CENTER);
  return true;
}

bool CPagePtrSel::OnSetActive() {
  ShowCaption();
  // The count is held to kUsbPrinterRows before it is used to take the first entries; OnWizardNext
  // applies the same limit to its index.
  const uint32_t count = std::min<uint32_t>(state_.usbPrinterCount, kUsbPrinterRows);
  if (count != 0) {
    ui::HWND list = GetDlgItem(kPrinterList);
    FillUsbPrinterList(list, std::span(state_.usbPrinters).first(count));
    // Next reads the selection mark, not the highlighted row, so a mark of 0 makes the first
    // printer the answer when the user clicks none.
    ui::ListView_SetSelectionMark(list, 0);
  }
  ui::SendMessageW(Sheet(), ui::PSM_SETWIZBUTTONS, 0, ui::PSWIZB_NEXT);
  ShowSheetButton(Sheet(), ui::ID_WIZBACK, true);
  LabelSheetButton(Sheet(), ui::ID_WIZBACK, kBackLabel);
  LabelSheetButton(Sheet(), ui::ID_WIZNEXT, kNextLabel);
  LabelSheetButton(Sheet(), ui::IDCANCEL_COMMAND, kCancelLabel);
  return true;
}

intptr_t CPagePtrSel::OnWizardNext() {
  const int mark = ui::ListView_GetSelectionMark(GetDlgItem(kPrinterList));
  // Stored before the range test, so it is -1 when no row is marked.
  state_.selectedUsbPrinter = mark;
  const uint32_t count = std::min<uint32_t>(state_.usbPrinterCount, kUsbPrinterRows);
  // Each way out of this method returns 0, so the wizard moves on even without a usable row; only
  // the port name then stays as it was.
  if (mark < 0 || static_cast<uint32_t>(mark) >= count) return 0;
  const UsbPrinterEntry& row = state_.usbPrinters[static_cast<size_t>(mark)];
  // The port is looked up only for a printer whose model was matched.
  if (!services_.matchInfModel || !services_.matchInfModel(state_, text::View(row.deviceId)))
    return 0;
  // A local receives the name, so a failed lookup leaves state_.portName untouched.
  std::u16string port;
  if (services_.getUsbPortName && services_.getUsbPortName(&port, text::View(row.interfacePath)))
    state_.portName = port;
  return 0;
}

bool CPagePtrSel::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                            ui::LRESULT* result) {
  if (message == ui::WM_NOTIFY && lparam) {
    const auto* header = reinterpret_cast<const ui::NMHDR*>(lparam);
    if (header->idFrom == static_cast<uintptr_t>(kPrinterList) && header->code == ui::NM_DBLCLK) {
      // Next's own step, then the press that moves on (which steps again).
      if (OnWizardNext() == 0) ui::PostMessageW(Sheet(), ui::PSM_PRESSBUTTON, ui::PSBTN_NEXT, 0);
      *result = 0;
      return true;
    }
  }
  return BackgroundPage::OnMessage(message, wparam, lparam, result);
}

gdi::HBRUSH CPagePtrSel::ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND) {
  switch (kind) {
    case ColourKind::Edit:
    case ColourKind::ListBox:
    case ColourKind::Button:
    case ColourKind::Static:
      // Here the focus and the control's id make no difference, unlike on the printer settings
      // page.
      return TransparentNullBrush(dc);
    default:
      return nullptr;
  }
}

}  // namespace qvk::setup
