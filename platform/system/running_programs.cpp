#include "platform/system/running_programs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>

namespace qvk::sys {
namespace {

constexpr char kProcessFolder[] = "/proc";
constexpr mode_t kAnyExecuteBit = S_IXUSR | S_IXGRP | S_IXOTH;

bool IsProcessId(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  }
  return true;
}

// The executable of process `pid` is the file `program` (same device and
// inode: it stays that file after a rename, and is no other of its name).
bool ProcessRuns(const char* pid, const struct stat& program) {
  const std::string exe = std::string(kProcessFolder) + "/" + pid + "/exe";
  struct stat running {};
  return ::stat(exe.c_str(), &running) == 0 && running.st_dev == program.st_dev &&
         running.st_ino == program.st_ino;
}

}  // namespace

bool IsRunningProgram(const std::string& host_file) {
  struct stat program {};
  if (::lstat(host_file.c_str(), &program) != 0 || !S_ISREG(program.st_mode) ||
      (program.st_mode & kAnyExecuteBit) == 0) {
    return false;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir(kProcessFolder), ::closedir);
  if (!processes) return false;
  while (const dirent* entry = ::readdir(processes.get())) {
    if (IsProcessId(entry->d_name) && ProcessRuns(entry->d_name, program)) return true;
  }
  return false;
}

}  // namespace qvk::sys
