/*
 * Lends device contexts that draw into a bitmap kept for the window, and ties those bitmaps to
 * snapshots. BeginSurfacePaint notes the canvas and where the client area lies on it; the first
 * GetDC after that copies this part of the canvas into the bitmap, so that the window draws over
 * it, and EndSurfacePaint sends WM_PAINT and copies the bitmap back. The table of surfaces, which
 * also holds the fonts, is keyed by window serial and guarded by g_mutex.
 */
#include "platform/ui/core/window_surface.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ui/core/paint.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

struct WindowSurface {
  gdi::HBITMAP bitmap = nullptr;
  gdi::HFONT font = nullptr;
  // Set while the snapshot paints the window: where its client area lies
  // on the canvas, and whether a DC was handed out for it.
  Canvas* canvas = nullptr;
  RECT place;
  bool drawn = false;
};

std::mutex g_mutex;
std::map<uint64_t, WindowSurface> g_surfaces;  // by window serial

// Forgets the surfaces of windows that are gone.
void Prune() {
  for (auto it = g_surfaces.begin(); it != g_surfaces.end();) {
    if (WindowBySerial(it->first)) {
      ++it;
      continue;
    }
    // Only the bitmap belongs to the table; the font is not deleted here.
    gdi::DeleteSurfaceBitmap(it->second.bitmap);
    it = g_surfaces.erase(it);
  }
}

uint64_t SerialOf(HWND handle) {
  auto window = LockWindow(handle);
  return window ? window->serial : 0;
}

// The window's surface at its client size; g_mutex held.
WindowSurface& SurfaceOf(uint64_t serial, HWND window) {
  // Prune may drop the entry just added if its window died meanwhile, so the entry is looked up
  // afresh below.
  if (g_surfaces.try_emplace(serial).second) Prune();
  WindowSurface& surface = g_surfaces[serial];
  const RECT client = GetClientRect(window);
  // An empty client area still gets a 1 x 1 bitmap.
  const int32_t width = std::max(1, client.width()), height = std::max(1, client.height());
  gdi::SIZE size;
  if (surface.bitmap) {
    gdi::BITMAP info;
    gdi::GetObjectW(surface.bitmap, sizeof info, &info);
    size = {info.bmWidth, info.bmHeight};
  }
  if (!surface.bitmap || size.cx != width || size.cy != height) {
    gdi::DeleteSurfaceBitmap(surface.bitmap);
    surface.bitmap = gdi::CreateSurfaceBitmap(width, height);
  }
  return surface;
}

}  // namespace

HDC GetDC(HWND window) {
  const uint64_t serial = SerialOf(window);
  if (!serial) return nullptr;
  const ControlColors colors = ResolveControlColors(window);
  HDC dc;
  {
    std::lock_guard lock(g_mutex);
    WindowSurface& surface = SurfaceOf(serial, window);
    // Only the first DC of a snapshot starts from the canvas; copying again for a second one would
    // wipe what the first drew.
    if (surface.canvas && !surface.drawn) {
      gdi::CopyImageToBitmap(surface.canvas->image(), surface.place.left, surface.place.top,
                             surface.bitmap);
      surface.drawn = true;
    }
    dc = gdi::CreateSurfaceDC(surface.bitmap);
  }
  SetTextColor(dc, colors.text);
  SetBkColor(dc, colors.background);
  SetBkMode(dc, colors.transparent ? TRANSPARENT : OPAQUE);
  return dc;
}

bool ReleaseDC(HWND, HDC dc) { return gdi::DeleteDC(dc); }

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  HDC dc = GetDC(window);
  if (paint) {
    paint->hdc = dc;
    paint->fErase = false;
    paint->rcPaint = GetClientRect(window);
  }
  return dc;
}

bool EndPaint(HWND window, const PAINTSTRUCT* paint) {
  return paint && ReleaseDC(window, paint->hdc);
}

void BeginSurfacePaint(Canvas& canvas, HWND window, const RECT& client_place) {
  const uint64_t serial = SerialOf(window);
  if (!serial) return;
  std::lock_guard lock(g_mutex);
  WindowSurface& surface = g_surfaces[serial];
  // The canvas is kept by address, so it has to live until the matching EndSurfacePaint, which
  // clears it.
  surface.canvas = &canvas;
  surface.place = client_place;
  surface.drawn = false;
}

void EndSurfacePaint(Canvas& canvas, HWND window) {
  // Sent before g_mutex is taken: a handler that calls GetDC locks the same non-recursive mutex.
  SendMessageW(window, WM_PAINT, 0, 0);
  const uint64_t serial = SerialOf(window);
  std::lock_guard lock(g_mutex);
  auto found = g_surfaces.find(serial);
  if (found == g_surfaces.end()) return;
  WindowSurface& surface = found->second;
  // Without a DC handed out the bitmap may hold an older picture, so the canvas stays as it is.
  if (surface.drawn && surface.bitmap) {
    gdi::CopyBitmapToImage(surface.bitmap, canvas.image(), surface.place.left, surface.place.top);
  }
  surface.canvas = nullptr;
  surface.drawn = false;
}

void KeepWindowFont(HWND window, gdi::HFONT font) {
  const uint64_t serial = SerialOf(window);
  if (!serial) return;
  std::lock_guard lock(g_mutex);
  g_surfaces[serial].font = font;
}

gdi::HFONT WindowFont(HWND window) {
  const uint64_t serial = SerialOf(window);
  std::lock_guard lock(g_mutex);
  auto found = g_surfaces.find(serial);
  return found == g_surfaces.end() ? nullptr : found->second.font;
}

}  // namespace qvk::ui
