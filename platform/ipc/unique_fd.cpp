#include "platform/ipc/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/win32_errors.h"

namespace qvk::ipc::detail {
namespace {

bool SetLock(int fd, off_t byte, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (::fcntl(fd, command, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

UniqueFd OpenLockFile(const char* path, bool create) {
  const int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW;
  return UniqueFd(::open(path, flags, 0644));
}

bool TryLockByte(int fd, off_t byte, bool exclusive) {
  return SetLock(fd, byte, exclusive ? F_WRLCK : F_RDLCK, F_OFD_SETLK);
}

bool LockByteWaiting(int fd, off_t byte, bool exclusive) {
  return SetLock(fd, byte, exclusive ? F_WRLCK : F_RDLCK, F_OFD_SETLKW);
}

void UnlockByte(int fd, off_t byte) { SetLock(fd, byte, F_UNLCK, F_OFD_SETLK); }

bool IsByteLockedByOthers(int fd, off_t byte) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

unsigned MapErrno(int error) {
  switch (error) {
    case ENOENT:
    case ECONNREFUSED:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EPIPE:
    case ECONNRESET:
      return ERROR_NO_DATA;
    case ENOMEM:
    case ENOBUFS:
    case EMSGSIZE:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_INVALID_HANDLE;
  }
}

}  // namespace qvk::ipc::detail
