// A driver's configuration module for the spooler's tests: DrvDeviceCapabilities
// answers each capability as whoever holds the module loaded set it
// (SetCapabilityAnswer), and GDI_ERROR with ERROR_NOT_SUPPORTED for any other.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/spool/forms.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Answer {
  uint32_t count = 0;
  std::vector<uint8_t> items;  // written to the output as they are
  uint32_t error = 0;          // not 0: GDI_ERROR with this last error
};

std::mutex g_mutex;
std::map<uint16_t, Answer> g_answers;

}  // namespace

// From now on `capability` answers `count` with `items` (`size` bytes) in
// the output, or, when `error` is not 0, GDI_ERROR with that last error.
QVK_EXPORT void SetCapabilityAnswer(uint16_t capability, uint32_t count, const void* items,
                                    size_t size, uint32_t error) {
  std::lock_guard lock(g_mutex);
  const auto* bytes = static_cast<const uint8_t*>(items);
  g_answers[capability] = {count, std::vector<uint8_t>(bytes, bytes + size), error};
}

QVK_EXPORT uint32_t DrvDeviceCapabilities(qvk::spool::PrinterHandle, const char16_t*,
                                          uint16_t capability, void* output, const void*) {
  std::lock_guard lock(g_mutex);
  const auto found = g_answers.find(capability);
  if (found == g_answers.end() || found->second.error != 0) {
    qvk::sys::SetLastError(found == g_answers.end() ? qvk::ERROR_NOT_SUPPORTED
                                                    : found->second.error);
    return qvk::spool::GDI_ERROR;
  }
  if (output) std::memcpy(output, found->second.items.data(), found->second.items.size());
  return found->second.count;
}
