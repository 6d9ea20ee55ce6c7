#pragma once
// Test hooks of the named pipes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ipc/named_pipe.h"

namespace qvk::ipc {

// Records every client open made while it is installed, so that tests can
// count a client's attempts.
class OpenRecorder {
 public:
  struct Attempt {
    std::u16string name;
    uint32_t error;  // ERROR_SUCCESS when the open succeeded
  };
  OpenRecorder();
  ~OpenRecorder();
  OpenRecorder(const OpenRecorder&) = delete;
  OpenRecorder& operator=(const OpenRecorder&) = delete;
  std::vector<Attempt> Attempts() const;
};

}  // namespace qvk::ipc
