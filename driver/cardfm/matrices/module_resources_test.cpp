// The format engine's module carries every "DAT" threshold matrix as a
// resource of its own, found on its module handle as the screening toolbox
// finds set 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/cardfm/screening/screen_resources.h"
#include "platform/process/module.h"
#include "platform/process/resources.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::cardfm::matrices {
namespace {

namespace screening = qvk::cardfm::screening;
using process::ResourceName;

// Checks the matrix resources inside the built engine module against the .dat files on disk. The
// first test walks the resource table, finds each id by type, id and language, and compares length
// and bytes with the file this function reads. The second asks for ids that the module must not
// carry.
std::vector<std::uint8_t> DataFile(std::uint16_t id) {
  const auto& set = screening::kScreenMatrixSets[screening::kLoadedScreenMatrixSet];
  const bool setZero = std::find(set.begin(), set.end(), id) != set.end();
  // Ids of the loaded set have their files in a folder of their own; the other ids come from the
  // general matrix folder.
  const std::filesystem::path folder = setZero ? QVK_SET_ZERO_DATA_DIR : QVK_MATRIX_DATA_DIR;
  std::ifstream in(folder / (std::to_string(id) + ".dat"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ModuleResourceTest, EveryMatrixIsAResourceOfTheEngineInItsLanguage) {
  const process::Module engine = process::LoadLibraryW(u"QVK7100FM.dll", qvk::test::BinDir());
  ASSERT_TRUE(engine);
  // The address of an export lies inside the engine, so the handle found from it is the engine's
  // own and not the test program's.
  const void* handle = process::ModuleHandleOfAddress(engine.GetProcAddress("ZStartJob"));
  ASSERT_NE(handle, nullptr);
  const ResourceName type = ResourceName::Text(screening::kScreenMatrixResourceType);
  for (const screening::ScreenMatrixResource& resource : screening::kScreenMatrixResources) {
    const process::HRSRC found = process::FindResourceExW(
        handle, type, ResourceName::Id(resource.id), screening::kScreenMatrixLanguage);
    ASSERT_NE(found, nullptr) << resource.id;
    // One byte per cell: a matrix of side 52 must be 2704 bytes. It is asserted before the bytes
    // are compared.
    ASSERT_EQ(process::SizeofResource(handle, found),
              static_cast<std::uint32_t>(resource.side) * resource.side)
        << resource.id;
    const auto* bytes = static_cast<const std::uint8_t*>(
        process::LockResource(process::LoadResource(handle, found)));
    const std::vector<std::uint8_t> expected = DataFile(resource.id);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes)) << resource.id;
  }
}

TEST(ModuleResourceTest, IdsOutsideTheTableAreNotFound) {
  const process::Module engine = process::LoadLibraryW(u"QVK7100FM.dll", qvk::test::BinDir());
  ASSERT_TRUE(engine);
  const void* handle = process::ModuleHandleOfAddress(engine.GetProcAddress("ZStartJob"));
  const ResourceName type = ResourceName::Text(screening::kScreenMatrixResourceType);
  // 1011, 1046 and 1062 are gaps between ids in use, such as 1010 and 1013; 1075 is one past 1074.
  for (std::uint16_t id : {1011, 1046, 1062, 1075})
    EXPECT_EQ(process::FindResourceW(handle, ResourceName::Id(id), type), nullptr) << id;
}

}  // namespace
}  // namespace qvk::cardfm::matrices
