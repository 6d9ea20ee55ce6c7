/*
 * Installs a printer driver from an INF: it finds the model, makes sure the package is in the
 * driver store, plans the file copies, carries them out, and then registers the language monitor
 * and the driver with the spooler. CopyPlanner turns the install section's CopyFiles lists into a
 * complete list of FileCopy entries before any of them is carried out, so a refused name or
 * destination copies nothing. Paths stay in their Windows form throughout and become host paths
 * only where a file is touched. A per-file version record in the host root decides whether an
 * existing file may be replaced.
 */
#include "platform/setup/driver_install.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/registry/registry.h"
#include "platform/setup/driver_store.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::setup {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kManufacturerSection[] = u"Manufacturer";
constexpr char16_t kDestinationDirs[] = u"DestinationDirs";
constexpr char16_t kDefaultDestDir[] = u"DefaultDestDir";
constexpr char16_t kAmd64Decoration[] = u"NTamd64";
constexpr char16_t kDriverModelFolder[] = u"3";
constexpr char16_t kDefaultDataType[] = u"RAW";
constexpr uint32_t APD_COPY_NEW_FILES = 0x8;

DriverInstallResult Failure(uint32_t error, std::string message) {
  return DriverInstallResult{error, std::move(message)};
}

std::string Utf8(std::u16string_view text) { return text::ToUtf8(text); }

// A plain file name: no folder part, no way up, no drive.
std::u16string Folder(std::u16string_view path) { return std::u16string(files::PathFolder(path)); }

// Any ".." is refused, even inside a name such as "a..b", and the colon rules out a drive prefix.
// The empty name is refused too, which also covers a lone "@" in a CopyFiles field.
bool IsPlainFileName(std::u16string_view name) {
  return !name.empty() && name.find_first_of(u"\\/:") == name.npos &&
         name.find(u"..") == name.npos;
}

// Accepts decimal digits only, without sign or spaces. The limit of nine digits keeps the sum at
// or below 999999999, which fits in 32 bits, so the multiplication cannot overflow.
std::optional<uint32_t> Number(std::u16string_view text) {
  uint32_t value = 0;
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// One planned copy. The name and both paths are the Windows ones from the INF, not the host files
// they stand for.
struct FileCopy {
  std::u16string name;  // at the destination
  std::u16string source;
  std::u16string destination;
  // Lets the install list a copied file as a dependent file of the driver; files bound for the
  // system folder are left out of that list.
  bool inDriverFolder = false;
};

// Collects copies without touching any file, so the caller can drop the whole plan at the first
// refusal. It keeps a reference to the INF, which must outlive it.
class CopyPlanner {
 public:
  CopyPlanner(const InfFile& inf, std::u16string source_folder, std::u16string driver_folder)
      : inf_(inf), source_folder_(std::move(source_folder)), driver_folder_(std::move(driver_folder)) {}

  // The copies of one CopyFiles field ("@file" or a file-list section).
  bool Add(std::u16string_view list, std::string* why) {
    // The "@file" form names a single file and has no list section of its own, so it takes the
    // default destination, and its source has the same name as its target.
    if (!list.empty() && list.front() == u'@') return AddFile(list.substr(1), {}, kDefaultDestDir, why);
    const InfSection* section = inf_.Section(list);
    if (!section) {
      *why = "the file list " + Utf8(list) + " is missing";
      return false;
    }
    for (const InfLine& line : section->lines) {
      // On a line without a key, the first field is the target and the second, if present, the
      // source: "a.dll,b.dll" copies b.dll to a.dll. A line with a key gives only its key, as
      // target and source alike.
      const std::u16string& target = line.hasKey ? line.key : line.fields.front();
      const std::u16string_view source =
          !line.hasKey && line.fields.size() > 1 ? std::u16string_view(line.fields[1]) : u"";
      if (!AddFile(target, source, list, why)) return false;
    }
    return true;
  }
  const std::vector<FileCopy>& copies() const { return copies_; }

 private:
  bool AddFile(std::u16string_view target, std::u16string_view source, std::u16string_view list,
               std::string* why) {
    // Both names are checked because each becomes the end of a path: the target under the
    // destination folder, the source under the package folder. A line like
    // "QVK7100.GPD,..\..\secret" has a harmless target and is refused for its source.
    const std::u16string_view from = source.empty() ? target : source;
    if (!IsPlainFileName(target) || !IsPlainFileName(from)) {
      *why = "the file name " + Utf8(target) + " is refused: it is not a plain file name";
      return false;
    }
    bool in_driver_folder = false;
    const auto folder = Destination(list, &in_driver_folder, why);
    if (!folder) return false;
    copies_.push_back(FileCopy{std::u16string(target), source_folder_ + u"\\" + std::u16string(from),
                               *folder + u"\\" + std::u16string(target), in_driver_folder});
    return true;
  }

  // Resolves the folder for one file list: the list's own line in DestinationDirs wins, then
  // DefaultDestDir. With neither line the id is empty, Number gives nothing, and the destination
  // is refused like an unknown id.
  std::optional<std::u16string> Destination(std::u16string_view list, bool* in_driver_folder,
                                            std::string* why) const {
    const InfLine* line = inf_.Line(kDestinationDirs, list);
    if (!line) line = inf_.Line(kDestinationDirs, kDefaultDestDir);
    const std::u16string dir_id = line ? line->fields.front() : u"";
    // A second field names a folder below the directory id. It is refused whatever it says, so
    // "66000,..\.." cannot lead out of the driver folder; an empty second field counts as absent.
    const bool subfolder = line && line->fields.size() > 1 && !line->fields[1].empty();
    const auto id = Number(dir_id);
    if (!subfolder && id == kDirIdPrinterDriver) {
      *in_driver_folder = true;
      return driver_folder_;
    }
    if (!subfolder && id == kDirIdSystem) return files::KnownFolderPath(files::KnownFolder::System);
    *why = "the destination of " + Utf8(list) +
           " is refused: files go only to the driver folder (66000) or the system folder (11)";
    return std::nullopt;
  }

  const InfFile& inf_;
  std::u16string source_folder_;
  std::u16string driver_folder_;
  std::vector<FileCopy> copies_;
};

// The version each copied file came with, the layer's stand-in for a
// file's version resource: kept in the host root beside the machine (not in
// its registry or on its drive), one "PATH\tVERSION" line a file, the path
// case-folded.
fs::path FileVersionsRecord() { return sys::HostRoot() / "setup" / "file_versions"; }

// A record file that does not exist yet reads as an empty map. Lines without a tab are skipped,
// and if a path appears twice the later line wins.
std::map<std::string, std::string> RecordedVersions() {
  std::map<std::string, std::string> versions;
  std::ifstream in(FileVersionsRecord());
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) versions[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return versions;
}

// Gives nothing both when the path has no entry and when its text is not a version; the caller
// then lets the file be replaced.
std::optional<uint64_t> RecordedVersion(std::u16string_view destination) {
  const auto versions = RecordedVersions();
  const auto found = versions.find(Utf8(text::FoldCase(destination)));
  if (found == versions.end()) return std::nullopt;
  return ParseDriverVersion(text::ToUtf16(found->second));
}

// Rewrites the whole record from the map, so a path keeps a single line with its latest version.
// The path is folded here just as RecordedVersion folds it; otherwise a different spelling of its
// case would miss the entry.
void RecordVersion(std::u16string_view destination, std::u16string_view version) {
  auto versions = RecordedVersions();
  versions[Utf8(text::FoldCase(destination))] = Utf8(version);
  std::error_code ec;
  fs::create_directories(FileVersionsRecord().parent_path(), ec);
  std::ofstream out(FileVersionsRecord(), std::ios::trunc);
  for (const auto& [path, text] : versions) out << path << '\t' << text << '\n';
}

// Copies beside the destination first and renames: a running program or a
// loaded library being replaced keeps its old file.
bool CopyReplacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // The temporary name lies in the destination's own folder because a rename works only within one
  // file system, and there it swaps the file in a single step.
  const fs::path fresh = to.parent_path() / (to.filename().string() + ".new");
  fs::copy_file(from, fresh, fs::copy_options::overwrite_existing, ec);
  // Carries the source's mode over, so that a program stays executable after the copy.
  if (!ec) fs::permissions(fresh, fs::status(from, ec).permissions(), ec);
  if (!ec) fs::rename(fresh, to, ec);
  if (ec) fs::remove(fresh, ec);
  return !ec;
}

DriverInstallResult CopyPackageFile(const FileCopy& copy, std::u16string_view version_text,
                                    uint64_t version) {
  // The mapping gives the host file behind a module name, for example QVK7100LM.so for
  // QVK7100LM.dll. Messages and the version record keep using the Windows name.
  const auto from = files::HostPath(process::ModuleFileOnHost(copy.source));
  const auto to = files::HostPath(process::ModuleFileOnHost(copy.destination));
  std::error_code ec;
  if (!from || !fs::is_regular_file(*from, ec))
    return Failure(ERROR_FILE_NOT_FOUND, Utf8(copy.source) + " is missing");
  if (!to || !files::EnsureWindowsFolder(Folder(copy.destination)))
    return Failure(ERROR_ACCESS_DENIED, Utf8(Folder(copy.destination)) + " cannot be made");
  // The record counts only while the file exists: a file that was deleted is copied again whatever
  // version it last had. An existing file without a readable record is replaced.
  if (fs::exists(*to, ec)) {
    const auto recorded = RecordedVersion(copy.destination);
    if (recorded && version < *recorded) return {};  // a newer package's file stays
  }
  if (!CopyReplacing(*from, *to))
    return Failure(ERROR_ACCESS_DENIED, Utf8(copy.destination) + " cannot be written");
  RecordVersion(copy.destination, version_text);
  return {};
}

// Gathers the fields of every CopyFiles line in the section, in file order, since a section may
// have several. Empty fields, as after a trailing comma, are dropped.
std::vector<std::u16string> CopyFilesLists(const InfSection& install) {
  std::vector<std::u16string> lists;
  for (const InfLine& line : install.lines) {
    if (!line.hasKey || !text::EqualsIgnoreCase(line.key, u"CopyFiles")) continue;
    for (const std::u16string& field : line.fields) {
      if (!field.empty()) lists.push_back(field);
    }
  }
  return lists;
}

// The first line with the key decides, even if it lacks the wanted field. A missing key and a
// missing field both give an empty string, so callers cannot tell them apart.
std::u16string InstallValue(const InfSection& install, std::u16string_view key, size_t field = 0) {
  for (const InfLine& line : install.lines) {
    if (line.hasKey && text::EqualsIgnoreCase(line.key, key))
      return field < line.fields.size() ? line.fields[field] : u"";
  }
  return u"";
}

// An install section without a LanguageMonitor line needs no monitor and succeeds. The name is
// written out before anything can fail, because the caller uses it both in the driver's entry and
// in its error message.
bool AddLanguageMonitor(const InfSection& install, std::u16string_view environment,
                        std::u16string* monitor_name) {
  *monitor_name = InstallValue(install, u"LanguageMonitor", 0);
  const std::u16string dll = InstallValue(install, u"LanguageMonitor", 1);
  if (monitor_name->empty()) return true;
  spool::MonitorInfo2 monitor;
  monitor.name = *monitor_name;
  monitor.environment = std::u16string(environment);
  monitor.dllName = dll;
  // A monitor that is already installed counts as success, since several models of one package can
  // share it.
  return spool::AddMonitor(monitor) ||
         sys::GetLastError() == spool::ERROR_PRINT_MONITOR_ALREADY_INSTALLED;
}

}  // namespace

// Walks from each manufacturer line to its model section. A manufacturer whose section is missing
// is passed over, and the others still give their models.
std::vector<InfModel> InfModels(const InfFile& inf) {
  std::vector<InfModel> models;
  const InfSection* manufacturers = inf.Section(kManufacturerSection);
  if (!manufacturers) return models;
  for (const InfLine& maker : manufacturers->lines) {
    if (maker.fields.empty() || maker.fields.front().empty()) continue;
    std::u16string section_name = maker.fields.front();
    // The fields after the first are platform decorations, compared whole and without regard to
    // case. The early check for an empty list is what makes begin() + 1 valid here.
    const bool for_amd64 = std::any_of(maker.fields.begin() + 1, maker.fields.end(),
                                       [](const std::u16string& decoration) {
                                         return text::EqualsIgnoreCase(decoration, kAmd64Decoration);
                                       });
    // For a line like "ORBANE = Models,NTamd64" the section Models.NTamd64 is used if it exists,
    // and plain Models otherwise.
    if (for_amd64 && inf.Section(section_name + u"." + kAmd64Decoration))
      section_name += std::u16string(u".") + kAmd64Decoration;
    const InfSection* section = inf.Section(section_name);
    if (!section) continue;
    for (const InfLine& line : section->lines) {
      if (!line.hasKey || line.key.empty() || line.fields.front().empty()) continue;
      InfModel model;
      model.name = line.key;
      model.manufacturer = maker.hasKey ? maker.key : maker.fields.front();
      model.installSection = line.fields.front();
      // Field 0 is the install section, so the hardware ids start at field 1. Their order matters:
      // the install registers the first one with the driver.
      for (size_t i = 1; i < line.fields.size(); ++i) {
        if (!line.fields[i].empty()) model.hardwareIds.push_back(line.fields[i]);
      }
      models.push_back(std::move(model));
    }
  }
  return models;
}

// Names are compared without regard to case, and the first match in file order wins when a name
// occurs twice.
std::optional<InfModel> FindInfModel(const InfFile& inf, std::u16string_view model) {
  for (InfModel& found : InfModels(inf)) {
    if (text::EqualsIgnoreCase(found.name, model)) return std::move(found);
  }
  return std::nullopt;
}

// The order of the steps limits what a failure leaves behind: the model, install section and
// environment are checked before staging, and the whole copy plan before the first copy. Staging
// comes before planning, though, so a package refused for a file name or destination may already
// be in the driver store.
DriverInstallResult InstallDriverFromInf(std::u16string_view inf_path, std::u16string_view model,
                                         std::u16string_view environment) {
  std::string error;
  // Tested apart from loading so that a missing INF gives ERROR_FILE_NOT_FOUND, while one that
  // fails to load gives ERROR_INVALID_DATA.
  if (!files::FileExists(inf_path)) return Failure(ERROR_FILE_NOT_FOUND, Utf8(inf_path) + " is missing");
  const auto inf = InfFile::Load(inf_path, &error);
  if (!inf) return Failure(ERROR_INVALID_DATA, error);
  const auto found = FindInfModel(*inf, model);
  if (!found)
    return Failure(spool::ERROR_UNKNOWN_PRINTER_DRIVER,
                   Utf8(inf_path) + " has no model " + Utf8(model));
  const InfSection* install = inf->Section(found->installSection);
  if (!install)
    return Failure(ERROR_INVALID_DATA, "the install section " + Utf8(found->installSection) +
                                           " of " + Utf8(model) + " is missing");
  const std::u16string_view env = environment.empty() ? spool::kEnvironmentX64 : environment;
  const auto driver_root = spool::PrinterDriverDirectory(env);
  if (!driver_root) return Failure(ERROR_INVALID_ENVIRONMENT, "no environment " + Utf8(env));
  // A package installs from the driver store: an INF not staged yet is staged first.
  auto staged = FindStagedPackage(inf_path);
  if (!staged) {
    std::u16string published;
    const uint32_t staging = StageDriverPackage(inf_path, &published);
    // A package the store already holds is no failure; the lookup below then goes by the published
    // name.
    if (staging != ERROR_SUCCESS && staging != ERROR_ALREADY_EXISTS)
      return Failure(staging, Utf8(inf_path) + " cannot be staged in the driver store");
    staged = FindStagedPackage(published);
  }
  // A published INF such as C:\Windows\INF\oem0.inf does not have the package's files beside it,
  // so the store's source folder is used. Only without a store entry does the INF's own folder
  // serve.
  CopyPlanner planner(*inf, staged ? staged->sourceFolder : Folder(inf_path),
                      *driver_root + u"\\" + kDriverModelFolder);
  for (const std::u16string& list : CopyFilesLists(*install)) {
    if (!planner.Add(list, &error)) return Failure(ERROR_INVALID_NAME, error);
  }
  const std::u16string version_text = InfDriverVersionText(*inf);
  // An INF without a readable version counts as 0, so it does not replace an existing file whose
  // recorded version is higher.
  const uint64_t version = ParseDriverVersion(version_text).value_or(0);
  std::error_code ec;
  for (const FileCopy& copy : planner.copies()) {  // all there before anything is copied
    const auto from = files::HostPath(process::ModuleFileOnHost(copy.source));
    if (!from || !fs::is_regular_file(*from, ec))
      return Failure(ERROR_FILE_NOT_FOUND, Utf8(copy.source) + " is missing");
  }
  for (const FileCopy& copy : planner.copies()) {
    DriverInstallResult copied = CopyPackageFile(copy, version_text, version);
    // Files copied before a failure stay in place with their versions recorded. Running the same
    // install again replaces them, because an equal version is allowed.
    if (copied.error) return copied;
  }
  spool::DriverInfo6 info;
  info.name = found->name;
  info.environment = std::u16string(env);
  info.driverPath = InstallValue(*install, u"DriverFile");
  info.dataFile = InstallValue(*install, u"DataFile");
  info.configFile = InstallValue(*install, u"ConfigFile");
  info.helpFile = InstallValue(*install, u"HelpFile");
  for (const FileCopy& copy : planner.copies()) {
    // Files already named as driver, data, config or help file are not listed again. A key the
    // section lacks gives an empty name, which matches no copy because planned names are never
    // empty. In the test package QVK7100.GPD is the data file, so only QVK7100UI.dll is left as
    // dependent.
    const bool main_file = text::EqualsIgnoreCase(copy.name, info.driverPath) ||
                           text::EqualsIgnoreCase(copy.name, info.dataFile) ||
                           text::EqualsIgnoreCase(copy.name, info.configFile) ||
                           text::EqualsIgnoreCase(copy.name, info.helpFile);
    if (copy.inDriverFolder && !main_file) info.dependentFiles.push_back(copy.name);
  }
  // Has to run before the driver is added, since it fills in the monitor name that the driver's
  // entry carries.
  if (!AddLanguageMonitor(*install, env, &info.monitorName))
    return Failure(sys::GetLastError(), "the language monitor " + Utf8(info.monitorName) +
                                            " cannot be added");
  info.defaultDataType = kDefaultDataType;
  info.driverVersion = version;
  info.mfgName = found->manufacturer;
  info.hardwareId = found->hardwareIds.empty() ? u"" : found->hardwareIds.front();
  info.provider = inf->Value(u"Version", u"Provider").value_or(u"");
  // Points at the store's copy of the INF where there is one, so the driver's entry does not
  // depend on the folder it was installed from.
  info.infPath = staged ? staged->infPath : std::u16string(inf_path);
  if (!spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, info, APD_COPY_NEW_FILES))
    return Failure(sys::GetLastError(), "the spooler refused the driver " + Utf8(info.name));
  return {};
}

}  // namespace qvk::setup
