#pragma once
// The print-area editor's two panes on the dialog: "PRINT PREVIEW" (control
// 1001), where the areas are drawn over the card's picture and edited with
// the mouse, and "BLACK RESULTS" (control 1000), the picture's near-black
// pixels masked by the same areas. Both are owner-drawn buttons whose window
// procedures are subclassed; they draw through off-screen surfaces: the
// picture scaled to the pane once per picture, a work surface on which each
// frame is composed, and the extraction picture scaled to its pane.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/cimage.h"
#include "platform/ui/core/window.h"
#include "utilitytool/area/editing/area_panes.h"

namespace qvk::area {

inline constexpr int kPreviewPane = 1001;
inline constexpr int kResultsPane = 1000;
// The dialog's messages from the panes: the tool's radio buttons (lParam 0
// Select, 1 Draw) and the selection's labels (lParam: a RECT*).
inline constexpr ui::UINT kCheckToolMessage = ui::WM_USER + 100;
inline constexpr ui::UINT kSelectionMessage = ui::WM_USER + 101;
// Every channel at most this is near-black: what the black panel prints.
inline constexpr uint8_t kNearBlackLimit = 15;

// The cursor over each grip.
uintptr_t GripCursorId(GripKind kind);
// Every pixel of a 24-bit picture with a channel above kNearBlackLimit turns
// white; the others keep their values.
void WhitenAllButNearBlack(gdi::CImage& picture);

class CardPanes final : public PaneEvents {
 public:
  explicit CardPanes(ui::HWND dialog);
  ~CardPanes() override;
  CardPanes(const CardPanes&) = delete;
  CardPanes& operator=(const CardPanes&) = delete;

  AreaPanes& state() { return state_; }
  const AreaPanes& state() const { return state_; }

  // Opening: the panes' controls subclassed, laid out for the orientation,
  // their pictures loaded (a Windows path; empty: the built-in card).
  void Open(std::vector<RECT> areas, int32_t mode, int32_t orientation,
            std::u16string_view picture_path);
  void LoadPreviewPicture(std::u16string_view path);
  void LoadExtractionPicture(std::u16string_view path);
  const RECT& extractionRect() const { return extraction_rect_; }

  // The composition of each pane, into a DC of its size.
  void PaintPreview(gdi::HDC target);
  void PaintExtraction(gdi::HDC target);

  static ui::LRESULT PreviewSubclassProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam,
                                         ui::LPARAM lparam, uintptr_t id, uintptr_t self);
  static ui::LRESULT ResultsSubclassProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam,
                                         ui::LPARAM lparam, uintptr_t id, uintptr_t self);

  // PaneEvents.
  void ShowSelection(const RECT& r) override;
  void SelectToolChecked() override;
  void RepaintPreview() override;
  void RepaintExtraction() override;
  void ShowGripCursor(GripKind kind) override;
  void ShowDragFrame(const DragFrame& frame) override;

 private:
  void LayoutPreview();
  void LayoutExtraction();
  // The picture at `path`, or the built-in card for the orientation.
  void LoadPicture(std::u16string_view path, bool portrait, gdi::CImage& picture) const;
  void RebuildWork();
  void ReleaseWork();
  void CopyBack(const RECT& r);  // from the background onto the work surface
  void Shade(const RECT& r, bool outline);
  void FrameAndReveal(const RECT& r);
  void ShowWork();

  ui::HWND dialog_;
  ui::HWND preview_ = nullptr;
  ui::HWND results_ = nullptr;
  AreaPanes state_;
  RECT extraction_rect_;
  bool extraction_portrait_ = false;
  gdi::CImage background_;
  gdi::CImage work_;
  gdi::HDC work_dc_ = nullptr;
  gdi::HPEN dotted_pen_ = nullptr;
  gdi::HGDIOBJ work_pen_before_ = nullptr;
  gdi::CImage extraction_;
};

}  // namespace qvk::area
