// Measures the printer's target through the format engine and printersim
// and writes the measurements as the table the package's printer profile is
// built from:
//   printer_measure [--check] FILE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/cli/command_line.h"
#include "platform/process/module.h"
#include "tools/printermeasure/printer_target.h"

int main(int argc, char** argv) {
  qvk::cli::CommandLine command_line{
      "Measures the printer's target and writes the printer profile's measurements"};
  std::filesystem::path file;
  bool check = false;
  command_line.Add("FILE", file, "the table (driver/colorprofiles/printer_measurements.inc)")
      .Required();
  command_line.AddFlag("--check", check,
                       "write nothing; exit 1 unless FILE holds the measurements");
  // Parse gives a code when the program is to end here, so neither the engine nor the printing is
  // started for a command line that does not ask for a measurement.
  if (const auto code = command_line.Parse(argc, argv)) return *code;
  qvk::cardprint::Engine engine(qvk::process::OwnModuleFolder());
  std::string error;
  // Both modes measure first, so --check also exits 1 when the target cannot be printed or read.
  const auto measured = qvk::printermeasure::MeasurePrinter(engine, &error);
  if (!measured) {
    std::fprintf(stderr, "printer_measure: %s\n", error.c_str());
    return 1;
  }
  const std::string table = qvk::printermeasure::MeasurementsTable(*measured);
  if (check) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream held;
    held << in.rdbuf();
    // The comparison is byte for byte, hence the binary mode: a changed line ending counts as a
    // difference. A file that cannot be opened gives the same message as one that differs.
    if (!in || held.str() != table) {
      std::fprintf(stderr, "printer_measure: %s does not hold the printer's measurements\n",
                   file.c_str());
      return 1;
    }
    return 0;
  }
  // Truncating waits until the measurement has succeeded, so a failed run leaves the old table as
  // it was.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << table;
  if (!out) {
    std::fprintf(stderr, "printer_measure: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
