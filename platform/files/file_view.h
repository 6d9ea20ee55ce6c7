#pragma once
// A file's bytes mapped read-only, as CreateFileMappingW(PAGE_READONLY) and
// MapViewOfFile(FILE_MAP_READ) give them: the whole file from its start, kept
// until the view goes. Processes that map one file share its pages. The view
// keeps the bytes the file had when it was mapped only while nobody writes
// the file in place; files meant to be mapped are replaced by a rename.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qvk::files {

// What Windows gives for a mapping of an empty file; only the view uses it.
inline constexpr uint32_t ERROR_FILE_INVALID = 1006;

class FileView {
 public:
  FileView() = default;
  ~FileView();
  FileView(FileView&& other) noexcept;
  FileView& operator=(FileView&& other) noexcept;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Maps the plain file on `path` (a link in its place is not followed).
  // Failures give a view that is not open and set the last error:
  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED (not a
  // plain file), ERROR_FILE_INVALID (an empty file, which has nothing to
  // map), ERROR_NOT_ENOUGH_MEMORY (the mapping refused).
  static FileView MapReadOnly(std::u16string_view path);

  bool IsOpen() const { return data_ != nullptr; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  void Unmap();

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qvk::files
