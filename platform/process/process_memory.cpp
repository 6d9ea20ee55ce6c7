/*
 * Copies a block out of another process and tells the kernel which process may read the caller's
 * own memory. A read resolves the handle through WithRunningProcess, copies in rounds inside that
 * callback and turns the outcome into a last error. The permission is separate state: the last id
 * named is kept in an atomic.
 */
#include "platform/process/process_memory.h"

#include <sys/prctl.h>
#include <sys/uio.h>

#include <atomic>
#include <cerrno>

#include "platform/process/process_internal.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"

namespace qvk::process {
namespace {

std::atomic<uint32_t> memory_reader{0};

// The kernel may stop at a page it cannot read; each round takes the rest.
void CopyFrom(pid_t pid, const void* address, uint8_t* buffer, size_t size, size_t* copied,
              uint32_t* error) {
  while (*copied < size) {
    iovec local{buffer + *copied, size - *copied};
    iovec remote{const_cast<uint8_t*>(static_cast<const uint8_t*>(address)) + *copied,
                 size - *copied};
    const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes also ends the loop, as a repeat could spin forever. errno is looked at only for a
    // negative result, since success leaves it meaningless.
    if (got <= 0) {
      *error = got < 0 && errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_PARTIAL_COPY;
      return;
    }
    *copied += static_cast<size_t>(got);
  }
}

}  // namespace

bool ReadProcessMemory(HANDLE process, const void* address, void* buffer, size_t size,
                       size_t* bytes_read) {
  if (bytes_read) *bytes_read = 0;
  if (size != 0 && !buffer) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  size_t copied = 0;
  uint32_t error = 0;
  // A size of 0 still comes through here, so a closed handle fails even an empty read.
  const uint32_t refused = WithRunningProcess(process, [&](pid_t pid) {
    CopyFrom(pid, address, static_cast<uint8_t*>(buffer), size, &copied, &error);
  });
  if (refused) error = refused;
  // Stored on failure too: 40 readable bytes out of 100 give 40 and false.
  if (bytes_read) *bytes_read = copied;
  if (error == 0) return true;
  sys::SetLastError(error);
  return false;
}

bool AllowMemoryReadsBy(uint32_t reader_id) {
  memory_reader = reader_id;
  if (::prctl(PR_SET_PTRACER, static_cast<unsigned long>(reader_id), 0, 0, 0) == 0) return true;
  if (errno == EINVAL) return true;  // no Yama: any process of ours may read us
  sys::SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

uint32_t MemoryReaderAllowed() { return memory_reader; }

}  // namespace qvk::process
