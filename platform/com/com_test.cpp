/*
 * Checks the value types a COM server builds on: GUID parsing, the object and lock counts behind
 * DllCanUnloadNow, and the reference count.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include "platform/com/print_oem.h"

namespace qvk::com {
namespace {

TEST(Guid, ParsesTheRegistryForm) {
  constexpr GUID id = Guid("{B91220AC-15CC-4E7A-A21E-9591F34D6F6C}");
  EXPECT_EQ(id.Data1, 0xB91220ACu);
  EXPECT_EQ(id.Data2, 0x15CC);
  EXPECT_EQ(id.Data3, 0x4E7A);
  // Data4 keeps its bytes in the order written, so A21E starts it with 0xA2.
  EXPECT_EQ(id.Data4[0], 0xA2);
  EXPECT_EQ(id.Data4[7], 0x6C);
  EXPECT_EQ(ParseGuid("b91220ac-15cc-4e7a-a21e-9591f34d6f6c"), id);
  // With one digit missing the second text has 37 characters, so its braces are not stripped and
  // the length test refuses it.
  for (const char* bad :
       {"", "{B91220AC-15CC-4E7A-A21E-9591F34D6F6}", "{B91220AC-15CC-4E7A-A21E_9591F34D6F6C}",
        "{G91220AC-15CC-4E7A-A21E-9591F34D6F6C}"}) {
    EXPECT_FALSE(ParseGuid(bad).has_value()) << bad;
  }
  EXPECT_FALSE(IID_IUnknown == IID_IClassFactory);
}

TEST(ServerCounts, AllowUnloadOnlyWithoutObjectsAndLocks) {
  ServerCounts counts;
  EXPECT_EQ(counts.CanUnloadNow(), S_OK);
  counts.ObjectCreated();
  EXPECT_EQ(counts.CanUnloadNow(), S_FALSE);
  counts.Lock(true);
  counts.ObjectDestroyed();
  // The object is gone, but the lock alone still holds the server.
  EXPECT_EQ(counts.CanUnloadNow(), S_FALSE);
  counts.Lock(false);
  EXPECT_EQ(counts.CanUnloadNow(), S_OK);
}

TEST(RefCount, StartsAtOneAndReturnsTheNewCount) {
  RefCount count;
  EXPECT_EQ(count.Increment(), 2u);
  EXPECT_EQ(count.Decrement(), 1u);
  // Zero is the value at which an object's Release deletes it.
  EXPECT_EQ(count.Decrement(), 0u);
}

}  // namespace
}  // namespace qvk::com
