// The caret of a thread: made hidden, shown and hidden by count, placed,
// ended with its window; where it lies in its top-level window's picture,
// and the presenter hearing of it.
#include "platform/ui/core/caret.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "platform/ui/core/frame.h"
#include "platform/ui/core/presenter.h"

namespace qvk::ui {
namespace {

constexpr RECT kTopPlace = {100, 50, 400, 250};
constexpr RECT kChildPlace = {20, 30, 220, 60};  // in the top window's client area

class CaretTest : public testing::Test {
 protected:
  void SetUp() override {
    top_ = CreateWindowExW(0, u"STATIC", u"Caret Owner", WS_CAPTION | WS_VISIBLE, kTopPlace.left,
                           kTopPlace.top, kTopPlace.width(), kTopPlace.height(), nullptr, 0);
    child_ = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, kChildPlace.left,
                             kChildPlace.top, kChildPlace.width(), kChildPlace.height(), top_, 1);
    ASSERT_NE(child_, nullptr);
  }
  void TearDown() override {
    DestroyCaret();
    DestroyWindow(top_);
  }
  HWND top_ = nullptr, child_ = nullptr;
};

TEST_F(CaretTest, ACaretIsMadeHiddenAndShowsOnlyOnceEveryHideIsShownAgain) {
  EXPECT_FALSE(ShowCaret(child_));  // none yet
  EXPECT_FALSE(SetCaretPos(1, 1));
  ASSERT_TRUE(CreateCaret(child_, 1, 14));
  EXPECT_FALSE(ShownCaretOf(child_));
  EXPECT_TRUE(ShowCaret(child_));
  ASSERT_TRUE(ShownCaretOf(child_));
  EXPECT_EQ(ShownCaretOf(child_)->window, child_);
  EXPECT_EQ(ShownCaretOf(child_)->rect, (RECT{0, 0, 1, 14}));
  EXPECT_TRUE(HideCaret(nullptr));  // null: the caret's own window
  EXPECT_TRUE(HideCaret(child_));
  EXPECT_TRUE(ShowCaret(child_));
  EXPECT_FALSE(ShownCaretOf(child_));
  EXPECT_FALSE(ShowCaret(top_));  // not the caret's window
  EXPECT_TRUE(ShowCaret(child_));
  EXPECT_TRUE(ShownCaretOf(child_));
  EXPECT_TRUE(ShowCaret(child_));  // more shows than hides: shown
  EXPECT_TRUE(HideCaret(child_));
  EXPECT_FALSE(ShownCaretOf(child_));
}

TEST_F(CaretTest, TheCaretIsPlacedInItsWindowAndOfTheBordersSizeWhenGivenNone) {
  ASSERT_TRUE(CreateCaret(child_, 0, 0));
  ASSERT_TRUE(SetCaretPos(7, 3));
  POINT at;
  ASSERT_TRUE(GetCaretPos(&at));
  EXPECT_EQ(at, (POINT{7, 3}));
  ShowCaret(child_);
  ASSERT_TRUE(ShownCaretOf(top_));  // any window of the thread names its caret
  EXPECT_EQ(ShownCaretOf(top_)->rect, (RECT{7, 3, 8, 4}));
  // A new caret replaces it, hidden and at the origin.
  ASSERT_TRUE(CreateCaret(top_, 2, 10));
  EXPECT_FALSE(ShownCaretOf(top_));
  ASSERT_TRUE(GetCaretPos(&at));
  EXPECT_EQ(at, (POINT{0, 0}));
}

TEST_F(CaretTest, DestroyingTheCaretOrItsWindowEndsIt) {
  ASSERT_TRUE(CreateCaret(child_, 1, 10));
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(DestroyCaret());
  EXPECT_FALSE(ShowCaret(child_));
  ASSERT_TRUE(CreateCaret(child_, 1, 10));
  ASSERT_TRUE(DestroyWindow(child_));
  EXPECT_FALSE(ShowCaret(nullptr));
  POINT at;
  EXPECT_FALSE(GetCaretPos(&at));
}

TEST_F(CaretTest, AWindowOfAnotherThreadGetsNoCaretFromThisOne) {
  bool made = true;
  std::thread other([&] { made = CreateCaret(child_, 1, 10); });
  other.join();
  EXPECT_FALSE(made);
}

TEST_F(CaretTest, InThePictureTheCaretLiesAtItsWindowsClientPlaceClippedToIt) {
  ASSERT_TRUE(CreateCaret(child_, 1, 14));
  SetCaretPos(5, 4);
  EXPECT_EQ(CaretInPicture(top_), RECT{});  // hidden
  ShowCaret(child_);
  // The child's client area lies inside the caption's frame and its own border.
  const FrameInsets frame = FrameInsetsFor(WS_CAPTION);
  const int32_t x = frame.left + kChildPlace.left + 1 + 5, y = frame.top + kChildPlace.top + 1 + 4;
  EXPECT_EQ(CaretInPicture(top_), (RECT{x, y, x + 1, y + 14}));
  SetCaretPos(5, 20);  // the client area is 28 pixels high
  EXPECT_EQ(CaretInPicture(top_).bottom, frame.top + kChildPlace.top + 1 + 28);
  SetCaretPos(-5, 0);
  EXPECT_EQ(CaretInPicture(top_), RECT{});
  SetCaretPos(5, 4);
  ShowWindow(child_, SW_HIDE);
  EXPECT_EQ(CaretInPicture(top_), RECT{});
  ShowWindow(child_, SW_SHOW);
  HWND other =
      CreateWindowExW(0, u"STATIC", u"Other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, 0);
  EXPECT_EQ(CaretInPicture(other), RECT{});  // not in that window
  DestroyWindow(other);
}

TEST(CaretPixels, InvertingTurnsEachColourToItsOppositeInsideThePictureOnly) {
  gdi::Image picture;
  picture.width = 3;
  picture.height = 2;
  picture.pixels = {0, 0, 0, 255, 255, 255, 10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  InvertPixels(picture, {1, 0, 9, 1});
  EXPECT_EQ(picture.pixels,
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 245, 235, 225, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Hears what the layer hands a desktop.
class RecordingPresenter final : public WindowPresenter {
 public:
  void Present(const PresentedWindow& window) override {
    if (window.title == u"Caret Owner") presented.push_back(window);
  }
  void Withdraw(uint64_t) override {}
  std::vector<PresentedWindow> presented;
};

// Installed while it lives.
struct PresenterInstalled {
  explicit PresenterInstalled(WindowPresenter* presenter) { SetWindowPresenter(presenter); }
  ~PresenterInstalled() { SetWindowPresenter(nullptr); }
};

TEST_F(CaretTest, TheDesktopHearsOfACaretThatShowsOrMovesThoughThePictureStaysTheSame) {
  RecordingPresenter presenter;
  PresenterInstalled installed(&presenter);
  PresentIdleWindows();
  ASSERT_EQ(presenter.presented.size(), 1u);
  EXPECT_EQ(presenter.presented.back().caret, RECT{});
  CreateCaret(child_, 1, 14);
  ShowCaret(child_);
  PresentIdleWindows();
  ASSERT_EQ(presenter.presented.size(), 2u);
  EXPECT_EQ(presenter.presented.back().caret, CaretInPicture(top_));
  EXPECT_NE(presenter.presented.back().caret, RECT{});
  SetCaretPos(9, 2);
  PresentIdleWindows();
  ASSERT_EQ(presenter.presented.size(), 3u);
  EXPECT_EQ(presenter.presented.back().caret, CaretInPicture(top_));
  EXPECT_EQ(presenter.presented[2].picture->pixels, presenter.presented[1].picture->pixels);
  PresentIdleWindows();  // nothing changed
  EXPECT_EQ(presenter.presented.size(), 3u);
  HideCaret(child_);
  PresentIdleWindows();
  ASSERT_EQ(presenter.presented.size(), 4u);
  EXPECT_EQ(presenter.presented.back().caret, RECT{});
}

}  // namespace
}  // namespace qvk::ui
