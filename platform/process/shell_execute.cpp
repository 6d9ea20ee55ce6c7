#include "platform/process/shell_execute.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::process {
namespace {

constexpr char16_t kOpenVerb[] = u"open";

bool Fail(uint32_t error) {
  sys::SetLastError(error);
  return false;
}

bool HasFolder(std::u16string_view file) { return file.find_first_of(u"\\/") != file.npos; }

// The Windows path of the program `file` names.
std::u16string ProgramPath(std::u16string_view file) {
  std::u16string path = HasFolder(file) ? std::u16string(file)
                                        : files::KnownFolderPath(files::KnownFolder::System) +
                                              u"\\" + std::u16string(file);
  const size_t name_start = path.find_last_of(u"\\/") + 1;
  if (path.find(u'.', name_start) == std::u16string::npos) path += u".exe";
  return path;
}

bool IsProgramName(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  return dot != path.npos && text::EqualsIgnoreCase(path.substr(dot), u".exe");
}

// Why the program at `path` cannot be started, or 0.
uint32_t StartError(const std::u16string& path) {
  const auto host = files::HostPath(ModuleFileOnHost(path));
  if (!host) return ERROR_PATH_NOT_FOUND;
  std::error_code ec;
  if (!std::filesystem::is_directory(host->parent_path(), ec)) return ERROR_PATH_NOT_FOUND;
  if (!std::filesystem::exists(*host, ec)) return ERROR_FILE_NOT_FOUND;
  if (!IsProgramName(path)) return ERROR_NO_ASSOCIATION;
  if (::access(host->c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
  return 0;
}

}  // namespace

bool ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || !info->lpFile || !*info->lpFile) return Fail(ERROR_FILE_NOT_FOUND);
  if (info->lpVerb && *info->lpVerb && !text::EqualsIgnoreCase(info->lpVerb, kOpenVerb))
    return Fail(ERROR_NO_ASSOCIATION);
  const std::u16string program = ProgramPath(info->lpFile);
  if (const uint32_t error = StartError(program)) return Fail(error);
  std::u16string line = u"\"" + program + u"\"";
  if (info->lpParameters && *info->lpParameters) line += u" " + std::u16string(info->lpParameters);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.wShowWindow = static_cast<uint16_t>(info->nShow);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), line.c_str(), nullptr, nullptr, false, 0, nullptr,
                      info->lpDirectory && *info->lpDirectory ? info->lpDirectory : nullptr,
                      &startup, &started)) {
    return false;
  }
  CloseHandle(started.hThread);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = started.hProcess;
  } else {
    CloseHandle(started.hProcess);
  }
  return true;
}

}  // namespace qvk::process
