// Writes the three 16 x 16 threshold matrices of the format engine's matrix
// set 0 (set_zero.h) as driver/cardfm/screening/dat/<id>.dat.
//
// Usage: screenmatrix_gen FOLDER          write the three files into FOLDER
//        screenmatrix_gen --check FOLDER  exit 1 unless FOLDER holds them
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/screenmatrix/set_zero.h"

namespace {

using qvk::screenmatrix::GivenMatrix;

std::string FileOf(const std::string& folder, int id) {
  return folder + "/" + std::to_string(id) + ".dat";
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: screenmatrix_gen [--check] FOLDER\n";
    return 2;
  }
  const std::string folder = argv[argc - 1];
  for (const GivenMatrix& given : qvk::screenmatrix::kGiven) {
    const std::vector<std::uint8_t> matrix = qvk::screenmatrix::Build(given);
    const std::string file = FileOf(folder, given.id);
    if (check) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<std::uint8_t> held((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
      if (held != matrix) {
        std::cerr << file << " is not what screenmatrix_gen writes\n";
        return 1;
      }
    } else {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(matrix.data()),
                static_cast<std::streamsize>(matrix.size()));
      if (!out) {
        std::cerr << "cannot write " << file << "\n";
        return 1;
      }
    }
  }
  return 0;
}
