/*
 * Copies a generated job file to a regular file, a pipe and a device that is always full, and
 * checks the bytes or the error that CopyTo returns. Each test gets its own temporary folder,
 * removed afterwards.
 */
#include "platform/spool/job_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qvk::spool {
namespace {

class JobFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/job_file_testXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    // More than a few segments, and not a whole number of them.
    data_.resize(5 * kJobSegmentBytes + 123);
    // The second term grows by 1 every 512 bytes, so neighbouring segments differ by 65536 / 512 =
    // 128 at each position, and a swapped or repeated neighbour shows.
    for (size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a test opens it.
    std::ofstream(folder_ / "job.spl", std::ios::binary)
        .write(reinterpret_cast<const char*>(data_.data()), std::streamsize(data_.size()));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::vector<uint8_t> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path folder_;
  std::vector<uint8_t> data_;
};

TEST_F(JobFileTest, ACopyIntoAFileHoldsTheJobsBytes) {
  JobFile file(folder_ / "job.spl");
  ASSERT_TRUE(file.open());
  const int out = ::open((folder_ / "copy.prn").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  EXPECT_EQ(file.CopyTo(out), 0);
  ::close(out);
  EXPECT_FALSE(file.readFailed());
  EXPECT_EQ(file.done(), data_.size());
  EXPECT_EQ(Read(folder_ / "copy.prn"), data_);
}

// A pipe takes no copy inside the kernel: the bytes go through segments.
TEST_F(JobFileTest, ACopyIntoAPipeHoldsTheJobsBytes) {
  JobFile file(folder_ / "job.spl");
  ASSERT_TRUE(file.open());
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::vector<uint8_t> received;
  // A pipe holds less than the whole job; without a reader running alongside, CopyTo would block.
  std::thread reader([&] {
    uint8_t chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
      received.insert(received.end(), chunk, chunk + n);
  });
  EXPECT_EQ(file.CopyTo(ends[1]), 0);
  ::close(ends[1]);
  // Returns only because the write end is closed by now, which gives the reader its end of file.
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received, data_);
}

TEST_F(JobFileTest, AWriteThatFailsGivesItsError) {
  JobFile file(folder_ / "job.spl");
  ASSERT_TRUE(file.open());
  // Linux's /dev/full refuses each write with ENOSPC.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(file.CopyTo(full), ENOSPC);
  ::close(full);
}

}  // namespace
}  // namespace qvk::spool
