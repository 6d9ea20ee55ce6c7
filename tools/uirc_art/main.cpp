// uirc_art: writes the UI resource library's artwork into a folder
// (driver/uirc/resources/art is its checked-in output).
//   uirc_art <folder>
#include <fstream>
#include <iostream>

#include "tools/uirc_art/art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: uirc_art <folder>\n";
    return 1;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const auto& file : qvk::art::MakeArt()) {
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
