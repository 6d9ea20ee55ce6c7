#include "tools/screenmatrices/resource_matrices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "driver/cardfm/screening/screen_resources.h"
#include "tools/screenmatrices/slots.h"

namespace qvk::screenmatrices {
namespace {

namespace screening = qvk::cardfm::screening;

constexpr double kChannelTurnDegrees[screening::kChannelCount] = {15, 75, 45};
constexpr double kWantedPeriod = 5;
constexpr int kLargestPeriodSquared = 50;
constexpr int kSmallestPeriodSquared = 10;
constexpr double kNoDotFraction = 0.01;
constexpr int kNoDot = 255;
constexpr int kLastDotLevel = 254;

struct Lattice {
  int a = 0, b = 0;  // spanned by (a, b) and (-b, a)
  int PeriodSquared() const { return a * a + b * b; }
  double TurnDegrees() const { return std::atan2(b, a) * 180 / M_PI; }
};

// The channel whose turn a resource takes.
int ChannelOf(std::uint16_t id) {
  for (const screening::ScreenMatrixSet& set : screening::kScreenMatrixSets)
    for (std::size_t channel = 0; channel < set.size(); ++channel)
      if (set[channel] == id) return static_cast<int>(channel);
  return id % screening::kChannelCount;
}

// The lattice nearest the channel's turn and the wanted period among those
// that repeat at the side.
Lattice ChooseLattice(int side, int channel) {
  Lattice best;
  double best_score = 1e9;
  for (int a = 1; a * a <= kLargestPeriodSquared; ++a) {
    for (int b = 0; b <= a * 8; ++b) {
      const Lattice l{a, b};
      const int r2 = l.PeriodSquared();
      if (r2 < kSmallestPeriodSquared || r2 > kLargestPeriodSquared) continue;
      if ((side * a) % r2 != 0 || (side * b) % r2 != 0) continue;
      const double score = std::abs(l.TurnDegrees() - kChannelTurnDegrees[channel]) +
                           3 * std::abs(std::sqrt(r2) - kWantedPeriod);
      if (score < best_score) {
        best_score = score;
        best = l;
      }
    }
  }
  return best;
}

// Position of p within its dot, in lattice units times r2: the nearest
// centre's offset along (a, b) and along (-b, a), each in (-r2/2, r2/2].
struct DotOffset {
  int along = 0, across = 0;
};
int Centred(int v, int r2) {
  int m = ((v % r2) + r2) % r2;
  if (2 * m > r2) m -= r2;
  return m;
}
DotOffset OffsetInDot(int x, int y, const Lattice& l) {
  const int r2 = l.PeriodSquared();
  return {Centred(x * l.a + y * l.b, r2), Centred(-x * l.b + y * l.a, r2)};
}

// Nearest the centre first; past the dot's edge, farthest from the corner first.
long SpotKey(const DotOffset& o, int r2) {
  const long to_centre =
      static_cast<long>(o.along) * o.along + static_cast<long>(o.across) * o.across;
  const long half = r2;  // offsets doubled below, so that the corner is a whole number
  const long dx = half - 2L * std::abs(o.along), dy = half - 2L * std::abs(o.across);
  const long to_corner = (dx * dx + dy * dy) / 4;
  const long whole = static_cast<long>(r2) * r2;
  return to_centre <= to_corner ? to_centre : whole - to_corner;
}

ResourceMatrix Build(std::uint16_t id, int side) {
  const Lattice lattice = ChooseLattice(side, ChannelOf(id));
  const int r2 = lattice.PeriodSquared();
  const std::size_t count = static_cast<std::size_t>(side) * side;
  const std::vector<std::size_t> dot_rank = SpreadPermutation(count, id);
  // Equal spots go offset by offset, each offset through all dots in their
  // scattered order, so that every dot grows by one position before any grows
  // by two.
  struct Entry {
    long spot;
    int along, across;
    std::size_t dot;
    std::size_t position;
  };
  std::vector<Entry> entries;
  entries.reserve(count);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const DotOffset o = OffsetInDot(x, y, lattice);
      // The dot's centre: p minus the offset, back in pixels (the offset is in
      // units of 1 / r2 of the two lattice vectors).
      const int cx = x - (o.along * lattice.a - o.across * lattice.b) / r2;
      const int cy = y - (o.along * lattice.b + o.across * lattice.a) / r2;
      const std::size_t centre = static_cast<std::size_t>(((cy % side) + side) % side) * side +
                                 ((cx % side) + side) % side;
      entries.push_back({SpotKey(o, r2), o.along, o.across, dot_rank[centre],
                         static_cast<std::size_t>(y) * side + x});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& p, const Entry& q) {
    return std::tie(p.spot, p.along, p.across, p.dot, p.position) <
           std::tie(q.spot, q.along, q.across, q.dot, q.position);
  });
  const std::size_t no_dots = static_cast<std::size_t>(std::lround(count * kNoDotFraction));
  const std::size_t dots = count - no_dots;
  ResourceMatrix m{id, side, std::vector<std::uint8_t>(count)};
  for (std::size_t rank = 0; rank < count; ++rank) {
    const int value = rank >= dots ? kNoDot : 1 + static_cast<int>(rank * kLastDotLevel / dots);
    m.entries[entries[rank].position] = static_cast<std::uint8_t>(value);
  }
  return m;
}

bool InLoadedSet(std::uint16_t id) {
  const screening::ScreenMatrixSet& set =
      screening::kScreenMatrixSets[screening::kLoadedScreenMatrixSet];
  return std::find(set.begin(), set.end(), id) != set.end();
}

}  // namespace

std::vector<ResourceMatrix> BuildResourceMatrices() {
  std::vector<ResourceMatrix> matrices;
  for (const screening::ScreenMatrixResource& resource : screening::kScreenMatrixResources) {
    if (InLoadedSet(resource.id)) continue;
    matrices.push_back(Build(resource.id, resource.side));
  }
  return matrices;
}

std::string ResourceDescription() {
  std::string type;
  for (const char16_t* c = screening::kScreenMatrixResourceType; *c; ++c)
    type += static_cast<char>(*c);
  std::string text = "{\"resources\": [\n";
  for (std::size_t i = 0; i < screening::kScreenMatrixResources.size(); ++i) {
    const std::uint16_t id = screening::kScreenMatrixResources[i].id;
    const std::string folder = InLoadedSet(id) ? "../screening/dat/" : "dat/";
    text += "  {\"type\": \"" + type + "\", \"id\": " + std::to_string(id) +
            ", \"language\": " + std::to_string(screening::kScreenMatrixLanguage) +
            ", \"file\": \"" + folder + std::to_string(id) + ".dat\"}" +
            (i + 1 < screening::kScreenMatrixResources.size() ? "," : "") + "\n";
  }
  return text + "]}\n";
}

std::vector<std::string> MeasureResourceMatrices() {
  std::vector<std::string> lines;
  for (const screening::ScreenMatrixResource& resource : screening::kScreenMatrixResources) {
    if (InLoadedSet(resource.id)) continue;
    const Lattice l = ChooseLattice(resource.side, ChannelOf(resource.id));
    const ResourceMatrix m = Build(resource.id, resource.side);
    const auto no_dots = std::count(m.entries.begin(), m.entries.end(), kNoDot);
    char line[200];
    std::snprintf(
        line, sizeof line,
        "  %u: side %d, lattice (%d, %d) turned %.1f degrees, period %.2f, %ld of %zu entries 255",
        resource.id, resource.side, l.a, l.b, l.TurnDegrees(), std::sqrt(l.PeriodSquared()),
        static_cast<long>(no_dots), m.entries.size());
    lines.push_back(line);
  }
  return lines;
}

}  // namespace qvk::screenmatrices
