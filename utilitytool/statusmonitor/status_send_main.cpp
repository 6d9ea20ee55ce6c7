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

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "driver/ui/helpers/status_client.h"
#include "platform/ipc/named_pipe.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "tools/cli/command_line.h"

namespace {

bool BecomeUser(uid_t uid) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qvk;
  CLI::App app{
      "Sends MESSAGE (for example \"ShowSM/P1/\") on the status pipe of the host root "
      "(QVK_HOST_ROOT) as a driver plug-in does"};
  bool no_wait = false;
  bool open_only = false;
  uid_t uid = 0;
  std::string message;
  auto* as_uid = app.add_option("--as-uid", uid, "send as this user (needs the right to change)");
  app.add_flag("--no-wait", no_wait, "do not wait for the monitor's answer");
  auto* open = app.add_flag("--open-only", open_only,
                            "only open the pipe; the exit code is the Win32 error (low 8 bits)");
  auto* text = app.add_option("MESSAGE", message, "the status word and its fields");
  open->excludes(text);
  if (const auto code = cli::ParseCommandLine(app, argc, argv)) return *code;
  if (!open_only && message.empty())
    return cli::UsageError("qvk_status_send", "MESSAGE or --open-only is required", app.help());
  if (*as_uid && !BecomeUser(uid)) {
    std::fprintf(stderr, "qvk_status_send: cannot become user %u\n", static_cast<unsigned>(uid));
    return cli::kExitFailed;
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
  const std::u16string word = text::ToUtf16(message);
  const bool done = no_wait ? driver::PostStatusMonitorMessage(word)
                            : driver::SendStatusMonitorMessage(word, true);
  return done ? 0 : 1;
}
