// Message boxes recorded in the host root and answered by a test in another
// process. Two files: "calls" (appended by the boxes, under an exclusive
// lock that also numbers them) and "answers" (appended by the test, one
// answer a line). Box n waits until "answers" has n lines.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_directory.h"

namespace qvk::ui {
namespace {

constexpr uint32_t kAnswerPollMs = 10;
constexpr char16_t kFieldSeparator = u'\t';

std::filesystem::path Folder() { return sys::HostRoot() / "ui" / "message-boxes"; }
std::filesystem::path CallsFile() { return Folder() / "calls"; }
std::filesystem::path AnswersFile() { return Folder() / "answers"; }

// A file that is missing or cannot be opened gives no lines, the same as an empty one. A last line
// without its newline counts as a line too.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Appends one line under an exclusive lock; the number of lines the file
// held before it (0 when the line could not be written).
size_t AppendLine(const std::filesystem::path& path, const std::string& line, bool* ok) {
  *ok = false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  size_t before = 0;
  if (::flock(fd, LOCK_EX) == 0) {
    // Counted while the lock is held, so two processes cannot get the same number. The count
    // before the write is the new line's zero-based index: with two lines there already it is 2,
    // and the box waits for answers[2].
    before = ReadLines(path).size();
    const std::string whole = line + "\n";
    *ok = ::write(fd, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return before;
}

// Turns \r, \n and \t back into the control characters; a backslash before another character gives
// that character, so a doubled one becomes a single backslash. A lone backslash at the end is
// kept.
std::u16string Unescape(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char16_t next = text[++i];
    out += next == u'r' ? u'\r' : next == u'n' ? u'\n' : next == u't' ? u'\t' : next;
  }
  return out;
}

// An answer line: a number, or IDOK, IDCANCEL, IDYES, IDNO; 0 for anything else.
int ParseAnswer(const std::string& line) {
  if (line == "IDOK") return IDOK;
  if (line == "IDCANCEL") return IDCANCEL;
  if (line == "IDYES") return IDYES;
  if (line == "IDNO") return IDNO;
  char* end = nullptr;
  const long value = std::strtol(line.c_str(), &end, 10);
  // The whole line must be a number from 1 to 99: "7" gives 7, while "7x", "0", "100" and an empty
  // line give 0.
  return !line.empty() && *end == '\0' && value > 0 && value < 100 ? static_cast<int>(value) : 0;
}

// The low four bits of the type hold the button set and the icon bits lie above them: MB_OKCANCEL
// | MB_ICONERROR is 0x11, which masks to 1 and gives IDCANCEL.
int ClosedAnswer(uint32_t type) {
  const uint32_t buttons = type & 0xF;
  return buttons == MB_OKCANCEL ? IDCANCEL : buttons == MB_YESNO ? IDNO : IDOK;
}

}  // namespace

// Emptying both files together restarts the numbering, so box 0 and answer 0 belong together
// again.
bool HostMessageBoxes::Enable() {
  std::error_code ec;
  std::filesystem::create_directories(Folder(), ec);
  std::ofstream calls(CallsFile(), std::ios::trunc);
  std::ofstream answers(AnswersFile(), std::ios::trunc);
  return !ec && calls && answers;
}

// The answers file itself is the switch: once Enable has created it, other processes of the same
// host root see it too.
bool HostMessageBoxes::Enabled() {
  std::error_code ec;
  return std::filesystem::is_regular_file(AnswersFile(), ec);
}

bool HostMessageBoxes::Answer(int answer) {
  bool ok = false;
  AppendLine(AnswersFile(), std::to_string(answer), &ok);
  return ok;
}

std::vector<MessageBoxCall> HostMessageBoxes::Calls() {
  const auto answers = ReadLines(AnswersFile());
  std::vector<MessageBoxCall> calls;
  for (const std::string& line : ReadLines(CallsFile())) {
    const std::u16string record = text::ToUtf16(line);
    const size_t first = record.find(kFieldSeparator);
    // A record without a first separator has no second one either. Separators after the second
    // belong to the text.
    const size_t second =
        first == std::u16string::npos ? first : record.find(kFieldSeparator, first + 1);
    MessageBoxCall call;
    if (second != std::u16string::npos) {
      call.caption = Unescape(record.substr(0, first));
      // Base 16, as AnswerHostMessageBox writes the type with %X.
      call.type = static_cast<uint32_t>(std::strtoul(
          text::ToUtf8(record.substr(first + 1, second - first - 1)).c_str(), nullptr, 16));
      call.text = Unescape(record.substr(second + 1));
    }
    // Call and answer are paired by position. A record that could not be split is still added
    // below, so that later calls keep their own answers.
    if (calls.size() < answers.size()) call.answer = ParseAnswer(answers[calls.size()]);
    calls.push_back(std::move(call));
  }
  return calls;
}

// The count is checked before the deadline, so a timeout of 0 still looks once and a count of 0
// succeeds at once.
bool HostMessageBoxes::WaitForCalls(size_t count, uint32_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (ReadLines(CallsFile()).size() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerPollMs));
  }
  return true;
}

int AnswerHostMessageBox(const MessageBoxCall& call) {
  if (!HostMessageBoxes::Enabled()) return IDOK;
  char type[16];
  std::snprintf(type, sizeof type, "%X", call.type);
  const std::u16string record = EscapeControlText(call.caption) + kFieldSeparator +
                                text::ToUtf16(type) + kFieldSeparator +
                                EscapeControlText(call.text);
  bool ok = false;
  const size_t index = AppendLine(CallsFile(), text::ToUtf8(record), &ok);
  // Without a recorded line there is no index to match an answer to, so the box closes at once
  // instead of waiting.
  if (!ok) return ClosedAnswer(call.type);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kHostBoxWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto answers = ReadLines(AnswersFile());
    // Index 1 needs two answer lines. An answer given before the box opened is already there and
    // is taken on the first pass.
    if (answers.size() > index) {
      const int answer = ParseAnswer(answers[index]);
      return answer ? answer : ClosedAnswer(call.type);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerPollMs));
  }
  return ClosedAnswer(call.type);
}

}  // namespace qvk::ui
