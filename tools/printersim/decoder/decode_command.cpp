/*
 * Reads a stream file, prints a line for each decoded item and a closing summary, and with --out
 * writes the pictures and stripe texts into a folder. The command line, the file, the decoding and
 * the completeness of the stream are checked in that order, and files are written after these have
 * passed. The helpers hand a write error back as text or print it themselves, and DecodeCommand
 * turns it into the exit code. A failure during writing ends the command but leaves the files
 * already written.
 */
#include "tools/printersim/decoder/decode_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/command_line.h"
#include "platform/files/files.h"
#include "platform/gdi/image_io.h"
#include "tools/printersim/decoder/card_sides.h"
#include "tools/printersim/decoder/stream_decoder.h"

namespace qvk::printersim {
namespace {

constexpr char kDecodeUsage[] = "usage: printersim decode STREAM [--out DIR]\n";

// The plane holds ink levels, so they are inverted on a copy: full ink 255 becomes black 0 in the
// grey picture. The name carries the card and the panel's number, as in card1_03_Cyan.png, which
// keeps panels of the same name apart.
bool WritePanelPng(const std::filesystem::path& dir, const StreamItem& item, int index,
                   std::string* error) {
  gdi::Image image{item.panel.width, item.panel.height, 1, item.panel.plane};
  for (auto& level : image.pixels) level = static_cast<uint8_t>(255 - level);
  char name[96];
  std::snprintf(name, sizeof name, "card%d_%02d_%s.png", item.card, index,
                item.panel.name.empty() ? "unnamed" : item.panel.name.c_str());
  return gdi::WritePng(dir / name, image, error);
}

// The stripe data of a card's encoding block as text, one line per track;
// bytes outside printable ASCII as \xNN.
bool WriteEncodingText(const std::filesystem::path& dir, const StreamItem& item,
                       std::string* error) {
  std::string text;
  for (int t = 0; t < 3; ++t) {
    text += "track " + std::to_string(t + 1) + ": ";
    // The unsigned type matters: as a negative char, a byte such as 0xE9 would be widened and
    // print as more than two hex digits.
    for (unsigned char c : item.encoding.tracks[t]) {
      char escaped[8];
      // Both formats take the one value: 0x41 is written as A, 0x1B as the four characters \x1B,
      // which fit the buffer with the closing zero.
      std::snprintf(escaped, sizeof escaped, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
      text += escaped;
    }
    text += "\n";
  }
  char name[64];
  std::snprintf(name, sizeof name, "card%d_encoding.txt", item.card);
  std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) {
    *error = "cannot write " + (dir / name).string();
    return false;
  }
  return true;
}

// The stream file's bytes; nullopt after saying why (naming the file).
std::optional<std::vector<uint8_t>> ReadStream(const char* path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    // Tells a path that is there but is no regular file, such as a folder, from one that is not
    // there. The error_code overloads keep a failing lookup from throwing.
    const bool exists = std::filesystem::exists(path, ec);
    std::fprintf(stderr, "printersim decode: %s %s\n", exists ? "not a file:" : "cannot open",
                 path);
    return std::nullopt;
  }
  auto stream = files::ReadHostFile(path);
  if (!stream) {
    std::fprintf(stderr, "printersim decode: cannot read %s\n", path);
    return std::nullopt;
  }
  return stream;
}

// Writes each card side as the printer lays it down and says so, one line a
// side: "card 1 front: DIR/card1_front.png (Yellow Magenta Cyan Black; left
// out: HeatSeal)".
bool WriteComposedSides(const std::filesystem::path& dir, const DecodeResult& result,
                        std::string* error) {
  // A side made of special panels alone does not come back from ComposeSides, so it gets no line
  // and no picture here; DecodeCommand still writes its panels one by one.
  for (const ComposedSide& side : ComposeSides(result)) {
    const auto file = dir / SideFileName(side);
    // The line is printed after the write, so a side that is named has its file.
    if (!gdi::WritePng(file, side.image, error)) return false;
    std::string panels;
    for (const auto& name : side.drawn) panels += (panels.empty() ? "" : " ") + name;
    std::string left_out;
    for (const auto& name : side.leftOut)
      left_out += (left_out.empty() ? "" : " ") + (name.empty() ? std::string("unnamed") : name);
    std::printf("card %d %s: %s (%s%s%s)\n", side.card, side.back ? "back" : "front", file.c_str(),
                panels.c_str(), left_out.empty() ? "" : "; left out: ", left_out.c_str());
  }
  return true;
}

// The folder the panels go to, made when missing; false after saying why.
bool MakeOutputFolder(const char* dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The test is whether the folder is there afterwards, so one that existed before is fine. The
  // error code just adds the reason to the message.
  if (!std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "printersim decode: cannot make the folder %s%s%s\n", dir, ec ? ": " : "",
                 ec ? ec.message().c_str() : "");
    return false;
  }
  return true;
}

}  // namespace

// Expects argv to start at the command's own arguments, since the loop reads from index 0 and
// would take a program name for the STREAM.
int DecodeCommand(int argc, char** argv) {
  const char* stream_path = nullptr;
  const char* out_dir = nullptr;
  for (int i = 0; i < argc; ++i) {
    // An --out without a folder behind it fails this test and ends as an unexpected argument, as
    // does a second STREAM. When --out is repeated the last folder counts.
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (!stream_path && argv[i][0] != '-') {
      stream_path = argv[i];
    } else {
      return cli::UsageError("printersim decode", "unexpected argument " + std::string(argv[i]),
                             kDecodeUsage);
    }
  }
  if (!stream_path) return cli::UsageError("printersim decode", "no STREAM given", kDecodeUsage);
  const auto read = ReadStream(stream_path);
  if (!read) return cli::kExitFailed;
  const std::vector<uint8_t>& stream = *read;
  if (stream.empty()) {
    std::fprintf(stderr, "printersim decode: %s is empty\n", stream_path);
    return cli::kExitFailed;
  }
  const DecodeResult result = DecodeStream(stream);
  // The items come out before the error is looked at, so a broken stream still shows what the
  // result holds up to that point.
  for (const auto& item : result.items) std::printf("%s\n", Describe(item).c_str());
  if (!result.ok()) {
    std::fprintf(stderr, "printersim decode: %s: %s\n", stream_path, result.error.c_str());
    return cli::kExitFailed;
  }
  // A stream can decode without an error and still be cut short, hence this second check. An empty
  // reason means complete.
  if (const std::string cut = IncompleteReason(stream); !cut.empty()) {
    std::fprintf(stderr, "printersim decode: %s: %s\n", stream_path, cut.c_str());
    return cli::kExitFailed;
  }
  size_t panels = 0;
  if (out_dir) {
    if (!MakeOutputFolder(out_dir)) return cli::kExitFailed;
    if (std::string error; !WriteComposedSides(out_dir, result, &error)) {
      std::fprintf(stderr, "printersim decode: %s\n", error.c_str());
      return cli::kExitFailed;
    }
    // Counts the panels by card and not by side, so the back goes on where the front stopped:
    // after four front panels the first back panel is number 05.
    std::map<int, int> per_card;
    for (const auto& item : result.items) {
      std::string error;
      if (item.kind == ItemKind::Encoding && !WriteEncodingText(out_dir, item, &error)) {
        std::fprintf(stderr, "printersim decode: %s\n", error.c_str());
        return cli::kExitFailed;
      }
      if (item.kind != ItemKind::Panel) continue;
      // The increment comes first, so a card's numbering starts at 1.
      if (!WritePanelPng(out_dir, item, ++per_card[item.card], &error)) {
        std::fprintf(stderr, "printersim decode: %s\n", error.c_str());
        return cli::kExitFailed;
      }
      ++panels;
    }
  } else {
    // Without a folder the panels are counted by adding 0 or 1 per item, so the summary is the
    // same with and without --out.
    for (const auto& item : result.items) panels += item.kind == ItemKind::Panel;
  }
  int cards = 0;
  // This is the highest card number among the items, and 0 when there are none.
  for (const auto& item : result.items) cards = std::max(cards, item.card);
  std::printf("%zu bytes, %zu items, %zu panels, %d cards\n", stream.size(), result.items.size(),
              panels, cards);
  return 0;
}

}  // namespace qvk::printersim
