/*
 * Turns INF bytes into sections of expanded lines and answers lookups on them. Parse works in two
 * passes because a [Strings] section may come after the lines that use it: ReadRaw cuts the text
 * into sections, keys and fields, CollectStrings gathers the replacements, and then Expand
 * produces the final keys and fields. The raw pass holds views into the decoded lines, so these
 * must live until Parse is done. Load adds reading the file, and Section, Line and Value build on
 * one another for lookups.
 */
#include "platform/setup/inf_file.h"

#include <charconv>
#include <map>

#include "platform/files/files.h"
#include "platform/files/profile.h"
#include "platform/text/text.h"

namespace qvk::setup {
namespace {

constexpr char16_t kStringsSection[] = u"Strings";
constexpr char16_t kVersionSection[] = u"Version";
constexpr char16_t kDriverVerKey[] = u"DriverVer";
// Four parts of 16 bits fill the 64-bit version exactly.
constexpr size_t kDriverVersionParts = 4;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Returns a view into the same characters, so the result lives no longer than the text passed in.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Where `stop` first stands outside double quotes; npos when nowhere.
size_t FindOutsideQuotes(std::u16string_view s, char16_t stop, size_t from = 0) {
  // Counting starts outside quotes, so `from` must not lie inside a quoted part. A doubled quote
  // flips the state twice and changes nothing: in "a"",b" the comma still counts as quoted.
  bool quoted = false;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == u'"') quoted = !quoted;
    else if (s[i] == stop && !quoted) return i;
  }
  return std::u16string_view::npos;
}

std::string LineError(size_t number, const std::string& what) {
  return "line " + std::to_string(number) + ": " + what;
}

using Strings = std::map<std::u16string, std::u16string>;  // folded key -> value

// One field as written: quotes taken off, "%name%" replaced.
bool Expand(std::u16string_view raw, const Strings& strings, std::u16string* out) {
  // False means that the result grew past kInfMaxLineChars; `out` then holds a partial text.
  out->clear();
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char16_t c = raw[i];
    if (c == u'"') {
      // A doubled quote stands for one quote inside quotes alone; outside them the pair opens and
      // closes an empty quoted part and adds nothing.
      if (quoted && i + 1 < raw.size() && raw[i + 1] == u'"') {
        *out += u'"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == u'%' && !quoted) {
      // In %mfg% the closing sign is at 4, so the name is the 3 characters from 1. Without a
      // closing sign the percent sign stays as it is.
      const size_t close = raw.find(u'%', i + 1);
      if (close == raw.npos) {
        *out += c;
        continue;
      }
      const std::u16string_view name = raw.substr(i + 1, close - i - 1);
      // The map's keys are folded, so the name must be folded as well. A replacement is added as
      // it stands and not expanded again, so strings that name each other cannot loop.
      const auto found = name.empty() ? strings.end() : strings.find(text::FoldCase(name));
      if (name.empty()) *out += u'%';
      else if (found != strings.end()) *out += found->second;
      else *out += raw.substr(i, close - i + 1);
      i = close;
    } else {
      *out += c;
    }
    // Tested at each step, because a short line with many %name% parts can grow far beyond its own
    // length.
    if (out->size() > kInfMaxLineChars) return false;
  }
  return true;
}

// Gives at least one field, even for an empty value. "a, b," gives "a", "b" and an empty third
// one, since the part after the last comma counts too.
std::vector<std::u16string_view> SplitFields(std::u16string_view value) {
  std::vector<std::u16string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = FindOutsideQuotes(value, u',', start);
    fields.push_back(Trim(value.substr(start, comma == value.npos ? value.npos : comma - start)));
    if (comma == value.npos) return fields;
    start = comma + 1;
  }
}

// A line as read before the strings are known.
struct RawLine {
  // The views here point into the lines handed to ReadRaw, not into copies.
  std::u16string_view key;
  bool hasKey = false;
  std::vector<std::u16string_view> fields;
  std::u16string_view text;
  size_t number = 0;
};
struct RawSection {
  std::u16string name;
  std::vector<RawLine> lines;
};

std::optional<std::vector<RawSection>> ReadRaw(const std::vector<std::u16string>& lines,
                                               std::string* error) {
  std::vector<RawSection> sections;
  // Positions are kept instead of pointers, since adding a section can move the others in memory.
  std::map<std::u16string, size_t> index;  // folded name -> position
  RawSection* current = nullptr;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::u16string_view line = lines[n];
    // The length is taken before the comment is cut off, so a long comment counts towards the
    // limit.
    if (line.size() > kInfMaxLineChars) {
      *error = LineError(n + 1, "longer than " + std::to_string(kInfMaxLineChars) + " characters");
      return std::nullopt;
    }
    line = Trim(line.substr(0, FindOutsideQuotes(line, u';')));
    if (line.empty()) continue;
    if (line.front() == u'[') {
      // In "[Version]" the bracket is at 8, so the name is the 7 characters from 1. Without a
      // closing bracket the rest of the line is the name; text after the bracket is ignored.
      const size_t close = line.find(u']');
      std::u16string name(Trim(line.substr(1, close == line.npos ? line.npos : close - 1)));
      // A repeated name adds nothing and gives the position of the earlier section, so its lines
      // go there and the first spelling of the name stays.
      const auto [at, added] = index.emplace(text::FoldCase(name), sections.size());
      if (added) sections.push_back(RawSection{std::move(name), {}});
      current = &sections[at->second];
      continue;
    }
    if (!current) continue;  // lines before the first section belong to none
    RawLine raw;
    raw.text = line;
    raw.number = n + 1;
    // Just the first equals sign outside quotes splits the line: "a=b=c" has the key "a" and the
    // value "b=c".
    const size_t equals = FindOutsideQuotes(line, u'=');
    std::u16string_view value = line;
    if (equals != line.npos) {
      raw.hasKey = true;
      raw.key = Trim(line.substr(0, equals));
      value = line.substr(equals + 1);
    }
    raw.fields = SplitFields(value);
    if (raw.fields.size() > kInfMaxFields) {
      *error = LineError(n + 1, "more than " + std::to_string(kInfMaxFields) + " fields");
      return std::nullopt;
    }
    current->lines.push_back(std::move(raw));
  }
  return sections;
}

Strings CollectStrings(const std::vector<RawSection>& sections) {
  Strings strings;
  // With no strings to look up, a %name% inside a definition stays as written, while quotes and
  // "%%" are still resolved.
  const Strings none;
  for (const RawSection& section : sections) {
    if (!text::EqualsIgnoreCase(section.name, kStringsSection)) continue;
    for (const RawLine& line : section.lines) {
      std::u16string key, value;
      if (!line.hasKey || !Expand(line.key, none, &key) || line.fields.empty()) continue;
      // A text holding commas is one value: it is the whole rest of the line.
      const std::u16string_view rest = Trim(line.text.substr(FindOutsideQuotes(line.text, u'=') + 1));
      // emplace keeps the first value when a key is defined twice.
      if (Expand(rest, none, &value)) strings.emplace(text::FoldCase(key), std::move(value));
    }
  }
  return strings;
}

}  // namespace

std::optional<InfFile> InfFile::Parse(std::span<const uint8_t> bytes, std::string* error) {
  // Checked before decoding, so an oversized file costs no further memory here.
  if (bytes.size() > kInfMaxBytes) {
    *error = "larger than " + std::to_string(kInfMaxBytes) + " bytes";
    return std::nullopt;
  }
  const std::vector<std::u16string> lines = files::ProfileTextLines(bytes);
  const auto raw = ReadRaw(lines, error);
  if (!raw) return std::nullopt;
  const Strings strings = CollectStrings(*raw);
  InfFile inf;
  for (const RawSection& section : *raw) {
    InfSection& out = inf.sections_.emplace_back();
    out.name = section.name;
    for (const RawLine& line : section.lines) {
      InfLine& expanded = out.lines.emplace_back();
      expanded.hasKey = line.hasKey;
      expanded.text = std::u16string(line.text);
      expanded.lineNumber = line.number;
      bool fits = Expand(line.key, strings, &expanded.key);
      for (const std::u16string_view field : line.fields) {
        fits = fits && Expand(field, strings, &expanded.fields.emplace_back());
      }
      // One field that grows too long refuses the whole file, so callers do not see a partly
      // expanded result.
      if (!fits) {
        *error = LineError(line.number, "a field longer than " +
                                            std::to_string(kInfMaxLineChars) + " characters");
        return std::nullopt;
      }
    }
  }
  return inf;
}

std::optional<InfFile> InfFile::Load(std::u16string_view windows_path, std::string* error) {
  const auto bytes = files::ReadFileBytes(windows_path);
  if (!bytes) {
    *error = text::ToUtf8(windows_path) + " cannot be read";
    return std::nullopt;
  }
  auto inf = Parse(*bytes, error);
  if (!inf) *error = text::ToUtf8(windows_path) + ": " + *error;
  return inf;
}

// The pointer returned leads into this object, as does that of Line, so neither may outlive it.
const InfSection* InfFile::Section(std::u16string_view name) const {
  name = Trim(name);
  for (const InfSection& section : sections_) {
    if (text::EqualsIgnoreCase(section.name, name)) return &section;
  }
  return nullptr;
}

const InfLine* InfFile::Line(std::u16string_view section, std::u16string_view key) const {
  const InfSection* found = Section(section);
  if (!found) return nullptr;
  for (const InfLine& line : found->lines) {
    if (line.hasKey && text::EqualsIgnoreCase(line.key, key)) return &line;
  }
  return nullptr;
}

std::optional<std::u16string> InfFile::Value(std::u16string_view section,
                                             std::u16string_view key) const {
  const InfLine* line = Line(section, key);
  if (!line || line->fields.empty()) return std::nullopt;
  // A line such as "Provider=" has one empty field, so it gives an empty text and not nullopt. Of
  // a value with unquoted commas this is the part before the first.
  return line->fields.front();
}

std::u16string InfDriverVersionText(const InfFile& inf) {
  const InfLine* line = inf.Line(kVersionSection, kDriverVerKey);
  return line && line->fields.size() > 1 ? line->fields[1] : u"";
}

std::optional<uint64_t> ParseDriverVersion(std::u16string_view text) {
  const std::string narrow = qvk::text::ToUtf8(text);
  uint64_t version = 0;
  const char* at = narrow.data();
  const char* const end = narrow.data() + narrow.size();
  for (size_t part = 0; part < kDriverVersionParts; ++part) {
    if (part > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    uint32_t number = 0;
    const auto [next, status] = std::from_chars(at, end, number);
    // from_chars takes no blanks or plus sign, and it reports a number too big for 32 bits through
    // status; the last test then narrows the range to 16 bits.
    if (status != std::errc() || next == at || number > 0xFFFF) return std::nullopt;
    version = version << 16 | number;
    at = next;
  }
  // Text after the fourth number, as in "1.2.3.4.5", makes the whole version invalid.
  if (at != end) return std::nullopt;
  return version;
}

}  // namespace qvk::setup
