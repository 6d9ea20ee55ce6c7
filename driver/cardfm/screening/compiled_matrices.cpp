// The engine's "DAT" matrices as a table compiled into the module from the
// data files of dat/ (one file a resource, named by id).
#include <algorithm>
#include <cstdint>
#include <span>

#include "driver/cardfm/screening/dot_cells.h"

namespace qvk::cardfm::screening {
namespace {

#include "driver/cardfm/screening/compiled_matrices.inc"

class CompiledMatrices final : public ScreenMatrixSource {
 public:
  std::optional<std::span<const std::uint8_t>> Find(std::uint16_t id) const override {
    const auto* found = std::find_if(std::begin(kCompiledMatrices), std::end(kCompiledMatrices),
                                     [id](const CompiledMatrix& matrix) { return matrix.id == id; });
    if (found == std::end(kCompiledMatrices)) return std::nullopt;
    return found->bytes;
  }
};

}  // namespace

const ScreenMatrixSource& EngineScreenMatrices() {
  static const CompiledMatrices matrices;
  return matrices;
}

}  // namespace qvk::cardfm::screening
