// The host root stays usable while the process exits: a static object made
// before the root's first use is destroyed after the lookup's own statics
// would be, and its destructor still asks for the root (the sanitizer build
// reports a use after free here when the lookup's statics are destroyed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/system/host_root.h"

namespace qvk::sys {
namespace {

class AsksForTheRootAtExit {
 public:
  ~AsksForTheRootAtExit() {
    if (asked_ && HostRoot() != made_) std::abort();
  }
  void Ask() {
    made_ = HostRoot();
    asked_ = true;
  }

 private:
  bool asked_ = false;
  std::filesystem::path made_;
};

AsksForTheRootAtExit g_asks_for_the_root_at_exit;

TEST(HostRootAtExit, AStaticObjectAsksForTheRootAfterTheTestsEnd) {
  const auto root = std::filesystem::temp_directory_path() / "qvk-host-root-exit-test";
  ASSERT_EQ(::setenv("QVK_HOST_ROOT", root.c_str(), 1), 0);
  g_asks_for_the_root_at_exit.Ask();
  EXPECT_EQ(HostRoot(), root);
  EXPECT_TRUE(std::filesystem::is_directory(root));
}

}  // namespace
}  // namespace qvk::sys
