/*
 * Keeps records as lines of text files that several processes share. A writer takes an exclusive
 * lock, reads the lines already there and decides from them what to append, so numbering a call or
 * checking for an earlier answer cannot interleave with another writer. Readers take no lock and
 * read the whole file anew for each question, which is why waiting for an answer is polling.
 * Fields are escaped before they are joined, so a record stays on one line.
 */
#include "platform/ui/dialogs/host_records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/system/deadline.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::ui {
namespace {

// Escaping leaves no raw tab inside a field, so a tab in a record is a boundary between fields.
constexpr char16_t kFieldSeparator = u'\t';
constexpr char kAnswerSeparator = '\t';

// Each answer line's number and answer (the first line for a number counts).
std::map<size_t, std::string> AnswersOfLines(const std::vector<std::string>& lines) {
  std::map<size_t, std::string> answers;
  for (const std::string& line : lines) {
    const size_t tab = line.find(kAnswerSeparator);
    if (tab == std::string::npos || tab == 0) continue;
    char* end = nullptr;
    const unsigned long number = std::strtoul(line.c_str(), &end, 10);
    // The number must end exactly at the tab: "12\tIDOK" stops at index 2, where the tab is, while
    // "7 \tx" stops at 1 with the tab at 2 and is skipped.
    if (end != line.c_str() + tab) continue;
    // emplace leaves an existing entry alone, which is what makes the first line for a number win.
    answers.emplace(number, line.substr(tab + 1));
  }
  return answers;
}

std::string AnswerLine(size_t number, const std::string& answer) {
  return std::to_string(number) + kAnswerSeparator + answer;
}

}  // namespace

std::optional<size_t> NumberedCalls::Record(const std::string& record) const {
  return AppendNumberedRecord(CallsFile(), record);
}

std::vector<std::string> NumberedCalls::Calls() const { return ReadRecordLines(CallsFile()); }

std::map<size_t, std::string> NumberedCalls::Answers() const {
  return AnswersOfLines(ReadRecordLines(AnswersFile()));
}

std::optional<std::string> NumberedCalls::AnswerOf(size_t number) const {
  const std::map<size_t, std::string> answers = Answers();
  const auto found = answers.find(number);
  if (found == answers.end()) return std::nullopt;
  return found->second;
}

bool NumberedCalls::Answer(size_t number, const std::string& answer) const {
  return AppendRecordLine(AnswersFile(), [&](const std::vector<std::string>& lines) {
    // The empty string makes AppendRecordLine write nothing and return false. As the check runs
    // under the lock, two processes answering the same call cannot both succeed.
    return AnswersOfLines(lines).count(number) ? std::string() : AnswerLine(number, answer);
  });
}

bool NumberedCalls::AnswerFirstOpen(const std::string& answer) const {
  return AppendRecordLine(AnswersFile(), [&](const std::vector<std::string>& lines) {
    const auto answers = AnswersOfLines(lines);
    // Looks at the answers alone, not at the calls, so the number may belong to a call still to
    // come: with 0 and 2 answered it takes 1, and the next time 3.
    size_t number = 0;
    while (answers.count(number)) ++number;
    return AnswerLine(number, answer);
  });
}

bool WaitForRecords(const std::function<bool()>& done, std::optional<uint32_t> timeout_ms,
                    const std::atomic<bool>* stop) {
  // Without a time limit this deadline is at once but is not consulted, since the loop checks
  // timeout_ms first.
  const auto deadline = sys::DeadlineAfter(timeout_ms.value_or(0));
  while (!stop || !*stop) {
    // Tested before the deadline, so a limit of 0 still gets one test unless the wait is already
    // stopped.
    if (done()) return true;
    if (timeout_ms && sys::DeadlinePassed(deadline)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRecordPollMs));
  }
  return false;
}

std::u16string EscapeControlText(std::u16string_view text) {
  std::u16string escaped;
  for (char16_t c : text) {
    switch (c) {
      case u'\r':
        escaped += u"\\r";
        break;
      case u'\n':
        escaped += u"\\n";
        break;
      case u'\t':
        escaped += u"\\t";
        break;
      // The backslash is escaped too; otherwise a text that really holds a backslash and an n
      // would come back as a line break.
      case u'\\':
        escaped += u"\\\\";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::u16string UnescapeControlText(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and stands for itself.
    if (text[i] != u'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char16_t next = text[++i];
    // An unknown escape gives its second character, which also turns a doubled backslash into one.
    out += next == u'r' ? u'\r' : next == u'n' ? u'\n' : next == u't' ? u'\t' : next;
  }
  return out;
}

std::filesystem::path HostRecordFolder() { return sys::HostRoot() / "ui"; }

std::vector<std::string> ReadRecordLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  // A file that is missing or cannot be opened reads as no lines.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool AppendRecordLine(const std::filesystem::path& path,
                      const std::function<std::string(const std::vector<std::string>&)>& decide) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = false;
  // The lock binds just those who take it, so the separate stream that reads the lines here is not
  // blocked by it.
  if (::flock(fd, LOCK_EX) == 0) {
    const std::string line = decide(ReadRecordLines(path));
    if (!line.empty()) {
      const std::string whole = line + "\n";
      // A short write counts as a failure, not just an error.
      ok = ::write(fd, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
    }
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return ok;
}

std::optional<size_t> AppendNumberedRecord(const std::filesystem::path& path,
                                           const std::string& line) {
  size_t number = 0;
  const bool ok = AppendRecordLine(path, [&](const std::vector<std::string>& lines) {
    // The count before the append is the index of the new line: after two records the next is
    // number 2.
    number = lines.size();
    return line;
  });
  if (!ok) return std::nullopt;
  return number;
}

std::string JoinRecord(const std::vector<std::u16string>& fields) {
  std::u16string record;
  for (const std::u16string& field : fields) {
    // Compares addresses, not texts, so a later field equal to the first still gets its separator.
    if (&field != &fields.front()) record += kFieldSeparator;
    record += EscapeControlText(field);
  }
  return text::ToUtf8(record);
}

std::vector<std::u16string> SplitRecord(std::string_view line, size_t count) {
  const std::u16string record = text::ToUtf16(line);
  std::vector<std::u16string> fields;
  size_t start = 0;
  // Stops one field short of count so that the last takes the rest. A line with too few tabs gives
  // fewer fields, by which callers recognise a malformed record.
  while (fields.size() + 1 < count) {
    const size_t tab = record.find(kFieldSeparator, start);
    if (tab == std::u16string::npos) break;
    // Split first, unescape after: the other way round, a tab inside a text would become a
    // boundary.
    fields.push_back(UnescapeControlText(std::u16string_view(record).substr(start, tab - start)));
    start = tab + 1;
  }
  fields.push_back(UnescapeControlText(std::u16string_view(record).substr(start)));
  return fields;
}

}  // namespace qvk::ui
