// Builds the 100 x 100 OrderedDitherTile from its hand-entered first block and
// writes it as a C++ initializer (driver/cardfm/dither/ordered_dither_tile.inc).
//
// The tile is 10 x 10 copies of the cell. Block 0 is the cell itself; in every
// other block each entry is moved by at most 4 from the cell's entry, so that
// the 255 thresholds are spread over the tile:
//  1. A min-cost flow picks how many entries take each threshold value: every
//     cell position lends 99 entries to the values within 4 of its own, 255
//     takes exactly 103 entries in all, and the other values are filled as
//     evenly as the windows allow (least sum of squared counts), which keeps
//     the tone response of the tile close to linear.
//  2. The entries are then handed those values in ascending order, sorted by
//     cell entry, then by the rank of their block. Sorting keeps every block's
//     entries in the cell's order, so every block keeps the cell's two dots;
//     the block ranks follow a dispersed order over the tile, so the blocks
//     whose thresholds come early lie spread apart.
//
// Usage: dithertile_gen FILE          write the tile to FILE
//        dithertile_gen --check FILE  exit 1 unless FILE holds what would be written
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli/command_line.h"

namespace {

constexpr int kCellSize = 10;
constexpr int kBlocksPerSide = 10;
constexpr int kTileSize = kCellSize * kBlocksPerSide;
constexpr int kPositions = kCellSize * kCellSize;
constexpr int kBlocks = kBlocksPerSide * kBlocksPerSide;
constexpr int kFreeCopies = kBlocks - 1;  // block 0 is the cell itself
constexpr int kMaxDeviation = 4;
constexpr int kTopValue = 255;
constexpr int kTopValueCount = 103;
constexpr int kMinValueCount = 18;

constexpr int kCell[kCellSize][kCellSize] = {
#include "driver/cardfm/dither/ordered_dither_cell.inc"
};

using Tile = std::array<std::array<int, kTileSize>, kTileSize>;

int CellValue(int position) { return kCell[position / kCellSize][position % kCellSize]; }
int WindowLow(int position) { return std::max(1, CellValue(position) - kMaxDeviation); }
int WindowHigh(int position) { return std::min(kTopValue, CellValue(position) + kMaxDeviation); }

// Rank of every block in a dispersed order: each next block is the one that
// feels the least of a Gaussian field around the blocks already ranked, on the
// torus of blocks (ties go to the lower block number). Block 0 comes first.
std::array<int, kBlocks> DispersedBlockRanks() {
  std::array<double, kBlocks> field{};
  std::array<int, kBlocks> rank;
  rank.fill(-1);
  auto add_to_field = [&](int chosen) {
    for (int b = 0; b < kBlocks; ++b) {
      int dy = std::abs(b / kBlocksPerSide - chosen / kBlocksPerSide);
      int dx = std::abs(b % kBlocksPerSide - chosen % kBlocksPerSide);
      dy = std::min(dy, kBlocksPerSide - dy);
      dx = std::min(dx, kBlocksPerSide - dx);
      field[b] += std::exp(-(dx * dx + dy * dy) / 4.5);
    }
  };
  rank[0] = 0;
  add_to_field(0);
  for (int r = 1; r < kBlocks; ++r) {
    int best = -1;
    for (int b = 0; b < kBlocks; ++b) {
      if (rank[b] < 0 && (best < 0 || field[b] < field[best])) best = b;
    }
    rank[best] = r;
    add_to_field(best);
  }
  return rank;
}

// How many free entries take each value (index 1..255), by successive
// shortest augmenting paths. Every arc between positions and values costs
// nothing, so a shortest path is one that ends at the reachable value whose
// next entry costs least.
class ValueCounts {
 public:
  ValueCounts() {
    for (int p = 0; p < kPositions; ++p) fixed_[CellValue(p)] += 1;
    for (auto& row : flow_) row.fill(0);
    supply_.fill(kFreeCopies);
  }

  std::array<int, kTopValue + 1> Solve() {
    for (int unit = 0; unit < kPositions * kFreeCopies; ++unit) AugmentOne();
    return free_;
  }

 private:
  static constexpr std::int64_t kForced = -1'000'000'000;
  static constexpr std::int64_t kClosed = std::numeric_limits<std::int64_t>::max();

  // Cost of one more entry at value v; the sum of squared totals grows by 2n+1.
  std::int64_t AddCost(int v) const {
    if (v == kTopValue) return Total(v) < kTopValueCount ? kForced : kClosed;
    return 2 * Total(v) + 1;
  }
  int Total(int v) const { return fixed_[v] + free_[v]; }

  void AugmentOne() {
    // Breadth-first search from the positions that still have entries to lend.
    std::array<int, kPositions> position_parent;  // value it was reached from, or -1 at a start
    std::array<int, kTopValue + 1> value_parent;  // position it was reached from
    position_parent.fill(-2);
    value_parent.fill(-1);
    std::vector<int> queue;
    for (int p = 0; p < kPositions; ++p) {
      if (supply_[p] > 0) {
        position_parent[p] = -1;
        queue.push_back(p);
      }
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int p = queue[head];
      for (int v = WindowLow(p); v <= WindowHigh(p); ++v) {
        if (value_parent[v] >= 0) continue;
        value_parent[v] = p;
        for (int q = 0; q < kPositions; ++q) {
          if (flow_[q][v] > 0 && position_parent[q] == -2) {
            position_parent[q] = v;
            queue.push_back(q);
          }
        }
      }
    }
    int best = -1;
    for (int v = 1; v <= kTopValue; ++v) {
      if (value_parent[v] < 0 || AddCost(v) == kClosed) continue;
      if (best < 0 || AddCost(v) < AddCost(best)) best = v;
    }
    if (best < 0) {
      std::cerr << "dithertile_gen: no value can take another entry\n";
      std::exit(2);
    }
    // Along the path every value but the last gives one entry and takes one.
    free_[best] += 1;
    for (int v = best;;) {
      const int p = value_parent[v];
      flow_[p][v] += 1;
      const int from = position_parent[p];
      if (from < 0) {
        supply_[p] -= 1;
        break;
      }
      flow_[p][from] -= 1;
      v = from;
    }
  }

  std::array<int, kTopValue + 1> fixed_{};  // entries of block 0
  std::array<int, kTopValue + 1> free_{};   // entries of the other blocks
  std::array<std::array<int, kTopValue + 1>, kPositions> flow_;
  std::array<int, kPositions> supply_;
};

Tile BuildTile() {
  const std::array<int, kBlocks> rank = DispersedBlockRanks();
  const std::array<int, kTopValue + 1> counts = ValueCounts().Solve();

  struct Entry {
    int position;
    int block;
  };
  std::vector<Entry> entries;
  for (int p = 0; p < kPositions; ++p)
    for (int b = 1; b < kBlocks; ++b) entries.push_back({p, b});
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (CellValue(a.position) != CellValue(b.position))
      return CellValue(a.position) < CellValue(b.position);
    if (rank[a.block] != rank[b.block]) return rank[a.block] < rank[b.block];
    return a.position < b.position;
  });

  Tile tile{};
  auto at = [&](int block, int position) -> int& {
    return tile[(block / kBlocksPerSide) * kCellSize + position / kCellSize]
               [(block % kBlocksPerSide) * kCellSize + position % kCellSize];
  };
  for (int p = 0; p < kPositions; ++p) at(0, p) = CellValue(p);
  std::size_t next = 0;
  for (int v = 1; v <= kTopValue; ++v) {
    for (int n = 0; n < counts[v]; ++n, ++next) at(entries[next].block, entries[next].position) = v;
  }
  return tile;
}

// The properties the format engine relies on; a tile without them is not written.
bool HasTileProperties(const Tile& tile, std::string& why) {
  std::array<int, kTopValue + 1> counts{};
  for (int y = 0; y < kTileSize; ++y) {
    for (int x = 0; x < kTileSize; ++x) {
      const int v = tile[y][x];
      const int cell = kCell[y % kCellSize][x % kCellSize];
      if (v < 1 || v > kTopValue || std::abs(v - cell) > kMaxDeviation) {
        why = "entry out of range at " + std::to_string(y) + "," + std::to_string(x);
        return false;
      }
      counts[v] += 1;
    }
  }
  for (int v = 1; v <= kTopValue; ++v) {
    if (counts[v] < kMinValueCount) {
      why = "value " + std::to_string(v) + " occurs " + std::to_string(counts[v]) + " times";
      return false;
    }
  }
  if (counts[kTopValue] != kTopValueCount) {
    why = "255 occurs " + std::to_string(counts[kTopValue]) + " times";
    return false;
  }
  return true;
}

std::string Render(const Tile& tile) {
  std::ostringstream out;
  out << "// Generated by dithertile_gen (tools/dithertile/dithertile_gen.cpp) from\n"
         "// ordered_dither_cell.inc; do not edit. Regenerate with\n"
         "//   build/default/bin/dithertile_gen driver/cardfm/dither/ordered_dither_tile.inc\n";
  for (const auto& row : tile) {
    out << "{";
    for (int x = 0; x < kTileSize; ++x) out << (x ? "," : "") << row[x];
    out << "},\n";
  }
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes the format engine's ordered-dither tile (ordered_dither_tile.inc)"};
  bool check = false;
  std::string path;
  app.add_flag("--check", check, "exit 1 unless FILE holds what would be written");
  app.add_option("FILE", path, "the tile's source file")->required();
  if (const auto code = qvk::cli::ParsePosixArguments(app, argc, argv)) return *code;
  const Tile tile = BuildTile();
  std::string why;
  if (!HasTileProperties(tile, why)) {
    std::cerr << "dithertile_gen: the tile lacks a property: " << why << "\n";
    return qvk::cli::kExitFailed;
  }
  const std::string text = Render(tile);
  if (check) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream current;
    current << in.rdbuf();
    if (!in || current.str() != text) {
      std::cerr << "dithertile_gen: " << path << " is not what the generator writes\n";
      return 1;
    }
    return 0;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::cerr << "dithertile_gen: cannot write " << path << "\n";
    return qvk::cli::kExitFailed;
  }
  return 0;
}
