#pragma once
// Internal helpers of platform/ipc: an owned file descriptor and byte locks
// that belong to an open file description (released when it is closed, also
// when the process dies), so that other processes can see what is alive.
#include <sys/types.h>

#include <utility>

namespace qvk::ipc::detail {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opens (creating when asked) a lock file, close-on-exec.
UniqueFd OpenLockFile(const char* path, bool create);

bool TryLockByte(int fd, off_t byte, bool exclusive);
bool LockByteWaiting(int fd, off_t byte, bool exclusive);
void UnlockByte(int fd, off_t byte);
// True when another open description holds any lock on the byte.
bool IsByteLockedByOthers(int fd, off_t byte);

// Maps errno of a failed system call to the nearest Win32 error.
unsigned MapErrno(int error);

}  // namespace qvk::ipc::detail
