#pragma once
// The system's colour management: where its colour profiles lie and which
// profile stands for a standard colour space.
//
// As on Windows: GetStandardColorSpaceProfileW gives the path of the profile
// registered for a standard colour space; this machine knows LCS_sRGB, whose
// profile is "sRGB Color Space Profile.icm" in the colour folder
// (C:\Windows\System32\spool\drivers\color). `size` is in bytes: a buffer
// that cannot take the path and its terminator gives ERROR_INSUFFICIENT_BUFFER
// with the size needed in *size; a null size or a machine name gives
// ERROR_INVALID_PARAMETER, another colour space ERROR_FILE_NOT_FOUND.
// Here: the colour folder lives in the host root like every Windows folder;
// the system installs its sRGB profile there, so the first request on a
// machine lays the file down (Little CMS's sRGB, v4) when it is missing, and
// fails with ERROR_FILE_NOT_FOUND only when it cannot be written.
#include <cstdint>
#include <string>

namespace qvk::icm {

// The LOGCOLORSPACE type 'sRGB'.
inline constexpr uint32_t LCS_sRGB = 0x73524742u;
inline constexpr char16_t kSrgbProfileName[] = u"sRGB Color Space Profile.icm";

// C:\Windows\System32\spool\drivers\color
std::u16string ColorDirectory();

bool GetStandardColorSpaceProfileW(const char16_t* machine, uint32_t profile_id, char16_t* profile,
                                   uint32_t* size);

}  // namespace qvk::icm
