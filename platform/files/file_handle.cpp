/*
 * Keeps a POSIX descriptor behind a Win32-like handle. The three factories go through OpenHost,
 * which maps the path, opens it and records device and inode as the file's identity. Reads, writes
 * and seeks then share the descriptor's position, and a closed handle is marked by -1.
 * DeleteFileIfSame later compares a recorded identity with what the name stands for.
 */
#include "platform/files/file_handle.h"

#include <sys/stat.h>

#include "platform/files/posix_io.h"

namespace qvk::files {
namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

FileHandle::~FileHandle() { Close(); }

// The source gives up its descriptor, so that just one destructor closes it; its identity stays
// readable.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), identity_(other.identity_) {
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test, assigning a handle to itself would close its own file.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    identity_ = other.identity_;
    other.fd_ = -1;
  }
  return *this;
}

FileHandle FileHandle::OpenHost(std::u16string_view path, int flags,
                                uint32_t (*refusal)(int error)) {
  FileHandle file;
  const auto host = detail::Resolve(path);
  if (!host) return file;
  // O_CLOEXEC keeps the descriptor from programs started later. The mode 0600 counts only when the
  // call creates the file.
  const int fd = ::open(host->c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) {
    // errno is read again below when the answer is 0, so a refusal function must not change it.
    const uint32_t code = refusal(errno);
    if (code != 0) {
      detail::Refuse(code);
    } else {
      detail::Fail(errno, *host);
    }
    return file;
  }
  struct stat st {};
  ::fstat(fd, &st);
  file.fd_ = fd;
  file.identity_ = IdentityOf(st);
  return file;
}

FileHandle FileHandle::CreateNew(std::u16string_view path) {
  // CREATE_NEW on a taken name reports ERROR_FILE_EXISTS, not ERROR_ALREADY_EXISTS.
  return OpenHost(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                  [](int error) { return error == EEXIST ? uint32_t{ERROR_FILE_EXISTS} : 0u; });
}

FileHandle FileHandle::CreateAlways(std::u16string_view path) {
  // Opening a folder for writing gives EISDIR, and O_NOFOLLOW gives ELOOP for a link as the last
  // part; both become access denied.
  FileHandle file = OpenHost(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, [](int error) {
    return error == EISDIR || error == ELOOP ? uint32_t{ERROR_ACCESS_DENIED} : 0u;
  });
  if (file.IsOpen())
    ::fchmod(file.fd_, S_IRUSR | S_IWUSR);  // an existing file keeps no wider rights
  return file;
}

FileHandle FileHandle::OpenForReading(std::u16string_view path) {
  FileHandle file = OpenHost(path, O_RDONLY, [](int) { return 0u; });
  struct stat st {};
  // A read-only open of a folder succeeds on POSIX, so the kind has to be checked afterwards.
  if (file.IsOpen() && (::fstat(file.fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    file.Close();
    detail::Refuse(ERROR_ACCESS_DENIED);
  }
  return file;
}

bool FileHandle::Write(std::span<const uint8_t> data) {
  if (fd_ < 0) return detail::Refuse(ERROR_INVALID_HANDLE);
  if (!detail::WriteAll(fd_, data)) return detail::Refuse(sys::Win32ErrorFromErrno(errno));
  return true;
}

// Repeats short reads until the buffer is full or the file ends. A failure midway still returns
// the bytes already read and sets the last error, which reaching the end does not.
size_t FileHandle::Read(std::span<uint8_t> dest) {
  if (fd_ < 0) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  size_t done = 0;
  while (done < dest.size()) {
    const ssize_t n = ::read(fd_, dest.data() + done, dest.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) sys::SetLastError(sys::Win32ErrorFromErrno(errno));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool FileHandle::SeekTo(uint64_t offset) {
  if (fd_ < 0) return detail::Refuse(ERROR_INVALID_HANDLE);
  // An offset beyond off_t's range turns negative and is refused; one past the end of the file is
  // accepted.
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return detail::Refuse(ERROR_INVALID_PARAMETER);
  }
  return true;
}

std::optional<uint64_t> FileHandle::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return static_cast<uint64_t>(st.st_size);
}

// May be called repeatedly: the -1 makes a second call, or the destructor, do nothing.
void FileHandle::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool DeleteFileIfSame(std::u16string_view path, const FileIdentity& identity) {
  const auto host = detail::Resolve(path);
  if (!host) return false;
  struct stat st {};
  // lstat looks at the name itself, so a link put there is refused as not a regular file, even if
  // it leads to the same file.
  if (::lstat(host->c_str(), &st) != 0) return detail::Fail(errno, *host);
  if (!S_ISREG(st.st_mode) || IdentityOf(st) != identity) {
    return detail::Refuse(ERROR_ACCESS_DENIED);
  }
  if (::unlink(host->c_str()) != 0) return detail::Fail(errno, *host);
  return true;
}

}  // namespace qvk::files
