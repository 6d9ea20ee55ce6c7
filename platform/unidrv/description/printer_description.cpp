/*
 * Turns the text of a printer description into lists of papers and resolutions, and answers
 * capability queries from them. A query for a queue finds its driver's data file, loads and parses
 * it afresh, then counts or copies the items asked for. Parsing runs through one Reader, which
 * carries the line number, the header flag and the lists found so far from line to line. The first
 * broken rule ends it, and the caller gets the reason instead of a partial description.
 */
#include "platform/unidrv/description/printer_description.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/spool/drivers.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::unidrv {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kCommentStart = ';';
constexpr char kDelete = 0x7F;
// These controls take two bytes in UTF-8 (U+0085 is C2 85), so the byte check in ReadLine lets
// them by and ReadPaper looks for them once the name is UTF-16.
constexpr char16_t kFirstC1Control = 0x80;
constexpr char16_t kLastC1Control = 0x9F;
constexpr std::string_view kPaperEntry = "Paper";
constexpr std::string_view kResolutionEntry = "Resolution";

// The reading of one file: where it is and what it has found so far.
class Reader {
 public:
  // `error` must not be null, since Refuse writes through it unchecked; ParsePrinterDescription
  // puts a local string in its place.
  explicit Reader(std::string* error) : error_(error) {}

  std::optional<PrinterDescription> Read(std::string_view text) {
    if (text.size() > kDescriptionMaxBytes) {
      Refuse("the file is larger than " + std::to_string(kDescriptionMaxBytes) + " bytes");
      return std::nullopt;
    }
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
      ++line_number_;
      // Without a further LF `end` is npos and the line is all that remains. A final LF starts no
      // extra line: "A\nB" and "A\nB\n" both give two.
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      // Only one CR goes; a CR left anywhere else is refused by ReadLine as a control character.
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!ReadLine(line)) return std::nullopt;
    }
    if (!header_seen_) {
      line_number_ = 0;
      Refuse("the file has no entries");
      return std::nullopt;
    }
    return std::move(description_);
  }

 private:
  // False, with the reason (and its line) in the error.
  bool Refuse(const std::string& why) {
    *error_ = line_number_ == 0 ? why : "line " + std::to_string(line_number_) + ": " + why;
    return false;
  }

  static std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  }

  // The next word of `rest`, taken off it.
  static std::string_view TakeWord(std::string_view& rest) {
    // Leading blanks go first, so `rest` may be handed back with the blank that ended the word:
    // "Paper\t550 866" gives "Paper" and leaves "\t550 866". With no word left the result is
    // empty.
    rest = Trim(rest);
    const size_t end = rest.find_first_of(kBlanks);
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return word;
  }

  // Length, control characters and encoding are checked before comments are skipped, so a comment
  // must keep those rules too.
  bool ReadLine(std::string_view line) {
    if (line.size() > kDescriptionMaxLineBytes) {
      return Refuse("the line is longer than " + std::to_string(kDescriptionMaxLineBytes) +
                    " bytes");
    }
    for (const char c : line) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and
      // count as controls, refusing all non-ASCII text.
      if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == kDelete) {
        return Refuse("the line holds a control character");
      }
    }
    if (text::ToUtf8(text::ToUtf16(line)) != line) return Refuse("the line is not UTF-8 text");
    std::string_view rest = Trim(line);
    if (rest.empty() || rest.front() == kCommentStart) return true;
    const std::string_view entry = TakeWord(rest);
    if (!header_seen_) return ReadHeader(entry, rest);
    if (entry == kPaperEntry) return ReadPaper(rest);
    if (entry == kResolutionEntry) return ReadResolution(rest);
    if (entry == kPrinterDescriptionHeader) return Refuse("the format is named a second time");
    return Refuse("no entry is named '" + std::string(entry) + "'");
  }

  // The version is compared as text, so "01" and "1 x" are refused as well as "2".
  bool ReadHeader(std::string_view entry, std::string_view rest) {
    const std::string version(Trim(rest));
    if (entry != kPrinterDescriptionHeader) {
      return Refuse(std::string("the file does not start with '") + kPrinterDescriptionHeader +
                    " " + std::to_string(kPrinterDescriptionVersion) + "'");
    }
    if (version != std::to_string(kPrinterDescriptionVersion)) {
      return Refuse("the format's version '" + version + "' is not " +
                    std::to_string(kPrinterDescriptionVersion));
    }
    header_seen_ = true;
    return true;
  }

  // The next word of `rest` as a number of 1 to kDescriptionMaxNumber.
  std::optional<int32_t> TakeNumber(std::string_view& rest, const char* what) {
    const std::string_view word = TakeWord(rest);
    int32_t value = 0;
    // from_chars alone would take a minus sign. Leading zeros pass: "007" is 7. For "99999999999"
    // from_chars reports a range error, while "32768" parses and fails the upper bound.
    const bool digits = !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (!digits || failure != std::errc() || end != word.data() + word.size() || value < 1 ||
        value > kDescriptionMaxNumber) {
      Refuse(std::string(what) + " '" + std::string(word) + "' is not a number from 1 to " +
             std::to_string(kDescriptionMaxNumber));
      return std::nullopt;
    }
    return value;
  }

  bool ReadPaper(std::string_view rest) {
    // Checked before the words are read, so a paper beyond the limit is refused for that, whatever
    // else is wrong with it.
    if (description_.papers.size() == spool::kMostDriverPapers) {
      return Refuse("more than " + std::to_string(spool::kMostDriverPapers) + " papers");
    }
    const auto width = TakeNumber(rest, "the paper's width");
    if (!width) return false;
    const auto length = TakeNumber(rest, "the paper's length");
    if (!length) return false;
    std::u16string name = text::ToUtf16(Trim(rest));
    if (name.empty()) return Refuse("the paper has no name");
    for (const char16_t c : name) {
      if (c >= kFirstC1Control && c <= kLastC1Control) {
        return Refuse("the paper's name holds a control character");
      }
    }
    // Counted in UTF-16 units, as the slots are, so a character outside the basic plane counts as
    // two.
    if (name.size() > kPaperNameMaxChars) {
      return Refuse("the paper's name is longer than " + std::to_string(kPaperNameMaxChars) +
                    " characters");
    }
    for (const DescribedPaper& paper : description_.papers) {
      if (text::EqualsIgnoreCase(paper.name, name)) {
        return Refuse("the paper '" + text::ToUtf8(name) + "' is described twice");
      }
    }
    description_.papers.push_back({std::move(name), *width, *length});
    return true;
  }

  bool ReadResolution(std::string_view rest) {
    if (description_.resolutions.size() == spool::kMostDriverResolutions) {
      return Refuse("more than " + std::to_string(spool::kMostDriverResolutions) +
                    " resolutions");
    }
    const auto x = TakeNumber(rest, "the resolution across");
    if (!x) return false;
    const auto y = TakeNumber(rest, "the resolution down");
    if (!y) return false;
    if (!Trim(rest).empty()) return Refuse("the resolution has more than two numbers");
    for (const spool::Resolution& known : description_.resolutions) {
      if (known.x == *x && known.y == *y) {
        return Refuse("the resolution " + std::to_string(*x) + " x " + std::to_string(*y) +
                      " is described twice");
      }
    }
    description_.resolutions.push_back({*x, *y});
    return true;
  }

  std::string* error_;
  // Counts from 1 while lines are read, blank ones and comments included; at 0 Refuse leaves out
  // the line prefix, for faults of the file as a whole.
  size_t line_number_ = 0;
  bool header_seen_ = false;
  PrinterDescription description_;
};

// Null `output` asks for the count only; otherwise it must have room for every item, as no size is
// passed to check against. Item must be trivially copyable for memcpy.
template <typename Item>
uint32_t WriteItems(std::span<const Item> items, void* output) {
  // An empty list may have no storage at all: nothing to copy from.
  if (output && !items.empty()) std::memcpy(output, items.data(), items.size_bytes());
  return static_cast<uint32_t>(items.size());
}

}  // namespace

std::optional<PrinterDescription> ParsePrinterDescription(std::string_view text,
                                                          std::string* error) {
  std::string ignored;
  return Reader(error ? error : &ignored).Read(text);
}

std::optional<PrinterDescription> LoadPrinterDescription(std::u16string_view windows_path,
                                                         std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  const std::string path = text::ToUtf8(windows_path);
  // Looked at before it is opened: a large file, a folder or a pipe planted
  // under the name is refused unread.
  const auto host = files::HostPath(windows_path);
  // With an error code these calls report failure by their result instead of throwing. file_size
  // then gives the largest uintmax_t, so a failed size query is refused by the bound below.
  std::error_code ec;
  if (!host || !std::filesystem::is_regular_file(*host, ec)) {
    why = path + " is missing or no plain file";
    return std::nullopt;
  }
  if (std::filesystem::file_size(*host, ec) > kDescriptionMaxBytes) {
    why = path + ": the file is larger than " + std::to_string(kDescriptionMaxBytes) + " bytes";
    return std::nullopt;
  }
  const auto bytes = files::ReadFileBytes(windows_path);
  if (!bytes) {
    why = path + " cannot be read";
    return std::nullopt;
  }
  // The view points into `bytes`, which outlives the parse; the description holds its own copies
  // of the names. Read checks the size again, for a file that grew in the meantime.
  auto description = ParsePrinterDescription(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &why);
  if (!description) why = path + ": " + why;
  return description;
}

uint32_t DescribedCapability(const PrinterDescription& description, uint16_t capability,
                             void* output) {
  switch (capability) {
    case spool::DC_PAPERNAMES: {
      auto* slots = static_cast<char16_t*>(output);
      // Paper i starts at slots + i * kPaperNameChars: with 64-character slots the second name
      // begins at element 64. With null `output` the loop ends at once and only the count is
      // returned.
      for (size_t i = 0; slots && i < description.papers.size(); ++i) {
        text::CopyBounded(slots + i * spool::kPaperNameChars, spool::kPaperNameChars,
                          description.papers[i].name);
      }
      return static_cast<uint32_t>(description.papers.size());
    }
    case spool::DC_PAPERSIZE: {
      std::vector<spool::PaperSize> sizes;
      for (const DescribedPaper& paper : description.papers)
        sizes.push_back({paper.width, paper.length});
      return WriteItems(std::span<const spool::PaperSize>(sizes), output);
    }
    case spool::DC_ENUMRESOLUTIONS:
      return WriteItems(std::span<const spool::Resolution>(description.resolutions), output);
    default:
      sys::SetLastError(ERROR_NOT_SUPPORTED);
      return spool::GDI_ERROR;
  }
}

uint32_t QueueCapability(spool::PrinterHandle printer, uint16_t capability, void* output) {
  // An empty description is enough to learn whether the capability is answered at all; one that is
  // not fails here, before the spooler or the file is touched.
  if (DescribedCapability({}, capability, nullptr) == spool::GDI_ERROR) return spool::GDI_ERROR;
  const auto driver = spool::GetPrinterDriver6(printer);
  if (!driver) return spool::GDI_ERROR;
  if (driver->dataFile.empty()) return 0;
  std::string error;
  const auto description = LoadPrinterDescription(driver->dataFile, &error);
  if (!description) {
    sys::OutputDebugStringA("The printer description " + error + "\n");
    // Set after the debug output, so nothing that call does to the last error can replace the code
    // the caller reads.
    sys::SetLastError(files::FileExists(driver->dataFile) ? ERROR_INVALID_DATA
                                                          : ERROR_FILE_NOT_FOUND);
    return spool::GDI_ERROR;
  }
  return DescribedCapability(*description, capability, output);
}

}  // namespace qvk::unidrv
