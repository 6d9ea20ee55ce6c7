#pragma once
// Records the window layer keeps in the host root for other processes (the
// message boxes, the file dialogs, the help calls): text files of one record
// a line, appended under an exclusive lock. The layer's own sources include
// this, and the window directory's header for the escaping of texts.
#include <filesystem>
#include <functional>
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
