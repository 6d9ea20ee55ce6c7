/*
 * Reads a job's data file in order, either handing segments to a callback or copying to a
 * descriptor. Both ways advance done_ towards the size taken at opening, so CopyTo can begin
 * inside the kernel and finish through ForEachSegment.
 */
#include "platform/spool/job_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qvk::spool {

JobFile::JobFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    size_ = static_cast<uint64_t>(st.st_size);
    return;
  }
  // A descriptor that opened but is no regular file is reported as EISDIR and closed, so open() is
  // false for it.
  open_error_ = fd_ >= 0 ? EISDIR : errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

JobFile::~JobFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool JobFile::ForEachSegment(const std::function<bool(std::span<const uint8_t>)>& take) {
  std::vector<uint8_t> segment(kJobSegmentBytes);
  while (done_ < size_) {
    const ssize_t n = ::read(fd_, segment.data(), segment.size());
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 here means the file ended before its recorded size, which counts as a failed
    // read.
    if (n <= 0) {
      read_failed_ = true;
      return false;
    }
    if (!take({segment.data(), static_cast<size_t>(n)})) return false;
    // Counted only after `take` accepted the segment.
    done_ += static_cast<uint64_t>(n);
  }
  return true;
}

int JobFile::CopyTo(int out) {
  bool in_kernel = true;
  while (in_kernel && done_ < size_) {
    // Null offsets make the call move both descriptors' own positions, so the segment loop can
    // carry on exactly where this one stopped.
    const ssize_t n = ::copy_file_range(fd_, nullptr, out, nullptr, size_ - done_, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      done_ += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) {
      read_failed_ = true;  // the file ended early
      return 0;
    }
    // Not between these two (another file system, a device, a pipe): the
    // bytes go through a segment; any other failure is the write's.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
        errno != EBADF && errno != EPERM)
      return errno;
    in_kernel = false;
  }
  int failure = 0;
  ForEachSegment([&](std::span<const uint8_t> segment) {
    for (size_t written = 0; written < segment.size();) {
      const ssize_t n = ::write(out, segment.data() + written, segment.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of 0 sets no errno; ENOSPC keeps it from being returned as 0, which means
        // success.
        failure = n < 0 ? errno : ENOSPC;
        return false;
      }
      written += static_cast<size_t>(n);
    }
    return true;
  });
  // Still 0 after a failed read, so callers must look at readFailed() too.
  return failure;
}

}  // namespace qvk::spool
