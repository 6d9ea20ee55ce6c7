/*
 * Implements the Windows private profile (INI) calls on files of the simulated drives. A read goes
 * through Load, which decodes the file under a shared lock into a Document of lines. A write goes
 * through Modify, which holds an exclusive lock while it decodes the file, lets a callback edit
 * the Document and writes the result back. Lines are classified from their text each time they are
 * looked at, so edits have no index to keep in step, but line numbers and Ranges go stale once
 * lines are inserted or erased.
 */
#include "platform/files/profile.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/posix_io.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::files {
namespace {

namespace fs = std::filesystem;
using detail::Fd;

// Decode picks one by the byte order mark alone, Ansi when there is none, and Encode writes the
// same mark back.
enum class Encoding { Utf16Le, Utf16Be, Utf8WithMark, Ansi };

constexpr char16_t kNewLine[] = u"\r\n";

// In a UTF-16 document `raw` plays no part: its lines are rebuilt from `text` and `end`.
struct Line {
  std::u16string text;  // without the line end
  std::u16string end;   // "\r\n", "\n", "\r", or "" for a last line without one
  std::string raw;      // an ANSI line's own bytes (text and end), written back as they were
  // Must be set whenever `text` changes: Encode writes `raw` for a line of a byte encoding without
  // it, and the change would be lost.
  bool edited = false;
};

enum class Kind { Blank, Comment, Section, Entry };

// The views point into the text that was classified, so they must not be used after that line is
// changed, moved or erased.
struct Parsed {
  Kind kind = Kind::Blank;
  std::u16string_view name;
  std::u16string_view value;
};

std::u16string_view Trim(std::u16string_view s) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The order of the tests decides: "; a=b" is a comment and "[a=b]" a section, because both are
// recognised before "=" is looked for.
Parsed Classify(std::u16string_view line) {
  line = Trim(line);
  if (line.empty()) return {};
  if (line.front() == u';') return {Kind::Comment};
  if (line.front() == u'[') {
    const auto close = line.find(u']');
    // Text after "]" is ignored, and without a "]" the rest of the line is the name: "[ab" reads
    // as "ab".
    return {Kind::Section, Trim(line.substr(1, close == line.npos ? line.npos : close - 1))};
  }
  // The first "=" splits the line, so "a=b=c" is the key "a" with the value "b=c". A line without
  // one is a key with an empty value.
  const auto equals = line.find(u'=');
  if (equals == line.npos) return {Kind::Entry, line};
  return {Kind::Entry, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

struct Range {
  size_t header;  // the "[section]" line
  size_t end;     // the next section's header, or the end of the file
};

struct Document {
  // A file the profile functions create is written in the ANSI code page, as
  // on Windows; an existing file keeps the encoding it was found in.
  Encoding encoding = Encoding::Ansi;
  std::vector<Line> lines;

  Parsed At(size_t i) const { return Classify(lines[i].text); }

  // Names match without their blanks at the ends, as the file's lines are read.
  std::optional<Range> FindSection(std::u16string_view name, size_t from = 0) const {
    name = Trim(name);
    for (size_t i = from; i < lines.size(); ++i) {
      const Parsed p = At(i);
      if (p.kind == Kind::Section && text::EqualsIgnoreCase(p.name, name)) {
        // A second section of the same name also ends the range, so its entries are not seen
        // through the first.
        size_t end = i + 1;
        while (end < lines.size() && At(end).kind != Kind::Section) ++end;
        return Range{i, end};
      }
    }
    return std::nullopt;
  }

  std::optional<size_t> FindEntry(const Range& range, std::u16string_view key) const {
    key = Trim(key);
    for (size_t i = range.header + 1; i < range.end; ++i) {
      const Parsed p = At(i);
      // The first match wins; later entries with the same key are hidden from reads.
      if (p.kind == Kind::Entry && text::EqualsIgnoreCase(p.name, key)) return i;
    }
    return std::nullopt;
  }

  // Where a new entry of the section goes: after its last line that is not blank.
  size_t InsertionPoint(const Range& range) const {
    // Starting at the header makes an empty section take its entry right below it. For "[a]",
    // "x=1", a blank line and "[b]" the result is 2, so the blank line stays in front of "[b]".
    size_t last = range.header;
    for (size_t i = range.header + 1; i < range.end; ++i) {
      if (At(i).kind != Kind::Blank) last = i;
    }
    return last + 1;
  }

  void Insert(size_t at, std::u16string text) {
    if (at > 0 && lines[at - 1].end.empty()) {  // the old last line gets its end
      // Both fields must get the line end, since an unedited line is written from `raw` and an
      // edited or UTF-16 one from `end`. Without it the new text would run on from the old last
      // line.
      lines[at - 1].end = kNewLine;
      lines[at - 1].raw += "\r\n";
    }
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(at),
                 Line{std::move(text), kNewLine, {}, true});
  }

  Range AppendSection(std::u16string_view name) {
    Insert(lines.size(), u"[" + std::u16string(Trim(name)) + u"]");
    // The header is now the last line, so the range holds no entries yet.
    return Range{lines.size() - 1, lines.size()};
  }
};

// --- reading and writing the bytes -------------------------------------------

template <typename Unit, typename Emit>
void SplitLines(std::basic_string_view<Unit> s, Emit emit) {
  // "\r\n" counts as one end, a lone "\r" or "\n" as one each. "a\r\n\r\nb" gives "a", an empty
  // line and "b" with an empty end; a line end at the very end of the text starts no further line.
  size_t start = 0;
  while (start < s.size()) {
    size_t end = start;
    while (end < s.size() && s[end] != Unit('\r') && s[end] != Unit('\n')) ++end;
    size_t next = end;
    if (next < s.size() && s[next] == Unit('\r')) ++next;
    if (next < s.size() && s[next] == Unit('\n')) ++next;
    emit(s.substr(start, end - start), s.substr(end, next - end), s.substr(start, next - start));
    start = next;
  }
}

Document Decode(const std::vector<uint8_t>& bytes) {
  Document doc;
  const auto starts_with = [&](std::initializer_list<uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  if (bytes.empty()) return doc;  // an empty file is written as a new one
  if (starts_with({0xFF, 0xFE}) || starts_with({0xFE, 0xFF})) {
    const bool little = bytes[0] == 0xFF;
    doc.encoding = little ? Encoding::Utf16Le : Encoding::Utf16Be;
    std::u16string units;
    // Starts behind the two bytes of the mark, which Encode puts back.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {  // an odd last byte is dropped
      units += char16_t(little ? sys::LoadLE16(&bytes[i]) : sys::LoadBE16(&bytes[i]));
    }
    SplitLines<char16_t>(units, [&](auto text, auto end, auto) {
      doc.lines.push_back(Line{std::u16string(text), std::u16string(end)});
    });
    return doc;
  }
  const bool marked = starts_with({0xEF, 0xBB, 0xBF});
  doc.encoding = marked ? Encoding::Utf8WithMark : Encoding::Ansi;
  const std::string_view narrow(reinterpret_cast<const char*>(bytes.data()) + (marked ? 3 : 0),
                                bytes.size() - (marked ? 3 : 0));
  SplitLines<char>(narrow, [&](auto text, auto end, auto raw) {
    // The line's bytes are kept beside the converted text, so a line nobody edits is written back
    // exactly, whatever the conversion made of it.
    doc.lines.push_back(Line{text::ToUtf16(text), text::ToUtf16(end), std::string(raw)});
  });
  return doc;
}

std::vector<uint8_t> Encode(const Document& doc) {
  std::vector<uint8_t> out;
  const auto put_units = [&](std::u16string_view s) {
    for (const char16_t c : s) {
      uint8_t unit[2];
      if (doc.encoding == Encoding::Utf16Le) {
        sys::StoreLE16(unit, c);
      } else {
        sys::StoreBE16(unit, c);
      }
      out.insert(out.end(), unit, unit + 2);
    }
  };
  const auto put_bytes = [&](std::string_view s) { out.insert(out.end(), s.begin(), s.end()); };
  switch (doc.encoding) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      // The mark goes through the same byte order as the text, so it comes out as FF FE or FE FF
      // to suit the encoding.
      put_units(u"\uFEFF");
      for (const auto& line : doc.lines) put_units(line.text + line.end);
      break;
    case Encoding::Utf8WithMark:
    case Encoding::Ansi:
      if (doc.encoding == Encoding::Utf8WithMark) put_bytes("\xEF\xBB\xBF");
      for (const auto& line : doc.lines) {
        put_bytes(line.edited ? text::ToUtf8(line.text + line.end) : line.raw);
      }
      break;
  }
  return out;
}

// A bare file name is in the Windows folder, as the profile functions look for it.
std::optional<fs::path> ProfileHostPath(std::u16string_view file) {
  // A colon counts as well, so "C:x.ini" is not taken for a bare name; Resolve then refuses it
  // because no separator follows the drive.
  if (file.find_first_of(u"\\/:") == file.npos) {
    return detail::Resolve(u"C:\\Windows\\" + std::u16string(file));
  }
  return detail::Resolve(file);
}

// Reads the file under a shared lock; nullopt (ERROR_FILE_NOT_FOUND or the
// reason) when it cannot be read.
std::optional<Document> Load(std::u16string_view file) {
  const auto host = ProfileHostPath(file);
  // Resolve has already set the last error.
  if (!host) return std::nullopt;
  Fd fd(::open(host->c_str(), O_RDONLY | O_CLOEXEC));
  std::optional<std::vector<uint8_t>> bytes;
  // The lock lasts until `fd` closes on return, so a writer using Modify cannot change the file in
  // the middle of this read.
  if (fd.ok() && detail::Lock(fd.get(), LOCK_SH)) bytes = detail::ReadAll(fd.get());
  if (!bytes) {
    // errno still belongs to whichever of open, flock or read failed; a call put in between could
    // overwrite it.
    detail::Fail(errno, *host);
    return std::nullopt;
  }
  return Decode(*bytes);
}

// Runs `change` on the file under an exclusive lock and writes the result
// back when it reports a change. Without `create` a missing file is left
// missing (there is nothing to delete).
bool Modify(std::u16string_view file, bool create, const std::function<bool(Document&)>& change) {
  const auto host = ProfileHostPath(file);
  if (!host) return false;
  // No O_TRUNC here: it would empty the file before the lock is held and before the old contents
  // are read.
  Fd fd(::open(host->c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666));
  if (!fd.ok()) return !create && errno == ENOENT ? true : detail::Fail(errno, *host);
  // Held until `fd` closes on return, so reading, changing and writing are one step to other
  // callers, and two writers cannot drop each other's edits.
  if (!detail::Lock(fd.get(), LOCK_EX)) return detail::Fail(errno, *host);
  const auto bytes = detail::ReadAll(fd.get());
  if (!bytes) return detail::Fail(errno, *host);
  Document doc = Decode(*bytes);
  // No change is still a success, and the file is not written at all.
  if (!change(doc)) return true;
  const auto out = Encode(doc);
  // ReadAll left the offset at the end, so the write names offset 0. The cut comes after it: when
  // 100 bytes become 80, the last 20 old ones would otherwise stay behind the new text.
  if (!detail::WriteAll(fd.get(), out, 0) || ::ftruncate(fd.get(), off_t(out.size())) != 0) {
    return detail::Fail(errno, *host);
  }
  return true;
}

// --- the operations -----------------------------------------------------------

std::u16string_view Unquoted(std::u16string_view value) {
  // Two characters at least, so that a lone quote is not taken as both ends of a pair. Only one
  // pair is removed, and only if both quotes are the same.
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::optional<std::u16string> FindValue(const Document& doc, std::u16string_view section,
                                        std::u16string_view key) {
  const auto range = doc.FindSection(section);
  const auto entry = range ? doc.FindEntry(*range, key) : std::nullopt;
  if (!entry) return std::nullopt;
  // Quotes come off only here, on the way to a single value; Entries returns them as they stand in
  // the file. The result is a copy because the parsed value is a view into the document.
  return std::u16string(Unquoted(doc.At(*entry).value));
}

std::vector<std::u16string> SectionNames(const Document& doc) {
  std::vector<std::u16string> names;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const Parsed p = doc.At(i);
    if (p.kind != Kind::Section) continue;
    // Names that differ only in case are one section to FindSection, so the list has them once, in
    // the spelling met first.
    const bool seen = std::any_of(names.begin(), names.end(), [&](const std::u16string& n) {
      return text::EqualsIgnoreCase(n, p.name);
    });
    if (!seen) names.emplace_back(p.name);
  }
  return names;
}

// The entries of the first section of that name, as keys or as "key=value".
std::vector<std::u16string> Entries(const Document& doc, std::u16string_view section,
                                    bool with_values) {
  std::vector<std::u16string> entries;
  const auto range = doc.FindSection(section);
  if (!range) return entries;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    const Parsed p = doc.At(i);
    if (p.kind != Kind::Entry) continue;
    entries.push_back(with_values ? std::u16string(p.name) + u"=" + std::u16string(p.value)
                                  : std::u16string(p.name));
  }
  return entries;
}

uint32_t CopyValue(std::u16string_view value, char16_t* buffer, uint32_t size) {
  // `size` must be at least 1, or size - 1 wraps round; the callers refuse 0. "hello" with a size
  // of 4 gives "hel" and a NUL, returns 3 and sets ERROR_MORE_DATA.
  const size_t n = std::min<size_t>(value.size(), size - 1);
  std::copy_n(value.data(), n, buffer);
  buffer[n] = 0;
  if (n < value.size()) sys::SetLastError(ERROR_MORE_DATA);
  return static_cast<uint32_t>(n);
}

// Each item ends with a NUL and one more closes the list. "a" and "bc" need 6 characters and
// return 5; with a size of 5 the buffer gets "a", NUL, "b" and two NULs, and the result is 3.
uint32_t CopyList(const std::vector<std::u16string>& items, char16_t* buffer, uint32_t size) {
  std::u16string all;
  for (const auto& item : items) all += item + u'\0';
  if (all.size() + 1 <= size) {
    std::copy(all.begin(), all.end(), buffer);
    buffer[all.size()] = 0;
    return static_cast<uint32_t>(all.size());
  }
  sys::SetLastError(ERROR_MORE_DATA);
  // There is no room for the two closing NULs, and size - 2 would wrap round.
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::copy_n(all.data(), size - 2, buffer);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

void EraseLines(Document& doc, size_t from, size_t to) {
  doc.lines.erase(doc.lines.begin() + static_cast<ptrdiff_t>(from),
                  doc.lines.begin() + static_cast<ptrdiff_t>(to));
}

bool DeleteSection(Document& doc, std::u16string_view section) {
  bool changed = false;
  // Every section of that name goes, with its comments and blank lines. The search starts anew
  // each time because erasing moves the lines behind it.
  while (const auto range = doc.FindSection(section)) {
    EraseLines(doc, range->header, range->end);
    changed = true;
  }
  return changed;
}

// Deletes the entries named `key` in the section, or all of them without one.
bool DeleteEntries(Document& doc, const Range& range, std::optional<std::u16string_view> key) {
  if (key) key = Trim(*key);
  bool changed = false;
  // Runs from the back so that an erased line does not shift those still to be looked at. The last
  // index visited is the one below the header, which itself stays.
  for (size_t i = range.end; i-- > range.header + 1;) {
    const Parsed p = doc.At(i);
    if (p.kind == Kind::Entry && (!key || text::EqualsIgnoreCase(p.name, *key))) {
      EraseLines(doc, i, i + 1);
      changed = true;
    }
  }
  return changed;
}

bool SetValue(Document& doc, std::u16string_view section, std::u16string_view key,
              std::u16string_view value) {
  auto range = doc.FindSection(section);
  if (!range) range = doc.AppendSection(section);
  if (const auto entry = doc.FindEntry(*range, key)) {
    Line& line = doc.lines[*entry];
    // The key keeps the spelling it has in the file, but blanks around "=" go: "Key = 1" set to 2
    // becomes "Key=2".
    std::u16string text = std::u16string(doc.At(*entry).name) + u"=" + std::u16string(value);
    // False tells Modify that there is nothing to write.
    if (line.text == text) return false;
    line.text = std::move(text);
    line.edited = true;
    return true;
  }
  doc.Insert(doc.InsertionPoint(*range), std::u16string(Trim(key)) + u"=" + std::u16string(value));
  return true;
}

bool ReplaceSection(Document& doc, std::u16string_view section,
                    const std::vector<std::u16string>& entries) {
  auto range = doc.FindSection(section);
  if (!range) range = doc.AppendSection(section);
  // Only entries are removed; comments and blank lines of the section stay.
  DeleteEntries(doc, *range, std::nullopt);
  range = doc.FindSection(section, range->header);  // the same header, without its entries
  size_t at = doc.InsertionPoint(*range);
  // Each Insert adds one line, so moving `at` along keeps the entries in the order given.
  for (const auto& entry : entries) doc.Insert(at++, entry);
  return true;
}

// An optional sign, then decimal digits or "0x" and hexadecimal digits, up to
// the first other character; wraps in 32 bits.
uint32_t ProfileNumber(std::u16string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    s.remove_prefix(1);
  }
  uint32_t base = 10;
  // The prefix alone, "0x", leaves no digits and gives 0.
  if (s.size() > 1 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint32_t value = 0;
  for (const char16_t c : s) {
    // Setting this bit turns an ASCII capital into its small letter, so one range covers "A" to
    // "F" in both cases.
    const char16_t lower = c | 0x20;
    const uint32_t digit = c >= u'0' && c <= u'9'           ? c - u'0'
                           : lower >= u'a' && lower <= u'f' ? lower - u'a' + 10
                                                            : 99;
    // The 99 for other characters is above both bases, and a letter stops a decimal number: "12ab"
    // gives 12.
    if (digit >= base) break;
    value = value * base + digit;
  }
  // Unsigned subtraction wraps by definition, so "-1" gives 0xFFFFFFFF, which a caller can read as
  // a signed -1.
  return negative ? 0u - value : value;
}

// What a read could not give back as it was written is refused: a line break
// anywhere, "]" in a section name, "=" in a key, a key that would read as a
// comment or a section header, an entry that would read as a section header.
bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != s.npos; }

bool StartsLikeHeader(std::u16string_view s) {
  s = Trim(s);
  return !s.empty() && s.front() == u'[';
}

bool StorableSection(std::u16string_view section) {
  return !HasLineBreak(section) && section.find(u']') == section.npos;
}

bool StorableKey(std::u16string_view key) {
  // Trimmed first because Classify does the same: " ;x" would come back as a comment.
  key = Trim(key);
  return !HasLineBreak(key) && key.find(u'=') == key.npos && !StartsLikeHeader(key) &&
         (key.empty() || key.front() != u';');
}

bool StorableEntry(std::u16string_view entry) {
  // A leading ";" is allowed, and such an item is stored as a comment line.
  return !HasLineBreak(entry) && !StartsLikeHeader(entry);
}

bool InvalidParameter() {
  sys::SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

std::vector<std::u16string> SplitList(const char16_t* list) {
  std::vector<std::u16string> items;
  // Steps over an item and its NUL and stops at an empty string, so the list must end with two
  // NULs. "a=1", NUL, "b=2", NUL, NUL gives two items.
  for (const char16_t* p = list; *p; p += items.back().size() + 1) items.emplace_back(p);
  return items;
}

}  // namespace

uint32_t GetPrivateProfileStringW(const char16_t* section, const char16_t* key,
                                  const char16_t* default_value, char16_t* buffer, uint32_t size,
                                  std::u16string_view file) {
  // CopyValue and CopyList rely on a buffer with room for at least one character.
  if (!buffer || size == 0) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A file that cannot be read is no failure of its own: lists come out empty and a value falls
  // back to the default.
  const auto doc = Load(file);
  if (!section)
    return CopyList(doc ? SectionNames(*doc) : std::vector<std::u16string>{}, buffer, size);
  if (!key)
    return CopyList(doc ? Entries(*doc, section, false) : std::vector<std::u16string>{}, buffer,
                    size);
  // A key that is present with an empty value counts as found and gives an empty string, not the
  // default.
  if (const auto value = doc ? FindValue(*doc, section, key) : std::nullopt) {
    return CopyValue(*value, buffer, size);
  }
  sys::SetLastError(ERROR_FILE_NOT_FOUND);
  // Only spaces are cut from the end of the default, not tabs. If it does not fit, CopyValue
  // replaces the error set above with ERROR_MORE_DATA.
  std::u16string_view fallback = default_value ? default_value : u"";
  while (!fallback.empty() && fallback.back() == u' ') fallback.remove_suffix(1);
  return CopyValue(fallback, buffer, size);
}

uint32_t GetPrivateProfileIntW(const char16_t* section, const char16_t* key, int32_t default_value,
                               std::u16string_view file) {
  // Without a section or a key the file is not opened, and the default is the answer.
  const auto doc = section && key ? Load(file) : std::nullopt;
  const auto value = doc ? FindValue(*doc, section, key) : std::nullopt;
  // An empty value gives the default, but one that does not begin with a number, such as "abc",
  // gives 0.
  if (!value || value->empty()) return static_cast<uint32_t>(default_value);
  return ProfileNumber(*value);
}

bool WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                std::u16string_view file) {
  if (!section) {
    // With all three null there is nothing to do, since Modify writes each change before it
    // returns.
    if (!key && !value) return true;
    return InvalidParameter();
  }
  // Checked before Modify opens the file, so a refused call neither changes nor creates it.
  if (!StorableSection(section) || (key && !StorableKey(key)) || (value && HasLineBreak(value))) {
    return InvalidParameter();
  }
  if (!key) return Modify(file, false, [&](Document& doc) { return DeleteSection(doc, section); });
  if (!value) {
    return Modify(file, false, [&](Document& doc) {
      const auto range = doc.FindSection(section);
      // A missing section or key reports no change, so the file is left unwritten.
      return range && DeleteEntries(doc, *range, key);
    });
  }
  return Modify(file, true, [&](Document& doc) { return SetValue(doc, section, key, value); });
}

uint32_t GetPrivateProfileSectionW(const char16_t* section, char16_t* buffer, uint32_t size,
                                   std::u16string_view file) {
  if (!section || !buffer || size == 0) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto doc = Load(file);
  return CopyList(doc ? Entries(*doc, section, true) : std::vector<std::u16string>{}, buffer, size);
}

bool WritePrivateProfileSectionW(const char16_t* section, const char16_t* entries,
                                 std::u16string_view file) {
  if (!section || !StorableSection(section)) return InvalidParameter();
  // Null deletes the section with its header, while an empty list goes on to ReplaceSection, which
  // keeps the header and creates it if it is missing.
  if (!entries)
    return Modify(file, false, [&](Document& doc) { return DeleteSection(doc, section); });
  const auto items = SplitList(entries);
  // All items are checked first, so one bad entry leaves the section as it was.
  if (!std::all_of(items.begin(), items.end(), StorableEntry)) return InvalidParameter();
  return Modify(file, true, [&](Document& doc) { return ReplaceSection(doc, section, items); });
}

std::vector<std::u16string> ProfileTextLines(std::span<const uint8_t> bytes) {
  // The bytes are decoded by the rules used for files, so a byte order mark and the line ends do
  // not show up in the result.
  Document doc = Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::vector<std::u16string> lines;
  lines.reserve(doc.lines.size());
  for (Line& line : doc.lines) lines.push_back(std::move(line.text));
  return lines;
}

}  // namespace qvk::files
