#pragma once
// HTML Help. As on Windows, HtmlHelpW opens a help file in the help viewer
// (HH_DISPLAY_TOPIC: the file's default topic) and gives the viewer's window.
// Here nothing is shown: each call is written to the debug output and to the
// host root ("ui/help/calls", one a line: command, data, process id, file),
// where a test of any process reads it back; the result is null (no viewer
// window).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::ui {

struct Window;
using HWND = Window*;

inline constexpr uint32_t HH_DISPLAY_TOPIC = 0x0000;

HWND HtmlHelpW(HWND owner, std::u16string_view file, uint32_t command, uintptr_t data);

struct HelpCall {
  std::u16string file;
  uint32_t command = 0;
  uintptr_t data = 0;
  uint32_t processId = 0;
};
// The help calls of the host root so far, in order.
std::vector<HelpCall> HostHelpCalls();

}  // namespace qvk::ui
