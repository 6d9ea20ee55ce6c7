#include "driver/driver/sharpen.h"

namespace qvk::driver {

int SharpenImage(float, float, const uint8_t*, int, int, int, uint8_t**, int, int) { return 0; }
bool GaussianBlur(float, const uint8_t*, int, int, int, uint8_t**, int, int) { return false; }
std::vector<float> BuildKernel(float) { return {1.0f}; }

}  // namespace qvk::driver
