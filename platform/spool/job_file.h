#pragma once
// A job's data file read one segment at a time, so that a job of any size
// costs one segment of memory on its way to a port or a copy. Shared by the
// spooler's source files only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace qvk::spool {

// The bytes read from a job's file and handed on at a time.
inline constexpr size_t kJobSegmentBytes = 64 * 1024;

class JobFile {
 public:
  explicit JobFile(const std::filesystem::path& path);
  ~JobFile();
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;

  bool open() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }
  // Why the file did not open: the errno value (ENOENT for a job whose data
  // is gone, EISDIR for one that is no regular file).
  int openError() const { return open_error_; }
  // Hands each segment in order to `take` until it returns false. False
  // when `take` refused one, or a segment could not be read (readFailed()).
  bool ForEachSegment(const std::function<bool(std::span<const uint8_t>)>& take);
  // Writes the rest of the file to `out`: inside the kernel where both are
  // files that allow it (the page cache copied once, not out to a segment
  // and back), else segment by segment. 0, or the errno value of the write
  // that failed; a read that failed sets readFailed().
  int CopyTo(int out);
  bool readFailed() const { return read_failed_; }
  uint64_t done() const { return done_; }

 private:
  int fd_ = -1;
  int open_error_ = 0;
  uint64_t size_ = 0;
  uint64_t done_ = 0;
  bool read_failed_ = false;
};

}  // namespace qvk::spool
