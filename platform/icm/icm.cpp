#include "platform/icm/icm.h"

#include <lcms2.h>

#include <algorithm>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"

namespace qvk::icm {

namespace {

// The system's sRGB profile as Little CMS makes it.
std::vector<uint8_t> SrgbProfileBytes() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  if (!profile) return {};
  cmsUInt32Number size = 0;
  std::vector<uint8_t> bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  return bytes;
}

bool EnsureSrgbProfile(const std::u16string& path) {
  if (files::FileExists(path)) return true;
  const std::vector<uint8_t> bytes = SrgbProfileBytes();
  return !bytes.empty() && files::EnsureWindowsFolder(ColorDirectory()) &&
         files::WriteFileBytes(path, bytes);
}

}  // namespace

std::u16string ColorDirectory() {
  return files::KnownFolderPath(files::KnownFolder::ColorDirectory);
}

bool GetStandardColorSpaceProfileW(const char16_t* machine, uint32_t profile_id, char16_t* profile,
                                   uint32_t* size) {
  if (!size || (machine && *machine)) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (profile_id != LCS_sRGB) {
    sys::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  const std::u16string path = ColorDirectory() + u"\\" + kSrgbProfileName;
  const uint32_t needed = static_cast<uint32_t>((path.size() + 1) * sizeof(char16_t));
  if (!profile || *size < needed) {
    *size = needed;
    sys::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  if (!EnsureSrgbProfile(path)) {
    sys::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::copy(path.begin(), path.end(), profile);
  profile[path.size()] = u'\0';
  return true;
}

}  // namespace qvk::icm
