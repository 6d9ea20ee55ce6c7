// Sends one message on the status pipe of the host root named by
// QVK_HOST_ROOT, as a driver plug-in does; optionally as another user.
//   qvk_status_send [--as-uid UID] [--no-wait] MESSAGE
//       exit 0 when the monitor answered "IDOK" (with --no-wait: when the
//       message was delivered), 1 otherwise
//   qvk_status_send [--as-uid UID] --open-only
//       exit with the Win32 error of opening the pipe (0: opened), low 8 bits;
//       a busy pipe is waited for first
//   qvk_status_send [--as-uid UID] [--no-wait] --pipe NAME MESSAGE
//       writes MESSAGE as one UTF-16 message without a terminator to the pipe
//       NAME ("\\.\pipe\" is put before a bare name), as the senders of the
//       utility's job notices do, then prints the reply, if any:
//         reply of 2048 bytes: "StartPrintJob", then 2022 zero bytes
//         no reply
//       exit 0 when the message was delivered, 1 otherwise; with --open-only
//       only opens NAME, as above
#include <grp.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/cli/command_line.h"
#include "driver/shared/helpers/status_client.h"
#include "platform/ipc/named_pipe.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace {

using namespace qvk;

constexpr int kMaxBusyWaits = 10;
constexpr uint32_t kBusyWaitMs = 20000;
// Larger than any reply a pipe of the package gives.
constexpr size_t kReplyBufferBytes = 4096;

bool BecomeUser(uid_t uid) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

std::u16string FullPipeName(const std::string& name) {
  const std::u16string wide = text::ToUtf16(name);
  if (text::EqualsIgnoreCase(std::u16string_view(wide).substr(0, ipc::kLocalPipePrefix.size()),
                             ipc::kLocalPipePrefix)) {
    return wide;
  }
  return std::u16string(ipc::kLocalPipePrefix) + wide;
}

// A busy pipe is waited for, as the plug-ins do, a few times at most.
std::unique_ptr<ipc::PipeClient> OpenWaitingWhileBusy(std::u16string_view name) {
  auto pipe = ipc::PipeClient::Open(name);
  for (int tries = 0; !pipe && sys::GetLastError() == ERROR_PIPE_BUSY && tries < kMaxBusyWaits;
       ++tries) {
    if (ipc::WaitNamedPipe(name, kBusyWaitMs)) pipe = ipc::PipeClient::Open(name);
  }
  return pipe;
}

void PrintReply(std::span<const uint8_t> reply) {
  const std::u16string units = text::TextFromUtf16Le(reply, text::Utf16End::AtNul);
  const size_t text_bytes = std::min(reply.size(), units.size() * 2);
  const auto rest = reply.subspan(text_bytes);
  const bool all_zero = std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; });
  std::printf("reply of %zu bytes: \"%s\", then %zu %s\n", reply.size(),
              text::ToUtf8(units).c_str(), rest.size(), all_zero ? "zero bytes" : "other bytes");
}

// Sends `message` to the pipe `name` without a terminator and prints the reply.
int SendToPipe(const std::u16string& name, const std::string& message, bool no_wait) {
  const auto pipe = OpenWaitingWhileBusy(name);
  const std::string shown = text::ToUtf8(name);
  if (!pipe) {
    std::fprintf(stderr, "qvk_status_send: cannot open the pipe %s (error %u)\n", shown.c_str(),
                 static_cast<unsigned>(sys::GetLastError()));
    return cli::kExitFailed;
  }
  const std::vector<uint8_t> request = text::Utf16LeBytes(text::ToUtf16(message));
  uint32_t written = 0;
  if (!pipe->SetReadMode(ipc::ReadMode::Message) || !pipe->Write(request, &written) ||
      written != request.size()) {
    std::fprintf(stderr, "qvk_status_send: cannot write to the pipe %s\n", shown.c_str());
    return cli::kExitFailed;
  }
  if (no_wait) return cli::kExitOk;
  std::vector<uint8_t> reply(kReplyBufferBytes);
  uint32_t read = 0;
  if (pipe->Read(reply, &read) && read > 0) {
    PrintReply(std::span(reply).first(read));
  } else {
    std::printf("no reply\n");
  }
  return cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Sends MESSAGE (for example \"ShowSM/P1/\") on the status pipe of the host root "
      "(QVK_HOST_ROOT) as a driver plug-in does"};
  bool no_wait = false;
  bool open_only = false;
  uid_t uid = 0;
  std::string message;
  std::string pipe_name;
  auto* as_uid = app.add_option("--as-uid", uid, "send as this user (needs the right to change)");
  app.add_flag("--no-wait", no_wait, "do not wait for the monitor's answer");
  auto* open = app.add_flag("--open-only", open_only,
                            "only open the pipe; the exit code is the Win32 error (low 8 bits)");
  app.add_option(
      "--pipe", pipe_name,
      "send to this pipe instead (\"\\\\.\\pipe\\\" is put before a bare name) and print "
      "its reply");
  auto* text = app.add_option("MESSAGE", message, "the status word and its fields");
  open->excludes(text);
  if (const auto code = cli::ParsePosixArguments(app, argc, argv)) return *code;
  if (!open_only && message.empty())
    return cli::UsageError("qvk_status_send", "MESSAGE or --open-only is required", app.help());
  if (*as_uid && !BecomeUser(uid)) {
    std::fprintf(stderr, "qvk_status_send: cannot become user %u\n", static_cast<unsigned>(uid));
    return cli::kExitFailed;
  }
  const std::u16string name =
      pipe_name.empty() ? std::u16string(driver::kStatusPipeName) : FullPipeName(pipe_name);
  if (open_only) {
    const auto pipe = OpenWaitingWhileBusy(name);
    return pipe ? 0 : static_cast<int>(sys::GetLastError() & 0xFF);
  }
  if (!pipe_name.empty()) return SendToPipe(name, message, no_wait);
  const std::u16string word = text::ToUtf16(message);
  const bool done = no_wait ? driver::PostStatusMonitorMessage(word)
                            : driver::SendStatusMonitorMessage(word, true);
  if (!done) {
    // Most often no monitor serves the pipe.
    std::fprintf(stderr, "qvk_status_send: the status monitor did not %s on the pipe %s\n",
                 no_wait ? "take the message" : "answer \"IDOK\"", text::ToUtf8(name).c_str());
    return cli::kExitFailed;
  }
  return cli::kExitOk;
}
