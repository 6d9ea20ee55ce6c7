#pragma once
// The package's ICC profiles, made with Little CMS: three printer profiles
// (device RGB to the PCS and back through a dye-diffusion model of the
// ribbon on the film: three dyes with their densities, tone response and
// unwanted absorptions, media-relative to the film's white, which the media
// white point keeps) and three picture profiles (RGB matrix-shaper spaces).
// The files are ICC v4 profiles under the package's ".dat" names; their
// bytes do not depend on when they were made.
#include <cstdint>
#include <string>
#include <vector>

namespace qvk::colorprofiles {

struct ProfileFile {
  std::string name;  // "QVK7100CMS.dat", ...
  std::vector<uint8_t> bytes;
};

// Every profile of the package; an empty list when Little CMS fails.
std::vector<ProfileFile> MakePackageProfiles();

}  // namespace qvk::colorprofiles
