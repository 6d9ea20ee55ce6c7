#pragma once
// Test hooks of the system service: what the simulated host reports, and
// the debug output a test captures.
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/system.h"

namespace qvk::sys {

// GetOsVersion and GetNativeArchitecture answer these until the reset.
void SetHostForTesting(const OsVersion& version, Architecture arch);
void ResetHostForTesting();

// Collects the debug output of every thread while it lives.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  std::vector<std::string> Lines() const;  // UTF-8, one per call
  std::string Text() const;                // all calls concatenated

 private:
  friend void OutputDebugStringA(std::string_view);
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace qvk::sys
