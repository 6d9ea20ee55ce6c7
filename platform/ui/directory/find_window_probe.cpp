// A program for the window tests. With a title: finds the top-level window
// titled so, which another process of the host root shows, and brings it to
// the front; exit 0 when both worked, 3 when no window has the title, 4 when
// it could not be brought to the front. With "--send PID WINDOW MESSAGE
// LPARAM" (decimal): sends the message to that window of process PID through
// its window directory and prints its own pid and the result; exit 0, or 5
// when the send was refused. Exit 2 for any other arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/core/window.h"
#include "platform/ui/directory/window_directory.h"

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--send") {
    std::string error;
    const auto result = qvk::ui::SendHostMessage(
        static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
        std::strtoull(argv[3], nullptr, 10),
        static_cast<qvk::ui::UINT>(std::strtoul(argv[4], nullptr, 10)), 0,
        static_cast<qvk::ui::LPARAM>(std::strtoll(argv[5], nullptr, 10)), &error);
    if (!result) {
      std::printf("%s\n", error.c_str());
      return 5;
    }
    std::printf("%u %lld\n", qvk::sys::GetCurrentProcessId(), static_cast<long long>(*result));
    return 0;
  }
  if (argc != 2) return 2;
  const std::u16string title = qvk::text::ToUtf16(argv[1]);
  qvk::ui::HWND window = qvk::ui::FindWindowW({}, title);
  if (!window) return 3;
  if (qvk::ui::FindWindowW(u"STATIC", title))
    return 3;  // a class limits the search to this process
  return qvk::ui::SetForegroundWindow(window) ? 0 : 4;
}
