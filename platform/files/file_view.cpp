/*
 * Maps a whole regular file read-only and owns the mapping until it is destroyed or moved from.
 * MapReadOnly fills the view as its last step, so each earlier return hands back a closed one with
 * no bytes.
 */
#include "platform/files/file_view.h"

#include <sys/mman.h>

#include <utility>

#include "platform/files/posix_io.h"

namespace qvk::files {

FileView::~FileView() { Unmap(); }

FileView::FileView(FileView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

// munmap needs the mapped length, so pointer and size must change together.
void FileView::Unmap() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

FileView FileView::MapReadOnly(std::u16string_view path) {
  FileView view;
  const auto host = detail::Resolve(path);
  if (!host) return view;
  // O_NOFOLLOW makes a link fail with ELOOP, which gets its own error below.
  const detail::Fd fd(::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ELOOP) {
      detail::Refuse(ERROR_ACCESS_DENIED);
    } else {
      detail::Fail(errno, *host);
    }
    return view;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    detail::Refuse(ERROR_ACCESS_DENIED);
    return view;
  }
  // mmap refuses a length of zero, so an empty file is answered before it.
  if (st.st_size <= 0) {
    detail::Refuse(ERROR_FILE_INVALID);
    return view;
  }
  const auto size = static_cast<size_t>(st.st_size);
  // The mapping stays valid after the descriptor is closed.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (mapped == MAP_FAILED) {
    detail::Refuse(ERROR_NOT_ENOUGH_MEMORY);
    return view;
  }
  view.data_ = static_cast<const uint8_t*>(mapped);
  view.size_ = size;
  return view;
}

}  // namespace qvk::files
