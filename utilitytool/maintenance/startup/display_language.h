#pragma once
// The maintenance utility's display language, from the language id of its
// command line (common/toolcommand reads the line).
#include <cstdint>

namespace qvk::utility {

// The display language of a language id: 0 is first the user's default
// language; 2052 stays 2052, every other id gives 1033.
uint32_t DisplayLanguageOf(int32_t language_id);

}  // namespace qvk::utility
