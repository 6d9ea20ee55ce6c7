// uirc_art: writes the UI resource library's artwork into a folder
// (driver/uirc/resources/art is its checked-in output), or with --utility
// the maintenance utility's icons (utilitytool/maintenance/resources/art).
//   uirc_art [--utility] <folder>
#include <fstream>
#include <iostream>
#include <string_view>

#include "tools/uirc_art/art.h"

int main(int argc, char** argv) {
  const bool utility = argc == 3 && std::string_view(argv[1]) == "--utility";
  if (argc != 2 && !utility) {
    std::cerr << "usage: uirc_art [--utility] <folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[argc - 1];
  std::filesystem::create_directories(folder);
  for (const auto& file : utility ? qvk::art::MakeUtilityArt() : qvk::art::MakeArt()) {
    std::ofstream out(folder / file.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    if (!out) {
      std::cerr << "uirc_art: cannot write " << (folder / file.name) << "\n";
      return 1;
    }
  }
  return 0;
}
