// A program for the command-line tests: writes its own Windows command line
// (UTF-8) to the file named by QVK_ECHO_FILE, then a line telling whether
// the passed-line variable is still in its environment.
#include <cstdlib>
#include <fstream>

#include "platform/process/command_line.h"
#include "platform/text/text.h"

int main() {
  const char* file = std::getenv("QVK_ECHO_FILE");
  if (!file) return 1;
  std::ofstream out(file, std::ios::binary);
  out << qvk::text::ToUtf8(qvk::process::GetCommandLineW()) << "\n"
      << (std::getenv(qvk::process::kCommandLineVariable) ? "inherited" : "taken") << "\n";
  return out ? 0 : 1;
}
