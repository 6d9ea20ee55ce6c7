#pragma once
// Small POSIX helpers that the file and profile functions share.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/paths.h"
#include "platform/system/system.h"

namespace qvk::files::detail {

// Maps a Windows path; one that leaves the simulated drives is a path error.
inline std::optional<std::filesystem::path> Resolve(std::u16string_view path) {
  auto host = HostPath(path);
  if (!host) sys::SetLastError(ERROR_PATH_NOT_FOUND);
  return host;
}

inline bool Refuse(uint32_t code) {
  sys::SetLastError(code);
  return false;
}

// Records a failed call on `host`; ENOENT below a missing folder is a path error.
inline bool Fail(int error, const std::filesystem::path& host) {
  uint32_t code = sys::Win32ErrorFromErrno(error);
  std::error_code ignored;
  if (error == ENOENT && !std::filesystem::is_directory(host.parent_path(), ignored)) {
    code = ERROR_PATH_NOT_FOUND;
  }
  return Refuse(code);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Reads from the current offset to the end; errno tells why on nullopt. A
// regular file comes in one read of its size into the buffer that is
// returned; a short probe then makes sure of the end (a file that grows
// meanwhile, or one that is not regular, is read on in chunks).
inline std::optional<std::vector<uint8_t>> ReadAll(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const off_t offset = S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : -1;
  std::vector<uint8_t> data(offset >= 0 && st.st_size > offset ? size_t(st.st_size - offset) : 0);
  size_t filled = 0;
  for (;;) {
    uint8_t chunk[65536];
    const bool sized = filled < data.size();
    const ssize_t n = sized ? ::read(fd, data.data() + filled, data.size() - filled)
                            : ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (!sized) data.insert(data.end(), chunk, chunk + n);
    filled += static_cast<size_t>(n);
  }
  data.resize(filled);  // a file that shrank meanwhile
  return data;
}

// How many of `wanted` bytes the disk takes now: all of them, unless a test
// has made the disk nearly full (files_testing.h).
size_t DiskRoomFor(size_t wanted);
// Counts bytes written against a test's nearly full disk.
void UseDiskRoom(size_t written);

// Writes everything at the current offset, or at `offset` when it is >= 0.
inline bool WriteAll(int fd, std::span<const uint8_t> data, off_t offset = -1) {
  size_t done = 0;
  while (done < data.size()) {
    const size_t room = DiskRoomFor(data.size() - done);
    if (room == 0) {
      errno = ENOSPC;
      return false;
    }
    const ssize_t n = offset < 0 ? ::write(fd, data.data() + done, room)
                                 : ::pwrite(fd, data.data() + done, room,
                                            offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    UseDiskRoom(static_cast<size_t>(n));
    done += static_cast<size_t>(n);
  }
  return true;
}

// flock, retried when a signal interrupts the wait.
inline bool Lock(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace qvk::files::detail
