#pragma once
// Gives a fuzz target's process a simulated machine of its own: a fresh host
// root under a short temporary folder, removed when the process exits
// normally. Call it from LLVMFuzzerInitialize, before anything reads the
// host root; the user's own host root is never touched.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/system/host_root.h"

namespace qvk::test {

inline const std::filesystem::path& UseFuzzHostRoot() {
  struct Root {
    std::filesystem::path path;
    Root() {
      // In memory where the machine has it: a target's every input may
      // write the registry's database or files of the host root.
      char in_memory[] = "/dev/shm/qvkfuzzXXXXXX";
      char on_disk[] = "/tmp/qvkfuzzXXXXXX";
      char* folder = ::mkdtemp(in_memory);
      if (!folder) folder = ::mkdtemp(on_disk);
      if (!folder) {
        std::perror("fuzz host root");
        std::abort();
      }
      path = folder;
      ::setenv("QVK_HOST_ROOT", folder, 1);
    }
    ~Root() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Root root;
  return root.path;
}

}  // namespace qvk::test
