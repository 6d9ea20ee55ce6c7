#include "platform/icm/icm.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::icm {
namespace {

class IcmTest : public qvk::test::HostRootTest {};

constexpr char16_t kSrgbPath[] =
    u"C:\\Windows\\System32\\spool\\drivers\\color\\sRGB Color Space Profile.icm";

TEST_F(IcmTest, TheSrgbProfileLiesInTheColourFolder) {
  char16_t path[130] = {};
  uint32_t size = 260;  // bytes
  ASSERT_TRUE(GetStandardColorSpaceProfileW(nullptr, LCS_sRGB, path, &size));
  EXPECT_EQ(std::u16string(path), kSrgbPath);
  const auto host = files::HostPath(kSrgbPath);
  ASSERT_TRUE(host);
  cmsHPROFILE profile = cmsOpenProfileFromFile(host->string().c_str(), "r");
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
  cmsCloseProfile(profile);
}

TEST_F(IcmTest, AnExistingProfileIsKept) {
  ASSERT_TRUE(files::EnsureWindowsFolder(ColorDirectory()));
  const uint8_t mine[] = {1, 2, 3};
  ASSERT_TRUE(files::WriteFileBytes(kSrgbPath, mine));
  char16_t path[130] = {};
  uint32_t size = sizeof(path);
  ASSERT_TRUE(GetStandardColorSpaceProfileW(nullptr, LCS_sRGB, path, &size));
  EXPECT_EQ(files::ReadFileBytes(kSrgbPath), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(IcmTest, RefusesSmallBuffersOtherSpacesAndMachines) {
  char16_t path[130] = {};
  const uint32_t needed = static_cast<uint32_t>(sizeof(kSrgbPath));
  uint32_t size = needed - 1;
  EXPECT_FALSE(GetStandardColorSpaceProfileW(nullptr, LCS_sRGB, path, &size));
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, needed);
  EXPECT_FALSE(GetStandardColorSpaceProfileW(nullptr, 0x57696E20u, path, &size));  // 'Win '
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(GetStandardColorSpaceProfileW(u"\\\\server", LCS_sRGB, path, &size));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetStandardColorSpaceProfileW(nullptr, LCS_sRGB, path, nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(files::FileExists(kSrgbPath));
}

}  // namespace
}  // namespace qvk::icm
