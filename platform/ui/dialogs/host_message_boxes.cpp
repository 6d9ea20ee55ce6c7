// Message boxes recorded in the host root and answered from any process.
// Three files in "ui/message-boxes": "calls" (appended by the boxes, under an
// exclusive lock that also numbers them: caption, type, process id, text),
// "answers" (one a line: the box's number, then its answer; the first line
// for a number is its answer, given ahead of the box or after it opened) and
// "hold", there while boxes are held open.
#include <atomic>
#include <fstream>
#include <map>
#include <string>

#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/core/presenter.h"
#include "platform/ui/dialogs/held_boxes.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/host_records.h"

namespace qvk::ui {
namespace {

constexpr size_t kRecordFields = 4;  // caption, type, process id, text

std::filesystem::path MessageBoxFolder() { return HostRecordFolder() / "message-boxes"; }
NumberedCalls Boxes() { return NumberedCalls(MessageBoxFolder()); }
std::filesystem::path MessageBoxHoldFile() { return MessageBoxFolder() / "hold"; }

// An answer: a number from 1 to 99, or IDOK, IDCANCEL, IDYES, IDNO; 0 (no
// answer: the box closes) for anything else.
int ParseAnswer(const std::string& text) {
  if (text == "IDOK") return IDOK;
  if (text == "IDCANCEL") return IDCANCEL;
  if (text == "IDYES") return IDYES;
  if (text == "IDNO") return IDNO;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value > 0 && value < 100 ? static_cast<int>(value) : 0;
}

MessageBoxCall ParseCall(const std::string& line) {
  const std::vector<std::u16string> fields = SplitRecord(line, kRecordFields);
  MessageBoxCall call;
  if (fields.size() != kRecordFields) return call;
  call.caption = fields[0];
  call.type = static_cast<uint32_t>(std::strtoul(text::ToUtf8(fields[1]).c_str(), nullptr, 16));
  call.processId =
      static_cast<uint32_t>(std::strtoul(text::ToUtf8(fields[2]).c_str(), nullptr, 10));
  call.text = fields[3];
  return call;
}

// Records the box; its number in the host root, or nullopt.
std::optional<size_t> RecordBox(const MessageBoxCall& call) {
  char type[16];
  std::snprintf(type, sizeof type, "%X", call.type);
  const std::string record =
      JoinRecord({call.caption, text::ToUtf16(type),
                  text::ToUtf16(std::to_string(sys::GetCurrentProcessId())), call.text});
  return Boxes().Record(record);
}

}  // namespace

int ClosedAnswer(uint32_t type) {
  const uint32_t buttons = type & kMessageBoxButtonsMask;
  return buttons == MB_OKCANCEL ? IDCANCEL : buttons == MB_YESNO ? IDNO : IDOK;
}

bool HostMessageBoxes::Enable() {
  std::error_code ec;
  std::filesystem::create_directories(MessageBoxFolder(), ec);
  std::ofstream calls(Boxes().CallsFile(), std::ios::trunc);
  std::ofstream answers(Boxes().AnswersFile(), std::ios::trunc);
  std::ofstream hold(MessageBoxHoldFile(), std::ios::trunc);
  return !ec && calls && answers && hold;
}

bool HostMessageBoxes::Enabled() {
  std::error_code ec;
  return std::filesystem::is_regular_file(MessageBoxHoldFile(), ec);
}

bool HostMessageBoxes::Answer(int answer) {
  return Boxes().AnswerFirstOpen(std::to_string(answer));
}

bool HostMessageBoxes::AnswerBox(size_t number, int answer) {
  return Boxes().Answer(number, std::to_string(answer));
}

std::optional<int> HostMessageBoxes::AnswerOf(size_t number) {
  const std::optional<std::string> answer = Boxes().AnswerOf(number);
  if (!answer) return std::nullopt;
  return ParseAnswer(*answer);
}

std::vector<MessageBoxCall> HostMessageBoxes::Calls() {
  const NumberedCalls boxes = Boxes();
  const std::map<size_t, std::string> answers = boxes.Answers();
  std::vector<MessageBoxCall> calls;
  for (const std::string& line : boxes.Calls()) {
    MessageBoxCall call = ParseCall(line);
    const auto found = answers.find(calls.size());
    if (found != answers.end()) {
      const int answer = ParseAnswer(found->second);
      call.answer = answer ? answer : ClosedAnswer(call.type);
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

bool HostMessageBoxes::WaitForCalls(size_t count, uint32_t timeout_ms) {
  return WaitForRecords([&] { return Boxes().Calls().size() >= count; }, timeout_ms);
}

int AnswerHostMessageBox(const MessageBoxCall& call) {
  const auto number = RecordBox(call);
  // On a desktop a person sees the box: it waits for them, or for the host
  // root's answer, whichever comes first, however long that takes.
  const bool seen = WindowsPresented();
  if (!HostMessageBoxes::Enabled() && !seen) {
    if (number) HostMessageBoxes::AnswerBox(*number, IDOK);
    return IDOK;
  }
  if (!number) return ClosedAnswer(call.type);
  // An answer given before the box opened takes it at once.
  if (const auto given = HostMessageBoxes::AnswerOf(*number))
    return *given ? *given : ClosedAnswer(call.type);
  return RunHeldMessageBox(call, *number, seen ? HostWait::kUntilAnswered : HostWait::kBounded);
}

bool WaitForHostAnswer(size_t number, const std::atomic<bool>& stop,
                       const std::function<void(int)>& answered, HostWait wait) {
  std::optional<int> answer;
  const bool given = WaitForRecords(
      [&] {
        answer = HostMessageBoxes::AnswerOf(number);
        return answer.has_value();
      },
      HostWaitLimit(wait), &stop);
  if (given) answered(*answer);
  return given;
}

}  // namespace qvk::ui
