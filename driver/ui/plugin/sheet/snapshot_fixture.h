#pragma once
// Where the plug-in's tests keep a window's snapshot for a person to look at
// (the test program's own folder of the build's snapshots, QVK_SNAPSHOT_DIR),
// and what they check in a window's picture.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "platform/gdi/image_io.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/window.h"

namespace qvk::test {

// The file `name` in the snapshot folder, made when missing.
inline std::filesystem::path SnapshotPath(const std::filesystem::path& name) {
  const std::filesystem::path folder = QVK_SNAPSHOT_DIR;
  std::filesystem::create_directories(folder);
  return folder / name;
}

// The colour at (x, y) of a picture of blue-green-red pixels, as 0xRRGGBB.
inline uint32_t ColourAt(const gdi::Image& picture, int x, int y) {
  const uint8_t* pixel =
      &picture.pixels[size_t(y) * picture.RowBytes() + size_t(x) * picture.channels];
  return uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
}

// Expects `control` framed in black on the white client area of `dialog`, in
// the dialog's window picture: one black line just outside its left and top
// (where the control covers any inner line), `far_lines` black lines just
// outside its right and bottom, white beyond each.
inline void ExpectFramedInBlack(const gdi::Image& picture, ui::HWND dialog, ui::HWND control,
                                int far_lines) {
  constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;
  ui::POINT client{0, 0};
  ASSERT_TRUE(ui::ClientToScreen(dialog, &client));
  const ui::RECT window = ui::GetWindowRect(dialog);
  const ui::RECT at = ui::GetWindowRect(control);  // in the dialog's client area
  const ui::RECT kept = ui::GetClientRect(control);
  const int left = client.x - window.left + at.left, top = client.y - window.top + at.top;
  const int right = left + kept.right, bottom = top + kept.bottom;
  const int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
  const auto row = [&](int from, int count) {
    std::vector<uint32_t> colours;
    for (int x = from; x < from + count; ++x) colours.push_back(ColourAt(picture, x, mid_y));
    return colours;
  };
  const auto column = [&](int from, int count) {
    std::vector<uint32_t> colours;
    for (int y = from; y < from + count; ++y) colours.push_back(ColourAt(picture, mid_x, y));
    return colours;
  };
  std::vector<uint32_t> far(size_t(far_lines), kBlack);
  far.push_back(kWhite);
  EXPECT_EQ(row(left - 2, 2), (std::vector{kWhite, kBlack}));
  EXPECT_EQ(row(right, far_lines + 1), far);
  EXPECT_EQ(column(top - 2, 2), (std::vector{kWhite, kBlack}));
  EXPECT_EQ(column(bottom, far_lines + 1), far);
}

}  // namespace qvk::test
