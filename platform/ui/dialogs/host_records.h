#pragma once
// Records the window layer keeps in the host root for other processes (the
// message boxes, the file dialogs, the help calls): text files of one record
// a line, appended under an exclusive lock. The layer's own sources include
// this, and the window directory's header for the escaping of texts.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::ui {

// The folder of the layer's records: "ui" in the host root.
std::filesystem::path HostRecordFolder();

std::vector<std::string> ReadRecordLines(const std::filesystem::path& path);

// Runs `decide` on the file's lines under an exclusive lock and appends the
// line it returns (nothing for an empty one); the file and its folder are
// made when missing. False when nothing was written.
bool AppendRecordLine(const std::filesystem::path& path,
                      const std::function<std::string(const std::vector<std::string>&)>& decide);

// Appends `line` as the file's next record; its number (0 first), or
// nullopt when it could not be written.
std::optional<size_t> AppendNumberedRecord(const std::filesystem::path& path,
                                           const std::string& line);

// Calls that a process records and any process answers (message boxes,
// file dialogs), in a folder of the layer's records: "calls", one record a
// line, each numbered by its line (0 first), and "answers", one a line: the
// call's number, a tab and the answer; the first line for a number is its
// answer, given ahead of the call or after it was made.
class NumberedCalls {
 public:
  explicit NumberedCalls(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path CallsFile() const { return folder_ / "calls"; }
  std::filesystem::path AnswersFile() const { return folder_ / "answers"; }

  // Appends a call; its number, or nullopt when it could not be written.
  std::optional<size_t> Record(const std::string& record) const;
  std::vector<std::string> Calls() const;
  // Each answered call's answer, by its number.
  std::map<size_t, std::string> Answers() const;
  std::optional<std::string> AnswerOf(size_t number) const;
  // Answers call `number`; false when it has an answer already (or the
  // answer could not be written).
  bool Answer(size_t number, const std::string& answer) const;
  // Answers the first call, made or still to come, that has no answer.
  bool AnswerFirstOpen(const std::string& answer) const;

 private:
  std::filesystem::path folder_;
};

// The one wait on the records of other processes: tests `done` every
// kRecordPollMs until it answers true (true); false once `*stop` is set
// (when given) or `timeout_ms` passed first (without one, no time runs out).
inline constexpr uint32_t kRecordPollMs = 10;
bool WaitForRecords(const std::function<bool()>& done, std::optional<uint32_t> timeout_ms,
                    const std::atomic<bool>* stop = nullptr);

// A text on one line: \r, \n, \t and \\ written as those two characters
// each (the window dumps write their texts so too), and the text back.
std::u16string EscapeControlText(std::u16string_view text);
std::u16string UnescapeControlText(std::u16string_view text);

// A record's fields: the texts escaped (EscapeControlText) and joined by
// tabs; SplitRecord gives them back unescaped, at most `count` of them (the
// last takes the rest of the line).
std::string JoinRecord(const std::vector<std::u16string>& fields);
std::vector<std::u16string> SplitRecord(std::string_view line, size_t count);

}  // namespace qvk::ui
