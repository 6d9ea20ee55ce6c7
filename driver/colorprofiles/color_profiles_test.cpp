#include "driver/colorprofiles/color_profiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>

namespace qvk::colorprofiles {
namespace {

struct Opened {
  explicit Opened(const ProfileFile& file)
      : profile(cmsOpenProfileFromMem(file.bytes.data(),
                                      static_cast<cmsUInt32Number>(file.bytes.size()))) {}
  ~Opened() {
    if (profile) cmsCloseProfile(profile);
  }
  cmsHPROFILE profile;
};

const std::vector<ProfileFile>& Profiles() {
  static const std::vector<ProfileFile> profiles = MakePackageProfiles();
  return profiles;
}

const ProfileFile& Named(const std::string& name) {
  for (const ProfileFile& file : Profiles()) {
    if (file.name == name) return file;
  }
  static const ProfileFile none;
  return none;
}

TEST(ColorProfiles, ThePackageHasSixProfilesOfTheirKind) {
  ASSERT_EQ(Profiles().size(), 6u);
  const std::pair<const char*, cmsProfileClassSignature> expected[] = {
      {"QVK7100CMS.dat", cmsSigOutputClass},   {"QVK7100CMS1.dat", cmsSigOutputClass},
      {"QVK7100CMSS1.dat", cmsSigOutputClass}, {"QVK7100CMSS2.dat", cmsSigDisplayClass},
      {"QVK7100CMSA.dat", cmsSigDisplayClass}, {"QVK7100CMSD.dat", cmsSigDisplayClass}};
  for (const auto& [name, kind] : expected) {
    const Opened opened(Named(name));
    ASSERT_NE(opened.profile, nullptr) << name;
    EXPECT_EQ(cmsGetDeviceClass(opened.profile), kind) << name;
    EXPECT_EQ(cmsGetColorSpace(opened.profile), cmsSigRgbData) << name;
  }
}

TEST(ColorProfiles, TheBytesDoNotDependOnWhenTheyWereMade) {
  const std::vector<ProfileFile> again = MakePackageProfiles();
  ASSERT_EQ(again.size(), Profiles().size());
  for (size_t i = 0; i < again.size(); ++i)
    EXPECT_EQ(again[i].bytes, Profiles()[i].bytes) << again[i].name;
}

// sRGB to each printer profile: white prints as the film's white, greys
// print grey; the device values of the film models are not the picture's
// (the dyes' unwanted absorptions are balanced), while the measured printer,
// which lays device RGB down as an sRGB display shows it, takes the
// picture's own values.
TEST(ColorProfiles, PrinterProfilesPrintWhiteAndGreysAndMoveColoursAsTheirPrinterNeeds) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  const struct {
    const char* name;
    bool measured;
  } printers[] = {
      {"QVK7100CMS.dat", true}, {"QVK7100CMS1.dat", false}, {"QVK7100CMSS1.dat", false}};
  for (const auto& [name, measured] : printers) {
    const Opened printer(Named(name));
    cmsHTRANSFORM to_printer = cmsCreateTransform(srgb, TYPE_BGR_8, printer.profile, TYPE_BGR_8,
                                                  INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM printed = cmsCreateTransform(printer.profile, TYPE_BGR_8, lab, TYPE_Lab_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(to_printer, nullptr) << name;
    ASSERT_NE(printed, nullptr) << name;
    const uint8_t in[] = {255, 255, 255, 128, 128, 128, 60, 60, 60, 30, 60, 200, 200, 120, 20};
    uint8_t out[sizeof(in)] = {};
    cmsDoTransform(to_printer, in, out, 5);
    cmsCIELab seen[5];
    cmsDoTransform(printed, out, seen, 5);
    EXPECT_GT(seen[0].L, 98.0) << name;
    for (int p = 0; p < 3; ++p) {
      EXPECT_LT(std::abs(seen[p].a) + std::abs(seen[p].b), 3.0)
          << name << " grey " << p << ": " << seen[p].a << ", " << seen[p].b;
    }
    int moved = 0, most = 0;
    for (size_t i = 3; i < sizeof(in); ++i) {
      moved += std::abs(int(in[i]) - int(out[i]));
      most = std::max(most, std::abs(int(in[i]) - int(out[i])));
    }
    if (measured) {
      EXPECT_LE(most, 3) << name;
    } else {
      EXPECT_GT(moved, 30) << name;
    }
    cmsDeleteTransform(to_printer);
    cmsDeleteTransform(printed);
  }
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
}

}  // namespace
}  // namespace qvk::colorprofiles
