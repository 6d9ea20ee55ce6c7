// uirc_art: writes the UI resource library's artwork into a folder
// (driver/uirc/resources/art is its checked-in output), or with --utility
// the maintenance utility's icons (utilitytool/maintenance/resources/art), or
// with --encoding the card-encoding tool's (utilitytool/encoding/resources/art), or
// with --area the print-area editor's pictures (utilitytool/area/resources/art),
// or with --setupwizard the installer's (silentinstall/setupwizard/resources/art).
//   uirc_art [--utility | --encoding | --area | --setupwizard] FOLDER
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "tools/uirc_art/art.h"

int main(int argc, char** argv) {
  CLI::App app{"Writes the UI resource library's artwork (PNG and BMP files) into FOLDER"};
  std::string folder_name;
  bool utility = false;
  bool encoding = false;
  bool area = false;
  bool setupwizard = false;
  app.add_flag("--utility", utility, "the maintenance utility's icons instead");
  app.add_flag("--encoding", encoding, "the card-encoding tool's icon instead");
  app.add_flag("--area", area, "the print-area editor's pictures instead");
  app.add_flag("--setupwizard", setupwizard, "the installer's pictures instead");
  app.add_option("FOLDER", folder_name, "the folder to write (made when missing)")->required();
  if (const auto code = qvk::cli::ParsePosixArguments(app, argc, argv)) return *code;
  const std::filesystem::path folder = folder_name;
  std::error_code ec;
  if (!qvk::cli::MakeOutputFolder(folder, ec)) {
    std::cerr << "uirc_art: cannot make the folder " << folder.string()
              << (ec ? ": " + ec.message() : "") << "\n";
    return qvk::cli::kExitFailed;
  }
  const auto files = setupwizard ? qvk::art::MakeSetupWizardArt()
                     : area     ? qvk::art::MakeAreaEditorArt()
                     : encoding ? qvk::art::MakeEncodingToolArt()
                     : utility  ? qvk::art::MakeUtilityArt()
                                : qvk::art::MakeArt();
  for (const auto& file : files) {
    std::ofstream out(folder / file.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    if (!out) {
      std::cerr << "uirc_art: cannot write " << (folder / file.name).string() << "\n";
      return qvk::cli::kExitFailed;
    }
  }
  return qvk::cli::kExitOk;
}
