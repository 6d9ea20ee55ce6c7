/*
 * Checks the ICC transforms of the print path against Little CMS itself: the same sample pixels go
 * once through the code under test and once through a transform opened directly on the two profile
 * files, and the bytes must agree. The fixture holds one device; a test picks profile codes and an
 * intent in its settings, then calls Converted or SharedIccTransform, which work from them. Direct
 * supplies the reference bytes. SrgbFile overwrites the codes, so a test calls it before it sets
 * its own. The tests of shared transforms release the process-wide store first and last, since it
 * outlives a test.
 */
#include "driver/render/icc_transform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "driver/render/oem_pdev.h"
#include "driver/render/plugin_fixture.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::driver {
namespace {

using test::TestDevice;

constexpr char16_t kUserFolder[] = u"C:\\Users\\User\\Documents";
// The u-umlaut makes the file name non-ASCII, so a test that opens this file also covers the
// conversion of the name to a host path.
constexpr char16_t kUserProfile[] = u"C:\\Users\\User\\Documents\\Farbe \u00fc.icc";
constexpr char16_t kSrgb[] =
    u"C:\\Windows\\System32\\spool\\drivers\\color\\sRGB Color Space Profile.icm";

// Writes a path into a fixed field of the settings. The path must be shorter than N, so that a
// terminator remains after it.
template <size_t N>
void SetPath(char16_t (&field)[N], std::u16string_view path) {
  // Clearing first matters when a test sets several paths in turn: without it, an 11-character
  // path written over a 23-character one would keep the last 12 characters of the old path.
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy(path.begin(), path.end(), field);
}

// Test pixels: the corners of the cube and random colours.
std::vector<uint8_t> SamplePixels() {
  // Six pixels in blue, green, red order: black, white, pure blue, pure green, pure red and a
  // middle grey.
  std::vector<uint8_t> pixels = {0, 0,   0, 255, 255, 255, 255, 0,   0,
                                 0, 255, 0, 0,   0,   255, 128, 128, 128};
  // The fixed seed gives the same pixels at each call. The tests rely on this, because the
  // converted and the reference bytes come from separate calls. With the 500 random pixels the
  // sample has 506 pixels, or 1518 bytes.
  std::mt19937 random(11);
  for (int i = 0; i < 3 * 500; ++i) pixels.push_back(static_cast<uint8_t>(random()));
  return pixels;
}

class IccTransformTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    // The device only points at pdev_, so both are members and live equally long.
    device_.devobj.pdevOEM = &pdev_;
    device_.privateDm->ColorManagement = kColorManagementOn;
    device_.privateDm->RenderingIntent = INTENT_PERCEPTUAL;
  }
  void Codes(uint32_t picture, uint32_t printer) {
    device_.privateDm->PictureProfileCode = picture;
    device_.privateDm->PrinterProfileCode = printer;
  }
  // The sample pixels through CreateIccTransform and TransformPixel; empty when no transform was
  // made.
  std::vector<uint8_t> Converted() {
    // The handles start as non-null dummies, so the checks below show that a refused call sets
    // both to null and does not merely leave them alone.
    cmsHTRANSFORM transform = reinterpret_cast<cmsHTRANSFORM>(1);
    cmsHPROFILE picture = reinterpret_cast<cmsHPROFILE>(1);
    if (!CreateIccTransform(&device_.devobj, &transform, &picture)) {
      EXPECT_EQ(transform, nullptr);
      EXPECT_EQ(picture, nullptr);
      return {};
    }
    std::vector<uint8_t> pixels = SamplePixels();
    for (size_t i = 0; i < pixels.size(); i += 3) {
      // Memory order is blue, green, red, but the parameters are red, green, blue; hence the
      // offsets 2, 1, 0.
      EXPECT_EQ(TransformPixel(transform, picture, &pixels[i + 2], &pixels[i + 1], &pixels[i]), 1);
    }
    // A successful CreateIccTransform hands both handles to the caller, and deleting the transform
    // does not close the picture profile.
    cmsDeleteTransform(transform);
    cmsCloseProfile(picture);
    return pixels;
  }
  // The sample pixels through Little CMS directly between two profile files.
  static std::vector<uint8_t> Direct(const std::filesystem::path& from,
                                     const std::filesystem::path& to,
                                     cmsUInt32Number intent = INTENT_PERCEPTUAL) {
    cmsHPROFILE a = cmsOpenProfileFromFile(from.c_str(), "r");
    cmsHPROFILE b = cmsOpenProfileFromFile(to.c_str(), "r");
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line leaves by hand.
    EXPECT_TRUE(a && b) << from << " " << to;
    if (!a || !b) return {};
    cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_BGR_8, b, TYPE_BGR_8, intent, 0);
    std::vector<uint8_t> in = SamplePixels(), out(in.size());
    // Little CMS counts pixels, not bytes: 1518 bytes are passed as 506.
    cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 3));
    cmsDeleteTransform(t);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    return out;
  }
  static std::filesystem::path Beside(const char* name) { return qvk::test::BinDir() / name; }
  // Returns the host path of the system sRGB profile, which exists only once a lookup has put it
  // there. The lookup needs the sRGB picture code, so the call changes both codes of the device as
  // a side effect.
  std::filesystem::path SrgbFile() {
    Codes(kProfilePictureSrgb, kProfilePrinterStandard);
    EXPECT_TRUE(
        PictureProfileOf(*device_.privateDm, PluginFolder()));  // lays the system profile down
    return *files::HostPath(kSrgb);
  }
  // Copies a profile to the user's path and replaces what an earlier call wrote there. A failed
  // ASSERT leaves only this helper; the calling test runs on.
  void PlaceUserProfile(const std::filesystem::path& source) {
    ASSERT_TRUE(files::EnsureWindowsFolder(kUserFolder));
    const auto bytes = files::ReadHostFile(source);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(files::WriteFileBytes(kUserProfile, *bytes));
  }
  TestDevice device_;
  OemPdev pdev_;
};

TEST_F(IccTransformTest, TheSystemSrgbToThePrinterProfileIsLittleCmssOwnTransform) {
  const auto expected = Direct(SrgbFile(), Beside("QVK7100CMS.dat"));
  Codes(kProfilePictureSrgb, kProfilePrinterStandard);
  const auto converted = Converted();
  EXPECT_EQ(converted, expected);
  // Shows that the conversion changes the sample, so the equality above cannot be met by pixels
  // that were simply left alone.
  EXPECT_NE(converted, SamplePixels());
}

TEST_F(IccTransformTest, EachRenderingIntentIsLittleCmssOwnTransformOfThatIntent) {
  const std::filesystem::path srgb = SrgbFile();
  Codes(kProfilePictureSrgb, kProfilePrinterStandard);
  // Both profiles stay the same, so only the intent can change the bytes. These are the four ICC
  // intents, 0 to 3.
  for (const int16_t intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION,
                               INTENT_ABSOLUTE_COLORIMETRIC}) {
    device_.privateDm->RenderingIntent = intent;
    EXPECT_EQ(Converted(), Direct(srgb, Beside("QVK7100CMS.dat"), cmsUInt32Number(intent)))
        << intent;
  }
}

TEST_F(IccTransformTest, EachCodeNamesItsProfileFile) {
  const std::filesystem::path srgb = SrgbFile();
  struct Case {
    uint32_t picture, printer;
    std::filesystem::path from, to;
  };
  // The expected files are spelled out here and not taken from the header's constants, so a wrong
  // name in a constant shows up as different bytes.
  const Case cases[] = {
      {kProfilePictureSrgb, kProfilePrinterAlternate, srgb, Beside("QVK7100CMS1.dat")},
      {kProfilePictureS2, kProfilePrinterS1, Beside("QVK7100CMSS2.dat"),
       Beside("QVK7100CMSS1.dat")},
      {kProfilePictureA, kProfilePrinterStandard, Beside("QVK7100CMSA.dat"),
       Beside("QVK7100CMS.dat")},
      {kProfilePictureD, kProfilePrinterStandard, Beside("QVK7100CMSD.dat"),
       Beside("QVK7100CMS.dat")},
  };
  for (const Case& c : cases) {
    Codes(c.picture, c.printer);
    EXPECT_EQ(Converted(), Direct(c.from, c.to)) << c.picture << " " << c.printer;
  }
}

TEST_F(IccTransformTest, AUserPictureCodeWithoutItsFileTakesTheSystemSrgb) {
  const auto expected = Direct(SrgbFile(), Beside("QVK7100CMS.dat"));
  Codes(kProfileUserFile, kProfilePrinterStandard);
  // In turn: an empty field, a file that does not exist, a folder, and a host path that is no
  // Windows path. If the last were opened as it stands, Little CMS would refuse it and the result
  // would be empty, not the sRGB bytes.
  for (std::u16string_view path :
       {std::u16string_view(), std::u16string_view(u"C:\\missing.icc"),
        std::u16string_view(kUserFolder), std::u16string_view(u"/etc/passwd")}) {
    // The folder has to exist, or the third case would only repeat the missing file.
    ASSERT_TRUE(files::EnsureWindowsFolder(kUserFolder));
    SetPath(device_.privateDm->PictureProfilePath, path);
    EXPECT_EQ(Converted(), expected) << text::ToUtf8(path);
  }
}

TEST_F(IccTransformTest, AUserPrinterCodeNamingAFolderTakesTheStandardProfile) {
  const auto expected = Direct(SrgbFile(), Beside("QVK7100CMS.dat"));
  ASSERT_TRUE(files::EnsureWindowsFolder(kUserFolder));
  // The printer side falls back to its own standard profile, whereas a picture code without its
  // file falls back to sRGB.
  Codes(kProfilePictureSrgb, kProfileUserFile);
  SetPath(device_.privateDm->PrinterProfilePath, kUserFolder);
  EXPECT_EQ(Converted(), expected);
}

TEST_F(IccTransformTest, UserFilesAreOpenedByTheirNamesNonAsciiIncluded) {
  const auto expected = Direct(SrgbFile(), Beside("QVK7100CMS1.dat"));
  // The copy is the alternate profile on purpose: a fallback would use the standard one, so
  // matching the alternate's bytes shows that the user's file was opened.
  PlaceUserProfile(Beside("QVK7100CMS1.dat"));
  Codes(kProfilePictureSrgb, kProfileUserFile);
  SetPath(device_.privateDm->PrinterProfilePath, kUserProfile);
  EXPECT_EQ(Converted(), expected);
}

TEST_F(IccTransformTest, CodesOfTheOtherSideOrNoneMakeNoTransform) {
  // A printer code on the picture side, a picture code on the printer side, and then a number that
  // names no profile, once for each side.
  const std::pair<uint32_t, uint32_t> cases[] = {{kProfilePrinterStandard, kProfilePrinterStandard},
                                                 {kProfilePictureSrgb, kProfilePictureS2},
                                                 {kProfilePictureSrgb, 257},
                                                 {0, kProfilePrinterStandard}};
  for (const auto& [picture, printer] : cases) {
    Codes(picture, printer);
    EXPECT_TRUE(Converted().empty()) << picture << " " << printer;
  }
}

TEST_F(IccTransformTest, ColourManagementOffMakesNoTransform) {
  Codes(kProfilePictureSrgb, kProfilePrinterStandard);
  device_.privateDm->ColorManagement = 0;
  EXPECT_TRUE(Converted().empty());
  device_.privateDm->ColorManagement = 2;  // on for the transform; the pipeline converts only at 1
  EXPECT_FALSE(Converted().empty());
}

TEST_F(IccTransformTest, AFileLittleCmsRefusesOrABadIntentMakesNoTransform) {
  ASSERT_TRUE(files::EnsureWindowsFolder(kUserFolder));
  // Ten bytes are far fewer than the 128 of an ICC header. The file exists, so no fallback
  // applies: a file that is refused gives no transform, unlike one that is missing.
  const uint8_t not_a_profile[] = {'a', 'c', 's', 'p', 0, 0, 0, 1, 2, 3};
  ASSERT_TRUE(files::WriteFileBytes(kUserProfile, not_a_profile));
  Codes(kProfileUserFile, kProfilePrinterStandard);
  SetPath(device_.privateDm->PictureProfilePath, kUserProfile);
  EXPECT_TRUE(Converted().empty());
  Codes(kProfilePictureSrgb, kProfileUserFile);
  SetPath(device_.privateDm->PrinterProfilePath, kUserProfile);
  EXPECT_TRUE(Converted().empty());
  Codes(kProfilePictureSrgb, kProfilePrinterStandard);
  // Just past the last ICC intent, negative, and far out of range; the profiles are good again, so
  // only the intent can be the cause.
  for (int16_t intent : {4, -1, 300}) {
    device_.privateDm->RenderingIntent = intent;
    EXPECT_TRUE(Converted().empty()) << intent;
  }
}

TEST_F(IccTransformTest, TransformPixelRefusesNullArgumentsAndRunsMatchSinglePixels) {
  Codes(kProfilePictureSrgb, kProfilePrinterStandard);
  cmsHTRANSFORM transform = nullptr;
  cmsHPROFILE picture = nullptr;
  ASSERT_TRUE(CreateIccTransform(&device_.devobj, &transform, &picture));
  uint8_t r = 30, g = 60, b = 200;
  EXPECT_EQ(TransformPixel(nullptr, picture, &r, &g, &b), 0);
  EXPECT_EQ(TransformPixel(transform, nullptr, &r, &g, &b), 0);
  EXPECT_EQ(TransformPixel(transform, picture, nullptr, &g, &b), 0);
  // A pixel needs three bytes and b is one, so the call has to return before it touches the run.
  EXPECT_EQ(TransformPixels(transform, nullptr, &b, 1), 0);
  EXPECT_EQ(r, 30);
  EXPECT_EQ(b, 200);
  // The live picture handle is passed along and used again below, so the refused call must leave
  // it as it was.
  EXPECT_EQ(CreateIccTransform(&device_.devobj, nullptr, &picture), 0);

  std::vector<uint8_t> run;
  for (int i = 0; i < 3; ++i) {
    const auto sample = SamplePixels();
    run.insert(run.end(), sample.begin(), sample.end());  // more pixels than one call takes
  }
  // Copied before the run is converted, because the conversion overwrites its input.
  std::vector<uint8_t> single = run;
  ASSERT_EQ(TransformPixels(transform, picture, run.data(), static_cast<uint32_t>(run.size() / 3)),
            1);
  for (size_t i = 0; i < single.size(); i += 3)
    TransformPixel(transform, picture, &single[i + 2], &single[i + 1], &single[i]);
  EXPECT_EQ(run, single);
  cmsDeleteTransform(transform);
  cmsCloseProfile(picture);
}

// Colours met again, slots shared by several colours, more new colours in one
// call than one conversion takes, colours remembered from an earlier call:
// always the bytes of one pixel at a time.
TEST_F(IccTransformTest, ARememberingTransformGivesTheBytesOfSinglePixels) {
  Codes(kProfilePictureSrgb, kProfilePrinterStandard);
  cmsHTRANSFORM transform = nullptr;
  cmsHPROFILE picture = nullptr;
  ASSERT_TRUE(CreateIccTransform(&device_.devobj, &transform, &picture));
  std::vector<uint8_t> pixels;
  std::mt19937 random(5);
  // 3000 random pixels bring many new colours into one call; the sample added three times below
  // brings colours that repeat within it, for 4518 pixels in all.
  for (int i = 0; i < 3 * 3000; ++i) pixels.push_back(static_cast<uint8_t>(random()));
  for (int i = 0; i < 3; ++i) {
    const auto sample = SamplePixels();
    pixels.insert(pixels.end(), sample.begin(), sample.end());
  }
  std::vector<uint8_t> single = pixels;
  for (size_t i = 0; i < single.size(); i += 3)
    TransformPixel(transform, picture, &single[i + 2], &single[i + 1], &single[i]);
  RememberingTransform remembering(transform, picture);
  // The same holder serves both calls, so the second one meets colours remembered from the first
  // and must still give equal bytes.
  for (int call = 0; call < 2; ++call) {
    std::vector<uint8_t> converted = pixels;
    ASSERT_EQ(remembering.Apply(converted.data(), static_cast<uint32_t>(converted.size() / 3)), 1);
    EXPECT_EQ(converted, single) << "call " << call;
  }
  RememberingTransform without(nullptr, picture);
  std::vector<uint8_t> kept = pixels;
  EXPECT_EQ(without.Apply(kept.data(), static_cast<uint32_t>(kept.size() / 3)), 0);
  EXPECT_EQ(kept, pixels);
  // The holder keeps plain handles and does not free them, so the test still owns both; the holder
  // must not be used after this.
  cmsDeleteTransform(transform);
  cmsCloseProfile(picture);
}

}  // namespace
}  // namespace qvk::driver

namespace qvk::driver {
namespace {

// The sample pixels through a shared transform.
std::vector<uint8_t> ConvertedBy(const IccTransform& shared) {
  std::vector<uint8_t> pixels = SamplePixels();
  EXPECT_TRUE(shared.Convert(pixels.data(), static_cast<uint32_t>(pixels.size() / 3)));
  return pixels;
}

TEST_F(IccTransformTest, TheSharedTransformIsBuiltOncePerProfilePairAndIntent) {
  // Earlier tests in the process may have left transforms in the store; releasing them makes the
  // first request here build its own.
  ReleaseIccTransforms();
  Codes(kProfilePictureSrgb, kProfilePrinterStandard);
  const auto first = SharedIccTransform(&device_.devobj);
  ASSERT_TRUE(first);
  // Converted builds a separate transform from the same settings, so this compares the shared
  // result, from a table or not, with a plain one.
  EXPECT_EQ(ConvertedBy(*first), Converted());            // the transform CreateIccTransform makes
  EXPECT_EQ(SharedIccTransform(&device_.devobj), first);  // the next page's
  Codes(kProfilePictureSrgb, kProfilePrinterAlternate);
  const auto other_printer = SharedIccTransform(&device_.devobj);
  ASSERT_TRUE(other_printer);
  EXPECT_NE(other_printer, first);
  Codes(kProfilePictureSrgb, kProfilePrinterStandard);
  device_.privateDm->RenderingIntent = INTENT_RELATIVE_COLORIMETRIC;
  const auto other_intent = SharedIccTransform(&device_.devobj);
  ASSERT_TRUE(other_intent);
  EXPECT_NE(other_intent, first);
  EXPECT_EQ(ConvertedBy(*other_intent), Converted());
  device_.privateDm->RenderingIntent = INTENT_PERCEPTUAL;
  // Two other transforms were stored in between, and the first must still be found under its
  // profiles and intent.
  EXPECT_EQ(SharedIccTransform(&device_.devobj), first);

  // After the unload the next page builds anew; a page's own reference stays usable.
  ReleaseIccTransforms();
  const auto rebuilt = SharedIccTransform(&device_.devobj);
  ASSERT_TRUE(rebuilt);
  // Shared pointers compare by address. The test still holds the first object, so the new one
  // cannot have been given the same address by chance.
  EXPECT_NE(rebuilt, first);
  EXPECT_EQ(ConvertedBy(*first), ConvertedBy(*rebuilt));
  ReleaseIccTransforms();
}

TEST_F(IccTransformTest, AProfileFileWrittenAnewGivesANewSharedTransform) {
  ReleaseIccTransforms();
  PlaceUserProfile(Beside("QVK7100CMS.dat"));
  Codes(kProfilePictureSrgb, kProfileUserFile);
  SetPath(device_.privateDm->PrinterProfilePath, kUserProfile);
  const auto standard = SharedIccTransform(&device_.devobj);
  ASSERT_TRUE(standard);
  EXPECT_EQ(SharedIccTransform(&device_.devobj), standard);
  // Path, codes and intent stay the same and only the file's content changes, so a store keyed by
  // path would wrongly return the earlier transform.
  PlaceUserProfile(Beside("QVK7100CMS1.dat"));
  const auto alternate = SharedIccTransform(&device_.devobj);
  ASSERT_TRUE(alternate);
  EXPECT_NE(alternate, standard);
  EXPECT_EQ(ConvertedBy(*alternate), Converted());
  // A profile that is gone, or no longer one, makes no transform.
  const uint8_t not_a_profile[] = {'a', 'c', 's', 'p', 0, 0, 0, 1, 2, 3};
  ASSERT_TRUE(files::WriteFileBytes(kUserProfile, not_a_profile));
  // The transforms made from the earlier contents are still referenced, yet neither may stand in
  // for a file that no longer holds a profile.
  EXPECT_FALSE(SharedIccTransform(&device_.devobj));
  device_.privateDm->ColorManagement = 0;
  EXPECT_FALSE(SharedIccTransform(&device_.devobj));
  ReleaseIccTransforms();
}

}  // namespace
}  // namespace qvk::driver
