#include "platform/ipc/event.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "platform/system/system.h"

namespace qvk::ipc {
namespace {

TEST(EventTest, ManualResetReleasesEveryWaiterAndStaysSet) {
  Event event(Event::ResetMode::Manual, false);
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::async(std::launch::async, [&] { return event.Wait(10'000); }));
  }
  event.Set();
  for (auto& w : waiters) EXPECT_TRUE(w.get());
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_EQ(sys::GetLastError(), WAIT_TIMEOUT);
}

TEST(EventTest, AutoResetReleasesOneWaitThenResets) {
  Event event(Event::ResetMode::Auto, true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(5));
  EXPECT_EQ(sys::GetLastError(), WAIT_TIMEOUT);

  auto waiter = std::async(std::launch::async, [&] { return event.Wait(10'000); });
  event.Set();
  EXPECT_TRUE(waiter.get());
  EXPECT_FALSE(event.IsSet());
}

}  // namespace
}  // namespace qvk::ipc
