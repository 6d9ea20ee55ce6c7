#pragma once
// Files on Windows paths of the simulated machine (see paths.h for where they
// live). Failures set the last error to the number the Windows call gives:
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (a missing folder, or a path
// that leaves the simulated drives), ERROR_ACCESS_DENIED, ERROR_FILE_EXISTS,
// ERROR_ALREADY_EXISTS, ERROR_DIR_NOT_EMPTY, ERROR_DISK_FULL,
// ERROR_SHARING_VIOLATION.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::files {

// A whole file, read with one read of its size.
std::optional<std::vector<uint8_t>> ReadFileBytes(std::u16string_view path);
// The same for a file of this machine named by its own path: the layer's own
// files (job data) and the files a tool is handed on its command line.
std::optional<std::vector<uint8_t>> ReadHostFile(const std::filesystem::path& host_path);
// Creates the file or replaces its content.
bool WriteFileBytes(std::u16string_view path, std::span<const uint8_t> data);
// Writes `data` under a temporary name beside `path`, created exclusively
// (never through a link, readable by its owner only), and renames it into
// place: a reader of `path` sees the old file or the whole new one. On any
// failure the temporary file is removed and `path` stays as it was.
bool ReplaceFileBytes(std::u16string_view path, std::span<const uint8_t> data);
// Appends at the end, creating the file when it is missing.
bool AppendFileBytes(std::u16string_view path, std::span<const uint8_t> data);

// ERROR_SHARING_VIOLATION for a file a running service holds (the spooler's
// loaded monitors, services.h) until the service stops.
bool DeleteFileW(std::u16string_view path);
// The parent folder must exist; an existing folder gives ERROR_ALREADY_EXISTS.
bool CreateDirectoryW(std::u16string_view path);
// Only an empty folder goes.
bool RemoveDirectoryW(std::u16string_view path);
bool FileExists(std::u16string_view path);       // an existing file, not a folder
bool DirectoryExists(std::u16string_view path);  // an existing folder
// As Windows matches a file name without regard to letter case: the path of
// the existing file in the folder of `path` whose name equals the name of
// `path` in any case (the exact name first); nullopt when there is none.
std::optional<std::u16string> FindFileIgnoringCase(std::u16string_view path);
// The same for a folder: `path` (a whole path, JoinWindowsPath) with each
// folder of it spelled as the disk spells it; nullopt when one is missing.
std::optional<std::u16string> FindFolderIgnoringCase(std::u16string_view path);
// A file's path as the disk spells its folders and, when the file is there,
// its name; the path as it is when a folder of it is missing.
std::u16string SpelledAsOnDisk(std::u16string_view path);

// What FindFirstFileW and FindNextFileW walk through: the entries of a
// folder ("." and ".." left out), in no set order, each a file or a folder
// (a link counts as what it points at); nullopt with ERROR_PATH_NOT_FOUND
// when the folder is missing.
struct FolderEntry {
  std::u16string name;
  bool folder = false;
};
std::optional<std::vector<FolderEntry>> ListFolder(std::u16string_view folder);

// With fail_if_exists an existing target gives ERROR_FILE_EXISTS; otherwise
// it is replaced.
bool CopyFileW(std::u16string_view from, std::u16string_view to, bool fail_if_exists);
// Never replaces: an existing target gives ERROR_ALREADY_EXISTS.
bool MoveFileW(std::u16string_view from, std::u16string_view to);
// With MOVEFILE_REPLACE_EXISTING an existing file (or link, which is not
// followed) at `to` is replaced in one step: a reader sees the old file or
// the new one, never a part; without it, MoveFileW.
inline constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
bool MoveFileExW(std::u16string_view from, std::u16string_view to, uint32_t flags);

// The temporary folder with a trailing backslash ("C:\Windows\Temp\"); its
// host folder is created on first use.
std::u16string GetTempPathW();
std::string GetTempPathA();

// GetTempFileNameW: "<folder>\<first 3 characters of prefix><XXXX>.tmp" with
// the number as four upper-case hexadecimal digits. A non-zero `unique` gives
// its low 16 bits and only the name. With 0 the function picks a number, and
// creates the file exclusively (mode 0600), trying the next number while the
// name is taken, so two callers never get the same name. A folder longer than
// 246 characters gives ERROR_BUFFER_OVERFLOW; every number taken,
// ERROR_FILE_EXISTS.
std::optional<std::u16string> GetTempFileNameW(std::u16string_view folder,
                                               std::u16string_view prefix, uint32_t unique);

}  // namespace qvk::files
