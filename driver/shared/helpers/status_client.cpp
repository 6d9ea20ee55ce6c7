#include "driver/shared/helpers/status_client.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/ipc/named_pipe.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::driver {
namespace {

constexpr int kMaxRetries = 5;
constexpr uint32_t kRetryPauseMs = 100;
constexpr uint32_t kBusyWaitMs = 20000;
constexpr size_t kReplyReadBytes = 256;

// The consent followed by a NUL in the zero-filled reply buffer.
constexpr size_t kConsentBytes = (kConsentReply.size() + 1) * sizeof(char16_t);
bool IsConsent(const std::array<uint8_t, 512>& reply) {
  return text::TextFromUtf16Le(std::span(reply).first(kConsentBytes), text::Utf16End::AtNul) ==
         kConsentReply;
}

std::unique_ptr<ipc::PipeClient> OpenStatusPipe() {
  int attempts = 0;
  for (;;) {
    if (auto pipe = ipc::PipeClient::Open(kStatusPipeName)) return pipe;
    const uint32_t error = sys::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PIPE_BUSY) return nullptr;
    if (attempts == kMaxRetries) return nullptr;
    if (error == ERROR_FILE_NOT_FOUND) {
      ++attempts;
      sys::Sleep(kRetryPauseMs);
    } else if (!ipc::WaitNamedPipe(kStatusPipeName, kBusyWaitMs)) {
      return nullptr;
    }
  }
}

// Opens the pipe and writes the message (up to its first NUL, with the
// terminator); the pipe to read the reply from, or null when it was not delivered.
std::unique_ptr<ipc::PipeClient> DeliverMessage(std::u16string_view message) {
  auto pipe = OpenStatusPipe();
  if (!pipe || !pipe->SetReadMode(ipc::ReadMode::Message)) return nullptr;
  message = message.substr(0, message.find(u'\0'));
  const std::vector<uint8_t> request = text::Utf16LeBytes(std::u16string(message) + u'\0');
  uint32_t written = 0;
  if (!pipe->Write(request, &written) || written != request.size()) return nullptr;
  return pipe;
}

}  // namespace

bool SendStatusMonitorMessage(std::u16string_view message, bool wait_for_reply) {
  const auto pipe = DeliverMessage(message);
  if (!pipe || !wait_for_reply) return false;
  std::array<uint8_t, 512> reply{};
  uint32_t read = 0;
  if (!pipe->Read(std::span<uint8_t>(reply.data(), kReplyReadBytes), &read)) return false;
  return IsConsent(reply);
}

bool PostStatusMonitorMessage(std::u16string_view message) {
  return DeliverMessage(message) != nullptr;
}

}  // namespace qvk::driver
