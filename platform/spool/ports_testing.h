#pragma once
// Test hooks of the spooler's port monitors: what crossed XcvData, and
// commands made to answer a failing status.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::spool {

// One XcvData call that reached a monitor.
struct XcvDataCall {
  std::u16string monitor;
  std::u16string port;  // empty on a ",XcvMonitor" handle
  std::u16string command;
  std::vector<uint8_t> input;
};

// Records every XcvData of this process that reaches a monitor, while it lives.
class XcvDataRecorder {
 public:
  XcvDataRecorder();
  ~XcvDataRecorder();
  XcvDataRecorder(const XcvDataRecorder&) = delete;
  XcvDataRecorder& operator=(const XcvDataRecorder&) = delete;
  std::vector<XcvDataCall> Calls() const;
  void Record(XcvDataCall call);

 private:
  mutable std::mutex mutex_;
  std::vector<XcvDataCall> calls_;
};

// The next XcvData `command` of `monitor` in this process answers `status`
// without reaching the monitor.
void FailXcvCommandForTesting(std::u16string_view monitor, std::u16string_view command,
                              uint32_t status);

}  // namespace qvk::spool
