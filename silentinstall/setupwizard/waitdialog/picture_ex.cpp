/*
 * Plays or draws a memory picture in a subclassed control. The calls go in order: SubclassDlgItem
 * supplies the window, a load fills either frames_ or picture_ and then makes the back buffer, and
 * StartPlaying draws the single picture or starts the thread. The thread draws a frame into back_
 * and invalidates the control, waits, then disposes of the frame, while OnPaint on the window's
 * thread copies back_ out; draw_lock_ guards the surfaces between them. frames_ has no lock of its
 * own, so it may change only while no animation thread runs, which is why ReleaseAll stops the
 * thread first.
 */
#include "silentinstall/setupwizard/waitdialog/picture_ex.h"

#include <algorithm>
#include <cstring>

#include "platform/com/global_stream.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/ui/core/paint.h"
#include "silentinstall/setupwizard/waitdialog/gif_blocks.h"
#include "silentinstall/setupwizard/waitdialog/picture_ex_testing.h"

namespace qvk::setup {
namespace {

constexpr gdi::COLORREF kWhite = 0xFFFFFF;
constexpr uint32_t kShortDelayMs = 100;
constexpr int32_t kLeastDelay = 5;
constexpr uint32_t kMsPerDelayUnit = 10;
// On the test clock the animation's wait looks at the clock this often.
constexpr uint32_t kClockLookMs = 5;
constexpr uintptr_t kSubclassId = 1042;

// One pair of hooks serves every CPictureEx. A report calls its hook with this lock held, so once
// SetPictureHooksForTesting returns, the old hooks are no longer running. For the same reason a
// hook must not set the hooks itself.
std::mutex g_hooks_lock;
FrameDrawnHook g_drawn_hook;
FrameWaitHook g_wait_hook;

void ReportDrawn(const CPictureEx& picture, uint32_t index) {
  std::lock_guard lock(g_hooks_lock);
  if (g_drawn_hook) g_drawn_hook(picture, index);
}

void ReportWait(const CPictureEx& picture, uint64_t now, bool first) {
  std::lock_guard lock(g_hooks_lock);
  if (g_wait_hook) g_wait_hook(picture, now, first);
}

struct PictureSize {
  gdi::OLE_XSIZE_HIMETRIC width = 0;
  gdi::OLE_YSIZE_HIMETRIC height = 0;
};

PictureSize HimetricSize(gdi::IPicture* picture) {
  PictureSize size;
  picture->get_Width(&size.width);
  picture->get_Height(&size.height);
  return size;
}

// The whole picture, upright, into the rectangle.
bool RenderUpright(gdi::IPicture* picture, gdi::HDC dc, int32_t x, int32_t y, int32_t cx,
                   int32_t cy) {
  // OLE pictures measure upwards from their lower left corner, so the source starts at its top
  // edge (y = height) and runs down with a negative height. With 0 and a positive height the
  // picture would come out upside down.
  const PictureSize size = HimetricSize(picture);
  return picture->Render(dc, x, y, cx, cy, 0, size.height, size.width, -size.height, nullptr) ==
         S_OK;
}

// A picture decoded from `length` bytes of a stream over `memory`.
gdi::IPicture* DecodeFromStream(com::IStream* stream, uint32_t length) {
  void* picture = nullptr;
  if (gdi::OleLoadPicture(stream, static_cast<int32_t>(length), false, gdi::IID_IPicture,
                          &picture) != S_OK) {
    return nullptr;
  }
  return static_cast<gdi::IPicture*>(picture);
}

}  // namespace

void SetPictureHooksForTesting(FrameDrawnHook drawn, FrameWaitHook waited) {
  std::lock_guard lock(g_hooks_lock);
  g_drawn_hook = std::move(drawn);
  g_wait_hook = std::move(waited);
}

// The sign is tested first, so -1 does not reach the unsigned cast. The result does not grow
// steadily with the delay: 4 gives 100 ms, but 5 gives 50 ms. A delay of 65535 gives 655350 ms,
// well inside 32 bits.
uint32_t FrameWaitMs(int32_t delay) {
  if (delay < 0) return kWaitForever;
  return delay >= kLeastDelay ? static_cast<uint32_t>(delay) * kMsPerDelayUnit : kShortDelayMs;
}

CPictureEx::CPictureEx() : background_(kWhite) {}

// The subclass holds a raw pointer to this object, so it has to go before the object does. After
// WM_DESTROY hwnd_ is null and nothing is left to remove.
CPictureEx::~CPictureEx() {
  ReleaseAll();
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::RemoveWindowSubclass(hwnd_, &SubclassProc, kSubclassId);
}

// Has to succeed before a load, because CreateBackBuffer fails without hwnd_. A failed call leaves
// hwnd_ as it was.
bool CPictureEx::SubclassDlgItem(int id, ui::HWND parent) {
  ui::HWND control = ui::GetDlgItem(parent, id);
  if (!control ||
      !ui::SetWindowSubclass(control, &SubclassProc, kSubclassId, reinterpret_cast<uintptr_t>(this)))
    return false;
  hwnd_ = control;
  return true;
}

ui::LRESULT CPictureEx::SubclassProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam,
                                     ui::LPARAM lparam, uintptr_t, uintptr_t self) {
  auto* picture = reinterpret_cast<CPictureEx*>(self);
  if (message == ui::WM_PAINT) {
    picture->OnPaint();
    return 0;
  }
  if (message == ui::WM_DESTROY) {
    // The thread invalidates hwnd_ after the frames it draws, so it is joined while the window
    // still exists.
    picture->StopPlaying();
    const ui::LRESULT result = ui::DefSubclassProc(window, message, wparam, lparam);
    ui::RemoveWindowSubclass(window, &SubclassProc, kSubclassId);
    picture->hwnd_ = nullptr;
    return result;
  }
  return ui::DefSubclassProc(window, message, wparam, lparam);
}

// BeginPaint and EndPaint run even when there is no back buffer: they validate the update region,
// and without that Windows would go on sending WM_PAINT.
void CPictureEx::OnPaint() {
  ui::PAINTSTRUCT paint;
  gdi::HDC dc = ui::BeginPaint(hwnd_, &paint);
  {
    std::lock_guard lock(draw_lock_);
    if (dc && back_.dc) gdi::BitBlt(dc, 0, 0, width_, height_, back_.dc, 0, 0, gdi::SRCCOPY);
  }
  ui::EndPaint(hwnd_, &paint);
}

// LoadPictureData takes a global block it can lock, so the resource's bytes are copied into one.
// The block is freed on return, whether or not the load succeeded.
bool CPictureEx::LoadGifResource(const process::ResourceName* name,
                                 const process::ResourceName* type) {
  if (!name || !type) {
    sys::OutputDebugStringA("szResourceName or szResourceType is NULL. Return.\n");
    return false;
  }
  const void* module = process::OwnModuleHandle();
  const process::HRSRC resource = process::FindResourceW(module, *name, *type);
  if (!resource) return false;
  const process::HGLOBAL loaded = process::LoadResource(module, resource);
  const uint32_t size = process::SizeofResource(module, resource);
  const void* bytes = loaded ? process::LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return false;
  // Here GMEM_NODISCARD is no flag of its own: no block is ever discarded.
  sys::UniqueGlobal block(sys::GlobalAlloc(sys::GMEM_MOVEABLE, size));
  if (!block) return false;
  {
    const sys::GlobalLockGuard locked(block.get());
    if (!locked) return false;
    std::memcpy(locked.bytes().data(), bytes, size);
  }
  return LoadPictureData(block.get(), size);
}

// Drops the old picture before looking at the new data, so a failed load does not bring it back. A
// GIF takes its size from its header and has its frames counted first: none fails, several go to
// LoadFrames, and exactly one falls through to LoadSinglePicture, as other formats do. The back
// buffer comes last because it needs the final size.
bool CPictureEx::LoadPictureData(sys::HGLOBAL memory, uint32_t size) {
  ReleaseAll();
  bool loaded = false;
  {
    const sys::GlobalLockGuard locked(memory);
    // The block may be larger than `size`, but a smaller one is refused, since the span below
    // would run past its end.
    if (!locked || locked.bytes().size() < size) return false;
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(locked.bytes().data()),
                                        size);
    if (!IsGifData(data)) {
      loaded = false;
    } else {
      is_gif_ = true;
      const auto header = ReadGifHeader(data);
      if (!header) return false;
      width_ = header->width;
      height_ = header->height;
      GifBlockReader reader(data, *header);
      uint32_t count = 0;
      while (reader.AdvancePastFrame()) ++count;
      if (count == 0) return false;
      if (count > 1) {
        if (!LoadFrames(data)) return false;
        loaded = true;
      }
    }
  }
  if (!loaded && !LoadSinglePicture(memory, size)) return false;
  return CreateBackBuffer(width_, height_);
}

// Starts a second reader, because the caller's has already moved past the frames while counting
// them. The header is used unchecked: the caller has parsed the same bytes successfully.
bool CPictureEx::LoadFrames(std::span<const uint8_t> data) {
  const auto header = ReadGifHeader(data);
  GifBlockReader reader(data, *header);
  while (auto cut = reader.CutFrame()) {
    com::IStream* stream = nullptr;
    // The stream owns the cut block from here on.
    if (com::CreateStreamOnHGlobal(cut->block.get(), true, &stream) != S_OK) continue;
    // Given up only after the stream was made with delete-on-release. Without this the block would
    // be freed twice; on the failure path above, `cut` still frees it.
    cut->block.release();
    gdi::IPicture* picture = DecodeFromStream(stream, cut->length);
    stream->Release();
    if (!picture) continue;  // a frame that does not decode is left out
    frames_.push_back({picture, cut->width, cut->height, cut->left, cut->top, cut->delay,
                       cut->disposal});
  }
  return !frames_.empty();
}

// The stream is told not to free `memory`, which stays the caller's. A GIF keeps the width and
// height from its header; for other formats they come from the picture.
bool CPictureEx::LoadSinglePicture(sys::HGLOBAL memory, uint32_t size) {
  com::IStream* stream = nullptr;
  if (com::CreateStreamOnHGlobal(memory, false, &stream) != S_OK) return false;
  picture_ = DecodeFromStream(stream, size);
  stream->Release();
  if (!picture_) return false;
  if (!is_gif_) {
    const PictureSize size_himetric = HimetricSize(picture_);
    gdi::HDC dc = hwnd_ ? ui::GetDC(hwnd_) : nullptr;
    if (!dc) return false;
    // HIMETRIC counts hundredths of a millimetre, 2540 to the inch. At 96 dpi a width of 979 gives
    // 979 x 96 / 2540 = 37 pixels, rounded to the nearest.
    width_ = gdi::MulDiv(size_himetric.width, gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX),
                         gdi::kHimetricPerInch);
    height_ = gdi::MulDiv(size_himetric.height, gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY),
                          gdi::kHimetricPerInch);
    ui::ReleaseDC(hwnd_, dc);
  }
  return true;
}

// Resizes the control to the picture, then makes the surface the frames are drawn on. ready_ is
// set last, so StartPlaying refuses to run after any failure here.
bool CPictureEx::CreateBackBuffer(int32_t width, int32_t height) {
  if (!hwnd_) return false;
  ui::SetWindowPos(hwnd_, nullptr, 0, 0, width, height, ui::SWP_NOMOVE | ui::SWP_NOZORDER);
  gdi::HDC dc = ui::GetDC(hwnd_);
  if (!dc) return false;
  std::lock_guard lock(draw_lock_);
  back_.Delete();
  const bool made = back_.Create(dc, width, height);
  ui::ReleaseDC(hwnd_, dc);
  if (!made) return false;
  background_ = gdi::GetSysColor(gdi::COLOR_BTNFACE);
  // The class-brush value COLOR_MENU + 1 stands for the menu colour's brush.
  const gdi::RECT all{0, 0, width, height};
  gdi::FillRect(back_.dc, &all, gdi::GetSysColorBrush(gdi::COLOR_MENU));
  ready_ = true;
  return true;
}

// A thread from an earlier start must have been stopped before this is called for an animation:
// assigning to a joinable std::thread ends the program.
bool CPictureEx::StartPlaying() {
  if (!ready_) return false;
  if (is_gif_ && frames_.size() > 1) {
    // Reset before the thread exists; a later reset could wipe out the signal of a thread that had
    // already finished.
    thread_done_.Reset();
    thread_ = std::thread([this] {
      AnimationThread(this);
      thread_done_.Set();
    });
    return false;
  }
  if (!picture_) return false;
  bool drawn;
  {
    std::lock_guard lock(draw_lock_);
    drawn = RenderUpright(picture_, back_.dc, 0, 0, width_, height_);
  }
  if (drawn) ui::InvalidateRect(hwnd_, false);
  return drawn;
}

// Sets the flag before the event, so a thread woken from its wait finds exit_ true and leaves the
// loop. Without a thread it only resets the state, so it can be called at any time from the
// controlling side, but not from the animation thread, which would be joining itself.
void CPictureEx::StopPlaying() {
  playing_ = false;
  exit_ = true;
  exit_event_.Set();
  if (thread_.joinable()) {
    // The thread looks at the exit flag after every step, so it ends well
    // within the wait; joining after it keeps `this` alive for the thread.
    thread_done_.Wait(kStopWaitMs);
    thread_.join();
  }
  // Cleared only after the join; left set, they would end the next animation at once.
  // current_frame_ is kept, so a restart goes on from the same frame.
  exit_event_.Reset();
  exit_ = false;
}

// The thread must be gone before the pictures are released, as it renders from them. Pointers and
// sizes are reset too, so a second call finds nothing to free.
void CPictureEx::ReleaseAll() {
  StopPlaying();
  if (picture_) picture_->Release();
  picture_ = nullptr;
  for (GifFrame& frame : frames_) frame.picture->Release();
  frames_.clear();
  {
    std::lock_guard lock(draw_lock_);
    back_.Delete();
    save_.Delete();
  }
  is_gif_ = false;
  ready_ = false;
  playing_ = false;
  exit_ = false;
  current_frame_ = 0;
  width_ = height_ = 0;
  background_ = kWhite;
}

gdi::COLORREF CPictureEx::BackBufferPixel(int32_t x, int32_t y) {
  std::lock_guard lock(draw_lock_);
  return back_.dc ? gdi::GetPixel(back_.dc, x, y) : gdi::CLR_INVALID;
}

uint32_t CPictureEx::AnimationThread(CPictureEx* picture) {
  if (!picture) {
    sys::OutputDebugStringA("pParam is NULL. Return.\n");
    return 1;
  }
  picture->playing_ = true;
  picture->PlayFrames();
  picture->playing_ = false;
  return 0;
}

void CPictureEx::PlayFrames() {
  // A restarted animation first clears what its last frame left.
  {
    std::lock_guard lock(draw_lock_);
    // On the first start this is frame 0, not yet drawn: disposal 2 fills its area with the
    // background, and disposal 3 does nothing because save_ is empty.
    DisposeFrame(frames_[current_frame_]);
  }
  while (!exit_) {
    const GifFrame& frame = frames_[current_frame_];
    DrawFrame(frame);
    if (exit_) break;
    WaitForExit(FrameWaitMs(frame.delay));
    if (exit_) break;
    std::lock_guard lock(draw_lock_);
    DisposeFrame(frame);
    // After the last frame the whole picture is cleared as well, whatever that frame's disposal.
    // With 12 frames, index 11 steps to 12 and wraps to 0.
    if (++current_frame_ == frames_.size()) {
      current_frame_ = 0;
      FillWithBackground({0, 0, width_, height_});
    }
  }
}

void CPictureEx::DrawFrame(const GifFrame& frame) {
  bool drawn;
  {
    std::lock_guard lock(draw_lock_);
    if (frame.disposal == kDisposalRestorePrevious) {
      save_.Delete();
      // The area is saved before the frame covers it. If the surface cannot be made, save_.dc
      // stays null and DisposeFrame leaves the frame's pixels in place.
      if (save_.Create(back_.dc, frame.width, frame.height)) {
        gdi::BitBlt(save_.dc, 0, 0, frame.width, frame.height, back_.dc, frame.left, frame.top,
                    gdi::SRCCOPY);
      }
    }
    drawn = RenderUpright(frame.picture, back_.dc, frame.left, frame.top, frame.width,
                          frame.height);
  }
  if (drawn) ui::InvalidateRect(hwnd_, false);
  // Reported outside the draw lock, so a hook can call BackBufferPixel, which takes that lock.
  ReportDrawn(*this, current_frame_);
}

// Under the draw lock.
void CPictureEx::DisposeFrame(const GifFrame& frame) {
  if (frame.disposal == kDisposalRestoreBackground) {
    // Right and bottom are exclusive: a 2 x 2 frame at (1, 1) fills {1, 1, 3, 3}, which is pixels
    // 1 and 2 each way.
    FillWithBackground({frame.left, frame.top, frame.left + frame.width, frame.top + frame.height});
  } else if (frame.disposal == kDisposalRestorePrevious && save_.dc) {
    gdi::BitBlt(back_.dc, frame.left, frame.top, frame.width, frame.height, save_.dc, 0, 0,
                gdi::SRCCOPY);
    save_.Delete();
  }
}

// Under the draw lock.
void CPictureEx::FillWithBackground(const gdi::RECT& area) {
  gdi::HBRUSH brush = gdi::CreateSolidBrush(background_);
  gdi::FillRect(back_.dc, &area, brush);
  gdi::DeleteObject(brush);
}

// Returns at the deadline or as soon as StopPlaying sets the event. The caller checks exit_ to
// tell the two apart.
void CPictureEx::WaitForExit(uint32_t ms) {
  const uint64_t start = sys::GetTickCount64();
  const uint64_t deadline = ms == kWaitForever ? UINT64_MAX : start + ms;
  ReportWait(*this, start, true);
  while (!exit_event_.IsSet()) {
    const uint64_t now = sys::GetTickCount64();
    ReportWait(*this, now, false);
    if (now >= deadline) return;
    // On the real clock the event's own wait ends on time; on the test clock
    // only a look at the clock sees it move.
    const uint64_t slice = sys::TestClockInstalled() ? kClockLookMs : deadline - now;
    // The cap keeps a long slice from being cut down to 32 bits or read as an endless wait. An
    // endless wait has UINT64_MAX as its deadline and so simply goes round the loop in slices.
    exit_event_.Wait(static_cast<uint32_t>(std::min<uint64_t>(slice, kWaitForever - 1)));
  }
}

bool CPictureEx::MemorySurface::Create(gdi::HDC like, int32_t width, int32_t height) {
  dc = gdi::CreateCompatibleDC(like);
  // Made compatible with `like`, not with the new DC: a fresh memory DC holds a monochrome bitmap,
  // and the copy would be monochrome too.
  bitmap = dc ? gdi::CreateCompatibleBitmap(like, width, height) : nullptr;
  if (!bitmap) {
    Delete();
    return false;
  }
  replaced = gdi::SelectObject(dc, bitmap);
  return true;
}

// The first bitmap is selected back in, because a bitmap cannot be deleted while a DC holds it.
// Clearing the members lets Delete run again, or on a half-made surface.
void CPictureEx::MemorySurface::Delete() {
  if (dc) {
    if (replaced) gdi::SelectObject(dc, replaced);
    gdi::DeleteDC(dc);
  }
  if (bitmap) gdi::DeleteObject(bitmap);
  *this = {};
}

}  // namespace qvk::setup
