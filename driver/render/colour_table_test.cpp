#include "driver/render/colour_table.h"
#include "driver/render/colour_table_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <span>
#include <thread>
#include <vector>

#include "driver/render/icc_transform.h"
#include "driver/render/oem_pdev.h"
#include "driver/render/plugin_fixture.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::driver {
namespace {

namespace fs = std::filesystem;
using test::TestDevice;

constexpr uint32_t kPlane = 1u << 16;  // the pixels of one red value

class ColourTableTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ReleaseIccTransforms();
    device_.devobj.pdevOEM = &pdev_;
    device_.privateDm->ColorManagement = kColorManagementOn;
  }
  void TearDown() override {
    ReleaseIccTransforms();
    HostRootTest::TearDown();
  }
  // The settings' transform as a later process obtains it: nothing of this
  // process's kept.
  std::shared_ptr<const IccTransform> Fresh() {
    ReleaseIccTransforms();
    return SharedIccTransform(&device_.devobj);
  }
  static fs::path HostOf(std::u16string_view path) { return *files::HostPath(path); }
  static std::vector<fs::path> FolderFiles() {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(HostOf(ColourTableFolder())))
      names.push_back(entry.path());
    return names;
  }

  TestDevice device_;
  OemPdev pdev_;
};

// The key a table file was made for, read from its header.
ColourTableKey KeyOfFile(const std::vector<uint8_t>& file) {
  ColourTableHeader header;
  std::memcpy(&header, file.data(), sizeof header);
  return {{header.digest[0], header.digest[1]}, header.cmmVersion};
}

// Little CMS's own transform between the two files of the settings over all
// 2^24 pixels, as the table lays them out.
std::vector<uint8_t> EveryPixelThroughLittleCms(const fs::path& from, const fs::path& to,
                                                cmsUInt32Number intent) {
  cmsHPROFILE a = cmsOpenProfileFromFile(from.c_str(), "r");
  cmsHPROFILE b = cmsOpenProfileFromFile(to.c_str(), "r");
  EXPECT_TRUE(a && b) << from << " " << to;
  if (!a || !b) return {};
  cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_BGR_8, b, TYPE_BGR_8, intent, 0);
  std::vector<uint8_t> out(size_t{kColourTableEntries} * 3), in(size_t{kPlane} * 3);
  for (uint32_t red = 0; red < 256; ++red) {
    for (uint32_t i = 0; i < kPlane; ++i) {
      in[i * 3] = uint8_t(i), in[i * 3 + 1] = uint8_t(i >> 8), in[i * 3 + 2] = uint8_t(red);
    }
    cmsDoTransform(t, in.data(), out.data() + size_t{red} * kPlane * 3, kPlane);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(a);
  cmsCloseProfile(b);
  return out;
}

// Both pairs in one test: each table is 48 MB and 2^24 conversions to check.
// Skipped under AddressSanitizer, where it takes half a minute: the bytes it
// compares are Little CMS's, which the sanitizer does not see, and the other
// tests make and read tables there.
// The key's digest is pinned: a change of the hash would have every table
// kept on a machine made again.
TEST(ColourTableKey, TheDigestOfFixedInputsIsPinned) {
  std::vector<uint8_t> picture(1000), printer(777);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t i = 0; i < printer.size(); ++i) printer[i] = static_cast<uint8_t>(i * 13 + 5);
  const ColourTableKey key = ColourTableKeyOf({picture, printer, 1, 0x40019, 0x40019, 0});
  EXPECT_EQ(key.digest[0], 0x5b56735453499b52ull);
  EXPECT_EQ(key.digest[1], 0x0fe1e5149dfbaa7aull);
}

// The entries' checksum: the processor's instruction and the bytes one at a
// time give the same number for every length (whole blocks and the bytes
// after them), and it is pinned, as the table files on a machine hold it.
TEST(ColourTableChecksum, TheInstructionAndTheBytewiseCrcAgreeAndArePinned) {
  std::vector<uint8_t> bytes(4099);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 7));
  for (size_t size : {0, 1, 7, 8, 31, 32, 33, 63, 64, 1000, 4099}) {
    const std::span<const uint8_t> part(bytes.data(), size);
    EXPECT_EQ(ColourTableChecksum(part), ColourTableChecksumBytewise(part)) << size;
  }
  EXPECT_EQ(ColourTableChecksum(bytes), 0xb2d6c79a6f484581ull);
  EXPECT_NE(ColourTableChecksum(std::span(bytes).first(4098)), ColourTableChecksum(bytes));
  // One bit changed anywhere changes it.
  const uint64_t whole = ColourTableChecksum(bytes);
  for (size_t at : {size_t{0}, size_t{9}, size_t{2048}, bytes.size() - 1}) {
    bytes[at] ^= 0x10;
    EXPECT_NE(ColourTableChecksum(bytes), whole) << at;
    bytes[at] ^= 0x10;
  }
}

TEST_F(ColourTableTest, TheTableIsLittleCmssTransformForEveryPixel) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "2^24 conversions twice: run under the default or ci preset";
#endif
  const fs::path bin = qvk::test::BinDir();
  const fs::path srgb = HostOf(
      u"C:\\Windows\\System32\\spool\\drivers\\color\\sRGB Color Space Profile.icm");
  const struct {
    uint32_t picture, printer;
    int16_t intent;
    fs::path from, to;
  } pairs[] = {
      // The package's defaults.
      {device_.privateDm->PictureProfileCode, device_.privateDm->PrinterProfileCode,
       device_.privateDm->RenderingIntent, bin / "QVK7100CMSA.dat", bin / "QVK7100CMS.dat"},
      {kProfilePictureSrgb, kProfilePrinterAlternate, INTENT_RELATIVE_COLORIMETRIC, srgb,
       bin / "QVK7100CMS1.dat"},
  };
  ASSERT_EQ(pairs[0].picture, kProfilePictureA);
  ASSERT_EQ(pairs[0].printer, kProfilePrinterStandard);
  for (const auto& pair : pairs) {
    device_.privateDm->PictureProfileCode = pair.picture;
    device_.privateDm->PrinterProfileCode = pair.printer;
    device_.privateDm->RenderingIntent = pair.intent;
    const auto made = Fresh();
    ASSERT_TRUE(made && made->table) << pair.picture;
    const std::vector<uint8_t> expected = EveryPixelThroughLittleCms(
        pair.from, pair.to, static_cast<cmsUInt32Number>(pair.intent));
    const auto entries = made->table->entries();
    ASSERT_EQ(entries.size(), expected.size());
    EXPECT_EQ(std::memcmp(entries.data(), expected.data(), expected.size()), 0) << pair.picture;
  }
  EXPECT_EQ(FolderFiles().size(), 2u);
}

TEST_F(ColourTableTest, ALaterProcessMapsTheTableAndBuildsNoTransform) {
  const auto first = Fresh();
  ASSERT_TRUE(first && first->table);
  EXPECT_FALSE(first->transform);  // the table serves the maker too
  const auto files_made = FolderFiles();
  ASSERT_EQ(files_made.size(), 1u);
  const auto written = fs::last_write_time(files_made[0]);
  const auto later = Fresh();
  ASSERT_TRUE(later && later->table);
  EXPECT_NE(later, first);
  EXPECT_FALSE(later->transform);
  EXPECT_FALSE(later->picture);
  EXPECT_EQ(FolderFiles(), files_made);
  EXPECT_EQ(fs::last_write_time(files_made[0]), written);  // not made again
  EXPECT_EQ(std::memcmp(later->table->entries().data(), first->table->entries().data(),
                        first->table->entries().size()),
            0);
}

TEST_F(ColourTableTest, ATableThatDoesNotMatchIsIgnoredAndMadeAgain) {
  const auto made = Fresh();
  ASSERT_TRUE(made && made->table);
  const fs::path file = FolderFiles().at(0);
  const auto good = files::ReadHostFile(file);
  ASSERT_TRUE(good);
  const auto key = ColourTableKeyOf({std::span<const uint8_t>(), {}, 0, 0, 0, 0});
  EXPECT_EQ(CheckedColourTable(*good, key), nullptr);  // made for other inputs
  struct Damage {
    const char* what;
    size_t at;     // the byte changed, or the size kept
    bool truncate;
  };
  const Damage damages[] = {
      {"an entry", sizeof(ColourTableHeader) + 12345, false},
      {"the magic", 0, false},
      {"the Little CMS version", offsetof(ColourTableHeader, cmmVersion), false},
      {"the key", offsetof(ColourTableHeader, digest) + 3, false},
      {"the checksum", offsetof(ColourTableHeader, checksum), false},
      {"the size", good->size() - 1, true},
      {"no entries", sizeof(ColourTableHeader), true},
  };
  const ColourTableKey made_for = KeyOfFile(*good);
  ASSERT_NE(CheckedColourTable(*good, made_for), nullptr);
  std::vector<uint8_t> bad = *good;
  for (const Damage& d : damages) {
    if (d.truncate) {
      EXPECT_EQ(CheckedColourTable(std::span(bad).first(d.at), made_for), nullptr) << d.what;
      continue;
    }
    bad[d.at] ^= 0x5A;
    EXPECT_EQ(CheckedColourTable(bad, made_for), nullptr) << d.what;
    bad[d.at] ^= 0x5A;
  }
  // A damaged file on disk is not used: a later process makes the table again.
  bad[sizeof(ColourTableHeader) + 3 * 0x808080] ^= 1;
  ASSERT_TRUE(files::WriteFileBytes(*files::WindowsPath(file), bad));
  const auto again = Fresh();
  ASSERT_TRUE(again && again->table);
  EXPECT_EQ(files::ReadHostFile(file), good);
}

TEST_F(ColourTableTest, AFolderThatCannotBeWrittenLeavesTheTransformWithOneDebugLine) {
  // A file where the folder would be: nothing can be written there.
  ASSERT_TRUE(files::EnsureWindowsFolder(files::KnownFolderPath(files::KnownFolder::ColorDirectory)));
  ASSERT_TRUE(files::WriteFileBytes(ColourTableFolder(), std::vector<uint8_t>{1}));
  sys::DebugCapture debug;
  const auto shared = Fresh();
  ASSERT_TRUE(shared);
  EXPECT_FALSE(shared->table);
  EXPECT_TRUE(shared->transform && shared->picture);
  EXPECT_TRUE(shared->converts());
  size_t table_lines = 0;
  for (const auto& line : debug.Lines()) table_lines += line.find("ColourTable") != std::string::npos;
  EXPECT_EQ(table_lines, 1u) << debug.Text();
  EXPECT_EQ(SharedIccTransform(&device_.devobj), shared);  // tried once per process
  EXPECT_EQ(table_lines, 1u);
}

TEST_F(ColourTableTest, TwoMakersAtOnceBothSucceedAndOneTableRemains) {
  cmsHTRANSFORM transform = nullptr;
  cmsHPROFILE picture = nullptr;
  ASSERT_TRUE(CreateIccTransform(&device_.devobj, &transform, &picture));
  const auto key = ColourTableKeyOf({std::span<const uint8_t>(), {}, 1, 2, 3, 4});
  std::shared_ptr<const ColourTable> tables[2];
  {
    std::jthread a([&] { tables[0] = ColourTable::Make(key, transform); });
    std::jthread b([&] { tables[1] = ColourTable::Make(key, transform); });
  }
  ASSERT_TRUE(tables[0] && tables[1]);
  EXPECT_EQ(FolderFiles(), std::vector<fs::path>{HostOf(ColourTablePath(key))});
  EXPECT_TRUE(ColourTable::Open(key));
  cmsDeleteTransform(transform);
  cmsCloseProfile(picture);
}

}  // namespace
}  // namespace qvk::driver
