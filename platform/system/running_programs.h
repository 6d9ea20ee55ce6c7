#pragma once
// Which files of the machine are programs that run: on Windows a running
// program's file cannot be deleted (ERROR_ACCESS_DENIED), and the files
// layer asks here to refuse it as well.
#include <string>

namespace qvk::sys {

// True while a process runs the program `host_file` (its executable is that
// very file, not a copy or a file of that name). A link is never taken for
// its target, and a file that nobody may execute is no program.
bool IsRunningProgram(const std::string& host_file);

}  // namespace qvk::sys
