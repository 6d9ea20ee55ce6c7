#pragma once
// Test hooks of CPictureEx (picture_ex.h): the animation thread reports each
// frame it drew and each look it takes at the clock while it waits, so a test
// on the test clock knows where the animation is without sleeping.
#include <cstdint>
#include <functional>

namespace qvk::setup {

class CPictureEx;

// Called on the animation thread after frame `index` was drawn.
using FrameDrawnHook = std::function<void(const CPictureEx&, uint32_t index)>;
// Called on the animation thread each time its wait after a frame reads the
// clock; `first` on the first reading, which fixes the wait's start.
using FrameWaitHook = std::function<void(const CPictureEx&, uint64_t now_ms, bool first)>;
void SetPictureHooksForTesting(FrameDrawnHook drawn, FrameWaitHook waited);

}  // namespace qvk::setup
