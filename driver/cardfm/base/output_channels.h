#pragma once
// The block types of the engine's output channel: the callback receives each
// block with the channel it was written on.
#include <cstdint>

namespace qvk::cardfm {

enum OutputChannel : uint8_t {
  kChannelHead = 1,    // the job's head
  kChannelMemory = 2,  // kept in the process's memory channel
  kChannelPage = 3,    // a card side's stream
  kChannelEnd = 4,     // from a side's end command on
};

}  // namespace qvk::cardfm
