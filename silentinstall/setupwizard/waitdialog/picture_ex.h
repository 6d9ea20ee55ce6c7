#pragma once
// CPictureEx: a static control that shows a picture held in memory. A GIF of
// several frames is cut into one-frame GIFs (gif_blocks.h), each decoded once
// by the picture loader (platform/gdi/picture.h), and played by a thread of
// the control into a back buffer that WM_PAINT copies to the control; any
// other picture, and a GIF of one frame, is drawn once.
//
// Results are flags: false for a load that failed (the control stays empty or
// partly loaded and shows nothing drawn) and, in StartPlaying, also when the
// animation thread was started (true only when a single picture was drawn).
// Drawing into the back buffer and painting it take one lock, so a paint never
// shows a half-drawn frame.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gdi/picture.h"
#include "platform/ipc/event.h"
#include "platform/process/resources.h"
#include "platform/system/global_memory.h"
#include "platform/ui/core/window.h"

namespace qvk::setup {

// One frame of an animation: its decoded one-frame GIF and where and how
// long it shows.
struct GifFrame {
  gdi::IPicture* picture = nullptr;  // owned: released by ReleaseAll
  int32_t width = 0, height = 0, left = 0, top = 0;
  int32_t delay = -1;     // hundredths of a second; -1 without a graphic control extension
  uint32_t disposal = 0;  // 0 to 7; 0 without a graphic control extension
};

inline constexpr uint32_t kDisposalRestoreBackground = 2;
inline constexpr uint32_t kDisposalRestorePrevious = 3;
inline constexpr uint32_t kStopWaitMs = 5000;
inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;  // INFINITE

// The wait after a frame: delay x 10 ms from a delay of 5 on, 100 ms below;
// a frame without a graphic control extension (-1) stays until stopped.
uint32_t FrameWaitMs(int32_t delay);

class CPictureEx {
 public:
  CPictureEx();
  ~CPictureEx();
  CPictureEx(const CPictureEx&) = delete;
  CPictureEx& operator=(const CPictureEx&) = delete;

  // Takes over the dialog's control `id` (its painting and destruction).
  bool SubclassDlgItem(int id, ui::HWND parent);
  ui::HWND GetSafeHwnd() const { return hwnd_; }

  // The resource (name, type) of the program's module; null names fail.
  bool LoadGifResource(const process::ResourceName* name, const process::ResourceName* type);
  // `memory`: a movable global block the caller owns and frees.
  bool LoadPictureData(sys::HGLOBAL memory, uint32_t size);
  bool CreateBackBuffer(int32_t width, int32_t height);
  bool StartPlaying();
  void StopPlaying();
  void ReleaseAll();

  // What is loaded, for the dialog and its tests.
  const std::vector<GifFrame>& frames() const { return frames_; }
  bool is_gif() const { return is_gif_; }
  bool is_playing() const { return playing_.load(); }
  bool has_thread() const { return thread_.joinable(); }
  bool has_single_picture() const { return picture_ != nullptr; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  gdi::COLORREF background() const { return background_; }
  // The colour of the back buffer at (x, y); CLR_INVALID when there is none.
  gdi::COLORREF BackBufferPixel(int32_t x, int32_t y);

 private:
  static ui::LRESULT SubclassProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam,
                                       ui::LPARAM lparam, uintptr_t id, uintptr_t self);
  void OnPaint();
  static uint32_t AnimationThread(CPictureEx* picture);
  void PlayFrames();
  bool LoadFrames(std::span<const uint8_t> data);
  bool LoadSinglePicture(sys::HGLOBAL memory, uint32_t size);
  void DrawFrame(const GifFrame& frame);
  void DisposeFrame(const GifFrame& frame);
  void FillWithBackground(const gdi::RECT& area);
  void WaitForExit(uint32_t ms);

  ui::HWND hwnd_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  gdi::COLORREF background_;
  std::vector<GifFrame> frames_;
  uint32_t current_frame_ = 0;
  gdi::IPicture* picture_ = nullptr;
  bool is_gif_ = false;
  std::atomic<bool> playing_{false};
  std::atomic<bool> exit_{false};
  bool ready_ = false;

  std::mutex draw_lock_;  // the back buffer, while a frame is drawn or painted
  // A memory DC with a bitmap of its own selected.
  struct MemorySurface {
    gdi::HDC dc = nullptr;
    gdi::HBITMAP bitmap = nullptr;
    gdi::HGDIOBJ replaced = nullptr;
    // A DC and bitmap compatible with `like`; false (nothing kept) on failure.
    bool Create(gdi::HDC like, int32_t width, int32_t height);
    void Delete();
  };
  MemorySurface back_;  // the back buffer
  MemorySurface save_;  // what a frame of disposal 3 covers, while it shows

  std::thread thread_;
  ipc::Event exit_event_{ipc::Event::ResetMode::Manual, false};
  ipc::Event thread_done_{ipc::Event::ResetMode::Manual, false};
};

}  // namespace qvk::setup
