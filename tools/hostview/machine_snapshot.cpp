/*
 * Records a machine's registry and drive C as a flat list of entries, turns that list into text
 * and back, and compares two lists. AddKeyTree and AddDriveC append entries as they meet them, and
 * TakeSnapshot sorts the result afterwards. FormatSnapshot escapes fields so that a tab and a
 * newline can serve as separators; ParseSnapshot undoes this and refuses text that does not fit.
 * DiffSnapshots matches entries by kind and identity and then compares their details. The order of
 * kKinds, read through KindRank, governs both the sorting and the diff.
 */
#include "tools/hostview/machine_snapshot.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/system/host_root.h"
#include "platform/system/win32_errors.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::hostview {
namespace {

// ParseSnapshot compares the first line with this text exactly, so changing it makes files saved
// earlier unreadable.
constexpr std::string_view kHeader = "hostview snapshot 1";
// A kind's position here is its rank: keys sort first, files last.
constexpr std::array<std::string_view, 4> kKinds = {"key", "value", "folder", "file"};
// Binary data up to this size is shown whole; longer data by size and checksum.
constexpr size_t kShownBytes = 32;
constexpr char kEscape = '%';
constexpr char kSeparator = '\t';

// Gives a kind's position in kKinds, so "value" is 1. An unknown kind gives kKinds.size(), which
// is 4; ParseSnapshot relies on that to refuse it.
size_t KindRank(std::string_view kind) {
  return static_cast<size_t>(std::find(kKinds.begin(), kKinds.end(), kind) - kKinds.begin());
}

bool InOrder(const SnapshotEntry& a, const SnapshotEntry& b) {
  const size_t rank_a = KindRank(a.kind), rank_b = KindRank(b.kind);
  return rank_a != rank_b ? rank_a < rank_b : a.identity < b.identity;
}

// FNV-1a, 64 bits: enough to tell a changed file or value from an unchanged one.
class Checksum {
 public:
  // hash_ carries over between calls, so a file added in pieces gets the same checksum as one
  // added whole. With no bytes added, Text gives the start value, cbf29ce484222325.
  void Add(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash_ = (hash_ ^ bytes[i]) * kPrime;
  }
  std::string Text() const { return text::FormatA("%016llx", static_cast<unsigned long long>(hash_)); }

 private:
  static constexpr uint64_t kPrime = 0x100000001b3ULL;
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::string SizeAndChecksum(const uint8_t* bytes, size_t count) {
  Checksum checksum;
  checksum.Add(bytes, count);
  return text::FormatA("%zu bytes fnv %s", count, checksum.Text().c_str());
}

std::string TypeName(uint32_t type) {
  switch (type) {
    case reg::REG_NONE: return "REG_NONE";
    case reg::REG_SZ: return "REG_SZ";
    case reg::REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case reg::REG_BINARY: return "REG_BINARY";
    case reg::REG_DWORD: return "REG_DWORD";
    case reg::REG_MULTI_SZ: return "REG_MULTI_SZ";
    case reg::REG_QWORD: return "REG_QWORD";
    // An unlisted type keeps its number, so a change from one such type to another still changes
    // the detail.
    default: return text::FormatA("type %u", type);
  }
}

// Readable forms come first; REG_MULTI_SZ, REG_QWORD and a REG_DWORD that is not 4 bytes long fall
// through to raw bytes.
std::string ValueDetail(const reg::Value& value) {
  const std::string type = TypeName(value.type);
  const auto& data = value.data;
  if (value.type == reg::REG_SZ || value.type == reg::REG_EXPAND_SZ) {
    return type + " \"" + text::ToUtf8(reg::StringFromData(data)) + "\"";
  }
  if (value.type == reg::REG_DWORD && data.size() == 4) {
    // The data is little-endian: 02 00 00 00 gives 0x00000002. The last byte is widened first,
    // since shifted by 24 as an int it could reach the sign bit.
    const uint32_t number = data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24;
    return type + text::FormatA(" 0x%08X", number);
  }
  if (data.size() > kShownBytes) return type + " " + SizeAndChecksum(data.data(), data.size());
  std::string hex;
  for (const uint8_t byte : data) hex += text::FormatA("%02X", byte);
  return type + text::FormatA(" %zu bytes ", data.size()) + hex;
}

// Appends the key's values, then each subkey followed by its own tree. The starting key gets no
// "key" entry, so HKLM and HKU show only through what they hold.
void AddKeyTree(const reg::Key& key, const std::string& shown_path, Snapshot* snapshot) {
  reg::Value value;
  for (uint32_t index = 0; reg::EnumValue(key, index, &value) == ERROR_SUCCESS; ++index) {
    snapshot->push_back(
        {"value", shown_path + " \"" + text::ToUtf8(value.name) + "\"", ValueDetail(value)});
  }
  for (const std::u16string& name : reg::SubKeys(key)) {
    // The top of a hive has an empty path; joining with a backslash there would give "\SOFTWARE"
    // instead of "SOFTWARE".
    const reg::Key sub{key.hive, key.path.empty() ? name : key.path + u"\\" + name};
    const std::string sub_path = shown_path + "\\" + text::ToUtf8(name);
    snapshot->push_back({"key", sub_path, ""});
    AddKeyTree(sub, sub_path, snapshot);
  }
}

std::string FileDetail(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "unreadable";
  Checksum checksum;
  size_t size = 0;
  std::array<char, 1 << 16> buffer{};
  // The last, short read fails but still delivers bytes, hence the gcount test. A file of 70000
  // bytes comes as 65536, then 4464 from a failed read, then 0, which ends the loop.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    const auto count = static_cast<size_t>(in.gcount());
    checksum.Add(reinterpret_cast<const uint8_t*>(buffer.data()), count);
    size += count;
  }
  return text::FormatA("%zu bytes fnv %s", size, checksum.Text().c_str());
}

void AddDriveC(Snapshot* snapshot) {
  const auto drive = files::HostPath(u"C:\\");
  std::error_code error;
  if (!drive || !std::filesystem::is_directory(*drive, error)) return;
  for (auto it = std::filesystem::recursive_directory_iterator(
           *drive, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const auto windows_path = files::WindowsPath(it->path());
    if (!windows_path) continue;
    const std::string shown = text::ToUtf8(*windows_path);
    std::error_code entry_error;  // an entry that cannot be read does not end the walk
    // symlink_status looks at the entry itself and not at a link's target, so a link to a folder
    // is listed as a link. The iterator does not descend into such links either.
    const auto status = it->symlink_status(entry_error);
    if (std::filesystem::is_directory(status)) {
      snapshot->push_back({"folder", shown, ""});
    } else if (std::filesystem::is_symlink(status)) {
      const auto target = std::filesystem::read_symlink(it->path(), entry_error);
      snapshot->push_back({"file", shown, "link to " + target.string()});
    } else {
      snapshot->push_back({"file", shown, FileDetail(it->path())});
    }
  }
}

std::string Escaped(std::string_view field) {
  std::string out;
  for (const char c : field) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // be escaped as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == kEscape) {
      out += text::FormatA("%c%02X", kEscape, static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Escaped: "tab%09here" gets its tab back. Gives nullopt when a '%' is not followed by two
// hex digits; lower-case digits are accepted too.
std::optional<std::string> Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != kEscape) {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = HexDigit(field[i + 1]), low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

std::string Shown(const SnapshotEntry& entry) {
  return entry.kind + " " + entry.identity + (entry.detail.empty() ? "" : "  " + entry.detail);
}

}  // namespace

Snapshot TakeSnapshot() {
  Snapshot snapshot;
  AddKeyTree(reg::Key{reg::Hive::LocalMachine, u""}, "HKLM", &snapshot);
  AddKeyTree(reg::Key{reg::Hive::Users, u""}, "HKU", &snapshot);
  AddDriveC(&snapshot);
  std::sort(snapshot.begin(), snapshot.end(), InOrder);
  return snapshot;
}

std::string FormatSnapshot(const Snapshot& snapshot) {
  std::string out(kHeader);
  out += '\n';
  for (const SnapshotEntry& entry : snapshot) {
    out += entry.kind + kSeparator + Escaped(entry.identity) + kSeparator + Escaped(entry.detail) +
           '\n';
  }
  return out;
}

std::optional<Snapshot> ParseSnapshot(std::string_view text, std::string* error) {
  auto fail = [error](size_t line, const char* reason) -> std::optional<Snapshot> {
    if (error) *error = text::FormatA("line %zu: %s", line, reason);
    return std::nullopt;
  };
  Snapshot snapshot;
  size_t line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Each line must end in a newline, so a file cut off in the middle of a line is refused
    // instead of yielding a shortened entry.
    if (end == text.npos) return fail(line_number + 1, "the last line has no end");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++line_number;
    if (line_number == 1) {
      if (line != kHeader) return fail(line_number, "not a hostview snapshot");
      continue;
    }
    const size_t first = line.find(kSeparator);
    const size_t second = first == line.npos ? line.npos : line.find(kSeparator, first + 1);
    // Exactly two tabs make three fields. Tabs inside a field were written as %09, so a third one
    // cannot belong to the data.
    if (second == line.npos || line.find(kSeparator, second + 1) != line.npos) {
      return fail(line_number, "not three fields");
    }
    const std::string_view kind = line.substr(0, first);
    if (KindRank(kind) == kKinds.size()) return fail(line_number, "no such kind");
    auto identity = Unescaped(line.substr(first + 1, second - first - 1));
    auto detail = Unescaped(line.substr(second + 1));
    if (!identity || !detail || identity->empty()) return fail(line_number, "a bad field");
    snapshot.push_back({std::string(kind), std::move(*identity), std::move(*detail)});
  }
  if (line_number == 0) return fail(1, "empty");
  return snapshot;
}

std::vector<std::string> DiffSnapshots(const Snapshot& before, const Snapshot& after) {
  using Identity = std::pair<size_t, std::string>;
  // The maps point into before and after, which must stay unchanged until the lines are built. If
  // a kind and identity occur twice in one snapshot, the later entry counts.
  std::map<Identity, const SnapshotEntry*> old_entries, new_entries;
  for (const SnapshotEntry& entry : before) old_entries[{KindRank(entry.kind), entry.identity}] = &entry;
  for (const SnapshotEntry& entry : after) new_entries[{KindRank(entry.kind), entry.identity}] = &entry;
  // Keyed like the entries, so that lines from both loops below merge into one order whatever
  // their sign.
  std::map<Identity, std::string> lines;
  for (const auto& [identity, entry] : old_entries) {
    const auto found = new_entries.find(identity);
    if (found == new_entries.end()) {
      lines[identity] = "- " + Shown(*entry);
    } else if (found->second->detail != entry->detail) {
      lines[identity] = "~ " + entry->kind + " " + entry->identity + "  " + entry->detail + " -> " +
                        found->second->detail;
    }
  }
  for (const auto& [identity, entry] : new_entries) {
    if (!old_entries.contains(identity)) lines[identity] = "+ " + Shown(*entry);
  }
  std::vector<std::string> out;
  for (auto& [identity, line] : lines) out.push_back(std::move(line));
  return out;
}

}  // namespace qvk::hostview
