// A tiny shared object for the module tests: one plain export, and exports
// that report where the module finds itself from inside.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/process/module.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

QVK_EXPORT int QvkTestModuleAnswer(int x) { return 2 * x + 1; }

// Copies the module's own path (UTF-8) into `buffer`; returns its length.
QVK_EXPORT size_t QvkTestModuleOwnPath(char* buffer, size_t size) {
  const std::string path = qvk::process::OwnModulePath().string();
  if (size) {
    const size_t n = std::min(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
  }
  return path.size();
}

QVK_EXPORT const void* QvkTestModuleHandle() { return qvk::process::OwnModuleHandle(); }
