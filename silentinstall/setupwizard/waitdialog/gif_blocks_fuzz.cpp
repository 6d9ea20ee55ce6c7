// Feeds arbitrary bytes to the GIF block walker: the frame count and the
// frame cutter, as the animated picture control runs them on its data.
#include <cstddef>
#include <cstdint>

#include "silentinstall/setupwizard/waitdialog/gif_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto header = qvk::setup::ReadGifHeader(bytes);
  if (!header) return 0;
  qvk::setup::GifBlockReader reader(bytes, *header);
  while (reader.AdvancePastFrame()) {
  }
  reader.Rewind();
  while (auto frame = reader.CutFrame()) {
    if (frame->length == 0) __builtin_trap();
  }
  return 0;
}
