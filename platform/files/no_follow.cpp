#include "platform/files/no_follow.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/posix_io.h"
#include "platform/system/host_root.h"
#include "platform/text/text.h"

namespace qvk::files {
namespace {

struct FolderAndLeaf {
  detail::Fd folder;
  std::string leaf;
};

// The folder of `path` opened from the host root one real folder at a time.
std::optional<FolderAndLeaf> OpenFolderOf(std::u16string_view path) {
  const auto host = detail::Resolve(path);
  if (!host) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : host->lexically_relative(sys::HostRoot())) parts.push_back(part.string());
  if (parts.empty() || parts.front() == "..") {
    detail::Refuse(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  detail::Fd folder(::open(sys::HostRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; folder.ok() && i + 1 < parts.size(); ++i) {
    folder = detail::Fd(
        ::openat(folder.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!folder.ok()) {
    detail::Refuse(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  return FolderAndLeaf{std::move(folder), parts.back()};
}

// The leaf of `target` opened with `flags`, when it is a plain file with a
// single name; a closed descriptor (the last error set) otherwise.
// Non-blocking, so that a FIFO in the file's place cannot hold the caller.
detail::Fd OpenPlainFileNoFollow(const FolderAndLeaf& target, int flags) {
  detail::Fd file(::openat(target.folder.get(), target.leaf.c_str(),
                           O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0644));
  if (!file.ok()) {
    // A link (ELOOP), a FIFO without a reader (ENXIO) or, created
    // exclusively, anything (EEXIST) in the file's place.
    const bool not_plain = errno == ELOOP || errno == ENXIO || errno == EEXIST;
    detail::Refuse(not_plain ? ERROR_ACCESS_DENIED : sys::Win32ErrorFromErrno(errno));
    return file;
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    detail::Refuse(ERROR_ACCESS_DENIED);
    return detail::Fd(-1);
  }
  return file;
}

bool WriteToPlainFile(const detail::Fd& file, std::span<const uint8_t> data) {
  if (!detail::WriteAll(file.get(), data)) return detail::Refuse(sys::Win32ErrorFromErrno(errno));
  return true;
}

}  // namespace

bool AppendFileBytesNoFollow(std::u16string_view path, std::span<const uint8_t> data) {
  const auto target = OpenFolderOf(path);
  if (!target) return false;
  const detail::Fd file = OpenPlainFileNoFollow(*target, O_APPEND | O_CREAT);
  return file.ok() && WriteToPlainFile(file, data);
}

bool WriteFileBytesNoFollow(std::u16string_view path, std::span<const uint8_t> data) {
  const auto target = OpenFolderOf(path);
  if (!target) return false;
  // Opened without O_TRUNC: the file is emptied only once it is known to be plain.
  const detail::Fd file = OpenPlainFileNoFollow(*target, O_CREAT);
  if (!file.ok()) return false;
  if (::ftruncate(file.get(), 0) != 0) return detail::Refuse(sys::Win32ErrorFromErrno(errno));
  return WriteToPlainFile(file, data);
}

bool CreateFileNoFollow(std::u16string_view path, std::span<const uint8_t> data) {
  const auto target = OpenFolderOf(path);
  if (!target) return false;
  if (::unlinkat(target->folder.get(), target->leaf.c_str(), 0) != 0 && errno != ENOENT) {
    return detail::Refuse(ERROR_ACCESS_DENIED);  // a folder, or what may not be removed
  }
  const detail::Fd file = OpenPlainFileNoFollow(*target, O_CREAT | O_EXCL);
  return file.ok() && WriteToPlainFile(file, data);
}

bool DeleteFileNoFollow(std::u16string_view path) {
  const auto target = OpenFolderOf(path);
  if (!target) return false;
  if (::unlinkat(target->folder.get(), target->leaf.c_str(), 0) != 0) {
    return detail::Refuse(sys::Win32ErrorFromErrno(errno));
  }
  return true;
}

std::optional<std::vector<std::u16string>> ListFolderNoFollow(std::u16string_view folder) {
  const auto target = OpenFolderOf(folder);
  if (!target) return std::nullopt;
  const int fd = ::openat(target->folder.get(), target->leaf.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    detail::Refuse(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    detail::Refuse(sys::Win32ErrorFromErrno(errno));
    return std::nullopt;
  }
  std::vector<std::u16string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.push_back(text::ToUtf16(name));
  }
  ::closedir(dir);
  return names;
}

bool RemoveFolderNoFollow(std::u16string_view path) {
  const auto target = OpenFolderOf(path);
  if (!target) return false;
  if (::unlinkat(target->folder.get(), target->leaf.c_str(), AT_REMOVEDIR) != 0) {
    return detail::Refuse(errno == ENOTDIR ? ERROR_DIRECTORY : sys::Win32ErrorFromErrno(errno));
  }
  return true;
}

}  // namespace qvk::files
