// A program for the process tests: writes its own Windows command line
// (UTF-8) to the file named by QVK_ECHO_FILE, then a line telling whether the
// passed-line variable is still in its environment, then the number of
// descriptors it inherited beyond standard input, output and error, then
// what its standard output is (the file or pipe it reaches). It ends
// with the exit code QVK_ECHO_EXIT gives (0 without it), or, with
// QVK_ECHO_STAY set, runs until it is ended.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process/command_line.h"
#include "platform/text/text.h"

namespace {

int InheritedDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > STDERR_FILENO && fd != ::dirfd(folder)) ++count;
  }
  ::closedir(folder);
  return count;
}

std::string StandardOutputTarget() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/1", ec).string();
}

}  // namespace

int main() {
  const int inherited = InheritedDescriptors();
  const char* file = std::getenv("QVK_ECHO_FILE");
  if (!file) return 1;
  {
    std::ofstream out(file, std::ios::binary);
    out << qvk::text::ToUtf8(qvk::process::GetCommandLineW()) << "\n"
        << (std::getenv(qvk::process::kCommandLineVariable) ? "inherited" : "taken") << "\n"
        << inherited << "\n"
        << StandardOutputTarget() << "\n";
    if (!out) return 1;
  }
  if (std::getenv("QVK_ECHO_STAY")) {
    for (;;) ::pause();
  }
  const char* exit_code = std::getenv("QVK_ECHO_EXIT");
  return exit_code ? std::atoi(exit_code) : 0;
}
