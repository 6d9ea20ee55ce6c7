#pragma once
// The threshold screens of the ditherer (methods 3, 4, 5, 8 and 9): each pixel
// is decided on its own, from its level and a threshold that depends only on
// the pixel's place; no error travels between pixels.
#include <array>
#include <cstdint>

#include "driver/cardfm/dither/dither_planes.h"

namespace qvk::cardfm {

// Method 3: 10 x 10 blocks of a two-dot clustered cell, each entry within 4 of
// the first block's entry at the same place; indexed [y mod 100][x mod 100].
inline constexpr std::size_t kOrderedDitherTileSize = 100;
inline constexpr std::array<std::array<std::uint8_t, kOrderedDitherTileSize>,
                            kOrderedDitherTileSize>
    OrderedDitherTile = {{
#include "driver/cardfm/dither/ordered_dither_tile.inc"
    }};

// Method 4: the 4 x 4 Bayer index matrix, indexed [y mod 4][x mod 4].
inline constexpr std::array<std::array<std::uint8_t, 4>, 4> BayerMatrix4x4 = {{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

// Method 5: thresholds 0..254, indexed [r][c] by the rotated coordinates.
inline constexpr std::size_t kScreenStepTileSize = 20;
inline constexpr std::array<std::array<std::uint8_t, kScreenStepTileSize>, kScreenStepTileSize>
    ScreenStepTile = {{
        {0, 8, 67, 82, 20, 6, 14, 72, 75, 15, 1, 9, 67, 81, 20, 7, 15, 72, 73, 15},
        {22, 36, 101, 117, 48, 26, 41, 106, 110, 44, 22, 36, 101, 117, 49, 26, 41, 107, 108, 42},
        {83, 139, 184, 212, 170, 88, 146, 196, 202, 161,
         84, 140, 186, 213, 169, 89, 147, 197, 199, 159},
        {96, 154, 224, 239, 176, 94, 151, 220, 250, 181,
         97, 155, 226, 245, 177, 94, 152, 222, 247, 178},
        {32, 55, 123, 131, 60, 30, 53, 121, 134, 63, 33, 55, 125, 132, 60, 31, 53, 121, 133, 63},
        {4, 10, 71, 76, 15, 3, 9, 69, 80, 18, 5, 10, 71, 77, 16, 2, 8, 69, 78, 17},
        {24, 39, 105, 111, 45, 23, 38, 102, 115, 48, 25, 40, 105, 112, 44, 24, 38, 103, 114, 47},
        {87, 144, 191, 203, 164, 85, 141, 188, 209, 167,
         88, 145, 193, 205, 165, 86, 140, 190, 207, 165},
        {92, 151, 217, 254, 184, 99, 159, 232, 235, 172,
         91, 149, 215, 253, 181, 97, 156, 228, 236, 172},
        {29, 52, 119, 136, 67, 35, 57, 127, 128, 58, 28, 51, 118, 136, 64, 34, 56, 126, 129, 58},
        {2, 8, 68, 83, 20, 6, 12, 73, 74, 14, 0, 6, 66, 80, 19, 5, 11, 72, 73, 15},
        {23, 37, 102, 118, 50, 27, 42, 108, 109, 43, 21, 36, 100, 116, 48, 25, 40, 105, 110, 43},
        {85, 139, 188, 213, 170, 90, 148, 197, 200, 160,
         82, 138, 185, 210, 169, 88, 146, 195, 200, 161},
        {97, 155, 227, 245, 177, 94, 153, 222, 247, 178,
         95, 154, 225, 239, 176, 92, 151, 218, 249, 180},
        {32, 55, 124, 133, 61, 31, 53, 122, 133, 62, 31, 54, 122, 130, 59, 28, 52, 120, 134, 63},
        {5, 11, 71, 78, 16, 3, 10, 69, 78, 17, 3, 10, 70, 77, 15, 2, 8, 67, 80, 18},
        {26, 40, 105, 114, 46, 24, 38, 104, 113, 46, 24, 39, 104, 111, 44, 22, 38, 102, 115, 47},
        {88, 144, 195, 203, 166, 86, 142, 190, 207, 165,
         87, 144, 190, 202, 162, 85, 139, 187, 209, 166},
        {91, 150, 215, 254, 182, 98, 157, 229, 237, 173,
         92, 150, 216, 254, 182, 99, 159, 232, 235, 170},
        {28, 52, 119, 136, 64, 35, 56, 126, 129, 59, 29, 51, 119, 137, 65, 34, 56, 126, 127, 57},
    }};

// Methods 8 and 9: the threshold at (x, y) is S[(x - 6y) mod N].
inline constexpr std::array<std::uint8_t, 35> LatticeSequence35 = {
    3,  6,  23, 18, 10, 0,  8,  16, 21, 4,  2,  7,  20, 28, 31, 17, 9, 15,
    27, 35, 32, 25, 13, 12, 24, 34, 33, 26, 14, 11, 19, 30, 29, 22, 5};
inline constexpr std::array<std::uint8_t, 47> LatticeSequence47 = {
    3,  10, 20, 16, 6,  0,  4,  18, 22, 11, 2,  8,  25, 32, 35, 26, 9,  14, 31, 42, 43, 29, 12, 21,
    38, 47, 44, 36, 19, 17, 37, 46, 45, 39, 23, 13, 28, 41, 40, 30, 15, 7,  27, 34, 33, 24, 5};
inline constexpr int kLatticeRowShift = 6;

// The screens themselves; each writes every pixel of the planes' rows 0..height-1
// and columns 0..width-1 and only reads the source.
void OrderedDitheringScreen(const PlanePair& planes);
void Bayer4x4Screen(const PlanePair& planes);
void AngledScreen(const PlanePair& planes, std::int32_t angle_degrees);
void LatticeScreen35(const PlanePair& planes);
void LatticeScreen47(const PlanePair& planes);

}  // namespace qvk::cardfm
