#pragma once
// The package's ICC profiles, made with Little CMS: three printer profiles
// (device RGB to the PCS and back, relative to the card's white, which the
// media white point keeps) and three picture profiles (RGB matrix-shaper
// spaces). "QVK7100CMS.dat" characterises the printer the package drives:
// its tables are the printer's measurements (printer_measurements.h) and
// their inverse. The two others model other films by a dye-diffusion model
// of the ribbon: three dyes with their densities, tone response and
// unwanted absorptions. The files are ICC v4 profiles under the package's
// ".dat" names; their bytes do not depend on when they were made.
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
