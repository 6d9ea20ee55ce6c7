#pragma once
// The format engine's threshold-matrix resources and matrix banks: the
// resource type, language and ids of the 58 square "DAT" matrices with their
// sides, the sets of three (one matrix per channel 0, 1, 2) they form, and
// the sizes of the three 40 x 40 matrix banks. Each resource is side x side
// threshold bytes, row-major, without a header. The screening toolbox reads
// set 0; the other sets are named here for whoever serves them.
#include <array>
#include <cstdint>
#include <optional>

namespace qvk::cardfm::screening {

inline constexpr char16_t kScreenMatrixResourceType[] = u"DAT";
inline constexpr std::uint16_t kScreenMatrixLanguage = 2052;
inline constexpr std::uint16_t kFirstScreenMatrixId = 1008;
inline constexpr std::uint16_t kLastScreenMatrixId = 1074;
inline constexpr std::size_t kScreenMatrixCount = 58;
inline constexpr std::size_t kChannelCount = 3;

struct ScreenMatrixResource {
  std::uint16_t id;
  std::uint16_t side;
};

// Every matrix resource, by id.
inline constexpr std::array<ScreenMatrixResource, kScreenMatrixCount> kScreenMatrixResources = {{
    {1008, 200}, {1009, 200}, {1010, 200}, {1013, 208}, {1014, 208}, {1015, 348}, {1016, 348},
    {1017, 348}, {1018, 348}, {1019, 200}, {1022, 200}, {1023, 200}, {1024, 200}, {1025, 208},
    {1026, 208}, {1027, 348}, {1028, 348}, {1029, 348}, {1030, 348}, {1031, 204}, {1032, 204},
    {1033, 260}, {1034, 204}, {1035, 52},  {1036, 204}, {1037, 52},  {1038, 260}, {1039, 260},
    {1040, 40},  {1041, 40},  {1042, 52},  {1043, 40},  {1044, 40},  {1045, 52},  {1049, 240},
    {1050, 240}, {1051, 208}, {1052, 208}, {1053, 280}, {1054, 280}, {1055, 52},  {1056, 52},
    {1057, 280}, {1058, 280}, {1060, 80},  {1061, 68},  {1063, 136}, {1064, 68},  {1065, 240},
    {1066, 120}, {1067, 120}, {1068, 52},  {1069, 16},  {1070, 24},  {1071, 24},  {1072, 16},
    {1073, 16},  {1074, 16},
}};

// The side of a matrix resource; nullopt for an id that names none.
constexpr std::optional<std::uint16_t> ScreenMatrixSide(std::uint16_t id) {
  for (const ScreenMatrixResource& resource : kScreenMatrixResources) {
    if (resource.id == id) return resource.side;
  }
  return std::nullopt;
}

// The sets of three: ids for channels 0, 1 and 2.
inline constexpr std::size_t kScreenMatrixSetCount = 20;
using ScreenMatrixSet = std::array<std::uint16_t, kChannelCount>;
inline constexpr std::array<ScreenMatrixSet, kScreenMatrixSetCount> kScreenMatrixSets = {{
    {1072, 1074, 1073}, {1025, 1027, 1029}, {1026, 1030, 1028}, {1023, 1009, 1024},
    {1010, 1022, 1019}, {1035, 1031, 1036}, {1008, 1027, 1029}, {1042, 1040, 1041},
    {1061, 1041, 1064}, {1042, 1041, 1064}, {1045, 1043, 1044}, {1032, 1050, 1031},
    {1032, 1049, 1065}, {1055, 1051, 1052}, {1063, 1051, 1052}, {1056, 1053, 1054},
    {1045, 1057, 1058}, {1060, 1043, 1044}, {1035, 1031, 1032}, {1068, 1066, 1067},
}};

// Resources that belong to no set.
inline constexpr std::array<std::uint16_t, 14> kUnsetScreenMatrixIds = {
    1013, 1014, 1015, 1016, 1017, 1018, 1033, 1034, 1037, 1038, 1039, 1069, 1070, 1071};

// The set that LoadScreenMatrix reads.
inline constexpr std::size_t kLoadedScreenMatrixSet = 0;

// The matrix banks: three banks of 256 matrices of 40 x 40 bytes, every entry 0.
inline constexpr std::size_t kMatrixBankCount = 3;
inline constexpr std::size_t kMatricesPerBank = 256;
inline constexpr std::uint32_t kBankMatrixSide = 40;
inline constexpr std::uint32_t kBankMatrixBytes = kBankMatrixSide * kBankMatrixSide;

}  // namespace qvk::cardfm::screening
