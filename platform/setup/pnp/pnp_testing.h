#pragma once
// Test knobs of the Plug and Play manager.
#include <cstdint>

namespace qvk::setup {

// The next `runs` installs of present devices make no queue, as with a
// device slow to come up; a later run makes it. Kept in the machine's
// registry, so that it holds for the programs a test starts.
void HoldQueuesBackForTesting(uint32_t runs);
// CM_Locate_DevNodeW (then CM_Reenumerate_DevNode) answer `result` in this
// process until reset with CR_SUCCESS.
void FailLocateForTesting(uint32_t result);
void FailReenumerateForTesting(uint32_t result);

}  // namespace qvk::setup
