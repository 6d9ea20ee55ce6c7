#pragma once
// The codes of the settings record's Ribbon field that the rules and the print
// path name, and the panel bits of a ribbon's panel mask. This header includes
// nothing of the settings, so that every stage of the print path can name them.
#include <cstdint>

namespace qvk::settings {
// Inline: settings::kRibbonYmck, or every code with
// `using namespace settings::ribbon_codes;`.
inline namespace ribbon_codes {

inline constexpr int kRibbonCount = 34;

enum RibbonCode : uint16_t {
  kRibbonYmck = 0,
  kRibbonYmckk = 1,
  kRibbonYmckHalf = 2,
  kRibbonYmckh = 5,
  kRibbonYmcfk = 6,
  kRibbonYmcki = 7,
  kRibbonKOnly = 10,
  kRibbonYmcs = 24,
  kRibbonYmcsk = 25,
  kRibbonYmcks = 26,
  kRibbonWhite = 27,
  kRibbonYmcksi = 28,
  kRibbonYmcwk = 32,
};

// Panel bits of a ribbon's panel mask.
inline constexpr uint32_t kPanelY = 1u << 0;
inline constexpr uint32_t kPanelM = 1u << 1;
inline constexpr uint32_t kPanelC = 1u << 2;
inline constexpr uint32_t kPanelK = 1u << 3;
inline constexpr uint32_t kPanelO = 1u << 4;
inline constexpr uint32_t kPanelH = 1u << 5;
inline constexpr uint32_t kPanelP = 1u << 6;
inline constexpr uint32_t kPanelI = 1u << 7;
inline constexpr uint32_t kPanelU = 1u << 8;
inline constexpr uint32_t kPanelT = 1u << 9;
inline constexpr uint32_t kPanelF = 1u << 10;
inline constexpr uint32_t kPanelS = 1u << 13;
inline constexpr uint32_t kPanelW = 1u << 14;

}  // namespace ribbon_codes
}  // namespace qvk::settings
