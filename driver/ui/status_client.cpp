#include "driver/ui/status_client.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/ipc/named_pipe.h"
#include "platform/system/system.h"

namespace qvk::driver {
namespace {

constexpr int kMaxRetries = 5;
constexpr uint32_t kRetryPauseMs = 100;
constexpr uint32_t kBusyWaitMs = 20000;
constexpr size_t kReplyReadBytes = 256;

std::vector<uint8_t> Utf16LeWithTerminator(std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * (text.size() + 1));
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// "IDOK" followed by a NUL in the zero-filled reply buffer.
bool IsConsent(const std::array<uint8_t, 512>& reply) {
  constexpr std::u16string_view kConsent(u"IDOK\0", 5);
  for (size_t i = 0; i < kConsent.size(); ++i) {
    const char16_t unit = static_cast<char16_t>(reply[2 * i] | (reply[2 * i + 1] << 8));
    if (unit != kConsent[i]) return false;
  }
  return true;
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

}  // namespace

bool SendStatusMonitorMessage(std::u16string_view message, bool waitForReply) {
  const auto pipe = OpenStatusPipe();
  if (!pipe || !pipe->SetReadMode(ipc::ReadMode::Message)) return false;
  const std::vector<uint8_t> request = Utf16LeWithTerminator(message);
  uint32_t written = 0;
  if (!pipe->Write(request, &written)) return false;
  if (!waitForReply) return false;
  std::array<uint8_t, 512> reply{};
  uint32_t read = 0;
  if (!pipe->Read(std::span<uint8_t>(reply.data(), kReplyReadBytes), &read)) return false;
  return IsConsent(reply);
}

}  // namespace qvk::driver
