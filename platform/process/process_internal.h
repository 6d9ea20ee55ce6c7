#pragma once
// What the process sources share beyond the public headers.
#include <sys/types.h>

#include <functional>

#include "platform/process/create_process.h"

namespace qvk::process {

// Runs `use` with the id of the process `process` stands for while that id
// is still its own: a started child is held unreaped meanwhile. 0 once it
// ran; without running it, ERROR_INVALID_HANDLE for a handle that is not an
// open process handle and ERROR_PARTIAL_COPY for a child that has ended.
uint32_t WithRunningProcess(HANDLE process, const std::function<void(pid_t)>& use);

}  // namespace qvk::process
