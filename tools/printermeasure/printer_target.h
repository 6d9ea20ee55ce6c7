#pragma once
// Measures the printer as a profile maker measures one: the target's
// patches (driver/colorprofiles/printer_measurements.h) are laid out on one
// card side, printed through the format engine with colour management off,
// and the card as the printer lays it down (printersim's composition) is
// read patch by patch, each patch's pixels seen as an sRGB display shows
// them and averaged in CIE XYZ.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/colorprofiles/printer_measurements.h"
#include "tools/cardprint/card_job.h"

namespace qvk::printermeasure {

// The card side that carries the target.
cardprint::CardSide TargetSide();

// The device RGB of patch `index` (red, green, blue).
std::array<uint8_t, 3> PatchColour(int index);

// One measurement per patch, in the target's order; nullopt after saying why.
std::optional<std::vector<colorprofiles::MeasuredLab>> MeasurePrinter(cardprint::Engine& engine,
                                                                      std::string* error);

// The measurements as the C++ table driver/colorprofiles/printer_measurements.inc.
std::string MeasurementsTable(const std::vector<colorprofiles::MeasuredLab>& measured);

}  // namespace qvk::printermeasure
