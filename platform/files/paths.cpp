#include "platform/files/paths.h"

#include <cstdlib>
#include <system_error>

#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::files {

std::optional<std::filesystem::path> HostPath(std::u16string_view windows_path) {
  if (windows_path.size() < 3 || windows_path[1] != u':' ||
      (windows_path[2] != u'\\' && windows_path[2] != u'/')) {
    return std::nullopt;
  }
  const char16_t drive = text::FoldCase(windows_path[0]);
  if (drive < u'A' || drive > u'Z') return std::nullopt;
  std::filesystem::path host = sys::HostRoot() / ("drive_" + std::string(1, char(drive + 32)));
  std::u16string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == u".") {
      part.clear();
      return true;
    }
    if (part == u"..") return false;
    host /= text::ToUtf8(part);
    part.clear();
    return true;
  };
  for (size_t i = 3; i < windows_path.size(); ++i) {
    const char16_t c = windows_path[i];
    if (c == u'\\' || c == u'/') {
      if (!flush()) return std::nullopt;
    } else if (c == 0) {
      return std::nullopt;
    } else {
      part += c;
    }
  }
  if (!flush()) return std::nullopt;
  return host;
}

std::optional<std::u16string> WindowsPath(const std::filesystem::path& host_path) {
  const auto rel = host_path.lexically_normal().lexically_relative(sys::HostRoot());
  auto it = rel.begin();
  if (it == rel.end()) return std::nullopt;
  const std::string first = it->string();
  if (first.size() != 7 || first.rfind("drive_", 0) != 0) return std::nullopt;
  std::u16string out(1, static_cast<char16_t>(first[6] - 32));
  out += u":";
  for (++it; it != rel.end(); ++it) {
    if (it->string() == "..") return std::nullopt;
    out += u"\\" + text::ToUtf16(it->string());
  }
  if (out.size() == 2) out += u"\\";
  return out;
}

std::vector<std::u16string> LogicalDriveRoots() {
  std::vector<std::u16string> roots;
  std::error_code ec;
  for (char16_t drive = u'A'; drive <= u'Z'; ++drive) {
    const std::u16string root = {drive, u':', u'\\'};
    if (std::filesystem::is_directory(*HostPath(root), ec)) roots.push_back(root);
  }
  return roots;
}

std::u16string UserName() {
  const char* name = std::getenv("QVK_USER_NAME");
  return name && *name ? text::ToUtf16(name) : u"User";
}

std::u16string KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Windows:
      return u"C:\\Windows";
    case KnownFolder::System:
      return u"C:\\Windows\\System32";
    case KnownFolder::Temp:
      return u"C:\\Windows\\Temp";
    case KnownFolder::Public:
      return u"C:\\Users\\Public";
    case KnownFolder::PublicDocuments:
      return u"C:\\Users\\Public\\Documents";
    case KnownFolder::UserProfile:
      return u"C:\\Users\\" + UserName();
    case KnownFolder::AppData:
      return u"C:\\Users\\" + UserName() + u"\\AppData\\Roaming";
    case KnownFolder::DriverDirectory:
      return u"C:\\Windows\\System32\\spool\\drivers\\x64";
    case KnownFolder::ColorDirectory:
      return u"C:\\Windows\\System32\\spool\\drivers\\color";
  }
  return u"C:\\";
}

std::optional<std::u16string> GetEnvironmentVariable(std::u16string_view name) {
  struct Entry {
    const char16_t* name;
    KnownFolder folder;
  };
  static constexpr Entry kVariables[] = {
      {u"PUBLIC", KnownFolder::Public},   {u"TEMP", KnownFolder::Temp},
      {u"TMP", KnownFolder::Temp},        {u"SystemRoot", KnownFolder::Windows},
      {u"windir", KnownFolder::Windows},  {u"USERPROFILE", KnownFolder::UserProfile},
      {u"APPDATA", KnownFolder::AppData},
  };
  for (const auto& v : kVariables) {
    if (text::EqualsIgnoreCase(name, v.name)) return KnownFolderPath(v.folder);
  }
  if (text::EqualsIgnoreCase(name, u"USERNAME")) return UserName();
  return std::nullopt;
}

bool EnsureWindowsFolder(std::u16string_view windows_path) {
  const auto host = HostPath(windows_path);
  if (!host) return false;
  std::error_code ec;
  std::filesystem::create_directories(*host, ec);
  return !ec && std::filesystem::is_directory(*host);
}

std::u16string_view PathFileName(std::u16string_view windows_path) {
  return windows_path.substr(windows_path.find_last_of(u"\\/") + 1);  // npos + 1 is 0
}

std::u16string_view PathFolder(std::u16string_view windows_path) {
  const size_t slash = windows_path.find_last_of(u"\\/");
  return slash == windows_path.npos ? std::u16string_view() : windows_path.substr(0, slash);
}

}  // namespace qvk::files
