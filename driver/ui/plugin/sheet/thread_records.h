#pragma once
// A process-wide table of working copies keyed by the id of the UI thread
// that edits them, under one lock: a dialog or sheet finds its own copy by
// the thread it runs on, so that sheets on two threads never share one.
// An entry is read and written only by its own thread; Find's pointer
// stays valid until the entry is erased.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace qvk::driver {

template <typename Record>
class ThreadRecordTable {
 public:
  std::optional<Record> Get(uint32_t thread_id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(thread_id);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }
  // Insert or replace.
  void Put(uint32_t thread_id, const Record& record) {
    std::lock_guard lock(mutex_);
    entries_[thread_id] = record;
  }
  // Inserts only when the thread has no entry yet; true when it inserted.
  bool Insert(uint32_t thread_id, const Record& record) {
    std::lock_guard lock(mutex_);
    return entries_.try_emplace(thread_id, record).second;
  }
  // True when there was an entry.
  bool Erase(uint32_t thread_id) {
    std::lock_guard lock(mutex_);
    return entries_.erase(thread_id) != 0;
  }
  Record* Find(uint32_t thread_id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(thread_id);
    return found == entries_.end() ? nullptr : &found->second;
  }

 private:
  std::mutex mutex_;
  std::map<uint32_t, Record> entries_;
};

}  // namespace qvk::driver
