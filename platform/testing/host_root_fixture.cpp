#include "platform/testing/host_root_fixture.h"

#include <unistd.h>

#include <cstdlib>

namespace qvk::test {

void HostRootTest::SetUp() {
  if (const char* prev = std::getenv("QVK_HOST_ROOT")) {
    previous_ = prev;
    had_previous_ = true;
  }
  char templ[] = "/tmp/qvkXXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  root_ = templ;
  ::setenv("QVK_HOST_ROOT", root_.c_str(), 1);
}

void HostRootTest::TearDown() {
  if (had_previous_) {
    ::setenv("QVK_HOST_ROOT", previous_.c_str(), 1);
  } else {
    ::unsetenv("QVK_HOST_ROOT");
  }
  if (!std::getenv("QVK_KEEP_ROOT")) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

std::filesystem::path BinDir() {
  if (const char* dir = std::getenv("QVK_BIN_DIR")) return dir;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace qvk::test
