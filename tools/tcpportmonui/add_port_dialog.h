#pragma once
// The dialog "Add Port" of the TCP/IP port monitor's UI library: the new
// port's name and the printer's address (a host name or dotted IPv4
// address), OK and Cancel.
#include <optional>
#include <string>

#include "platform/ui/core/window.h"

namespace qvk::tools {

inline constexpr char16_t kAddPortTitle[] = u"Add Port";
inline constexpr int kPortNameEdit = 1001;
inline constexpr int kPrinterAddressEdit = 1002;

struct AddPortAnswer {
  std::u16string portName;
  std::u16string printerAddress;
};

// Shows the dialog modally over `owner`: what the user typed when OK was
// pressed with an address (OK without one is refused in a message box and
// the dialog stays); nullopt with ERROR_CANCELLED after Cancel (or the close box), or
// with the window layer's error when the dialog could not be made.
std::optional<AddPortAnswer> AskForPort(ui::HWND owner);

}  // namespace qvk::tools
