/*
 * Builds and removes the temporary host root around each test, and finds the folders of the built
 * programs. SetUp creates the folder before it points QVK_HOST_ROOT at it; TearDown restores the
 * environment first and then deletes the folder, unless QVK_KEEP_ROOT is set.
 */
#include "platform/testing/host_root_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/testing/probe_dir.h"

namespace qvk::test {

void HostRootTest::SetForTest::Set(const char* name, const std::string& value) {
  name_ = name;
  const char* previous = std::getenv(name);
  // Copied before the setenv below, which may invalidate the pointer; nullopt records that the
  // variable was unset.
  previous_ = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv(name, value.c_str(), 1);
}

void HostRootTest::SetForTest::PutBack() {
  // Set was never called, as when SetUp stops at a failed mkdtemp.
  if (!name_) return;
  if (previous_) {
    ::setenv(name_, previous_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

void HostRootTest::SetUp() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char templ[] = "/tmp/qvkXXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  root_ = templ;
  host_root_.Set("QVK_HOST_ROOT", root_.string());
  display_.Set("QVK_DISPLAY", "off");
}

void HostRootTest::TearDown() {
  host_root_.PutBack();
  display_.PutBack();
  if (!std::getenv("QVK_KEEP_ROOT")) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

std::string SpoilMachineDatabase(const std::filesystem::path& root) {
  constexpr size_t kSpoiltBytes = 8192;  // two of the database's pages
  std::mt19937 bytes(20261218);          // the same bytes in every run
  std::string spoilt(kSpoiltBytes, '\0');
  for (char& c : spoilt) c = static_cast<char>(bytes() & 0xFF);
  std::error_code ignored;
  for (const char* journal : {"machine.db-wal", "machine.db-shm", "machine.db-journal"})
    std::filesystem::remove(root / journal, ignored);
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the function returns.
  std::ofstream(root / "machine.db", std::ios::binary | std::ios::trunc) << spoilt;
  return spoilt;
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path BinDir() {
  if (const char* dir = std::getenv("QVK_BIN_DIR")) return dir;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the variable, the running test's own folder is used, or the current folder if the link
  // cannot be read.
  return ec ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path ProbeDir() { return BinDir() / "probes"; }

}  // namespace qvk::test
