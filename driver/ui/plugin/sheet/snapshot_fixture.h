#pragma once
// Where the plug-in's tests keep a window's snapshot for a person to look at:
// the test program's own folder of the build's snapshots (QVK_SNAPSHOT_DIR).
#include <filesystem>

namespace qvk::test {

// The file `name` in the snapshot folder, made when missing.
inline std::filesystem::path SnapshotPath(const std::filesystem::path& name) {
  const std::filesystem::path folder = QVK_SNAPSHOT_DIR;
  std::filesystem::create_directories(folder);
  return folder / name;
}

}  // namespace qvk::test
