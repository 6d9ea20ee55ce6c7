// The engine's "DAT" matrices: resources of the module that holds this code,
// found by id and type name as on Windows.
#include <cstdint>
#include <span>

#include "driver/cardfm/screening/dot_cells.h"
#include "driver/cardfm/screening/screen_resources.h"
#include "platform/process/module.h"
#include "platform/process/resources.h"

namespace qvk::cardfm::screening {
namespace {

class ModuleMatrices final : public ScreenMatrixSource {
 public:
  std::optional<std::span<const std::uint8_t>> Find(std::uint16_t id) const override {
    const void* module = process::OwnModuleHandle();
    const process::HRSRC resource =
        process::FindResourceW(module, process::ResourceName::Id(id),
                               process::ResourceName::Text(kScreenMatrixResourceType));
    if (!resource) return std::nullopt;
    const process::HGLOBAL loaded = process::LoadResource(module, resource);
    const auto* bytes = static_cast<const std::uint8_t*>(process::LockResource(loaded));
    if (!bytes) return std::nullopt;
    return std::span<const std::uint8_t>(bytes, process::SizeofResource(module, resource));
  }
};

}  // namespace

const ScreenMatrixSource& EngineScreenMatrices() {
  static const ModuleMatrices matrices;
  return matrices;
}

}  // namespace qvk::cardfm::screening
