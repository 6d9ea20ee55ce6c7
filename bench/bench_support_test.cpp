#include "bench/bench_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Starts a run that makes its root, tells it through a pipe and waits to be killed.
pid_t StartRunThatTellsItsRoot(std::string* root) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const pid_t run = ::fork();
  if (run == 0) {
    ::close(ends[0]);
    qvk::bench::UseFreshHostRoot();
    const std::string made = std::getenv("QVK_HOST_ROOT");
    if (::write(ends[1], made.data(), made.size()) < 0) ::_exit(1);
    ::close(ends[1]);
    for (;;) ::pause();
  }
  ::close(ends[1]);
  char buffer[256];
  ssize_t n;
  while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) root->append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  return run;
}

TEST(BenchHostRoot, ARunKilledOutrightLeavesNoRootBehind) {
  for (const int how : {SIGKILL, SIGTERM}) {
    std::string root;
    const pid_t run = StartRunThatTellsItsRoot(&root);
    ASSERT_GT(run, 0);
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(fs::is_directory(root));
    ::kill(run, how);
    ::waitpid(run, nullptr, 0);
    // The watcher removes the root on its own time: wait for it, up to a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(root) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(root)) << "signal " << how;
  }
}

}  // namespace
