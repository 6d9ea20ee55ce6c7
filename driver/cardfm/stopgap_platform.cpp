#include "driver/cardfm/stopgap_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::cardfm::stopgap {
namespace {

std::optional<std::filesystem::path> Host(std::u16string_view windows_path) {
  auto host = files::HostPath(windows_path);
  if (!host) sys::SetLastError(ERROR_INVALID_NAME);
  return host;
}

uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

}  // namespace

std::u16string GetTempPathW() {
  const std::u16string folder = files::KnownFolderPath(files::KnownFolder::Temp);
  files::EnsureWindowsFolder(folder);
  return folder + u"\\";
}

std::u16string GetTempFileNameW(std::u16string_view folder, std::u16string_view prefix,
                                uint32_t unique) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", unique & 0xFFFFu);
  std::u16string name(folder);
  if (!name.empty() && name.back() != u'\\') name += u'\\';
  name += prefix.substr(0, 3);
  name += text::ToUtf16(digits);
  name += u".tmp";
  return name;
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), identity_(other.identity_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    identity_ = other.identity_;
    other.fd_ = -1;
  }
  return *this;
}

File File::CreateNew(std::u16string_view windows_path) {
  File file;
  const auto host = Host(windows_path);
  if (!host) return file;
  file.fd_ = ::open(host->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file.fd_ < 0) {
    sys::SetLastError(ErrorFromErrno(errno));
    return file;
  }
  struct stat st {};
  if (::fstat(file.fd_, &st) == 0) file.identity_ = {st.st_dev, st.st_ino};
  return file;
}

bool File::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sys::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

size_t File::Read(void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool File::SeekTo(uint64_t offset) {
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::optional<uint64_t> File::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FileExists(std::u16string_view windows_path) {
  const auto host = Host(windows_path);
  struct stat st {};
  return host && ::lstat(host->c_str(), &st) == 0;
}

bool DeleteFileW(std::u16string_view windows_path) {
  const auto host = Host(windows_path);
  struct stat st {};
  if (!host || ::lstat(host->c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    sys::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return ::unlink(host->c_str()) == 0;
}

bool DeleteFileIfSame(std::u16string_view windows_path, const FileIdentity& identity) {
  const auto host = Host(windows_path);
  struct stat st {};
  if (!host || ::lstat(host->c_str(), &st) != 0) return false;
  if (st.st_dev != identity.device || st.st_ino != identity.inode || !S_ISREG(st.st_mode)) {
    return false;
  }
  return ::unlink(host->c_str()) == 0;
}

ModuleHandle LoadLibraryW(const std::filesystem::path& folder, std::u16string_view file_name) {
  std::string name = text::ToUtf8(file_name);
  if (name.size() > 4 && text::EqualsIgnoreCase(file_name.substr(file_name.size() - 4), u".dll")) {
    name.resize(name.size() - 4);
  }
  void* module = ::dlopen((folder / (name + ".so")).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) sys::SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  void* address = module ? ::dlsym(module, name) : nullptr;
  if (!address) sys::SetLastError(ERROR_PROC_NOT_FOUND);
  return address;
}

bool FreeLibrary(ModuleHandle module) { return module && ::dlclose(module) == 0; }

uintptr_t OwnModuleBase() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OwnModuleBase), &info) == 0) return 0;
  return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

std::filesystem::path OwnModulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OwnModulePath), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  auto path = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::filesystem::path(info.dli_fname) : path;
}

}  // namespace qvk::cardfm::stopgap
