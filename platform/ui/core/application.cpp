/*
 * Runs the message loop only if InitInstance succeeds; ExitInstance is called regardless.
 */
#include "platform/ui/core/application.h"

namespace qvk::ui {

int Application::Run() {
  if (InitInstance()) {
    MSG msg;
    while (GetMessageW(&msg)) DispatchMessageW(msg);
  }
  return ExitInstance();
}

}  // namespace qvk::ui
