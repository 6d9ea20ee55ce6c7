#pragma once
// STOPGAP: the few file, temporary-name and module services the engine needs,
// until platform/files and platform/process provide them. Every caller goes
// through this header, so the switch is local.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qvk::cardfm::stopgap {

// The temporary folder with its trailing backslash (GetTempPathW); created.
std::u16string GetTempPathW();
// GetTempFileNameW with a non-zero unique number: only builds the name,
// folder + three letters of the prefix + the low 16 bits as 4 hex digits.
std::u16string GetTempFileNameW(std::u16string_view folder, std::u16string_view prefix,
                                uint32_t unique);

// Which file a name stood for when it was created.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// A file on a Windows path of the simulated machine; closed on destruction.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Creates the file, failing when the name is taken (no file, link or
  // folder is ever reused); readable and writable by its owner only.
  static File CreateNew(std::u16string_view windows_path);

  bool IsOpen() const { return fd_ >= 0; }
  FileIdentity Identity() const { return identity_; }
  bool Write(const void* data, size_t size);
  // Bytes read; fewer than asked at the end of the file or on a failure.
  size_t Read(void* data, size_t size);
  bool SeekTo(uint64_t offset);
  std::optional<uint64_t> Size() const;
  void Close();

 private:
  int fd_ = -1;
  FileIdentity identity_;
};

bool FileExists(std::u16string_view windows_path);
// Deletes a plain file or link by name (DeleteFileW).
bool DeleteFileW(std::u16string_view windows_path);
// Deletes the name only while it still names the file that was created.
bool DeleteFileIfSame(std::u16string_view windows_path, const FileIdentity& identity);

// Modules (shared objects) by Windows file name: "NAME.dll" is NAME.so.
using ModuleHandle = void*;
ModuleHandle LoadLibraryW(const std::filesystem::path& folder, std::u16string_view file_name);
void* GetProcAddress(ModuleHandle module, const char* name);
bool FreeLibrary(ModuleHandle module);
// The module that holds the calling code: its load address and its file.
uintptr_t OwnModuleBase();
std::filesystem::path OwnModulePath();

}  // namespace qvk::cardfm::stopgap
