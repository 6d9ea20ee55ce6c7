#include "platform/ipc/named_mutex.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/process/spawn.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/testing/probe_dir.h"

namespace qvk::ipc {
namespace {

class NamedMutexTest : public test::HostRootTest {
 protected:
  std::optional<int> Probe(std::vector<std::string> args) {
    auto child = process::SpawnedProcess::Start(test::ProbeDir() / "qvk_ipc_probe", args);
    EXPECT_TRUE(child);
    return child ? child->Wait(20'000) : std::nullopt;
  }
};

TEST_F(NamedMutexTest, TheNameExistsWhileAHandleIsOpen) {
  auto first = NamedMutex::Create(u"QVK7100SMMUTEX", false);
  ASSERT_TRUE(first);
  EXPECT_EQ(sys::GetLastError(), ERROR_SUCCESS);
  auto second = NamedMutex::Create(u"QVK7100SMMUTEX", false);
  ASSERT_TRUE(second);
  EXPECT_EQ(sys::GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Probe({"mutex", "QVK7100SMMUTEX"}), 1);
  // Names are compared exactly.
  EXPECT_TRUE(NamedMutex::Create(u"qvk7100smmutex", false));
  EXPECT_EQ(sys::GetLastError(), ERROR_SUCCESS);

  first.reset();
  second.reset();
  EXPECT_EQ(Probe({"mutex", "QVK7100SMMUTEX"}), 0);
  EXPECT_TRUE(NamedMutex::Create(u"QVK7100SMMUTEX", false));
  EXPECT_EQ(sys::GetLastError(), ERROR_SUCCESS);
}

TEST_F(NamedMutexTest, OwnershipIsPerThreadRecursiveAndSeenByOtherProcesses) {
  auto mutex = NamedMutex::Create(u"Local\\Tool", true);
  ASSERT_TRUE(mutex);
  EXPECT_TRUE(mutex->Wait(0));  // recursive: owned twice now

  auto other_thread = std::async(std::launch::async, [&] {
                        auto handle = NamedMutex::Create(u"Local\\Tool", false);
                        const bool waited = handle->Wait(5);
                        const uint32_t wait_error = sys::GetLastError();
                        const bool released = handle->Release();
                        return std::make_tuple(waited, wait_error, released, sys::GetLastError());
                      }).get();
  EXPECT_EQ(other_thread, std::make_tuple(false, WAIT_TIMEOUT, false, ERROR_NOT_OWNER));
  EXPECT_EQ(Probe({"mutex-wait", "Local\\Tool", "5"}), 1);

  EXPECT_TRUE(mutex->Release());
  EXPECT_EQ(Probe({"mutex-wait", "Local\\Tool", "5"}), 1);  // still owned once
  EXPECT_TRUE(mutex->Release());
  EXPECT_EQ(Probe({"mutex-wait", "Local\\Tool", "5000"}), 0);
  EXPECT_FALSE(mutex->Release());
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_OWNER);
}

}  // namespace
}  // namespace qvk::ipc
