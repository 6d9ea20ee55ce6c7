#include "platform/ipc/named_mutex.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ipc/endpoint.h"
#include "platform/ipc/unique_fd.h"
#include "platform/system/system.h"

namespace qvk::ipc {
namespace detail {
namespace {

// Bytes of a mutex's lock file: 0 is held (shared) by every open handle,
// 1 guards the check-and-open of a new handle, 2 is held by the owner.
constexpr off_t kHandlesByte = 0;
constexpr off_t kGuardByte = 1;
constexpr off_t kMutexOwnerByte = 2;
constexpr auto kOwnerPollInterval = std::chrono::milliseconds(2);

std::string MutexFile(std::u16string_view name) { return SyncEndpoint(name).string() + ".mutex"; }

}  // namespace

// The state of one name in this process, shared by its handles.
struct MutexCore {
  std::mutex mutex;
  std::condition_variable released;
  UniqueFd ownerFd;  // holds the owner byte while a thread of this process owns it
  uint32_t ownerThread = 0;
  uint32_t recursion = 0;

  static std::shared_ptr<MutexCore> For(const std::string& file) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::weak_ptr<MutexCore>> registry;
    std::lock_guard lock(registry_mutex);
    auto& slot = registry[file];
    if (auto core = slot.lock()) return core;
    auto core = std::make_shared<MutexCore>();
    core->ownerFd = OpenLockFile(file.c_str(), true);
    slot = core;
    return core;
  }
};

}  // namespace detail

std::unique_ptr<NamedMutex> NamedMutex::Create(std::u16string_view name, bool initially_owned) {
  const std::string file = detail::MutexFile(name);
  auto handle = std::make_unique<detail::UniqueFd>(detail::OpenLockFile(file.c_str(), true));
  if (!*handle) {
    sys::SetLastError(detail::MapErrno(errno));
    return nullptr;
  }
  detail::LockByteWaiting(handle->get(), detail::kGuardByte, true);
  const bool existed = detail::IsByteLockedByOthers(handle->get(), detail::kHandlesByte);
  const bool opened = detail::TryLockByte(handle->get(), detail::kHandlesByte, false);
  detail::UnlockByte(handle->get(), detail::kGuardByte);
  auto core = detail::MutexCore::For(file);
  if (!opened || !core->ownerFd) {
    sys::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::unique_ptr<NamedMutex> mutex(new NamedMutex(std::move(handle), std::move(core)));
  if (initially_owned && !existed) mutex->Wait(INFINITE);
  sys::SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return mutex;
}

NamedMutex::NamedMutex(std::unique_ptr<detail::UniqueFd> handle,
                       std::shared_ptr<detail::MutexCore> core)
    : handle_(std::move(handle)), core_(std::move(core)) {}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::Wait(uint32_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto out_of_time = [&] { return timeout_ms != INFINITE && Clock::now() >= deadline; };
  const uint32_t self = sys::GetCurrentThreadId();
  std::unique_lock lock(core_->mutex);
  if (core_->ownerThread == self) {
    ++core_->recursion;
    return true;
  }
  const auto free = [&] { return core_->ownerThread == 0; };
  if (timeout_ms == INFINITE) {
    core_->released.wait(lock, free);
  } else if (!core_->released.wait_until(lock, deadline, free)) {
    sys::SetLastError(WAIT_TIMEOUT);
    return false;
  }
  // Claimed in this process; now win it from the other processes.
  core_->ownerThread = self;
  while (!detail::TryLockByte(core_->ownerFd.get(), detail::kMutexOwnerByte, true)) {
    if (out_of_time()) {
      core_->ownerThread = 0;
      lock.unlock();
      core_->released.notify_one();
      sys::SetLastError(WAIT_TIMEOUT);
      return false;
    }
    lock.unlock();
    std::this_thread::sleep_for(detail::kOwnerPollInterval);
    lock.lock();
  }
  core_->recursion = 1;
  return true;
}

bool NamedMutex::Release() {
  std::unique_lock lock(core_->mutex);
  if (core_->ownerThread != sys::GetCurrentThreadId()) {
    sys::SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--core_->recursion == 0) {
    detail::UnlockByte(core_->ownerFd.get(), detail::kMutexOwnerByte);
    core_->ownerThread = 0;
    lock.unlock();
    core_->released.notify_one();
  }
  return true;
}

}  // namespace qvk::ipc
