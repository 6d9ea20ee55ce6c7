// Sends one message on the status pipe of the host root named by
// QVK_HOST_ROOT, as a driver plug-in does; optionally as another user.
//   qvk_status_send [--as-uid UID] [--no-wait] MESSAGE
//       exit 0 when the monitor answered "IDOK" (with --no-wait: when the
//       message was delivered), 1 otherwise
//   qvk_status_send [--as-uid UID] --open-only
//       exit with the Win32 error of opening the pipe (0: opened), low 8 bits;
//       a busy pipe is waited for first
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/ui/helpers/status_client.h"
#include "platform/ipc/named_pipe.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace {

bool BecomeUser(const char* uid_text) {
  const auto uid = static_cast<uid_t>(std::strtoul(uid_text, nullptr, 10));
  return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: qvk_status_send [--as-uid UID] [--no-wait] MESSAGE | [--as-uid UID] --open-only\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qvk;
  bool wait = true;
  bool open_only = false;
  const char* message = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--as-uid") == 0 && i + 1 < argc) {
      if (!BecomeUser(argv[++i])) return 65;
    } else if (std::strcmp(argv[i], "--no-wait") == 0) {
      wait = false;
    } else if (std::strcmp(argv[i], "--open-only") == 0) {
      open_only = true;
    } else {
      message = argv[i];
    }
  }
  if (open_only) {
    // A busy pipe is waited for, as the plug-ins do, a few times at most.
    auto pipe = ipc::PipeClient::Open(driver::kStatusPipeName);
    for (int tries = 0; !pipe && sys::GetLastError() == ERROR_PIPE_BUSY && tries < 10; ++tries) {
      if (ipc::WaitNamedPipe(driver::kStatusPipeName, 20000))
        pipe = ipc::PipeClient::Open(driver::kStatusPipeName);
    }
    return pipe ? 0 : static_cast<int>(sys::GetLastError() & 0xFF);
  }
  if (!message) return Usage();
  const std::u16string word = text::ToUtf16(message);
  const bool done =
      wait ? driver::SendStatusMonitorMessage(word, true) : driver::PostStatusMonitorMessage(word);
  return done ? 0 : 1;
}
