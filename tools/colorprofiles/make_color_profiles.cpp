// Writes the package's ICC profiles (the ".dat" files the rendering plug-in
// finds beside itself) into a folder:
//   make_color_profiles --out <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "driver/colorprofiles/color_profiles.h"

int main(int argc, char** argv) {
  qvk::cli::CommandLine command_line{"Writes the package's colour profiles"};
  std::filesystem::path out;
  command_line.Add("--out", out, "folder for the profiles").Required();
  if (const auto code = command_line.Parse(argc, argv)) return *code;
  const auto profiles = qvk::colorprofiles::MakePackageProfiles();
  if (profiles.empty()) {
    std::fprintf(stderr, "make_color_profiles: Little CMS could not make the profiles\n");
    return 1;
  }
  std::error_code error;
  if (!qvk::cli::MakeOutputFolder(out, error)) {
    std::fprintf(stderr, "make_color_profiles: cannot make the folder %s: %s\n", out.c_str(),
                 error.message().c_str());
    return qvk::cli::kExitFailed;
  }
  for (const auto& profile : profiles) {
    // Written beside and renamed, so a reader never sees half a profile.
    const std::filesystem::path target = out / profile.name;
    const std::filesystem::path partial = out / (profile.name + ".partial");
    {
      std::ofstream file(partial, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(profile.bytes.data()),
                 static_cast<std::streamsize>(profile.bytes.size()));
      if (!file) {
        std::fprintf(stderr, "make_color_profiles: cannot write %s\n", partial.c_str());
        return 1;
      }
    }
    std::filesystem::rename(partial, target, error);
    if (error) {
      std::fprintf(stderr, "make_color_profiles: cannot write %s\n", target.c_str());
      return 1;
    }
  }
  return 0;
}
