/*
 * Answers every colour question with no profile and no transform: the folder is empty, the lookups
 * hold no value, and the pixel functions return 0 and leave the pixels as they were.
 */
#include "driver/driver/icc_transform.h"

namespace qvk::driver {

std::u16string PluginFolder() { return {}; }
std::optional<ProfileLocation> PictureProfileOf(const settings::PrivateDevmode&, std::u16string_view) {
  return std::nullopt;
}
std::optional<ProfileLocation> PrinterProfileOf(const settings::PrivateDevmode&, std::u16string_view) {
  return std::nullopt;
}
int CreateIccTransform(com::DEVOBJ*, cmsHTRANSFORM* transform, cmsHPROFILE* picture) {
  // Clearing both handles keeps a caller from using an old one after the 0.
  if (transform) *transform = nullptr;
  if (picture) *picture = nullptr;
  return 0;
}
int TransformPixel(cmsHTRANSFORM, cmsHPROFILE, uint8_t*, uint8_t*, uint8_t*) { return 0; }
int TransformPixels(cmsHTRANSFORM, cmsHPROFILE, uint8_t*, uint32_t) { return 0; }

}  // namespace qvk::driver
