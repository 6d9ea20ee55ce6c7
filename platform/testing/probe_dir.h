#pragma once
// Where the tests' probes are built (qvk_probe in cmake/Qvk.cmake): the
// folder probes/ beside the test programs (BinDir()), out of the programs of
// bin/, as they answer their tests in words and exit codes of their own.
#include <filesystem>

namespace qvk::test {

std::filesystem::path ProbeDir();

}  // namespace qvk::test
