/*
 * Checks the picture control from load to release: frame timing, disposal, restart, malformed
 * input, single pictures and object counts. Animation tests run on a test clock. They wait for the
 * recorder to report a drawn frame or a clock reading, move the clock, and then read the back
 * buffer, so the expected times are exact and do not depend on the machine's speed. Load tests
 * need neither clock nor recorder, since a single picture is drawn inside StartPlaying.
 */
#include "silentinstall/setupwizard/waitdialog/picture_ex.h"

#include <gtest/gtest.h>

#include "platform/gdi/load_image.h"
#include "platform/gdi/picture_testing.h"
#include "platform/system/system_testing.h"
#include "platform/ui/core/paint.h"
#include "silentinstall/setupwizard/waitdialog/picture_ex_fixture.h"

namespace qvk::setup {
namespace {

using test::AnimationRecorder;
using test::Control;
using test::SmallPicture;
using test::SolidFrame;

constexpr gdi::COLORREF kRed = gdi::RGB(255, 0, 0), kGreen = gdi::RGB(0, 255, 0),
                        kBlue = gdi::RGB(0, 0, 255);
const gdi::COLORREF kButtonFace = gdi::GetSysColor(gdi::COLOR_BTNFACE);

class PictureExLoadTest : public test::PictureExTest {};

// The recorder's hooks are in place before a test loads anything, so the first frame is not
// missed. The base's TearDown stops the thread before the clock and recorder are destroyed.
class PictureExPlayTest : public test::PictureExTest {
 protected:
  sys::TestClock clock_;
  AnimationRecorder recorder_;

  // Once the animation waits after its `shown`th frame, the clock moves `ms`
  // and the animation's wait has seen it.
  void Advance(uint32_t ms) {
    // Each drawn frame is followed by one wait, so equal counts mean the current wait has fixed
    // its start time. Moving the clock sooner would push the deadline back by the same amount.
    ASSERT_TRUE(recorder_.WaitWaiting(recorder_.drawn().size()));
    clock_.Advance(ms);
    // Once the wait has read the new time, a frame that is still missing shows that it was not
    // due, rather than that the thread was slow.
    ASSERT_TRUE(recorder_.WaitLooked(clock_.Now()));
  }
};

// Covers both sides of the limit at 5, the largest 16-bit delay, and -1 for a frame without a
// control extension.
TEST(FrameWaitTest, DelaysBelowFivePlayAsAHundredMillisecondsAndNoneStaysForever) {
  const struct {
    int32_t delay;
    uint32_t ms;
  } cases[] = {{10, 100}, {5, 50}, {4, 100}, {3, 100}, {0, 100}, {65535, 655350},
               {-1, kWaitForever}};
  for (const auto& c : cases) EXPECT_EQ(FrameWaitMs(c.delay), c.ms) << c.delay;
}

TEST_F(PictureExPlayTest, TheAnimationPlaysItsTwelveFramesAHundredMillisecondsApartAndRepeats) {
  const uint64_t decoded = gdi::PicturesDecodedForTesting();
  ASSERT_TRUE(Load(test::WaitAnimationBytes()));
  EXPECT_EQ(gdi::PicturesDecodedForTesting(), decoded + 12);  // each frame once, at load
  ASSERT_EQ(picture_.frames().size(), 12u);
  for (const GifFrame& frame : picture_.frames()) EXPECT_EQ(frame.delay, 10);
  EXPECT_EQ(picture_.width(), 155);
  EXPECT_EQ(ui::GetClientRect(picture_.GetSafeHwnd()), (gdi::RECT{0, 0, 155, 121}));
  EXPECT_EQ(picture_.background(), kButtonFace);

  EXPECT_FALSE(picture_.StartPlaying());  // the thread plays
  EXPECT_TRUE(picture_.has_thread());
  ASSERT_TRUE(recorder_.WaitDrawn(1));
  const uint64_t start = clock_.Now();
  // Fourteen steps pass the wrap: step 12 shows frame 0 again, and step 14 shows frame 2 at start
  // + 1400 ms.
  for (uint32_t shown = 1; shown <= 14; ++shown) {
    SCOPED_TRACE(shown);
    Advance(99);
    EXPECT_EQ(recorder_.drawn().size(), shown);  // not a millisecond early
    // Moves the clock directly, as the deadline is reached here and WaitDrawn does the waiting.
    clock_.Advance(1);
    ASSERT_TRUE(recorder_.WaitDrawn(shown + 1));
    const auto drawn = recorder_.drawn().back();
    EXPECT_EQ(drawn.frame, shown % 12);
    EXPECT_EQ(drawn.at, start + 100 * shown);
  }
  EXPECT_TRUE(picture_.is_playing());
  EXPECT_EQ(gdi::PicturesDecodedForTesting(), decoded + 12);  // playing decodes nothing
  picture_.StopPlaying();
  EXPECT_FALSE(picture_.has_thread());
  EXPECT_FALSE(picture_.is_playing());
}

TEST_F(PictureExPlayTest, AfterTheLastFrameItsAreaIsClearedToTheButtonFace) {
  // The first frame leaves its lower half transparent; the last covers it.
  auto first = SolidFrame(0, 0, 4, 4, test::kRedIndex, Control(10, 1));
  // Four pixels to a row, so index 8 is the start of the third row.
  std::fill(first.indices.begin() + 8, first.indices.end(), test::kClearIndex);
  ASSERT_TRUE(Load(SmallPicture({first, SolidFrame(0, 0, 4, 4, test::kGreenIndex, Control(10, 2))})));
  picture_.StartPlaying();
  ASSERT_TRUE(recorder_.WaitDrawn(1));
  EXPECT_EQ(picture_.BackBufferPixel(0, 0), kRed);
  Advance(100);
  ASSERT_TRUE(recorder_.WaitDrawn(2));
  EXPECT_EQ(picture_.BackBufferPixel(0, 3), kGreen);
  Advance(100);
  ASSERT_TRUE(recorder_.WaitDrawn(3));
  EXPECT_EQ(recorder_.drawn().back().frame, 0u);
  EXPECT_EQ(picture_.BackBufferPixel(0, 0), kRed);
  // The first frame is transparent here, so what shows is what was left beneath it. The green has
  // gone through the last frame's disposal 2 and through the clearing of the whole picture at the
  // wrap.
  EXPECT_EQ(picture_.BackBufferPixel(0, 3), kButtonFace);
}

// The green frame covers pixels 1 and 2 each way. The third frame touches only (0, 0), so (2, 2)
// can turn red again only from the saved copy.
TEST_F(PictureExPlayTest, AFrameOfDisposalThreeGivesBackWhatItCovered) {
  ASSERT_TRUE(Load(SmallPicture({SolidFrame(0, 0, 4, 4, test::kRedIndex, Control(10, 1)),
                                 SolidFrame(1, 1, 2, 2, test::kGreenIndex, Control(10, 3)),
                                 SolidFrame(0, 0, 1, 1, test::kBlueIndex, Control(10, 1))})));
  picture_.StartPlaying();
  ASSERT_TRUE(recorder_.WaitDrawn(1));
  Advance(100);
  ASSERT_TRUE(recorder_.WaitDrawn(2));
  EXPECT_EQ(picture_.BackBufferPixel(2, 2), kGreen);
  Advance(100);
  ASSERT_TRUE(recorder_.WaitDrawn(3));
  EXPECT_EQ(picture_.BackBufferPixel(2, 2), kRed);
  EXPECT_EQ(picture_.BackBufferPixel(0, 0), kBlue);
}

// Stopping leaves the second frame in the back buffer and current_frame_ at 1. The restart clears
// that frame's area, draws it again as the third report and then moves on to frame 2.
TEST_F(PictureExPlayTest, ARestartedAnimationDisposesOfItsCurrentFrameAndShowsItAgain) {
  ASSERT_TRUE(Load(SmallPicture({SolidFrame(0, 0, 4, 4, test::kRedIndex, Control(10, 1)),
                                 SolidFrame(1, 1, 2, 2, test::kGreenIndex, Control(10, 2)),
                                 SolidFrame(0, 0, 1, 1, test::kBlueIndex, Control(10, 1))})));
  picture_.StartPlaying();
  ASSERT_TRUE(recorder_.WaitDrawn(1));
  Advance(100);
  ASSERT_TRUE(recorder_.WaitDrawn(2));
  ASSERT_TRUE(recorder_.WaitWaiting(2));  // stopped in the second frame's wait
  picture_.StopPlaying();
  EXPECT_EQ(picture_.BackBufferPixel(1, 1), kGreen);
  EXPECT_FALSE(picture_.StartPlaying());
  ASSERT_TRUE(recorder_.WaitDrawn(3));
  const auto drawn = recorder_.drawn();
  EXPECT_EQ(drawn[2].frame, 1u);
  Advance(100);
  ASSERT_TRUE(recorder_.WaitDrawn(4));
  EXPECT_EQ(recorder_.drawn()[3].frame, 2u);
  EXPECT_EQ(picture_.BackBufferPixel(1, 1), kButtonFace);  // disposal 2 of the second frame
}

TEST_F(PictureExPlayTest, ADelayOfThreePlaysAsAHundredMilliseconds) {
  ASSERT_TRUE(Load(SmallPicture({SolidFrame(0, 0, 4, 4, test::kRedIndex, Control(3, 1)),
                                 SolidFrame(0, 0, 4, 4, test::kGreenIndex, Control(3, 1))})));
  picture_.StartPlaying();
  ASSERT_TRUE(recorder_.WaitDrawn(1));
  // 30 ms is where a delay of 3 would end if it were taken literally. With the next 69 the clock
  // stands at 99, one short of the 100 ms actually used.
  Advance(30);
  Advance(69);
  EXPECT_EQ(recorder_.drawn().size(), 1u);
  clock_.Advance(1);
  ASSERT_TRUE(recorder_.WaitDrawn(2));
  EXPECT_EQ(picture_.BackBufferPixel(0, 0), kGreen);
}

TEST_F(PictureExPlayTest, AFrameWithoutAGraphicControlExtensionStaysUntilStopped) {
  ASSERT_TRUE(Load(SmallPicture({SolidFrame(0, 0, 4, 4, test::kRedIndex, std::nullopt),
                                 SolidFrame(0, 0, 4, 4, test::kGreenIndex, std::nullopt)})));
  EXPECT_EQ(picture_.frames()[0].delay, -1);
  picture_.StartPlaying();
  ASSERT_TRUE(recorder_.WaitDrawn(1));
  // About 46 days, and still within uint32_t. The wait has read this time and goes on, so only
  // StopPlaying ends it.
  Advance(4'000'000'000u);
  picture_.StopPlaying();
  EXPECT_EQ(recorder_.drawn().size(), 1u);
  EXPECT_EQ(picture_.BackBufferPixel(0, 0), kRed);
}

TEST_F(PictureExLoadTest, AnUnknownBlockAfterTheFirstFrameLeavesOneFrameDrawnOnceWithoutAThread) {
  auto gif = SmallPicture({SolidFrame(0, 0, 4, 4, test::kBlueIndex, Control(10, 1)),
                           SolidFrame(0, 0, 4, 4, test::kGreenIndex, Control(10, 1))});
  // These bytes are written ahead of the second frame: a GIF extension introducer, a label GIF89a
  // does not define, and an empty sub-block. The frame count ends at one, so the load takes the
  // single-picture path.
  gif.frames[1].before = {0x21, 0x42, 0};
  ASSERT_TRUE(Load(gif));
  EXPECT_TRUE(picture_.frames().empty());
  EXPECT_TRUE(picture_.has_single_picture());
  const uint64_t invalidated = ui::InvalidationCount(picture_.GetSafeHwnd());
  EXPECT_TRUE(picture_.StartPlaying());
  EXPECT_FALSE(picture_.has_thread());
  // One invalidation comes from the one draw; the count is taken after the load so that resizing
  // the control does not enter into it.
  EXPECT_EQ(ui::InvalidationCount(picture_.GetSafeHwnd()), invalidated + 1);
  EXPECT_EQ(picture_.BackBufferPixel(3, 3), kBlue);
}

TEST_F(PictureExLoadTest, AnUnknownBlockBeforeAnyFrameFailsTheLoadAndTheControlStaysEmpty) {
  // Taken before the load, to show that a failure leaves the dialog's pixels unchanged.
  const gdi::Image before = ui::PaintWindowImage(dialog_);
  auto gif = SmallPicture({SolidFrame(0, 0, 4, 4, test::kBlueIndex, Control(10, 1))});
  // With no frame counted, the load returns before CreateBackBuffer, so there is no surface to
  // read and StartPlaying finds ready_ false.
  gif.frames[0].before = {0x99};
  EXPECT_FALSE(Load(gif));
  EXPECT_FALSE(picture_.StartPlaying());
  EXPECT_EQ(picture_.BackBufferPixel(0, 0), gdi::CLR_INVALID);
  EXPECT_EQ(ui::PaintWindowImage(dialog_).pixels, before.pixels);
}

TEST_F(PictureExLoadTest, MalformedDataFailsTheLoadAndLeavesTheControlEmpty) {
  const auto whole = test::WaitAnimationBytes();
  const std::vector<std::vector<uint8_t>> cases = {
      {'G', 'I', 'F', '8', '9', 'a', 1, 0},                          // no screen descriptor
      std::vector<uint8_t>(whole.begin(), whole.begin() + 70),       // inside the loop block
      std::vector<uint8_t>(whole.begin(), whole.begin() + 61 + 19 + 8 + 5),  // inside a descriptor
      {'J', 'U', 'N', 'K'},
  };
  // The same control is used throughout, as each load begins by releasing the last. The sizes 8,
  // 70, 93 and 4 differ, so the printed one tells which case failed. The last is not a GIF and
  // fails in the picture decoder instead.
  for (const auto& bytes : cases) {
    EXPECT_FALSE(Load(bytes)) << bytes.size();
    EXPECT_EQ(picture_.BackBufferPixel(0, 0), gdi::CLR_INVALID);
  }
}

// A 37 x 23 BMP, green with a red pixel at its top left.
std::vector<uint8_t> GreenBmp() {
  gdi::DibSection dib;
  dib.header.biWidth = 37, dib.header.biHeight = 23, dib.header.biBitCount = 24;
  dib.bits.assign(dib.stride() * 23, 0);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) dib.bits[size_t(y) * dib.stride() + size_t(x) * 3 + 1] = 255;
  // BMP rows are stored from the bottom up, so row 22 of 23 is the top one. Pixels are blue,
  // green, red, which puts green at offset 1 and red at offset 2.
  uint8_t* top_left = &dib.bits[22 * dib.stride()];
  top_left[1] = 0, top_left[2] = 255;
  const auto packed = gdi::PackedDibBytes(dib);
  // The pixel offset of 54 is the 14-byte file header plus the 40-byte info header. The file size
  // field is left at zero.
  std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

// The odd sizes 37 and 23 would show a rounding slip in the conversion to HIMETRIC and back. The
// red corner shows that the picture is drawn upright, as a flipped one would have it at the
// bottom.
TEST_F(PictureExLoadTest, ABmpIsDrawnOnceAtItsSizeFromItsHimetricSizeAt96Dpi) {
  const size_t live = gdi::LiveGdiObjects();
  ASSERT_TRUE(Load(GreenBmp()));
  EXPECT_FALSE(picture_.is_gif());
  EXPECT_EQ(picture_.width(), 37);
  EXPECT_EQ(picture_.height(), 23);
  EXPECT_EQ(ui::GetClientRect(picture_.GetSafeHwnd()), (gdi::RECT{0, 0, 37, 23}));
  EXPECT_TRUE(picture_.StartPlaying());
  EXPECT_FALSE(picture_.has_thread());
  EXPECT_EQ(picture_.BackBufferPixel(0, 0), kRed);
  EXPECT_EQ(picture_.BackBufferPixel(36, 22), kGreen);
  // The paint copies the back buffer to the control.
  const gdi::Image painted = ui::PaintWindowImage(dialog_);
  const gdi::RECT at = ui::GetWindowRect(picture_.GetSafeHwnd());
  // Three bytes to a pixel. Five pixels in from the control's corner is clear of the red one, so
  // plain green is expected.
  const size_t pixel = (size_t(at.top + 5) * painted.width + size_t(at.left + 5)) * 3;
  EXPECT_EQ(painted.pixels[pixel + 1], 255);
  EXPECT_EQ(painted.pixels[pixel + 2], 0);
  picture_.ReleaseAll();
  // The count returns to its value from before the load, so the picture and the back buffer have
  // both been freed.
  EXPECT_EQ(gdi::LiveGdiObjects(), live);
  EXPECT_EQ(picture_.background(), gdi::RGB(255, 255, 255));
}

// Released in the middle of a wait, without a StopPlaying first: ReleaseAll has to end the thread
// itself before it frees the pictures that thread draws.
TEST_F(PictureExPlayTest, ReleasingAPlayingAnimationStopsItAndFreesEveryObject) {
  const size_t live = gdi::LiveGdiObjects();
  ASSERT_TRUE(Load(test::WaitAnimationBytes()));
  picture_.StartPlaying();
  ASSERT_TRUE(recorder_.WaitDrawn(1));
  picture_.ReleaseAll();
  EXPECT_FALSE(picture_.has_thread());
  EXPECT_TRUE(picture_.frames().empty());
  EXPECT_EQ(gdi::LiveGdiObjects(), live);
}

TEST_F(PictureExLoadTest, ANullResourceNameOrTypeFailsWithItsDebugLine) {
  sys::DebugCapture capture;
  const auto type = process::ResourceName::Text(kWaitAnimationType);
  // Refused before any lookup, unlike the unknown id below, which fails when the resource is not
  // found.
  EXPECT_FALSE(picture_.LoadGifResource(nullptr, &type));
  EXPECT_EQ(capture.Text(), "szResourceName or szResourceType is NULL. Return.\n");
  const auto missing = process::ResourceName::Id(999);
  EXPECT_FALSE(picture_.LoadGifResource(&missing, &type));
  const auto name = process::ResourceName::Id(kWaitAnimation);
  const auto upper = process::ResourceName::Text(u"GIF");
  EXPECT_TRUE(picture_.LoadGifResource(&name, &upper));
  EXPECT_EQ(picture_.frames().size(), 12u);
}

}  // namespace
}  // namespace qvk::setup
