// A program for the window tests: finds the top-level window titled by its
// argument, which another process of the host root shows, and brings it to
// the front. Exit 0 when both worked, 3 when no window has the title, 4 when
// it could not be brought to the front, 2 without a title.
#include <string>

#include "platform/text/text.h"
#include "platform/ui/window.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::u16string title = qvk::text::ToUtf16(argv[1]);
  qvk::ui::HWND window = qvk::ui::FindWindowW({}, title);
  if (!window) return 3;
  if (qvk::ui::FindWindowW(u"STATIC", title))
    return 3;  // a class limits the search to this process
  return qvk::ui::SetForegroundWindow(window) ? 0 : 4;
}
