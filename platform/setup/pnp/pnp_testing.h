#pragma once
// Test knobs of the Plug and Play manager.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qvk::setup {

// The next `runs` installs of present devices make no queue, as with a
// device slow to come up; a later run makes it. Kept in the machine's
// registry, so that it holds for the programs a test starts.
void HoldQueuesBackForTesting(uint32_t runs);
// CM_Locate_DevNodeW (then CM_Reenumerate_DevNode) answer `result` in this
// process until reset with CR_SUCCESS.
void FailLocateForTesting(uint32_t result);
void FailReenumerateForTesting(uint32_t result);

// Records every UpdateDriverForPlugAndPlayDevicesW of this process while it
// lives: the hardware id, the INF path and the flags asked.
struct DriverUpdateCall {
  std::u16string hardwareId;
  std::u16string infPath;
  uint32_t flags = 0;
  bool operator==(const DriverUpdateCall&) const = default;
};
class DriverUpdateRecorder {
 public:
  DriverUpdateRecorder();
  ~DriverUpdateRecorder();
  DriverUpdateRecorder(const DriverUpdateRecorder&) = delete;
  DriverUpdateRecorder& operator=(const DriverUpdateRecorder&) = delete;
  std::vector<DriverUpdateCall> Calls() const;
  void Record(DriverUpdateCall call);

 private:
  mutable std::mutex mutex_;
  std::vector<DriverUpdateCall> calls_;
};

}  // namespace qvk::setup
