#pragma once
// Files in folders that other users may write (the public profile), reached
// only through real folders: the path is opened from the host root one folder
// at a time, and a link on the way or in the file's place makes the call fail
// rather than reach another file. Failures set the last error:
// ERROR_PATH_NOT_FOUND (a folder on the way missing or a link, or a path that
// leaves the simulated drives), ERROR_ACCESS_DENIED (in the file's place a
// link or anything but a plain file with a single name), ERROR_FILE_NOT_FOUND
// (nothing to delete), or the number of another failure.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::files {

// Appends at the end, creating the file when it is missing (its folder is
// never created).
bool AppendFileBytesNoFollow(std::u16string_view path, std::span<const uint8_t> data);

// Creates the file or replaces its content; anything but a plain file with
// a single name in its place is refused before a byte of it changes.
bool WriteFileBytesNoFollow(std::u16string_view path, std::span<const uint8_t> data);

// Makes the file anew with `data`: a file or link in its place is removed
// (never what a link points at) and the file is created exclusively, so a
// link planted meanwhile makes the call fail (ERROR_ACCESS_DENIED).
bool CreateFileNoFollow(std::u16string_view path, std::span<const uint8_t> data);

// Deletes the file; a link in its place is removed, never what it points at.
bool DeleteFileNoFollow(std::u16string_view path);

// The names of the folder's entries ("." and ".." left out), in no set
// order; nullopt when the folder (or one on the way) is missing or a link.
std::optional<std::vector<std::u16string>> ListFolderNoFollow(std::u16string_view folder);

// Removes an empty folder; a link in its place is left (ERROR_DIRECTORY).
bool RemoveFolderNoFollow(std::u16string_view path);

}  // namespace qvk::files
