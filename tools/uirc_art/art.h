#pragma once
// The artwork of the UI resource library: plain, recognisable pictures at the
// sizes, depths and roles the library lists (cards, ribbon panel strips in
// their colours, tiles, icons, the sample picture and its screenings, a logo
// with the package's name). Drawn from simple shapes and a small built-in
// letter set, so that the same program always writes the same bytes.
#include <filesystem>
#include <string>
#include <vector>

namespace qvk::art {

struct ArtFile {
  std::string name;            // file name in the art folder, e.g. "bitmap_1117.bmp"
  std::vector<uint8_t> bytes;  // the file's content
};

// Every file of the library's artwork, in a fixed order.
std::vector<ArtFile> MakeArt();

// The maintenance utility's icons: 402 a blue gear (its window), 404 two
// blue circular arrows (poll now), 422 a black tick (write), 423 a black
// prohibition sign (leave editing), each at 16 to 64 pixels.
std::vector<ArtFile> MakeUtilityArt();

// The card-encoding tool's icon 128: a card with its magnetic stripe.
std::vector<ArtFile> MakeEncodingToolArt();

// The print-area editor's pictures: bitmaps 131 (1056 x 661) and 132
// (661 x 1056), a sample identification card on a coloured ground with a
// photo box, text lines and a logo of pure black (0, 0, 0) whose pixels alone
// are near-black, landscape and portrait; icon 128 its window, a card with a
// black area, at 16 to 64 pixels.
std::vector<ArtFile> MakeAreaEditorArt();
inline constexpr double kAreaLogoRadius = 0.05;  // of the card's short side

// SetupWizard's pictures: the wait animation "gif" 1042 (a GIF89a of
// WaitAnimationLayout, 16 colours with index 15 transparent, loop count 0,
// each frame delay 10 and disposal 1, the last 2; the first and last frame
// whole, the others the ring's area), bitmap 132 (the wizard's watermark)
// and bitmap 145 (the pages' background), both 24 bits; the removal pages'
// pictures 138 (a printer), 139 (the printer with a red minus) and 146 (a
// driver disc over a bin), 150 x 150 and 24 bits each.
struct WaitAnimationLayout {
  int width = 155, height = 121;
  int ringLeft = 19, ringTop = 23, ringWidth = 123, ringHeight = 67;
  int frames = 12, delay = 10;
};
inline constexpr int kWatermarkWidth = 164, kWatermarkHeight = 314;
inline constexpr int kWizardBackgroundWidth = 630, kWizardBackgroundHeight = 400;
inline constexpr int kRemovalPictureSide = 150;
std::vector<ArtFile> MakeSetupWizardArt();

}  // namespace qvk::art
