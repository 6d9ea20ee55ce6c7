// Requests to a window directory server, as another process may send them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/text/text.h"
#include "platform/ui/directory/directory_internal.h"
#include "platform/ui/directory/window_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qvk::text::Utf16End;
  // As a known peer, so that a "send" is parsed too; nothing runs after the reply.
  std::function<void()> after_reply;
  qvk::ui::HandleDirectoryRequest(qvk::text::TextFromUtf16Le({data, size}, Utf16End::AllUnits),
                                  &after_reply, 1);
  return 0;
}
