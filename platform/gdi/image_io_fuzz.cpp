// Feeds arbitrary bytes to the image reader as the content of a file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
    std::string error;
    qvk::gdi::ReadImageFile("/proc/self/fd/" + std::to_string(fd), &error);
  }
  ::close(fd);
  return 0;
}
