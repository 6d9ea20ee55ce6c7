#pragma once
// A snapshot of what a host root's machine holds: every registry key and
// value (HKLM and HKU; HKCU is a key of HKU) and every folder and file of
// drive C, one entry each. Saved as text, one entry a line, so that a later
// diff names each key, value and file that came, went or changed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::hostview {

// kind: "key", "value", "folder" or "file"; identity names it (a value is
// its key's path and its quoted name); detail is what a change shows (a
// value's type and data, a file's size and checksum), empty for keys and
// folders.
struct SnapshotEntry {
  std::string kind;
  std::string identity;
  std::string detail;
  bool operator==(const SnapshotEntry&) const = default;
};
using Snapshot = std::vector<SnapshotEntry>;

// The machine of the current host root, in identity order within each kind.
Snapshot TakeSnapshot();

// The text of a snapshot file: a header line, then "KIND\tIDENTITY\tDETAIL"
// per entry; characters below 0x20 and '%' are written as %XX.
std::string FormatSnapshot(const Snapshot& snapshot);
// Reads that text; nullopt with the reason (and line) in *error for text
// that is no snapshot.
std::optional<Snapshot> ParseSnapshot(std::string_view text, std::string* error);

// What changed from `before` to `after`, one line each: "+ KIND IDENTITY
// DETAIL" (came), "- KIND IDENTITY  DETAIL" (went), "~ KIND IDENTITY  OLD ->
// NEW" (changed), in kind then identity order.
std::vector<std::string> DiffSnapshots(const Snapshot& before, const Snapshot& after);

}  // namespace qvk::hostview
