#pragma once
// Time-out values shared by the waits of platform/ipc.
#include <cstdint>

namespace qvk::ipc {

inline constexpr uint32_t INFINITE = 0xFFFFFFFF;

}  // namespace qvk::ipc
