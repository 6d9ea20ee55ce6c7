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
    if (n <= 0) {
      read_failed_ = true;
      return false;
    }
    if (!take({segment.data(), static_cast<size_t>(n)})) return false;
    done_ += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace qvk::spool
