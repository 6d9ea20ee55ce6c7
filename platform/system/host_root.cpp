#include "platform/system/host_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace qvk::sys {

std::filesystem::path HostRoot() {
  std::filesystem::path root;
  if (const char* env = std::getenv("QVK_HOST_ROOT"); env && *env) {
    root = env;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    root = std::filesystem::path(home) / ".qvk7100-host";
  }
  std::error_code ignored;
  std::filesystem::create_directories(root, ignored);
  return root;
}

}  // namespace qvk::sys
