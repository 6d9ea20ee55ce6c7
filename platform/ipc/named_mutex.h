#pragma once
// Named mutexes shared by the processes of one host root, as CreateMutexW
// gives them. A name exists while any process has a handle on it; ownership
// belongs to a thread and is recursive. A process that ends releases what it
// owned.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ipc/wait.h"

namespace qvk::ipc {

namespace detail {
class UniqueFd;
struct MutexCore;
}  // namespace detail

class NamedMutex {
 public:
  // The last error is ERROR_ALREADY_EXISTS when a handle on the name was
  // already open (in this or another process), else ERROR_SUCCESS. As on
  // Windows, `initially_owned` is ignored for a mutex that existed.
  static std::unique_ptr<NamedMutex> Create(std::u16string_view name, bool initially_owned);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // WaitForSingleObject: true once the calling thread owns the mutex; false
  // with WAIT_TIMEOUT when the time ran out.
  bool Wait(uint32_t timeout_ms);
  // ReleaseMutex: ERROR_NOT_OWNER when the calling thread does not own it.
  bool Release();

 private:
  NamedMutex(std::unique_ptr<detail::UniqueFd> handle, std::shared_ptr<detail::MutexCore> core);
  std::unique_ptr<detail::UniqueFd> handle_;  // holds the "a handle is open" lock
  std::shared_ptr<detail::MutexCore> core_;
};

}  // namespace qvk::ipc
