#pragma once
// The animated picture control in a wait dialog of its own (template 101),
// with a recorder of what its animation thread reports (picture_ex_testing.h).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/dialogs/dialog.h"
#include "silentinstall/setupwizard/resources/setupwizard_resources.h"
#include "silentinstall/setupwizard/waitdialog/gif_fixture.h"
#include "silentinstall/setupwizard/waitdialog/picture_ex.h"
#include "silentinstall/setupwizard/waitdialog/picture_ex_testing.h"

namespace qvk::setup::test {

inline constexpr uint32_t kReportWaitMs = 10000;

// What the animation thread drew (frame, the clock then) and the latest
// time its wait read.
class AnimationRecorder {
 public:
  struct Drawn {
    uint32_t frame;
    uint64_t at;
  };
  AnimationRecorder() {
    SetPictureHooksForTesting(
        [this](const CPictureEx&, uint32_t frame) {
          std::lock_guard lock(mutex_);
          drawn_.push_back({frame, sys::GetTickCount64()});
          changed_.notify_all();
        },
        [this](const CPictureEx&, uint64_t now, bool first) {
          std::lock_guard lock(mutex_);
          if (first) ++waits_;
          looked_ = std::max(looked_, now);
          changed_.notify_all();
        });
  }
  ~AnimationRecorder() { SetPictureHooksForTesting(nullptr, nullptr); }

  bool WaitDrawn(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kReportWaitMs),
                             [&] { return drawn_.size() >= count; });
  }
  // Until the animation has begun its wait after the `count`th frame.
  bool WaitWaiting(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kReportWaitMs),
                             [&] { return waits_ >= count; });
  }
  // Until the animation's wait has read the clock at `now` or later.
  bool WaitLooked(uint64_t now) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kReportWaitMs),
                             [&] { return looked_ >= now; });
  }
  std::vector<Drawn> drawn() const {
    std::lock_guard lock(mutex_);
    return drawn_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Drawn> drawn_;
  size_t waits_ = 0;
  uint64_t looked_ = 0;
};

class PictureExTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    const auto dialog = LoadSetupWizardTemplate(kWaitDialogTemplate);
    ASSERT_TRUE(dialog);
    dialog_ = ui::CreateDialogIndirectParamW(
        *dialog, nullptr, [](ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM) -> intptr_t { return 0; },
        0);
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(picture_.SubclassDlgItem(kWaitPictureControl, dialog_));
  }
  void TearDown() override {
    picture_.ReleaseAll();
    ui::DestroyWindow(dialog_);
  }
  bool Load(const std::vector<uint8_t>& bytes) {
    const sys::UniqueGlobal block = MovableCopy(bytes);
    return picture_.LoadPictureData(block.get(), static_cast<uint32_t>(bytes.size()));
  }
  bool Load(const gdi::GifPicture& gif) { return Load(gdi::EncodeGif(gif)); }

  ui::HWND dialog_ = nullptr;
  CPictureEx picture_;
};

}  // namespace qvk::setup::test
