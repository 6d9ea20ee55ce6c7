/*
 * Carries out Win32-style file calls on host files: a Windows path is resolved, a POSIX or
 * filesystem call does the work, and a failure becomes a last error through Fail or Refuse.
 * Whole-file reads end in ReadHostFile and plain writes in WriteWithFlags. ReplaceFileBytes
 * instead fills a temporary through FileHandle and renames it over the target, so the name stands
 * for the old bytes or the new ones. The lookups that ignore case build on one another, from a
 * name up through its parent folders.
 */
#include "platform/files/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files/file_handle.h"
#include "platform/files/files_testing.h"
#include "platform/files/paths.h"
#include "platform/files/posix_io.h"
#include "platform/services/services.h"
#include "platform/system/max_path.h"
#include "platform/system/running_programs.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::files {

namespace {

// The bytes a test's nearly full disk still takes; kDiskUnlimited: no limit.
constexpr uint64_t kDiskUnlimited = UINT64_MAX;
std::atomic<uint64_t> g_disk_room{kDiskUnlimited};

}  // namespace

// No value lifts the limit. The room is shared by the whole process, so a test that sets it has to
// lift it again.
void SetDiskRoomForTesting(std::optional<uint64_t> bytes) {
  g_disk_room = bytes.value_or(kDiskUnlimited);
}

namespace detail {

// Gives how much of a write fits, without reserving it: with 10 bytes of room, 16 wanted gives 10.
// UseDiskRoom takes off what was written.
size_t DiskRoomFor(size_t wanted) {
  const uint64_t room = g_disk_room.load();
  return room == kDiskUnlimited ? wanted : static_cast<size_t>(std::min<uint64_t>(wanted, room));
}

void UseDiskRoom(size_t written) {
  uint64_t room = g_disk_room.load();
  // A failed exchange reloads room, so the subtraction starts again from the current value. It
  // stops at zero: 3 bytes of room less 5 written leaves 0 and does not wrap round to a huge
  // number.
  while (room != kDiskUnlimited &&
         !g_disk_room.compare_exchange_weak(room, room - std::min<uint64_t>(room, written))) {
  }
}

}  // namespace detail

namespace {

namespace fs = std::filesystem;
using detail::Fail;
using detail::Fd;
using detail::Refuse;
using detail::Resolve;

// The longest folder GetTempFileNameW takes (MAX_PATH - 14).
constexpr size_t kMaxTempFolder = sys::kMaxPath - 14;

// The flags choose between emptying the file and appending to it. A file created here gets mode
// 0666 less the umask, unlike the owner-only files of FileHandle.
bool WriteWithFlags(std::u16string_view path, std::span<const uint8_t> data, int flags) {
  const auto host = Resolve(path);
  if (!host) return false;
  Fd fd(::open(host->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
  if (!fd.ok()) return Fail(errno, *host);
  if (!detail::WriteAll(fd.get(), data)) return Fail(errno, *host);
  return true;
}

// stat follows links, so a link counts as what it leads to, and a dangling one as neither file nor
// folder.
bool IsKind(std::u16string_view path, mode_t kind) {
  const auto host = HostPath(path);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// Uses at most three characters of the prefix and four hex digits: C:\Temp, card and 42 give
// C:\Temp\car002A.tmp.
std::u16string TempName(std::u16string_view folder, std::u16string_view prefix, uint16_t n) {
  std::u16string name(folder);
  if (!name.empty() && name.back() != u'\\' && name.back() != u'/') name += u'\\';
  name += prefix.substr(0, 3);
  return name + text::FormatW(u"%04X.tmp", unsigned(n));
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadFileBytes(std::u16string_view path) {
  const auto host = Resolve(path);
  if (!host) return std::nullopt;
  return ReadHostFile(*host);
}

std::optional<std::vector<uint8_t>> ReadHostFile(const std::filesystem::path& host_path) {
  Fd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) {
    Fail(errno, host_path);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    Fail(errno, host_path);
    return std::nullopt;
  }
  // Opening a folder read-only succeeds, so it has to be refused here, before the read.
  if (S_ISDIR(st.st_mode)) {
    Fail(EISDIR, host_path);
    return std::nullopt;
  }
  auto data = detail::ReadAll(fd.get());
  if (!data) Fail(errno, host_path);
  return data;
}

bool WriteFileBytes(std::u16string_view path, std::span<const uint8_t> data) {
  return WriteWithFlags(path, data, O_TRUNC);
}

bool AppendFileBytes(std::u16string_view path, std::span<const uint8_t> data) {
  return WriteWithFlags(path, data, O_APPEND);
}

// The two checks must come before unlink, which on POSIX removes the name of a file in use without
// complaint.
bool DeleteFileW(std::u16string_view path) {
  const auto host = Resolve(path);
  if (!host) return false;
  // A file a running service has loaded stays until the service stops.
  if (svc::IsHeld(host->string())) return Refuse(ERROR_SHARING_VIOLATION);
  // A program that runs cannot be deleted either.
  if (sys::IsRunningProgram(host->string())) return Refuse(ERROR_ACCESS_DENIED);
  if (::unlink(host->c_str()) != 0) return Fail(errno, *host);
  return true;
}

bool CreateDirectoryW(std::u16string_view path) {
  const auto host = Resolve(path);
  if (!host) return false;
  if (::mkdir(host->c_str(), 0777) != 0) {
    // mkdir says ENOENT for a missing parent: that is a path error.
    if (errno == ENOENT) return Refuse(ERROR_PATH_NOT_FOUND);
    return Fail(errno, *host);
  }
  return true;
}

bool RemoveDirectoryW(std::u16string_view path) {
  const auto host = Resolve(path);
  if (!host) return false;
  if (::rmdir(host->c_str()) != 0) {
    if (errno == ENOTDIR) return Refuse(ERROR_DIRECTORY);
    return Fail(errno, *host);
  }
  return true;
}

bool FileExists(std::u16string_view path) { return IsKind(path, S_IFREG); }

bool DirectoryExists(std::u16string_view path) { return IsKind(path, S_IFDIR); }

// An exact match wins. Otherwise the folder is searched for a regular file whose name differs only
// in case; the folder part is returned as given. With several such files, the first in directory
// order is taken.
std::optional<std::u16string> FindFileIgnoringCase(std::u16string_view path) {
  if (FileExists(path)) return std::u16string(path);
  const size_t name_start = NameStart(path);
  const auto host = name_start == 0 ? std::nullopt : HostPath(path);
  if (!host) return std::nullopt;
  const std::u16string_view name = path.substr(name_start);
  std::error_code ec;
  for (fs::directory_iterator it(host->parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::u16string entry_name = text::ToUtf16(it->path().filename().string());
    if (it->is_regular_file(ec) && text::EqualsIgnoreCase(entry_name, name)) {
      return std::u16string(path.substr(0, name_start)) + entry_name;
    }
  }
  return std::nullopt;
}

// Corrects the path from the top down by recursion: for C:\DATA\CARDS, where the disk holds
// C:\Data\Cards, the call for the parent gives C:\Data, and its listing then gives Cards. The
// recursion ends at a folder that exists or at an empty parent.
std::optional<std::u16string> FindFolderIgnoringCase(std::u16string_view path) {
  if (DirectoryExists(path)) return std::u16string(path);
  const std::u16string parent = ParentFolder(path);
  if (parent.empty()) return std::nullopt;
  const std::optional<std::u16string> found = FindFolderIgnoringCase(parent);
  if (!found) return std::nullopt;
  const std::u16string_view name = PathFileName(path);
  for (const FolderEntry& entry : ListFolder(*found).value_or(std::vector<FolderEntry>())) {
    if (entry.folder && text::EqualsIgnoreCase(entry.name, name))
      return InFolder(*found, entry.name);
  }
  return std::nullopt;
}

// Falls back in steps: an unknown folder leaves the path as it was, and an unknown file gets the
// corrected folder with its own name unchanged.
std::u16string SpelledAsOnDisk(std::u16string_view path) {
  const std::optional<std::u16string> found = FindFolderIgnoringCase(ParentFolder(path));
  if (!found) return std::u16string(path);
  const std::u16string spelled = InFolder(*found, PathFileName(path));
  return FindFileIgnoringCase(spelled).value_or(spelled);
}

std::optional<std::vector<FolderEntry>> ListFolder(std::u16string_view folder) {
  const auto host = Resolve(folder);
  if (!host) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(*host, ec);
  if (ec) {
    Refuse(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // A separate error code, so that an entry whose kind cannot be read, such as a dangling link,
    // is listed as no folder and does not disturb the iteration's own code.
    std::error_code kind_error;
    entries.push_back({text::ToUtf16(it->path().filename().string()), it->is_directory(kind_error)});
  }
  return entries;
}

bool CopyFileW(std::u16string_view from, std::u16string_view to, bool fail_if_exists) {
  const auto source = Resolve(from);
  // The target is resolved only after the source, so one test covers both and the last error
  // belongs to the path that failed first.
  const auto target = source ? Resolve(to) : std::nullopt;
  if (!target) return false;
  struct stat st {};
  // The source is checked ahead of the copy, so its errors are reported against it; later ones
  // count against the target.
  if (::stat(source->c_str(), &st) != 0) return Fail(errno, *source);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR, *source);
  std::error_code ec;
  const auto options =
      fail_if_exists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  if (!fs::copy_file(*source, *target, options, ec)) {
    if (ec.value() == EEXIST) return Refuse(ERROR_FILE_EXISTS);
    return Fail(ec.value(), *target);
  }
  return true;
}

bool MoveFileW(std::u16string_view from, std::u16string_view to) {
  const auto source = Resolve(from);
  const auto target = source ? Resolve(to) : std::nullopt;
  if (!target) return false;
  // RENAME_NOREPLACE makes the kernel refuse a taken target in the same step as the rename; a
  // plain rename would replace it.
  if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  int error = errno;
  if (error == EINVAL) {  // a file system without RENAME_NOREPLACE
    if (::access(target->c_str(), F_OK) == 0) return Refuse(ERROR_ALREADY_EXISTS);
    if (::rename(source->c_str(), target->c_str()) == 0) return true;
    error = errno;
  }
  // ENOENT can mean a missing source or a missing target folder; looking for the source tells
  // which path to report.
  if (error == ENOENT && ::access(source->c_str(), F_OK) != 0) return Fail(ENOENT, *source);
  return Fail(error, *target);
}

bool MoveFileExW(std::u16string_view from, std::u16string_view to, uint32_t flags) {
  // Without the flag a taken target must be refused, which MoveFileW does.
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileW(from, to);
  const auto source = Resolve(from);
  const auto target = source ? Resolve(to) : std::nullopt;
  if (!target) return false;
  if (::rename(source->c_str(), target->c_str()) == 0) return true;
  const int error = errno;
  if (error == ENOENT && ::access(source->c_str(), F_OK) != 0) return Fail(ENOENT, *source);
  return Fail(error, *target);
}

// The temporary lies beside the target, so the rename stays within one folder. The target ends up
// with the temporary's owner-only rights, whatever rights it had before.
bool ReplaceFileBytes(std::u16string_view path, std::span<const uint8_t> data) {
  constexpr uint32_t kNameAttempts = 100;
  static std::atomic<uint32_t> serial{0};
  for (uint32_t attempt = 0; attempt < kNameAttempts; ++attempt) {
    // The process id separates processes and the atomic serial separates calls within one: t.bin
    // becomes, say, t.bin.1234-1.tmp.
    const std::u16string temporary =
        std::u16string(path) + text::FormatW(u".%u-%u.tmp", sys::GetCurrentProcessId(), ++serial);
    FileHandle file = FileHandle::CreateNew(temporary);
    if (!file.IsOpen()) {
      // A taken name, perhaps left by an earlier process with the same id, only costs an attempt;
      // other errors would meet the next name too.
      if (sys::GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    const FileIdentity identity = file.Identity();
    const bool written = file.Write(data);
    file.Close();
    if (written && MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING)) return true;
    // Saved because the cleanup may set a last error of its own, and the caller needs the reason
    // the write or the move failed.
    const uint32_t error = sys::GetLastError();
    DeleteFileIfSame(temporary, identity);
    sys::SetLastError(error);
    return false;
  }
  return false;  // ERROR_FILE_EXISTS
}

// Creates the folder when needed and ends in a backslash, so a file name can be appended directly.
std::u16string GetTempPathW() {
  const std::u16string folder = KnownFolderPath(KnownFolder::Temp);
  EnsureWindowsFolder(folder);
  return folder + u"\\";
}

std::string GetTempPathA() { return text::ToUtf8(GetTempPathW()); }

// With a nonzero number this only composes a name from its low 16 bits and creates nothing. With 0
// it searches for a free number and leaves an empty file that holds the name for the caller.
std::optional<std::u16string> GetTempFileNameW(std::u16string_view folder,
                                               std::u16string_view prefix, uint32_t unique) {
  // TempName adds up to 12 characters: a separator, three of the prefix, four digits and .tmp.
  if (folder.size() > kMaxTempFolder) {
    sys::SetLastError(ERROR_BUFFER_OVERFLOW);
    return std::nullopt;
  }
  if (unique != 0) return TempName(folder, prefix, static_cast<uint16_t>(unique));
  auto n = static_cast<uint16_t>(sys::GetTickCount());
  // n wraps at 16 bits and skips 0, so 65535 tries visit each number from 1 to 0xFFFF once,
  // wherever the tick count starts.
  for (uint32_t tries = 0; tries < 0xFFFF; ++tries, ++n) {
    if (n == 0) ++n;  // 0 asks for a number; it never names a file
    std::u16string name = TempName(folder, prefix, n);
    const auto host = Resolve(name);
    if (!host) return std::nullopt;
    // O_EXCL makes the test for a free name and its creation one step, so two callers cannot get
    // the same name.
    const int fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Only a taken name is worth another number; a missing folder, for example, would fail for
    // each of them.
    if (errno != EEXIST) {
      Fail(errno, *host);
      return std::nullopt;
    }
  }
  sys::SetLastError(ERROR_FILE_EXISTS);
  return std::nullopt;
}

}  // namespace qvk::files
