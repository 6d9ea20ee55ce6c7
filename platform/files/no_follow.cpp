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

}  // namespace

bool AppendFileBytesNoFollow(std::u16string_view path, std::span<const uint8_t> data) {
  const auto target = OpenFolderOf(path);
  if (!target) return false;
  // Non-blocking, so that a FIFO in the file's place cannot hold the caller.
  const detail::Fd file(
      ::openat(target->folder.get(), target->leaf.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!file.ok()) {
    // A link (ELOOP) or a FIFO without a reader (ENXIO) in the file's place.
    const bool not_plain = errno == ELOOP || errno == ENXIO;
    return detail::Refuse(not_plain ? ERROR_ACCESS_DENIED : sys::Win32ErrorFromErrno(errno));
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    return detail::Refuse(ERROR_ACCESS_DENIED);
  }
  if (!detail::WriteAll(file.get(), data)) return detail::Refuse(sys::Win32ErrorFromErrno(errno));
  return true;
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
