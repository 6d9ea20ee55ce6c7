/*
 * Maps the simulated machine's Windows paths to host paths below sys::HostRoot() and back, and
 * does the string work on Windows paths. HostPath is the gate to the disk: LogicalDriveRoots and
 * EnsureWindowsFolder turn their paths into host paths through it before they ask the file system.
 * The splitting functions all cut where NameStart says, and environment lookups are answered from
 * KnownFolderPath and UserName. No result is kept here between calls.
 */
#include "platform/files/paths.h"

#include <cstdlib>
#include <system_error>

#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::files {
namespace {

constexpr char16_t kPathSeparator = u'\\';
constexpr std::u16string_view kSeparators = u"\\/";
constexpr std::u16string_view kUp = u"..";
constexpr std::u16string_view kHere = u".";
constexpr std::u16string_view kAllFiles = u"*.*";
constexpr char16_t kPatternJoint = u';';
// "C:" and the separator after it.
constexpr size_t kDriveLength = 2;
constexpr size_t kRootLength = 3;

bool IsSeparator(char16_t c) { return kSeparators.find(c) != kSeparators.npos; }

}  // namespace

bool HasDrive(std::u16string_view windows_path) {
  if (windows_path.size() < kDriveLength || windows_path[1] != u':') return false;
  const char16_t drive = text::FoldCase(windows_path[0]);
  return drive >= u'A' && drive <= u'Z';
}

std::optional<std::filesystem::path> HostPath(std::u16string_view windows_path) {
  // The mapping needs a letter, a colon and a separator, so "C:" and "C:x" fail here. The length
  // test must come before the third character is read.
  if (!HasDrive(windows_path) || windows_path.size() < kRootLength ||
      !IsSeparator(windows_path[kDriveLength])) {
    return std::nullopt;
  }
  const char16_t drive = text::FoldCase(windows_path[0]);
  // The letter is upper case by now, and 32 more is its ASCII lower case: 'C' (67) becomes 'c'
  // (99), giving "drive_c".
  std::filesystem::path host = sys::HostRoot() / ("drive_" + std::string(1, char(drive + 32)));
  std::u16string part;
  // Empty and "." components add nothing, so "c:/Users//Public\" ends as drive_c/Users/Public.
  auto flush = [&]() -> bool {
    if (part.empty() || part == u".") {
      part.clear();
      return true;
    }
    // Refused, not resolved: even "C:\a\..\b" gives nullopt. JoinWindowsPath resolves such
    // components beforehand.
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
      // The host's file calls take NUL-terminated strings, so a NUL inside the path would cut it
      // short there.
      return std::nullopt;
    } else {
      part += c;
    }
  }
  // The last component has no separator after it; without this call it would be lost, and a final
  // ".." would go unnoticed.
  if (!flush()) return std::nullopt;
  return host;
}

std::optional<std::u16string> WindowsPath(const std::filesystem::path& host_path) {
  // Purely lexical: the disk is not asked and links are not followed. A path outside the root
  // begins with ".." here and fails the drive folder test below.
  const auto rel = host_path.lexically_normal().lexically_relative(sys::HostRoot());
  auto it = rel.begin();
  if (it == rel.end()) return std::nullopt;
  const std::string first = it->string();
  // Seven characters are "drive_" and one more, so a folder such as "drive_long" is no drive.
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
    // Dereferencing is valid because a letter, colon and backslash always map. With the error code
    // a missing folder reads as false and does not throw.
    if (std::filesystem::is_directory(*HostPath(root), ec)) roots.push_back(root);
  }
  return roots;
}

std::u16string UserName() {
  const char* name = std::getenv("QVK_USER_NAME");
  // A variable that is set but empty counts as unset; otherwise the profile folders would lose
  // their user component.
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
  // Reached only by a value outside the enumerators, since each of them returns above.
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
  // Apart from the table because its value is a name, not a folder.
  if (text::EqualsIgnoreCase(name, u"USERNAME")) return UserName();
  return std::nullopt;
}

bool EnsureWindowsFolder(std::u16string_view windows_path) {
  const auto host = HostPath(windows_path);
  if (!host) return false;
  std::error_code ec;
  // The returned bool is false for a folder that already exists, so success is judged by the error
  // code and by what is there afterwards.
  std::filesystem::create_directories(*host, ec);
  return !ec && std::filesystem::is_directory(*host);
}

size_t NameStart(std::u16string_view windows_path) {
  const size_t separator = windows_path.find_last_of(kSeparators);
  if (separator != windows_path.npos) return separator + 1;
  return HasDrive(windows_path) ? kDriveLength : 0;
}

std::u16string_view PathFileName(std::u16string_view windows_path) {
  return windows_path.substr(NameStart(windows_path));
}

std::u16string_view PathFolder(std::u16string_view windows_path) {
  const size_t start = NameStart(windows_path);
  if (start == 0) return {};
  // The character before the name is a separator, which is dropped, or the drive's colon, which
  // stays: "C:\a\b" has start 5 and gives "C:\a", "C:name" has start 2 and gives "C:".
  return windows_path.substr(0, IsSeparator(windows_path[start - 1]) ? start - 1 : start);
}

std::u16string WithDefaultExtension(std::u16string path, std::u16string_view extension) {
  // Searching from the name keeps a dot in a folder from counting: "C:\a.b\card" still gets its
  // extension.
  if (!extension.empty() && path.find(u'.', NameStart(path)) == std::u16string::npos)
    path += u"." + std::u16string(extension);
  return path;
}

std::optional<std::u16string> JoinWindowsPath(std::u16string_view folder,
                                              std::u16string_view typed) {
  std::u16string whole;
  if (HasDrive(typed)) {
    // The added separator turns "d:y.bmp" into "d:\y.bmp". For "d:\x" it doubles the one there,
    // and the empty component between them is dropped below.
    whole = std::u16string(typed.substr(0, kDriveLength)) + kPathSeparator +
            std::u16string(typed.substr(kDriveLength));
  } else if (!folder.empty()) {
    whole = std::u16string(folder) + kPathSeparator + std::u16string(typed);
  } else {
    return std::nullopt;
  }
  std::vector<std::u16string> parts;
  std::u16string part;
  auto flush = [&] {
    if (part == kUp) {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != kHere) {
      parts.push_back(part);
    }
    part.clear();
  };
  // The first three characters are taken as drive, colon and separator, so `folder` must itself
  // begin with a drive.
  for (size_t i = kRootLength; i < whole.size(); ++i) {
    if (IsSeparator(whole[i])) {
      flush();
    } else {
      part += whole[i];
    }
  }
  flush();
  std::u16string path = {text::FoldCase(whole[0]), u':'};
  if (parts.empty()) return path + kPathSeparator;
  for (const std::u16string& name : parts) path += kPathSeparator + name;
  return path;
}

std::u16string ParentFolder(std::u16string_view path) {
  if (path.size() <= kRootLength) return {};
  const std::u16string_view parent = PathFolder(path);
  // PathFolder gives "C:" for "C:\a"; the separator makes it the drive's root again.
  return parent.size() == kDriveLength ? std::u16string(parent) + kPathSeparator
                                       : std::u16string(parent);
}

std::u16string InFolder(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
  return path + std::u16string(name);
}

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == kAllFiles) return true;
  // `star` is the last "*" passed and `resume` the place in the name where its match ends. On a
  // mismatch that star takes one more character and matching restarts behind it. With "ab.c.d" and
  // "*.d" the first dot fails at "c", so the star grows to "ab.c" and the second dot fits.
  size_t n = 0, p = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || text::FoldCase(pattern[p]) == text::FoldCase(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool MatchesAnyPattern(std::u16string_view name, std::u16string_view patterns) {
  size_t start = 0;
  for (;;) {
    const size_t end = patterns.find(kPatternJoint, start);
    const std::u16string_view pattern = text::TrimWideSpace(
        patterns.substr(start, end == patterns.npos ? patterns.npos : end - start));
    // Empty pieces are skipped, so a list such as ";;" matches nothing.
    if (!pattern.empty() && MatchesPattern(name, pattern)) return true;
    if (end == patterns.npos) return false;
    start = end + 1;
  }
}

}  // namespace qvk::files
