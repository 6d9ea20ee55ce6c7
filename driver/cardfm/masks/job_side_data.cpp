/*
 * Reads and removes the data kept for a job's card sides: values under a job key in the printer
 * data, a copy in the current user's registry, and a folder that one of the values names. Reads
 * try the printer data first and the registry second. The key helpers turn down names that do not
 * fit or would reach beyond one job. Removal has to read the folder's name before it deletes the
 * keys that hold it, and takes the folder last. Printer handles opened for a read or a deletion
 * are closed again there; a handle passed in stays open.
 */
#include "driver/cardfm/masks/job_side_data.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/spool/printer_data.h"
#include "platform/system/max_path.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

constexpr uint32_t kPrinterAccessUse = 0x00000008;
// The names are formatted into fixed buffers; one that does not fit names
// nothing (cutting it could name another job's key).
constexpr size_t kKeyNameCapacity = sys::kMaxPath;
// Room for 15 characters and the closing NUL: page 1 leaves 13 for the layer name, page 65535
// leaves 9. With a longer name the read gives nullopt.
constexpr size_t kValueNameCapacity = 16;
constexpr std::u16string_view kOverlayer = u"Overlayer";

// The name formatted into a buffer of `Capacity` characters; nullopt when it
// does not fit.
template <size_t Capacity, typename... Args>
std::optional<std::u16string> Formatted(const char16_t* format, Args... args) {
  char16_t buffer[Capacity];
  if (text::FormatInto(buffer, format, args...) < 0) return std::nullopt;
  return std::u16string(buffer);
}

// A name formatted into a key must be whole: a NUL inside would cut it.
bool Whole(std::u16string_view name) { return name.find(u'\0') == std::u16string_view::npos; }

// A job key that is empty or only backslashes would name the key of all jobs.
bool NamesAJob(std::u16string_view jobKey) {
  // An empty key fails as well, because any_of finds nothing in an empty range.
  return Whole(jobKey) &&
         std::any_of(jobKey.begin(), jobKey.end(), [](char16_t c) { return c != u'\\'; });
}

// "KR_Data\<job key>" of the printer data.
std::optional<std::u16string> PrinterDataKey(std::u16string_view jobKey) {
  if (!NamesAJob(jobKey)) return std::nullopt;
  // The temporary string supplies the closing NUL, which a string_view does not promise, and lives
  // until the call has returned.
  return Formatted<kKeyNameCapacity>(u"KR_Data\\%s", std::u16string(jobKey).c_str());
}

// "KR\<printer>\KR_Data" of HKEY_CURRENT_USER, the parent of the job keys.
std::optional<std::u16string> RegistryJobsKey(std::u16string_view printerName) {
  if (!Whole(printerName)) return std::nullopt;
  return Formatted<kKeyNameCapacity>(u"KR\\%s\\KR_Data", std::u16string(printerName).c_str());
}

std::optional<std::u16string> RegistryJobKey(std::u16string_view printerName,
                                             std::u16string_view jobKey) {
  if (!Whole(printerName) || !NamesAJob(jobKey)) return std::nullopt;
  return Formatted<kKeyNameCapacity>(u"KR\\%s\\KR_Data\\%s", std::u16string(printerName).c_str(),
                                     std::u16string(jobKey).c_str());
}

std::optional<std::u16string> ReadRegistryCopy(std::u16string_view printerName,
                                               std::u16string_view jobKey,
                                               std::u16string_view valueName) {
  const auto path = RegistryJobKey(printerName, jobKey);
  reg::Key key;
  if (!path || reg::OpenKey(reg::Hive::CurrentUser, *path, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  uint32_t type = 0, size = 0;
  // Without a buffer the call reports the size. A value of size 0 needs no second read and goes on
  // as empty data.
  if (reg::QueryValue(key, valueName, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::vector<uint8_t> data(size);
  if (size && reg::QueryValue(key, valueName, &type, data.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value can become shorter between the two calls; the unused tail is cut off, and min keeps
  // resize from growing the vector.
  data.resize(std::min<size_t>(size, data.size()));
  return reg::StringFromData(data);
}

// Printer data first; the registry copy when the printer data does not hold
// the value. `fallback_printer_name` is asked only for the registry.
std::optional<std::u16string> ReadSideDataValue(
    spool::PrinterHandle printer, std::u16string_view jobKey, std::u16string_view valueName,
    const std::function<std::optional<std::u16string>()>& fallback_printer_name) {
  const auto data_key = PrinterDataKey(jobKey);
  if (!data_key) return std::nullopt;
  uint32_t type = 0, needed = 0;
  const uint32_t status =
      spool::GetPrinterDataEx(printer, *data_key, valueName, &type, nullptr, 0, &needed);
  // A zero-length buffer makes ERROR_MORE_DATA the sign that the value exists and has content.
  // Other results, an empty value included, lead to the registry.
  if (status == ERROR_MORE_DATA && needed > 0) {
    std::vector<uint8_t> data(needed);
    // A value that was found but cannot be read ends the search; the registry copy is not tried.
    if (spool::GetPrinterDataEx(printer, *data_key, valueName, &type, data.data(), needed,
                                &needed) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    data.resize(std::min<size_t>(needed, data.size()));
    return reg::StringFromData(data);
  }
  const auto printerName = fallback_printer_name();
  if (!printerName) return std::nullopt;
  return ReadRegistryCopy(*printerName, jobKey, valueName);
}

// Removes the entries of the folder `name` of `parent`, then the folder,
// without following any link.
bool RemoveTreeAt(int parent, const char* name, int depth) {
  // The outermost folder has depth 0. A folder nested too deeply stays, and so do the folders
  // around it, because a folder that is not empty cannot be removed.
  if (depth > kMaxRemovalDepth) return false;
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  // closedir also closes the descriptor given to fdopendir, and folder is still needed for the
  // entries, so the listing works on a duplicate.
  const int listing = ::dup(folder);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (!dir) {
    // When fdopendir fails it has not taken the descriptor over, so it is closed here.
    if (listing >= 0) ::close(listing);
    ::close(folder);
    return false;
  }
  // The names are collected first, because deleting entries while readdir walks the folder may
  // change what it returns.
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") entries.emplace_back(entry_name);
  }
  ::closedir(dir);
  for (const std::string& entry : entries) {
    struct stat info {};
    // The entry itself is examined, so a link to a folder does not count as a folder: the link is
    // unlinked and its target stays.
    if (::fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      RemoveTreeAt(folder, entry.c_str(), depth + 1);
    } else {
      ::unlinkat(folder, entry.c_str(), 0);
    }
  }
  ::close(folder);
  // Failures inside the loop are not passed on separately: whatever is left makes this last step
  // fail, and with it the result.
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Compares whole path components, so /a/bc is not within /a/b. A path is within itself.
bool Within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

}  // namespace

// Failure gives InvalidPrinterHandle, not null, and callers compare with that. A valid handle is
// the caller's to close.
spool::PrinterHandle OpenJobPrinter(std::u16string_view printerName) {
  spool::PrinterDefaults defaults;
  defaults.desiredAccess = kPrinterAccessUse;
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(printerName, &handle, &defaults) || !handle) {
    return spool::InvalidPrinterHandle();
  }
  return handle;
}

std::optional<std::u16string> ReadKrDataValue(spool::PrinterHandle printer,
                                              std::u16string_view jobKey, uint16_t page,
                                              std::u16string_view layerName) {
  if (printer == spool::InvalidPrinterHandle() || !Whole(layerName)) return std::nullopt;
  const auto valueName = Formatted<kValueNameCapacity>(u"%d_%s", static_cast<int>(page),
                                                       std::u16string(layerName).c_str());
  if (!valueName) return std::nullopt;
  // The printer's name is looked up only if the printer data lacks the value, which spares the
  // query in the usual case.
  return ReadSideDataValue(printer, jobKey, *valueName,
                           [printer]() -> std::optional<std::u16string> {
                             const auto info = spool::GetPrinter2(printer);
                             if (!info) return std::nullopt;
                             return info->printerName;
                           });
}

std::optional<std::u16string> ReadKrOverlayer(std::u16string_view printerName,
                                              std::u16string_view jobKey) {
  const spool::PrinterHandle printer = OpenJobPrinter(printerName);
  if (printer == spool::InvalidPrinterHandle()) return std::nullopt;
  auto folder = ReadSideDataValue(
      printer, jobKey, kOverlayer,
      [printerName]() -> std::optional<std::u16string> { return std::u16string(printerName); });
  spool::ClosePrinter(printer);
  return folder;
}

// The result speaks for the registry key alone; the outcome of deleting the printer data is not
// reported. If the printer does not open, the registry is left alone too.
bool DeleteKrDataKey(std::u16string_view printerName, std::u16string_view jobKey) {
  if (!NamesAJob(jobKey)) return false;
  const spool::PrinterHandle printer = OpenJobPrinter(printerName);
  if (printer == spool::InvalidPrinterHandle()) return false;
  if (const auto data_key = PrinterDataKey(jobKey)) spool::DeletePrinterKey(printer, *data_key);
  spool::ClosePrinter(printer);
  reg::Key jobs;
  const auto jobs_key = RegistryJobsKey(printerName);
  if (!jobs_key || reg::OpenKey(reg::Hive::CurrentUser, *jobs_key, &jobs) != ERROR_SUCCESS) {
    return false;
  }
  return reg::DeleteKey(reg::Hive::CurrentUser, *jobs_key + u"\\" + std::u16string(jobKey)) ==
         ERROR_SUCCESS;
}

bool RemoveDirectoryTree(std::u16string_view folder) {
  const auto host = files::HostPath(folder);
  if (!host) return false;
  // The first three characters are the drive with its backslash, as in C:\. The root of a drive is
  // refused as a whole.
  const auto drive = files::HostPath(folder.substr(0, 3));
  if (!drive || *host == *drive) return false;
  std::error_code error;
  // Resolves links in the parent but not in the last name, so a link in that place can be removed
  // as a link. The resolved parent must still lie on the drive.
  const auto parent = std::filesystem::weakly_canonical(host->parent_path(), error);
  if (error) return false;
  const auto drive_folder = std::filesystem::weakly_canonical(*drive, error);
  if (error || !Within(parent, drive_folder)) return false;
  const int parent_folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_folder < 0) return false;
  const std::string name = host->filename().string();
  struct stat info {};
  // Stays false when the name is missing or belongs to something other than a link or a folder,
  // such as a plain file.
  bool removed = false;
  if (::fstatat(parent_folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(info.st_mode)) {
      removed = ::unlinkat(parent_folder, name.c_str(), 0) == 0;
    } else if (S_ISDIR(info.st_mode)) {
      removed = RemoveTreeAt(parent_folder, name.c_str(), 0);
    }
  }
  ::close(parent_folder);
  return removed;
}

void RemoveJobSideData(std::u16string_view printerName, std::u16string_view jobKey) {
  const auto folder = ReadKrOverlayer(printerName, jobKey);
  DeleteKrDataKey(printerName, jobKey);
  // Runs even if deleting the keys failed; only a folder name that could not be read prevents it.
  if (folder) RemoveDirectoryTree(*folder);
}

// The document name serves as the job key here.
void RemoveJobSideData(const DocumentRecord& document) {
  RemoveJobSideData(text::View(document.DeviceName), text::View(document.DocName));
}

}  // namespace qvk::cardfm
