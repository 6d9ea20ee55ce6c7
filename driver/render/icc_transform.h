#pragma once
// ICC colour management of the print path through Little CMS 2: the picture
// and printer profiles the settings choose by code, the transform between
// them, and the conversion of one pixel (blue, green, red bytes).
//
// Profiles of the package lie beside the rendering plug-in (".dat" files);
// the user's own files and the system sRGB profile are Windows paths of the
// simulated machine. A code that names no profile for its side, a missing
// file, a file Little CMS refuses or a transform it cannot build mean no
// transform (with a debug line), never a failed page.
#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/render/colour_memo.h"
#include "driver/render/colour_table.h"
#include "driver/settings/private_devmode.h"
#include "platform/com/print_oem.h"

namespace qvk::driver {

// Profile codes of PictureProfileCode and PrinterProfileCode.
inline constexpr uint32_t kProfilePrinterStandard = 258;   // printer: "QVK7100CMS.dat"
inline constexpr uint32_t kProfilePrinterAlternate = 259;  // printer: "QVK7100CMS1.dat"
inline constexpr uint32_t kProfileUserFile = 260;          // both: the user's file
inline constexpr uint32_t kProfilePrinterS1 = 261;         // printer: "QVK7100CMSS1.dat"
inline constexpr uint32_t kProfilePictureS2 = 262;         // picture: "QVK7100CMSS2.dat"
inline constexpr uint32_t kProfilePictureSrgb = 263;       // picture: the system sRGB profile
inline constexpr uint32_t kProfilePictureA = 264;          // picture: "QVK7100CMSA.dat"
inline constexpr uint32_t kProfilePictureD = 265;          // picture: "QVK7100CMSD.dat"

// The package's profile files, as they lie beside the plug-in.
inline constexpr char16_t kPrinterProfileStandard[] = u"QVK7100CMS.dat";
inline constexpr char16_t kPrinterProfileAlternate[] = u"QVK7100CMS1.dat";
inline constexpr char16_t kPrinterProfileS1[] = u"QVK7100CMSS1.dat";
inline constexpr char16_t kPictureProfileS2[] = u"QVK7100CMSS2.dat";
inline constexpr char16_t kPictureProfileA[] = u"QVK7100CMSA.dat";
inline constexpr char16_t kPictureProfileD[] = u"QVK7100CMSD.dat";

// The value of ColorManagement with which the pipeline converts pixels.
inline constexpr uint32_t kColorManagementOn = 1;

// Where a profile of a code lies. `path` is a host path beside the plug-in
// for the package's files, else a Windows path of the simulated machine.
struct ProfileLocation {
  std::u16string path;
  bool besidePlugin = false;
};

// The folder of the rendering plug-in's module, with its trailing "/".
std::u16string PluginFolder();

// The profile of each side for a code, by the table of profile codes; nullopt
// when the code names none for that side or the system sRGB profile is needed
// and cannot be had. `folder` is the plug-in folder.
std::optional<ProfileLocation> PictureProfileOf(const settings::PrivateDevmode& settings,
                                                std::u16string_view folder);
std::optional<ProfileLocation> PrinterProfileOf(const settings::PrivateDevmode& settings,
                                                std::u16string_view folder);

// Non-zero when a transform was made: the caller owns *transform and the open
// *picture_profile (cmsDeleteTransform, cmsCloseProfile). 0 with nothing open.
int CreateIccTransform(com::DEVOBJ* devobj, cmsHTRANSFORM* transform, cmsHPROFILE* picture_profile);

// A built transform and its open picture profile, released with the object;
// or, in their place (both null), the table of the transform's output for
// every pixel (colour_table.h), which gives the transform's bytes.
struct IccTransform {
  cmsHTRANSFORM transform = nullptr;
  cmsHPROFILE picture = nullptr;
  std::shared_ptr<const ColourTable> table;
  // Converts `count` pixels of blue, green, red bytes in place as
  // TransformPixels does; false (pixels unchanged) when nothing converts.
  bool Convert(uint8_t* bgr, uint32_t count) const;
  bool converts() const { return table || (transform && picture); }
  IccTransform() = default;
  IccTransform(const IccTransform&) = delete;
  IccTransform& operator=(const IccTransform&) = delete;
  ~IccTransform();
  // Deletes the transform and closes the profile.
  void Release();
};

// The transform CreateIccTransform makes for the device's settings, built
// once per process for each pair of profiles (the bytes of each file) and
// intent and shared by the pages and documents that
// follow: a transform's output does not depend on when it was built. Null
// where CreateIccTransform makes none. Its output is served from the table
// kept for the profiles' bytes, intent, formats, flags and Little CMS version
// in the machine's cache folder: a process that finds the table builds no
// transform, the first one makes the table from the transform it builds. A
// table that cannot be made, written or mapped leaves the transform itself
// (one debug line). The process keeps a few such transforms until
// ReleaseIccTransforms (the plug-in's unload); a caller's reference keeps its
// own alive past that.
std::shared_ptr<const IccTransform> SharedIccTransform(com::DEVOBJ* devobj);
void ReleaseIccTransforms();

// Converts one pixel in place; 0 (pixel unchanged) when any argument is null.
int TransformPixel(cmsHTRANSFORM transform, cmsHPROFILE picture_profile, uint8_t* r, uint8_t* g,
                   uint8_t* b);
// The same for `count` pixels of blue, green, red bytes, one call: each
// pixel's result is the one TransformPixel gives it.
int TransformPixels(cmsHTRANSFORM transform, cmsHPROFILE picture_profile, uint8_t* bgr,
                    uint32_t count);

// Pixels of a line whose colours a ColourMemo did not hold: they are
// converted together, in one call of the transform (each pixel's result is
// the one TransformPixel gives it), and each result is kept under the key of
// the colour the pixel came as.
class PendingConversions {
 public:
  void Add(uint32_t at, uint32_t key) { pending_.push_back({at, key}); }
  bool empty() const { return pending_.empty(); }
  // Converts the pending pixels of `bgr` (the line they were added for) in
  // place, keeps them in `memo` and empties the list; without a transform the
  // pixels stay as they are.
  void Convert(cmsHTRANSFORM transform, cmsHPROFILE picture_profile, uint8_t* bgr,
               ColourMemo& memo);
  // The same through the kept table of the transform's output, which gives
  // its bytes: the pixels' entries are asked for a few pixels ahead, so that
  // their reads overlap.
  void Convert(const ColourTable& table, uint8_t* bgr, ColourMemo& memo);

 private:
  struct Pending {
    uint32_t at, key;
  };
  std::vector<Pending> pending_;
  std::vector<uint8_t> colours_;
};

// Converts runs of pixels as TransformPixels does, remembering the colours it
// has converted: a colour met again is looked up, and only the others go to
// Little CMS. A colour's conversion does not depend on its neighbours, so the
// bytes are those of TransformPixels. One holder per thread.
class RememberingTransform {
 public:
  RememberingTransform(cmsHTRANSFORM transform, cmsHPROFILE picture_profile);
  // As TransformPixels: 0 (pixels unchanged) without a transform.
  int Apply(uint8_t* bgr, uint32_t count);

 private:
  cmsHTRANSFORM transform_;
  cmsHPROFILE picture_;
  ColourMemo converted_;
  PendingConversions pending_;
};

}  // namespace qvk::driver
