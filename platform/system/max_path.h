#pragma once
// The longest path the services take, in UTF-16 units with its terminating
// zero (the platform's MAX_PATH); buffers of paths and names are this size.
#include <cstddef>

namespace qvk::sys {

inline constexpr std::size_t kMaxPath = 260;

}  // namespace qvk::sys
