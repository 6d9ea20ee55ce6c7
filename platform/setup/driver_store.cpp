/*
 * Keeps each staged package as two halves of one name: an INF copy in the INF folder and a
 * registry key under kPackagesKey. StageDriverPackage writes both halves and SetupUninstallOEMInfW
 * removes both. Lookups of staged packages go through StagedPackages, which reads the registry
 * afresh at each call, so there is no cached list to keep in step. BindDeviceToPackage needs a
 * package that is already staged, and the device list it writes is what later blocks an unforced
 * uninstall. StageDriverPackage returns its error code, while the Setup functions return false and
 * leave the code in the last error.
 */
#include "platform/setup/driver_store.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/setup/inf_file.h"
#include "platform/spool/standing_print_system.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::setup {
namespace {

using spool::kInfFolder;
constexpr std::u16string_view kPackagesKey = spool::kDriverStorePackagesPath;
constexpr char16_t kOriginalName[] = u"OriginalName";
constexpr char16_t kSourceFolder[] = u"SourceFolder";
constexpr char16_t kDriverVer[] = u"DriverVer";
constexpr char16_t kProvider[] = u"Provider";
constexpr char16_t kDevices[] = u"Devices";
constexpr char16_t kPublishedPrefix[] = u"oem";
constexpr char16_t kInfExtension[] = u".inf";
// The [Version] signatures of INFs written for Windows NT and later.
constexpr std::u16string_view kWin4Signatures[] = {u"$Windows NT$", u"$Chicago$",
                                                  u"$Windows 95$"};

bool Fail(uint32_t error) {
  sys::SetLastError(error);
  return false;
}

std::u16string InInfFolder(std::u16string_view name) {
  return std::u16string(kInfFolder) + u"\\" + std::u16string(name);
}

// An INF without a Signature gives false too, so it is refused for staging and listed as
// INF_STYLE_OLDNT.
bool IsWin4(const InfFile& inf) {
  const auto signature = inf.Value(u"Version", u"Signature");
  return signature && std::any_of(std::begin(kWin4Signatures), std::end(kWin4Signatures),
                                  [&](std::u16string_view known) {
                                    return text::EqualsIgnoreCase(*signature, known);
                                  });
}

// The number of a published name "oemNN.inf"; nullopt for any other name.
std::optional<uint32_t> PublishedNumber(std::u16string_view name) {
  const std::u16string_view prefix = kPublishedPrefix, extension = kInfExtension;
  // At least one character must stand between the prefix and the extension: "oem.inf" has just the
  // 3 + 4 = 7 characters of the two and is refused. The length test comes first because both
  // substr calls rely on it.
  if (name.size() <= prefix.size() + extension.size() ||
      !text::EqualsIgnoreCase(name.substr(0, prefix.size()), prefix) ||
      !text::EqualsIgnoreCase(name.substr(name.size() - extension.size()), extension)) {
    return std::nullopt;
  }
  const std::u16string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
  uint32_t number = 0;
  for (const char16_t c : digits) {
    // The limit is tested before the multiplication, so the result stays at or below 99,999 * 10 +
    // 9 = 999,999 and cannot overflow.
    if (c < u'0' || c > u'9' || number > 99'999) return std::nullopt;
    number = number * 10 + (c - u'0');
  }
  return number;
}

// Gives nullopt just for a key that cannot be opened. A missing value becomes an empty string, so
// an incomplete record is still listed and keeps its number taken.
std::optional<StagedPackage> LoadRecord(const reg::Key& packages, const std::u16string& name) {
  reg::Key key;
  if (reg::OpenKey(packages, name, &key) != ERROR_SUCCESS) return std::nullopt;
  StagedPackage package;
  package.publishedName = name;
  package.infPath = InInfFolder(name);
  package.originalName = reg::GetString(key, kOriginalName).value_or(u"");
  package.sourceFolder = reg::GetString(key, kSourceFolder).value_or(u"");
  package.driverVer = reg::GetString(key, kDriverVer).value_or(u"");
  package.provider = reg::GetString(key, kProvider).value_or(u"");
  if (const auto devices = reg::GetValue(key, kDevices)) {
    const std::u16string all = text::TextFromUtf16Le(devices->data, text::Utf16End::AllUnits);
    size_t start = 0;
    // Each string ends at a zero and an empty one ends the list. For "A\0B\0\0" the ends found are
    // 1, 3 and 4; at the last one start is 4 too, so the loop stops with "A" and "B". A tail
    // without its zero is dropped.
    for (size_t end; (end = all.find(u'\0', start)) != all.npos && end > start; start = end + 1)
      package.devices.push_back(all.substr(start, end - start));
  }
  return package;
}

// "DriverVer" as written: "date,version".
std::u16string FullDriverVer(const InfFile& inf) {
  const InfLine* line = inf.Line(u"Version", u"DriverVer");
  if (!line || line->fields.empty()) return u"";
  std::u16string text = line->fields.front();
  for (size_t i = 1; i < line->fields.size(); ++i) text += u"," + line->fields[i];
  return text;
}

// A file that cannot be read equals nothing. A record whose copy is gone therefore does not count
// as a duplicate, and staging makes a new package.
bool SameBytes(std::u16string_view a, std::u16string_view b) {
  const auto first = files::ReadFileBytes(a);
  const auto second = files::ReadFileBytes(b);
  return first && second && *first == *second;
}

std::u16string PublishedName(uint32_t number) {
  return kPublishedPrefix + text::ToUtf16(std::to_string(number)) + kInfExtension;
}

// A number is free when neither a record nor a file holds it: with records 0 and 2 and no other
// files the answer is 1. The file test keeps staging off an INF that lies in the folder without a
// record.
uint32_t FreeNumber() {
  std::set<uint32_t> used;
  for (const StagedPackage& package : StagedPackages()) {
    if (const auto number = PublishedNumber(package.publishedName)) used.insert(*number);
  }
  uint32_t number = 0;
  while (used.count(number) || files::FileExists(InInfFolder(PublishedName(number)))) ++number;
  return number;
}

}  // namespace

uint32_t StageDriverPackage(std::u16string_view inf_path, std::u16string* published_name) {
  std::string error;
  if (!files::FileExists(inf_path)) return ERROR_FILE_NOT_FOUND;
  const auto inf = InfFile::Load(inf_path, &error);
  // A file that does not parse and one with another signature end in the same code; the parser's
  // message stays here.
  if (!inf || !IsWin4(*inf)) return ERROR_INVALID_DATA;
  const std::u16string original = std::u16string(files::PathFileName(inf_path));
  // Just packages of the same original file name are compared, so equal bytes under another file
  // name become a package of their own.
  for (const StagedPackage& staged : StagedPackagesNamed(original)) {
    if (SameBytes(staged.infPath, inf_path)) {
      if (published_name) *published_name = staged.publishedName;
      return ERROR_ALREADY_EXISTS;
    }
  }
  const std::u16string name = PublishedName(FreeNumber());
  reg::Key key;
  // The order matters: the folder must exist before the copy, and the key is created last, so a
  // failed copy leaves no record behind.
  if (!files::EnsureWindowsFolder(kInfFolder) ||
      !files::CopyFileW(inf_path, InInfFolder(name), false) ||
      reg::CreateKey(reg::Hive::LocalMachine, std::u16string(kPackagesKey) + u"\\" + name, &key) !=
          ERROR_SUCCESS) {
    return ERROR_ACCESS_DENIED;
  }
  reg::SetString(key, kOriginalName, original);
  reg::SetString(key, kSourceFolder, std::u16string(files::PathFolder(inf_path)));
  reg::SetString(key, kDriverVer, FullDriverVer(*inf));
  reg::SetString(key, kProvider, inf->Value(u"Version", u"Provider").value_or(u""));
  if (published_name) *published_name = name;
  return ERROR_SUCCESS;
}

std::vector<StagedPackage> StagedPackages() {
  std::vector<StagedPackage> list;
  reg::Key packages;
  if (reg::OpenKey(reg::Hive::LocalMachine, kPackagesKey, &packages) != ERROR_SUCCESS) return list;
  for (const std::u16string& name : reg::SubKeys(packages)) {
    if (auto package = LoadRecord(packages, name)) list.push_back(std::move(*package));
  }
  // Sorted as numbers, since as text "oem10.inf" would come before "oem2.inf". A key name that is
  // no published name counts as 0.
  std::sort(list.begin(), list.end(), [](const StagedPackage& a, const StagedPackage& b) {
    return PublishedNumber(a.publishedName).value_or(0) <
           PublishedNumber(b.publishedName).value_or(0);
  });
  return list;
}

std::optional<StagedPackage> FindStagedPackage(std::u16string_view name_or_path) {
  for (StagedPackage& package : StagedPackages()) {
    if (text::EqualsIgnoreCase(package.publishedName, name_or_path) ||
        text::EqualsIgnoreCase(package.infPath, name_or_path)) {
      // The list is a temporary that ends with this call, so the record is moved out of it instead
      // of copied.
      return std::move(package);
    }
  }
  return std::nullopt;
}

std::vector<StagedPackage> StagedPackagesNamed(std::u16string_view original_name) {
  std::vector<StagedPackage> list = StagedPackages();
  std::erase_if(list, [&](const StagedPackage& package) {
    return !text::EqualsIgnoreCase(package.originalName, original_name);
  });
  return list;
}

bool BindDeviceToPackage(std::u16string_view published_name, std::u16string_view instance_id) {
  const auto package = FindStagedPackage(published_name);
  reg::Key key;
  // The key path is built from the record's own name, because the argument may also be a full INF
  // path, which FindStagedPackage accepts.
  if (!package || reg::OpenKey(reg::Hive::LocalMachine,
                               std::u16string(kPackagesKey) + u"\\" + package->publishedName,
                               &key) != ERROR_SUCCESS) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  std::vector<std::u16string> devices = package->devices;
  // Binding a device twice, even in another letter case, keeps one entry.
  if (std::none_of(devices.begin(), devices.end(), [&](const std::u16string& device) {
        return text::EqualsIgnoreCase(device, instance_id);
      })) {
    devices.emplace_back(instance_id);
  }
  return reg::SetMultiString(key, kDevices, devices) == ERROR_SUCCESS;
}

// Meant to be called twice: first with a null buffer to learn the size, then with a buffer of that
// size. The folder is read again on each call, so the size can change in between.
bool SetupGetInfFileListW(const char16_t* directory, uint32_t style, char16_t* buffer,
                          uint32_t size, uint32_t* needed) {
  const std::u16string folder = directory && *directory ? std::u16string(directory) : kInfFolder;
  const auto host = files::HostPath(folder);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) return Fail(ERROR_PATH_NOT_FOUND);
  std::vector<std::u16string> names;
  for (const auto& entry : std::filesystem::directory_iterator(*host, ec)) {
    const std::u16string name = text::ToUtf16(entry.path().filename().string());
    const std::u16string_view extension = kInfExtension;
    if (!entry.is_regular_file(ec) || name.size() <= extension.size() ||
        !text::EqualsIgnoreCase(std::u16string_view(name).substr(name.size() - extension.size()),
                                extension)) {
      continue;
    }
    std::string error;
    const auto inf = InfFile::Load(folder + u"\\" + name, &error);
    // An INF that does not parse is left out whatever styles are asked for.
    if (!inf) continue;
    const uint32_t found = IsWin4(*inf) ? INF_STYLE_WIN4 : INF_STYLE_OLDNT;
    // The style is a bit mask: 0x3 asks for both kinds, and 0 matches nothing.
    if (style & found) names.push_back(name);
  }
  // The directory iterator promises no order, so sorting gives callers a stable one.
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return text::CompareIgnoreCase(a, b) < 0;
  });
  std::u16string list;
  for (const std::u16string& name : names) list += name + u'\0';
  // For "a.inf" and "b.inf" the size is 6 + 6 + 1 = 13. With no match the list is still one zero
  // long, so a null buffer fails in that case too.
  list += u'\0';
  // Set before the size test, so that a call that fails for want of room still reports the size.
  if (needed) *needed = static_cast<uint32_t>(list.size());
  if (!buffer || size < list.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(list.begin(), list.end(), buffer);
  return true;
}

bool SetupGetInfInformationW(std::u16string_view inf, InfInformation* information) {
  const bool bare = inf.find_first_of(u"\\/") == inf.npos;
  const std::u16string path = bare ? InInfFolder(inf) : std::u16string(inf);
  if (!files::FileExists(path)) return Fail(ERROR_FILE_NOT_FOUND);
  std::string error;
  const auto parsed = InfFile::Load(path, &error);
  if (!parsed) return Fail(ERROR_INVALID_DATA);
  InfInformation answer;
  answer.infPath = path;
  // The lookup by path succeeds for the copy in the store; an INF elsewhere has no record and
  // answers with its own file name.
  const auto staged = FindStagedPackage(path);
  answer.originalName = staged ? staged->originalName : std::u16string(files::PathFileName(path));
  answer.version = FullDriverVer(*parsed);
  answer.provider = parsed->Value(u"Version", u"Provider").value_or(u"");
  // Written at the very end, so a failed call leaves the caller's record as it was.
  if (information) *information = std::move(answer);
  return true;
}

bool SetupUninstallOEMInfW(std::u16string_view inf_file_name, uint32_t flags, void*) {
  // FindStagedPackage would also match a full INF path, so names with a folder or drive part have
  // to be turned away before the lookup.
  if (inf_file_name.empty() || inf_file_name.find_first_of(u"\\/:") != inf_file_name.npos)
    return Fail(ERROR_INVALID_PARAMETER);
  const auto package = FindStagedPackage(inf_file_name);
  if (!package) return Fail(ERROR_FILE_NOT_FOUND);
  if (!package->devices.empty() && !(flags & SUOI_FORCEDELETE))
    return Fail(ERROR_INF_IN_USE_BY_DEVICES);
  // The result is not checked, so a record whose copy is already gone can still be removed.
  files::DeleteFileW(package->infPath);
  if (reg::DeleteTree(reg::Hive::LocalMachine,
                      std::u16string(kPackagesKey) + u"\\" + package->publishedName) !=
      ERROR_SUCCESS) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  return true;
}

}  // namespace qvk::setup
