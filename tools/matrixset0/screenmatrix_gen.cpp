// Writes the three 16 x 16 threshold matrices of the format engine's matrix
// set 0 (set_zero.h) as driver/cardfm/screening/dat/<id>.dat.
//
// Usage: screenmatrix_gen FOLDER          write the three files into FOLDER
//        screenmatrix_gen --check FOLDER  exit 1 unless FOLDER holds them
#include <CLI/CLI.hpp>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/cli/command_line.h"
#include "tools/matrixset0/set_zero.h"

namespace {

using qvk::screenmatrix::GivenMatrix;

// Folder "dat" and id 1072 give "dat/1072.dat".
std::string FileOf(const std::string& folder, int id) {
  return folder + "/" + std::to_string(id) + ".dat";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes the format engine's matrix set 0 (1072.dat, 1074.dat, 1073.dat)"};
  bool check = false;
  std::string folder;
  app.add_flag("--check", check, "exit 1 unless FOLDER holds what would be written");
  app.add_option("FOLDER", folder, "the folder of the .dat files")->required();
  if (const auto code = qvk::cli::ParsePosixArguments(app, argc, argv)) return *code;
  for (const GivenMatrix& given : qvk::screenmatrix::kGiven) {
    // Build seeds its number sequence from the matrix id, so each run gives the same bytes;
    // --check depends on that.
    const std::vector<std::uint8_t> matrix = qvk::screenmatrix::Build(given);
    const std::string file = FileOf(folder, given.id);
    if (check) {
      std::ifstream in(file, std::ios::binary);
      // The extra parentheses keep this from being parsed as the declaration of a function.
      const std::vector<std::uint8_t> held((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
      // A missing file reads as empty and so differs from the 256 bytes of a matrix. The first
      // mismatch ends the run, leaving later files unchecked.
      if (held != matrix) {
        std::cerr << "screenmatrix_gen: " << file << " is not what screenmatrix_gen writes\n";
        return 1;
      }
    } else {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(matrix.data()),
                static_cast<std::streamsize>(matrix.size()));
      // A file that could not be opened is caught here too, because the stream stays failed
      // through the write.
      if (!out) {
        std::cerr << "screenmatrix_gen: cannot write " << file << "\n";
        return 1;
      }
    }
  }
  return 0;
}
