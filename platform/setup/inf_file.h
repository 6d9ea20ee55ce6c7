#pragma once
// Setup information (INF) files: sections in file order, each line with or
// without a key ("key = fields" or "fields"), fields split at commas outside
// double quotes, "%name%" replaced from the [Strings] section, ";" starting a
// comment outside quotes. Lines are decoded as the profile functions read
// them: UTF-16 with its byte-order mark, else UTF-8.
//
// Fields lose their blanks at the ends and their quotes ("" inside quotes is
// one quote; a quote that is never closed runs to the end of the line);
// "%%" is one percent sign and an unknown "%name%" stays as written. Section
// names and keys compare without regard to case; sections of one name are
// read as one, in order.
//
// The file comes from outside: its size, its lines and their fields are
// bounded, and a file beyond a bound is refused with the line named.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::setup {

inline constexpr size_t kInfMaxBytes = 4u << 20;
inline constexpr size_t kInfMaxLineChars = 4096;
inline constexpr size_t kInfMaxFields = 256;

struct InfLine {
  std::u16string key;  // empty for a line without "="
  bool hasKey = false;
  std::vector<std::u16string> fields;
  std::u16string text;  // the line as written, without its comment and end blanks
  size_t lineNumber = 0;  // from 1
};

struct InfSection {
  std::u16string name;
  std::vector<InfLine> lines;
};

class InfFile {
 public:
  // Nullopt with the reason in *error.
  static std::optional<InfFile> Parse(std::span<const uint8_t> bytes, std::string* error);
  // The file at a Windows path; a missing file is named in *error.
  static std::optional<InfFile> Load(std::u16string_view windows_path, std::string* error);

  const std::vector<InfSection>& sections() const { return sections_; }
  const InfSection* Section(std::u16string_view name) const;
  // The first line of `key` in `section`, or null.
  const InfLine* Line(std::u16string_view section, std::u16string_view key) const;
  // That line's first field; nullopt without it.
  std::optional<std::u16string> Value(std::u16string_view section, std::u16string_view key) const;

 private:
  std::vector<InfSection> sections_;
};

// The [Version] section's "DriverVer" ("date,major.minor.build.revision")
// as its version part, "" when missing.
std::u16string InfDriverVersionText(const InfFile& inf);
// The version text as a 64-bit driver version (16 bits a part, the major part
// on top); nullopt when it is not four numbers of 0 to 65535.
std::optional<uint64_t> ParseDriverVersion(std::u16string_view text);

}  // namespace qvk::setup
