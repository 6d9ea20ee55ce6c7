/*
 * Keeps a map from thread id to job context, together with the output callback and a small memory
 * buffer, under one mutex. Pointers to a context are used after the lock is released; this works
 * because map entries do not move when other threads add or remove theirs. Such a pointer ends
 * with Remove for its id.
 */
#include "driver/cardfm/frame/job_registry.h"

#include <cstring>

#include "platform/system/system.h"

namespace qvk::cardfm {

JobRegistry& JobRegistry::Instance() {
  static JobRegistry registry;
  return registry;
}

JobContext* JobRegistry::Find(uint32_t thread_id) {
  std::lock_guard lock(mutex_);
  const auto it = jobs_.find(thread_id);
  return it == jobs_.end() ? nullptr : &it->second;
}

JobContext* JobRegistry::FindCurrent() { return Find(sys::GetCurrentThreadId()); }

JobContext& JobRegistry::FindOrAdd(uint32_t thread_id, bool* added) {
  std::lock_guard lock(mutex_);
  const auto [it, inserted] = jobs_.try_emplace(thread_id);
  if (added) *added = inserted;
  return it->second;
}

void JobRegistry::Remove(uint32_t thread_id) {
  std::map<uint32_t, JobContext>::node_type node;
  {
    std::lock_guard lock(mutex_);
    // Extracting an id that is not there gives an empty node, so removing twice is harmless.
    node = jobs_.extract(thread_id);
  }
  // `node` goes here: files closed and deleted, colour library freed.
}

size_t JobRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

OutputCallback JobRegistry::Callback() const {
  std::lock_guard lock(mutex_);
  return callback_;
}

void JobRegistry::SetCallback(OutputCallback callback) {
  std::lock_guard lock(mutex_);
  callback_ = callback;
}

void JobRegistry::EmptyMemoryChannel() {
  std::lock_guard lock(mutex_);
  memory_fill_ = 0;
}

void JobRegistry::AppendToMemoryChannel(const uint8_t* data, uint32_t size) {
  std::lock_guard lock(mutex_);
  // Comparing with the room left avoids a sum that could wrap, and the fill never passes 256. At a
  // fill of 250, a block of 7 is dropped whole while one of 6 still fits.
  if (!data || size > kMemoryChannelSize - memory_fill_) return;
  std::memcpy(memory_.data() + memory_fill_, data, size);
  memory_fill_ += size;
}

std::vector<uint8_t> JobRegistry::MemoryChannel() const {
  std::lock_guard lock(mutex_);
  return {memory_.begin(), memory_.begin() + memory_fill_};
}

}  // namespace qvk::cardfm
