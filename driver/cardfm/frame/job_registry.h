#pragma once
// The process-wide registry of jobs, one per calling thread, and the few
// values the engine keeps for the whole process, all under one lock. A thread
// holds the lock only to look up, add or remove its entry or touch those
// values; the context itself is used only by its own thread.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "driver/cardfm/frame/job_context.h"

namespace qvk::cardfm {

// The routine all engine output goes through (buffer, length, block type).
using OutputCallback = int (*)(const uint8_t* buffer, uint32_t length, uint8_t type);

inline constexpr uint32_t kMemoryChannelSize = 256;

class JobRegistry {
 public:
  static JobRegistry& Instance();

  JobContext* Find(uint32_t thread_id);
  JobContext* FindCurrent();  // the calling thread's job
  // The thread's job, made (and flagged as new) when there is none.
  JobContext& FindOrAdd(uint32_t thread_id, bool* added);
  // Removes the thread's job; its resources are released outside the lock.
  void Remove(uint32_t thread_id);
  size_t Count() const;

  OutputCallback Callback() const;
  void SetCallback(OutputCallback callback);

  // The memory channel: blocks that would pass 256 bytes are dropped.
  void EmptyMemoryChannel();
  void AppendToMemoryChannel(const uint8_t* data, uint32_t size);
  std::vector<uint8_t> MemoryChannel() const;

 private:
  JobRegistry() = default;
  mutable std::mutex mutex_;
  std::map<uint32_t, JobContext> jobs_;
  OutputCallback callback_ = nullptr;
  std::array<uint8_t, kMemoryChannelSize> memory_{};
  uint32_t memory_fill_ = 0;
};

}  // namespace qvk::cardfm
