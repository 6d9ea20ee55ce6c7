#pragma once
// Ribbon types: the codes of the record's Ribbon field, their names and panel
// masks, the special-layer class of a ribbon, and the rules that bring the
// per-side black and colour switches in line with the ribbon and duplex choice.
#include <array>
#include <cstdint>
#include <string_view>

#include "driver/settings/private_devmode.h"
#include "driver/settings/ribbon_codes.h"
#include "platform/spool/devmode.h"

namespace qvk::settings {

// Names (the UI's list of ribbons) and panel masks, by code.
extern const std::array<std::u16string_view, kRibbonCount> RibbonNames;
extern const std::array<uint32_t, kRibbonCount> RibbonPanelTable;

// The name or panel mask of a code; an empty name or 0 outside 0..33.
std::u16string_view RibbonName(int code);
uint32_t RibbonPanelMask(int code);

// The special-layer record of a ribbon (index into GraphicSettings::layers):
// 0 H, 1 I, 2 S, 3 F, 4 W, 5 for YMCKSI (which prints with the S and I
// records and has no record of its own), -1 for a ribbon without a layer.
int GetRibbonClass(int code);

// Adjusts `record`'s per-side switches (printMode, blackPanelAvailable,
// blackByK/YmcK/Ymc, colorPanelsAvailable, layersUsed) and RibbonMode for
// its Ribbon, its RibbonMode and `dm`'s dmDuplex, against `previous` (which
// may be `record` itself). `check` must not be null and is not read otherwise.
// False, with nothing changed, when any pointer is null.
bool ApplyRibbonRules(const spool::DevMode* dm, const void* check, PrivateDevmode* record,
                      const PrivateDevmode* previous);

}  // namespace qvk::settings
