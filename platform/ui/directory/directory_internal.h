#pragma once
// The window directory's work on the controls of a window of this process
// (directory_controls.cpp). Only the layer's own sources include this.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::ui {

// HandleDirectoryRequest, with what must wait until the reply is written
// (closing a window, which may end the program at once) left in
// `after_reply` for the server to run then. `sender_process` is the
// requesting process's id from the pipe's peer credentials (0: unknown,
// and a "send" is then refused).
std::u16string HandleDirectoryRequest(std::u16string_view request,
                                      std::function<void()>* after_reply,
                                      uint32_t sender_process = 0);

// The control at `address`: "ID" found once among the window's controls,
// its sheet's current page and its visible child dialogs, or "PAGE/ID"
// (the page index in a sheet, else the child dialog's id). Null with the
// reason in `error` (an ambiguous id names its candidates).
HWND FindControl(HWND window, std::u16string_view address, std::u16string* error);

// "click", "type", "choose", "check", "hover" (args: the address, then the
// text or item) and "key" (args: the key name) as a person's input; true
// once the window handled it.
bool ActOnControl(HWND window, std::u16string_view verb, const std::vector<std::u16string>& args,
                  std::u16string* error);

}  // namespace qvk::ui
