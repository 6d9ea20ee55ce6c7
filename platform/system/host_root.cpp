#include "platform/system/host_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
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
  // Made on its first use only: every registry and file access asks for the
  // root, and a look at the disk each time cost a third of opening a printer.
  // Never destroyed: destructors of other statics still ask for the root
  // while the process exits.
  static auto* const lock = new std::mutex;
  static auto* const made = new std::string;  // the root made last
  const std::lock_guard guard(*lock);
  if (root.native() != *made) {
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    if (std::filesystem::is_directory(root, ignored)) *made = root.native();
  }
  return root;
}

}  // namespace qvk::sys
