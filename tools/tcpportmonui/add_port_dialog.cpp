/*
 * Builds a modal dialog in memory and turns what the user does in it into an answer or an error
 * code. The constants form a small grid on which the template places two labelled edits and two
 * buttons. The dialog procedure fills an answer object that lives in the calling function, and OK
 * closes the dialog only once an address is there. The id given to EndDialog comes back from the
 * modal call and decides between the answer and nullopt.
 */
#include "tools/tcpportmonui/add_port_dialog.h"

#include "platform/system/system.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box.h"

namespace qvk::tools {
namespace {

constexpr char16_t kEmptyAddressRefusal[] =
    u"Enter the printer's host name or IP address.";

constexpr int kPortNameLabel = 1003;
constexpr int kPrinterAddressLabel = 1004;

// The layout, in dialog units: labels on the left, edits beside them, the
// buttons in the bottom right corner.
constexpr int16_t kDialogWidth = 220;
constexpr int16_t kDialogHeight = 84;
constexpr int16_t kMargin = 8;
constexpr int16_t kLabelWidth = 64;
// The edits start at 8 + 64 + 4 = 76 and are 220 - 76 - 8 = 136 wide, so a wider label narrows
// them and keeps the right margin.
constexpr int16_t kEditX = kMargin + kLabelWidth + 4;
constexpr int16_t kEditWidth = kDialogWidth - kEditX - kMargin;
constexpr int16_t kRowHeight = 14;
constexpr int16_t kFirstRowY = 10;
constexpr int16_t kSecondRowY = 30;
constexpr int16_t kButtonWidth = 50;
constexpr int16_t kButtonHeight = 14;
// Counted back from the bottom right corner: y = 84 - 8 - 14 = 62, Cancel at x = 220 - 8 - 50 =
// 162, OK at 162 - 4 - 50 = 108.
constexpr int16_t kButtonY = kDialogHeight - kMargin - kButtonHeight;
constexpr int16_t kCancelX = kDialogWidth - kMargin - kButtonWidth;
constexpr int16_t kOkX = kCancelX - 4 - kButtonWidth;

ui::DialogItemTemplate Item(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, int id,
                            std::u16string_view class_name, std::u16string text) {
  return {ui::WS_VISIBLE | ui::WS_CHILD | style,
          0,
          x,
          y,
          cx,
          cy,
          static_cast<uint16_t>(id),
          std::u16string(class_name),
          std::move(text)};
}

ui::DialogTemplate AddPortTemplate() {
  ui::DialogTemplate dialog;
  dialog.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME |
                 ui::DS_CENTER | ui::DS_SETFONT;
  dialog.cx = kDialogWidth;
  dialog.cy = kDialogHeight;
  dialog.title = kAddPortTitle;
  dialog.fontFace = u"MS Shell Dlg";
  dialog.fontSize = 8;
  const uint32_t edit = ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL;
  // The order of the items is also the Tab order: port name, address, OK, Cancel.
  dialog.items = {
      Item(ui::SS_LEFT, kMargin, kFirstRowY + 2, kLabelWidth, kRowHeight, kPortNameLabel,
           ui::kStaticClass, u"Port name:"),
      Item(edit, kEditX, kFirstRowY, kEditWidth, kRowHeight, kPortNameEdit, ui::kEditClass, u""),
      Item(ui::SS_LEFT, kMargin, kSecondRowY + 2, kLabelWidth, kRowHeight, kPrinterAddressLabel,
           ui::kStaticClass, u"Printer address:"),
      Item(edit, kEditX, kSecondRowY, kEditWidth, kRowHeight, kPrinterAddressEdit, ui::kEditClass,
           u""),
      Item(ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP, kOkX, kButtonY, kButtonWidth, kButtonHeight,
           ui::IDOK_COMMAND, ui::kButtonClass, u"OK"),
      Item(ui::BS_PUSHBUTTON | ui::WS_TABSTOP, kCancelX, kButtonY, kButtonWidth, kButtonHeight,
           ui::IDCANCEL_COMMAND, ui::kButtonClass, u"Cancel"),
  };
  return dialog;
}

}  // namespace

std::optional<AddPortAnswer> AskForPort(ui::HWND owner) {
  AddPortAnswer answer;
  const auto procedure = [&answer](ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                                   ui::LPARAM) -> intptr_t {
    if (message == ui::WM_INITDIALOG) return 1;
    if (message != ui::WM_COMMAND) return 0;
    const int id = ui::LOWORD(wparam);
    if (id == ui::IDOK_COMMAND) {
      // Both edits are read while their windows still exist, before EndDialog. Only the address is
      // checked here; an empty port name goes on to the caller.
      answer.portName = ui::GetWindowTextW(ui::GetDlgItem(dialog, kPortNameEdit));
      answer.printerAddress = ui::GetWindowTextW(ui::GetDlgItem(dialog, kPrinterAddressEdit));
      if (answer.printerAddress.empty()) {
        // A port without a printer to reach is refused here, and the dialog
        // stays for the address (or Cancel).
        ui::MessageBoxW(dialog, kEmptyAddressRefusal, kAddPortTitle,
                        ui::MB_OK | ui::MB_ICONEXCLAMATION);
        ui::SetFocus(ui::GetDlgItem(dialog, kPrinterAddressEdit));
        return 1;
      }
    }
    if (id == ui::IDOK_COMMAND || id == ui::IDCANCEL_COMMAND) {
      ui::EndDialog(dialog, id);
      return 1;
    }
    return 0;
  };
  const intptr_t result = ui::DialogBoxIndirectParamW(AddPortTemplate(), owner, procedure, 0);
  if (result == ui::IDOK_COMMAND) return answer;
  // A result of -1 means the dialog was not made, and the window layer's error must stay as it is
  // for the caller.
  if (result != -1) sys::SetLastError(ERROR_CANCELLED);
  return std::nullopt;
}

}  // namespace qvk::tools
