#include "tools/printersim/decoder/decode_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/image_io.h"
#include "tools/printersim/decoder/stream_decoder.h"

namespace qvk::printersim {
namespace {

bool WritePanelPng(const std::filesystem::path& dir, const StreamItem& item, int index,
                   std::string* error) {
  gdi::Image image{item.panel.width, item.panel.height, 1, item.panel.plane};
  for (auto& level : image.pixels) level = static_cast<uint8_t>(255 - level);
  char name[96];
  std::snprintf(name, sizeof name, "card%d_%02d_%s.png", item.card, index,
                item.panel.name.empty() ? "unnamed" : item.panel.name.c_str());
  return gdi::WritePng(dir / name, image, error);
}

}  // namespace

int DecodeCommand(int argc, char** argv) {
  const char* stream_path = nullptr;
  const char* out_dir = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (!stream_path && argv[i][0] != '-') {
      stream_path = argv[i];
    } else {
      std::fprintf(stderr, "printersim decode: unexpected argument '%s'\n", argv[i]);
      return 2;
    }
  }
  if (!stream_path) {
    std::fprintf(stderr, "usage: printersim decode STREAM [--out DIR]\n");
    return 2;
  }
  std::ifstream in(stream_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "printersim decode: cannot open %s\n", stream_path);
    return 2;
  }
  const std::vector<uint8_t> stream(std::istreambuf_iterator<char>(in), {});
  const DecodeResult result = DecodeStream(stream);
  for (const auto& item : result.items) std::printf("%s\n", Describe(item).c_str());
  if (!result.ok()) {
    std::fprintf(stderr, "printersim decode: %s: %s\n", stream_path, result.error.c_str());
    return 1;
  }
  size_t panels = 0;
  if (out_dir) {
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    std::map<int, int> per_card;
    for (const auto& item : result.items) {
      if (item.kind != ItemKind::Panel) continue;
      std::string error;
      if (!WritePanelPng(out_dir, item, ++per_card[item.card], &error)) {
        std::fprintf(stderr, "printersim decode: %s\n", error.c_str());
        return 2;
      }
      ++panels;
    }
  } else {
    for (const auto& item : result.items) panels += item.kind == ItemKind::Panel;
  }
  int cards = 0;
  for (const auto& item : result.items) cards = std::max(cards, item.card);
  std::printf("%zu bytes, %zu items, %zu panels, %d cards\n", stream.size(), result.items.size(),
              panels, cards);
  return 0;
}

}  // namespace qvk::printersim
