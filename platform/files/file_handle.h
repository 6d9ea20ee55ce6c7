#pragma once
// An open file on a Windows path, as a CreateFileW handle is kept: written,
// read and repositioned while open, closed on destruction. Failures set the
// last error as files.h says.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qvk::files {

// Which file a name stood for when it was opened.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // CREATE_NEW for read and write: ERROR_FILE_EXISTS when the name is taken
  // (by a file, a folder or a link, which is never followed). The new file
  // is readable and writable by its owner only.
  static FileHandle CreateNew(std::u16string_view path);
  // CREATE_ALWAYS for writing: an existing file is emptied and kept (a link
  // is never followed, a folder gives ERROR_ACCESS_DENIED). The file is left
  // readable and writable by its owner only, also one that existed.
  static FileHandle CreateAlways(std::u16string_view path);
  // OPEN_EXISTING for reading: ERROR_FILE_NOT_FOUND for a missing file.
  static FileHandle OpenForReading(std::u16string_view path);

  bool IsOpen() const { return fd_ >= 0; }
  FileIdentity Identity() const { return identity_; }
  // WriteFile at the file position: all of `data`, or false.
  bool Write(std::span<const uint8_t> data);
  // ReadFile at the file position: the bytes read, fewer than asked at the
  // end of the file or on a failure.
  size_t Read(std::span<uint8_t> dest);
  // SetFilePointer from the start.
  bool SeekTo(uint64_t offset);
  std::optional<uint64_t> Size() const;
  void Close();

 private:
  // ::open of the mapped path; `refusal` names the error an errno stands for
  // where it is not the usual one (0: the usual one).
  static FileHandle OpenHost(std::u16string_view path, int flags, uint32_t (*refusal)(int error));

  int fd_ = -1;
  FileIdentity identity_;
};

// Deletes `path` only while it still names the file that `identity` stands
// for, so that a file put in its place by someone else stays.
bool DeleteFileIfSame(std::u16string_view path, const FileIdentity& identity);

}  // namespace qvk::files
