// make_text_table: turns the two text lists (English and Chinese, one line
// per id: - ID "TEXT", with \r\n for a line break and \" for a quote) into
// the initialiser rows of the utility's text table.
//   make_text_table ENGLISH CHINESE OUTPUT   (--help: the usage)
// Fails (exit 1, naming the file and line) on a line of another form, an id
// out of order, or lists of different lengths.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/command_line.h"

namespace {

struct Row {
  int id = 0;
  std::string text;  // UTF-8, escapes resolved
};

std::optional<Row> ParseLine(const std::string& line) {
  if (line.rfind("- ", 0) != 0) return std::nullopt;
  size_t at = 2;
  Row row;
  size_t digits = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    row.id = row.id * 10 + (line[at++] - '0');
    if (++digits > 4) return std::nullopt;
  }
  if (digits == 0 || line.compare(at, 2, " \"") != 0 || line.size() < at + 3 ||
      line.back() != '"') {
    return std::nullopt;
  }
  const std::string body = line.substr(at + 2, line.size() - at - 3);
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      row.text += body[i];
    } else if (body.compare(i, 4, "\\r\\n") == 0) {
      row.text += "\r\n";
      i += 3;
    } else if (body.compare(i, 2, "\\\"") == 0) {
      row.text += '"';
      i += 1;
    } else {
      return std::nullopt;  // no other escape is used
    }
  }
  return row;
}

bool ReadList(const std::string& path, std::vector<Row>* rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "make_text_table: cannot read " << path << "\n";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto row = ParseLine(line);
    if (!row || row->id != static_cast<int>(rows->size())) {
      std::cerr << "make_text_table: " << path << ":" << number << ": not the line of id "
                << rows->size() << "\n";
      return false;
    }
    rows->push_back(*row);
  }
  return true;
}

// A UTF-16 literal of the text: the UTF-8 bytes as they are, with C++'s
// escapes for the quote, the backslash and the line-break characters.
std::string Literal(const std::string& text) {
  std::string out = "u\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '?':
        out += "\\?";
        break;  // no trigraph or digraph surprises
      default:
        out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::string english_path, chinese_path, out_path;
  qvk::cli::CommandLine command_line("Makes the rows of the maintenance utility's text table.");
  command_line.Add("ENGLISH", english_path, "the English text list").Required();
  command_line.Add("CHINESE", chinese_path, "the Chinese text list").Required();
  command_line.Add("OUTPUT", out_path, "the .inc file to write").Required();
  if (const auto code = command_line.Parse(argc, argv)) return *code;

  std::vector<Row> english, chinese;
  if (!ReadList(english_path, &english) || !ReadList(chinese_path, &chinese)) {
    return qvk::cli::kExitFailed;
  }
  if (english.size() != chinese.size()) {
    std::cerr << "make_text_table: " << english_path << " and " << chinese_path
              << " hold different numbers of ids\n";
    return qvk::cli::kExitFailed;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << "// Made by make_text_table from english_texts.txt and chinese_texts.txt.\n";
  for (size_t i = 0; i < english.size(); ++i) {
    out << "{" << english[i].id << ", " << Literal(chinese[i].text) << ", "
        << Literal(english[i].text) << "},\n";
  }
  if (!out) {
    std::cerr << "make_text_table: cannot write " << out_path << "\n";
    return qvk::cli::kExitFailed;
  }
  return qvk::cli::kExitOk;
}
