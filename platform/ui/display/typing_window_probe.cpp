// A program for the desktop tests: a window titled by its one argument, on
// the desktop and in the window directory, with an edit (id 11) that has the
// focus and takes what is typed, until the window is closed. Exit 0 then;
// 2 for other arguments, 3 without a desktop.
#include <string>

#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/window.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"

namespace {

constexpr int kEditId = 11;

qvk::ui::LRESULT TypingWindowProc(qvk::ui::HWND window, qvk::ui::UINT message,
                                  qvk::ui::WPARAM wparam, qvk::ui::LPARAM lparam) {
  if (message == qvk::ui::WM_CLOSE) {
    qvk::ui::DestroyWindow(window);
    qvk::ui::PostQuitMessage(0);
    return 0;
  }
  return qvk::ui::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qvk::ui;
  if (argc != 2) return 2;
  DesktopDisplay desktop;
  if (!desktop.Active()) return 3;
  WindowDirectoryServer directory;
  RegisterClassW(u"TypingWindow", &TypingWindowProc);
  HWND window = CreateWindowExW(0, u"TypingWindow", qvk::text::ToUtf16(argv[1]),
                                WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 300, 200, 420, 160, nullptr,
                                0);
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, kEditClass, u"", WS_CHILD | WS_VISIBLE, 20, 40,
                              300, 24, window, kEditId);
  SetFocus(edit);
  MSG msg;
  while (GetMessageW(&msg)) DispatchMessageW(msg);
  return 0;
}
