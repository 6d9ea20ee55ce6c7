/*
 * Runs the dialog pages that edit one layer record each for the side a page belongs to, with a
 * path box, three lists, a value box and a drawn preview. Five thin page procedures pass their
 * LayerPageKind to LayerPage, which dispatches the messages. Edits go into a working copy of the
 * private devmode, kept per thread and shared by the pages of a sheet, so nothing reaches the
 * sheet's own record before OK. Apply then copies a page's record over and marks the request as
 * changed. The preview is drawn from the working copy, and WM_DESTROY drops that copy.
 */
#include "driver/ui/plugin/pages/layer_pages.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "driver/shared/drawing/sample_previews.h"
#include "driver/shared/helpers/system_helpers.h"
#include "driver/ui/plugin/pages/dialog_helpers.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/pages/side_blocks.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/files/files.h"
#include "platform/gdi/cimage.h"
#include "platform/gdi/load_image.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

// What sets the members of the family apart.
struct LayerPageKind {
  // Index into GraphicSettings::layers, used for the working copy and the sheet's record alike.
  int layer;
  // Two elements because the literal brings its terminator; callers pass on letter[0].
  char16_t letter[2];
  bool blackWithoutFile;  // "From bitmap file" without a loadable file: a black card
  bool protectedArea;     // coverage 3 shows the side's protected area, without a path
};
constexpr LayerPageKind kHPage{settings::kLayerH, u"H", true, false};
constexpr LayerPageKind kIPage{settings::kLayerI, u"I", false, true};
constexpr LayerPageKind kSPage{settings::kLayerS, u"S", false, false};
constexpr LayerPageKind kFPage{settings::kLayerF, u"F", false, false};
constexpr LayerPageKind kWPage{settings::kLayerW, u"W", false, false};

// Longer text is cut to this length before parsing.
constexpr uint32_t kValueTextChars = 63;  // read of the value box
constexpr size_t kPathBoxChars = 259;     // shown in and read from the path box
// One more than the path box holds, so a chosen path of 260 characters passes here although the
// box's handler would cut it to 259.
constexpr size_t kLongestChosenPath = 260;
constexpr int32_t kPreviewMargin = 4;
constexpr gdi::COLORREF kPreviewGround = gdi::RGB(130, 130, 130);

// PNGs of the resource library.
constexpr uint16_t kBlankCardPng = 1232;  // 136 x 85
// The three card pictures that LoadProtectedAreaPicture picks by the kind of protected area.
constexpr uint16_t kStripeCardPng = 1231;
constexpr uint16_t kChipCardPng = 1288;
constexpr uint16_t kChipTurnedCardPng = 1234;
// Kinds of protected area (GraphicSettings::protectedAreaKind).
constexpr uint16_t kAreaStripe = 0;
// Values beyond these three select the block's own bitmap file in LoadProtectedAreaPicture.
constexpr uint16_t kAreaChip = 1;
constexpr uint16_t kAreaChipTurned = 2;

// Pairs of label and pattern, each ended by a NUL. The written \0 at the end and the literal's own
// terminator form the double NUL that closes such a list for the Windows file dialogs.
constexpr char16_t kBitmapFilter[] = u"bitmap files(*.bmp)\0*.bmp\0";
constexpr char16_t kLayerFileFilter[] = u"KR files(*.qzx)\0*.qzx\0";

// The labels whose text holds the layer's letter, and the plain ones.
constexpr std::pair<int32_t, int> kLetterTexts[] = {{178, 1170}, {180, 1169}, {181, 1173}};
// Pairs run text id first, control id second, as the loop in SetLayerPageTexts unpacks them.
constexpr std::pair<int32_t, int> kPlainTexts[] = {
    {179, 1172}, {140, 1174},     {4, kLayerBrowseButton}, {187, kLayerClearButton},
    {188, 1497}, {kTextOk, 1498}, {kTextCancel, 1499}};
// The sheet's own buttons, which the common controls label in English.
constexpr std::pair<int32_t, int> kSheetButtonTexts[] = {{kTextOk, ui::IDOK_COMMAND},
                                                         {kTextCancel, ui::IDCANCEL_COMMAND}};
// The order matters: ListChanged stores the list position as coverageSource, so position 2 has to
// stay "From bitmap file". The list offers positions 0 to 2; coverages 3 and 4 can come only from
// a record that already holds them.
constexpr int32_t kCoverageTexts[] = {182, 183, 184};  // "None", "Full Page", "From bitmap file"
constexpr int32_t kColourTexts[] = {185, 186};         // "White", "Black"
constexpr int32_t kHalftoneTexts[] = {141, 142, 143};  // the methods 1 to 3
// The halftone list counts from 0 and the record from 1: position 2 is stored as method 3, and
// FillLayerCombos subtracts the 1 again.
constexpr uint32_t kFirstHalftoneMethod = 1;

// Null until WM_INITDIALOG has stored the request, so messages that arrive earlier find no sheet
// and the handlers give up quietly.
LayerSheetRequest* RequestOf(ui::HWND page) {
  return reinterpret_cast<LayerSheetRequest*>(ui::GetWindowLongPtrW(page, ui::DWLP_USER));
}
SheetContext* SheetOf(ui::HWND page) {
  const LayerSheetRequest* request = RequestOf(page);
  return request ? request->sheet : nullptr;
}

// The thread's working copy, made from the sheet's record when there is none.
std::optional<settings::PrivateDevmode> WorkingCopy(ui::HWND page) {
  // The thread id is the key, so pages running on one thread see each other's edits. The caller
  // gets a copy by value, and a change to it counts only after Put.
  const uint32_t thread = sys::GetCurrentThreadId();
  if (auto copy = TheLayerWorkingCopy().Get(thread)) return copy;
  const SheetContext* sheet = SheetOf(page);
  if (!sheet || !sheet->privateDm) return std::nullopt;
  TheLayerWorkingCopy().Insert(thread, *sheet->privateDm);
  return TheLayerWorkingCopy().Get(thread);
}

// The page's side block in `record`, by the side rule read anew.
settings::GraphicSettings* BlockIn(settings::PrivateDevmode& record, ui::HWND page) {
  // The result points into `record`, so it is valid only while the caller keeps that record alive.
  // It is null when the page has no side.
  const auto side = LayerPageSide(SheetOf(page));
  return side ? &record.Graphic[*side] : nullptr;
}

// Returns the record by value, so it stays as it was even if a handler rewrites the working copy
// in the meantime.
std::optional<settings::LayerRecord> CurrentRecord(ui::HWND page, const LayerPageKind& kind) {
  auto copy = WorkingCopy(page);
  const settings::GraphicSettings* block = copy ? BlockIn(*copy, page) : nullptr;
  if (!block) return std::nullopt;
  return block->layers[kind.layer];
}

// The page's record in a fresh copy of the entry, changed and written back.
template <typename Change>
void ChangeRecord(ui::HWND page, const LayerPageKind& kind, Change&& change) {
  // Read again right before the change: setting a control's text can run another handler that
  // stores something, and an older copy put back here would undo that, as well as edits from other
  // pages.
  auto copy = WorkingCopy(page);
  settings::GraphicSettings* block = copy ? BlockIn(*copy, page) : nullptr;
  if (!block) return;
  change(block->layers[kind.layer]);
  TheLayerWorkingCopy().Put(sys::GetCurrentThreadId(), *copy);
}

// Decides at OK whether the page has anything to store. Paths are compared letter by letter, so
// the same file retyped in another case counts as a change.
bool SameLayerRecord(const settings::LayerRecord& a, const settings::LayerRecord& b) {
  return a.value == b.value && a.coverageSource == b.coverageSource &&
         a.coverageColor == b.coverageColor && a.ditherMethod == b.ditherMethod &&
         text::View(a.bitmapPath) == text::View(b.bitmapPath) &&
         text::View(a.layerFilePath) == text::View(b.layerFilePath);
}

// No background erase is asked for, since DrawPreview paints the whole ground itself. The drawing
// comes later through WM_DRAWITEM and reads the working copy as it is then.
void RepaintPreview(ui::HWND page) {
  ui::InvalidateRect(ui::GetDlgItem(page, kLayerPreview), false);
}

void SetNumber(ui::HWND page, uint32_t value) {
  ui::SetDlgItemTextW(page, kLayerValueEdit, text::FormatW(u"%d", static_cast<int>(value)));
}

// The file of the coverage: the bitmap for 2, the qzx file for 4, else none.
std::u16string_view CoverageFile(const settings::LayerRecord& record) {
  if (record.coverageSource == kCoverageBitmapFile) return text::View(record.bitmapPath);
  if (record.coverageSource == kCoverageLayerFile) return text::View(record.layerFilePath);
  return {};
}
// Coverages other than 2 and 4 have no file, so the path is dropped and both stored paths stay as
// they are. Switching between bitmap and layer file therefore keeps the other path.
void SetCoverageFile(settings::LayerRecord& record, std::u16string_view path) {
  if (record.coverageSource == kCoverageBitmapFile) text::CopyBounded(record.bitmapPath, path);
  if (record.coverageSource == kCoverageLayerFile) text::CopyBounded(record.layerFilePath, path);
}

// Coverage 3 disables the path controls only on a page that shows the protected area; on the
// others they stay enabled.
void EnablePathControls(ui::HWND page, const LayerPageKind& kind, int coverage) {
  const bool enable = coverage != kCoverageNone && coverage != kCoverageFullPage &&
                      !(kind.protectedArea && coverage == kCoverageProtectedArea);
  for (int control : {kLayerPathLabel, kLayerPathEdit, kLayerBrowseButton})
    page::Enable(page, control, enable);
}

void ShowMessage(ui::HWND page, std::u16string_view message) {
  ui::MessageBoxW(page, message, page::PrinterNameOf(SheetOf(page)), ui::MB_OK);
}
// Why a file was refused: it does not exist, or it is not the bitmap asked for.
void ShowRefusal(ui::HWND page, std::u16string_view path) {
  ShowMessage(page, files::FileExists(path) ? kLayerFormatMessage : kLayerPathMessage);
}

// --- Initialisation and commands --------------------------------------------

void InitLayerPage(ui::HWND page, ui::LPARAM lparam, const LayerPageKind& kind) {
  // This has to come first: the language, the side and the working copy are all reached through
  // the request stored here.
  KeepPageContext(page, lparam);  // the request, as the page's window data
  const uint32_t language = page::LanguageOf(SheetOf(page));
  SetLayerPageTexts(page, language, kind.letter[0]);
  page::SetControlTexts(ui::GetParent(page), kSheetButtonTexts, language);
  page::SendItem(page, kLayerValueEdit, ui::EM_LIMITTEXT, kLayerValueDigits, 0);
  auto copy = WorkingCopy(page);  // one made by another page of the sheet is kept
  // `block` points into the local copy. The texts set below raise EN_CHANGE, and the handlers may
  // replace the shared entry, but the record read here does not move or change.
  const settings::GraphicSettings* block = copy ? BlockIn(*copy, page) : nullptr;
  if (!block) return;
  const settings::LayerRecord& record = block->layers[kind.layer];
  // The EN_CHANGE raised by this finds the number equal to the stored one and ends without
  // writing.
  SetNumber(page, record.value);
  FillLayerCombos(page, *block, kind.layer, language);
  ui::SetDlgItemTextW(page, kLayerPathEdit, CoverageFile(record).substr(0, kPathBoxChars));
  EnablePathControls(page, kind, record.coverageSource);
  RepaintPreview(page);
}

// A number typed: digits only (else the stored value comes back), at most
// 255, without leading zeros (a text of zeros stays as typed). Each text set
// here raises EN_CHANGE again, whose handling stores the same number.
void ValueChanged(ui::HWND page, const LayerPageKind& kind) {
  const auto current = CurrentRecord(page, kind);
  if (!current) return;
  std::u16string typed = ui::GetDlgItemTextW(page, kLayerValueEdit);
  if (typed.size() > kValueTextChars) typed.resize(kValueTextChars);
  const auto length = static_cast<int32_t>(typed.size());
  uint32_t number = 0;
  // Putting the stored number back raises EN_CHANGE once more; that inner call parses it, finds it
  // unchanged and returns.
  if (!ParseDecimalDigits(typed, length, &number)) {
    SetNumber(page, current->value);
    return;
  }
  // For a typed 300 with 20 stored, the box is set to 255. The inner EN_CHANGE already stores 255,
  // and the outer call then stores the same again. The limit also keeps the cast to uint8_t below
  // from losing bits.
  if (number > kLayerValueMax) {
    number = kLayerValueMax;
    SetNumber(page, number);
  } else if (number == current->value) {
    return;
  }
  // Compares the typed length with that of the plain number: "007" has 3 characters and "7" has 1,
  // so the box is rewritten. "000" is left alone because the number is 0.
  const bool leading_zeros =
      length > 1 && number != 0 && text::FormatW(u"%u", number).size() < typed.size();
  if (leading_zeros) SetNumber(page, number);
  ChangeRecord(page, kind,
               [&](settings::LayerRecord& record) { record.value = static_cast<uint8_t>(number); });
}

void ListChanged(ui::HWND page, const LayerPageKind& kind, int list) {
  // A negative position means that nothing is selected, so the record keeps its value.
  const int position = page::Selection(page, list);
  if (position < 0) return;
  ChangeRecord(page, kind, [&](settings::LayerRecord& record) {
    if (list == kLayerCoverageList) record.coverageSource = static_cast<uint16_t>(position);
    if (list == kLayerColourList) record.coverageColor = static_cast<uint16_t>(position);
    if (list == kLayerHalftoneList)
      record.ditherMethod = static_cast<uint32_t>(position) + kFirstHalftoneMethod;
  });
  // Only the coverage decides whether a path is needed, so the other two lists leave the path
  // controls alone.
  if (list == kLayerCoverageList) EnablePathControls(page, kind, position);
  RepaintPreview(page);
}

// A path typed is taken as it is; it is checked at OK.
void PathChanged(ui::HWND page, const LayerPageKind& kind) {
  // Called for each change of the text, including texts set by this code. The path goes to the
  // file field of the current coverage, and an unfinished name is accepted so that typing is not
  // interrupted.
  std::u16string typed = ui::GetDlgItemTextW(page, kLayerPathEdit);
  if (typed.size() > kPathBoxChars) typed.resize(kPathBoxChars);
  ChangeRecord(page, kind, [&](settings::LayerRecord& record) { SetCoverageFile(record, typed); });
  RepaintPreview(page);
}

void Browse(ui::HWND page, const LayerPageKind& kind) {
  const auto current = CurrentRecord(page, kind);
  if (!current) return;
  const uint16_t coverage = current->coverageSource;
  // The coverage picks both the filter and the check below. Without a file coverage there is no
  // filter, and whatever is chosen ends in a refusal.
  const char16_t* filter = coverage == kCoverageBitmapFile  ? kBitmapFilter
                           : coverage == kCoverageLayerFile ? kLayerFileFilter
                                                            : nullptr;
  std::array<char16_t, settings::kPathChars> chosen{};
  if (!BrowseForFile(page, 0, chosen, filter)) return;
  const std::u16string path(chosen.data());
  if (path.size() > kLongestChosenPath) {
    ShowMessage(page, kLayerPathMessage);
    return;
  }
  // A layer file is taken without a look at its contents; a bitmap has to pass the same check that
  // Apply makes.
  const bool taken = coverage == kCoverageBitmapFile  ? IsLayerBitmapFile(path)
                     : coverage == kCoverageLayerFile ? true
                                                      : false;
  if (!taken) {
    ShowRefusal(page, path);
    return;
  }
  // The order matters: this text raises EN_CHANGE, and PathChanged stores it cut to 259
  // characters. The ChangeRecord that follows hands over the uncut path and so has the last word.
  ui::SetDlgItemTextW(page, kLayerPathEdit, path);
  ChangeRecord(page, kind, [&](settings::LayerRecord& record) { SetCoverageFile(record, path); });
  RepaintPreview(page);
}

void Clear(ui::HWND page, const LayerPageKind& kind) {
  // Both paths go, whatever the coverage, so a later switch to the other kind of file does not
  // bring an old name back.
  ChangeRecord(page, kind, [](settings::LayerRecord& record) {
    std::fill(std::begin(record.bitmapPath), std::end(record.bitmapPath), u'\0');
    std::fill(std::begin(record.layerFilePath), std::end(record.layerFilePath), u'\0');
  });
  ui::SetDlgItemTextW(page, kLayerPathEdit, u"");
  RepaintPreview(page);
}

// For control notifications the low word of wparam is the control id and the high word the
// notification code. Combinations not listed here are ignored.
void Command(ui::HWND page, ui::WPARAM wparam, const LayerPageKind& kind) {
  const int id = ui::LOWORD(wparam);
  const uint16_t code = ui::HIWORD(wparam);
  if (id == kLayerValueEdit && code == ui::EN_CHANGE) {
    ValueChanged(page, kind);
  } else if (id == kLayerPathEdit && code == ui::EN_CHANGE) {
    PathChanged(page, kind);
  } else if ((id == kLayerCoverageList || id == kLayerColourList || id == kLayerHalftoneList) &&
             code == ui::CBN_SELCHANGE) {
    ListChanged(page, kind, id);
  } else if (id == kLayerBrowseButton && code == ui::BN_CLICKED) {
    Browse(page, kind);
  } else if (id == kLayerClearButton && code == ui::BN_CLICKED) {
    Clear(page, kind);
  }
}

// The sheet brings this page to the front (a refusal names what it shows).
void ShowThisPage(ui::HWND page) {
  ui::HWND sheet = ui::GetParent(page);
  // The sheet answers -1 for a window that is not one of its pages; the current page then stays in
  // front.
  const ui::LRESULT index =
      ui::SendMessageW(sheet, ui::PSM_HWNDTOINDEX, reinterpret_cast<ui::WPARAM>(page), 0);
  if (index >= 0) ui::SendMessageW(sheet, ui::PSM_SETCURSEL, static_cast<ui::WPARAM>(index), 0);
}

// OK: the page's own record into the sheet's, when it changed and holds no
// refused bitmap; the refusal keeps the sheet open on this page.
intptr_t Apply(ui::HWND page, const LayerPageKind& kind) {
  LayerSheetRequest* request = RequestOf(page);
  SheetContext* sheet = SheetOf(page);
  auto copy = WorkingCopy(page);
  const settings::GraphicSettings* edited = copy ? BlockIn(*copy, page) : nullptr;
  settings::GraphicSettings* stored =
      sheet && sheet->privateDm ? BlockIn(*sheet->privateDm, page) : nullptr;
  // When `stored` is set, the sheet was found through the request, so `request` is not null
  // further down.
  if (!edited || !stored) return ui::PSNRET_NOERROR;
  const settings::LayerRecord& record = edited->layers[kind.layer];
  // An unchanged record returns before the bitmap check, so OK is not held up by a file that has
  // gone missing since it was stored. The changed mark is left as it is, since another page may
  // have set it.
  if (SameLayerRecord(record, stored->layers[kind.layer])) return ui::PSNRET_NOERROR;
  if (record.coverageSource == kCoverageBitmapFile &&
      !IsLayerBitmapFile(text::View(record.bitmapPath))) {
    ShowThisPage(page);
    ShowRefusal(page, text::View(record.bitmapPath));
    return ui::PSNRET_INVALID_NOCHANGEPAGE;
  }
  // Only this page's layer is copied. The rest of the working copy is left to the Apply of the
  // other pages, which can still refuse.
  stored->layers[kind.layer] = record;
  request->changed = 1;
  return ui::PSNRET_NOERROR;
}

// --- The preview ------------------------------------------------------------

bool LoadPng(gdi::CImage& image, uint16_t id) {
  const void* resources = UiModule().resources;
  const process::HRSRC found = process::FindResourceW(resources, process::ResourceName::Id(id),
                                                      process::ResourceName::Text(uirc::kPngType));
  return found && pages::LoadPngResource(image, resources, found) && !image.IsNull();
}

// A bitmap file loaded whole; false for an empty name or a file that does not load.
bool LoadBitmapFile(gdi::CImage& image, std::u16string_view path) {
  if (path.empty()) return false;
  // Width and height of 0 without LR_DEFAULTSIZE load the bitmap in its own size, which
  // LayerFitRect needs for the proportions.
  gdi::HGDIOBJ bitmap = gdi::LoadImageFromFile(path, gdi::IMAGE_BITMAP, 0, 0, gdi::LR_LOADFROMFILE);
  if (!bitmap) return false;
  image.Attach(static_cast<gdi::HBITMAP>(bitmap));
  return true;
}

void LoadProtectedAreaPicture(gdi::CImage& image, const settings::GraphicSettings& block) {
  if (block.protectedAreaOn == 0) {  // the whole side is printed
    LoadPng(image, kBlankCardPng);
    return;
  }
  switch (block.protectedAreaKind) {
    case kAreaStripe:
      LoadPng(image, kStripeCardPng);
      return;
    case kAreaChip:
      LoadPng(image, kChipCardPng);
      return;
    case kAreaChipTurned:
      LoadPng(image, kChipTurnedCardPng);
      return;
    // Other kinds use the bitmap named in the block, with the blank card in its place when the
    // name is empty or the file does not load.
    default:
      if (!LoadBitmapFile(image, text::View(block.protectedAreaBitmap)))
        LoadPng(image, kBlankCardPng);
      return;
  }
}

// Zero and negative extents become 0, for which LayerFitRect gives no rectangle and nothing is
// drawn.
uint32_t Size(int32_t extent) { return extent > 0 ? static_cast<uint32_t>(extent) : 0; }

// Uses only the proportions of `shape`, not its pixels. The callers pass BLACKNESS or WHITENESS,
// which paint without regard to the selected brush.
void FillFit(gdi::HDC dc, const gdi::RECT& item, const gdi::CImage& shape, uint32_t rop) {
  const auto fit = LayerFitRect(item, Size(shape.GetWidth()), Size(shape.GetHeight()));
  if (fit) gdi::PatBlt(dc, fit->left, fit->top, fit->width(), fit->height(), rop);
}
void DrawFit(gdi::HDC dc, const gdi::RECT& item, const gdi::CImage& picture) {
  const auto fit = LayerFitRect(item, Size(picture.GetWidth()), Size(picture.GetHeight()));
  if (fit) pages::DrawImageScaled(dc, fit->left, fit->top, fit->width(), fit->height(), picture);
}

void DrawPreview(ui::HWND page, const LayerPageKind& kind, const ui::DRAWITEMSTRUCT* item) {
  if (!item || item->CtlID != static_cast<uint32_t>(kLayerPreview)) return;
  const gdi::RECT& rect = item->rcItem;
  gdi::HBRUSH ground = gdi::CreateSolidBrush(kPreviewGround);
  gdi::HGDIOBJ old = gdi::SelectObject(item->hDC, ground);
  gdi::Rectangle(item->hDC, rect.left, rect.top, rect.right, rect.bottom);
  // The old brush goes back first, because GDI must not be asked to delete a brush that is still
  // selected into a device context.
  gdi::SelectObject(item->hDC, old);
  gdi::DeleteObject(ground);
  auto copy = WorkingCopy(page);
  const settings::GraphicSettings* block = copy ? BlockIn(*copy, page) : nullptr;
  if (!block) return;
  const settings::LayerRecord& record = block->layers[kind.layer];
  // The ground is already painted, so a page without a block or a coverage without a picture shows
  // plain grey.
  gdi::CImage picture;
  switch (record.coverageSource) {
    case kCoverageFullPage:
      LoadPng(picture, kBlankCardPng);
      FillFit(item->hDC, rect, picture, gdi::BLACKNESS);
      break;
    case kCoverageBitmapFile:
      if (LoadBitmapFile(picture, text::View(record.bitmapPath))) {
        DrawFit(item->hDC, rect, picture);
      } else {
        LoadPng(picture, kBlankCardPng);
        if (kind.blackWithoutFile) {
          FillFit(item->hDC, rect, picture, gdi::BLACKNESS);
        } else {
          DrawFit(item->hDC, rect, picture);
        }
      }
      break;
    // A layer file has no picture here; only the ground is shown.
    case kCoverageLayerFile:
      break;
    case kCoverageProtectedArea:
      if (kind.protectedArea) {
        LoadProtectedAreaPicture(picture, *block);
        DrawFit(item->hDC, rect, picture);
        break;
      }
      // On pages without the protected area, coverage 3 looks like "None": a white card.
      [[fallthrough]];
    default:
      LoadPng(picture, kBlankCardPng);
      FillFit(item->hDC, rect, picture, gdi::WHITENESS);
      break;
  }
}

// 0 stands for a missing header. The property sheet codes compared with it are negative, so it
// matches neither.
int NotifyCode(ui::LPARAM lparam) {
  const auto* header = reinterpret_cast<const ui::NMHDR*>(lparam);
  return header ? header->code : 0;
}

intptr_t LayerPage(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                   const LayerPageKind& kind) {
  switch (message) {
    case ui::WM_INITDIALOG:
      InitLayerPage(page, lparam, kind);
      return 0;
    case ui::WM_COMMAND:
      Command(page, wparam, kind);
      return 0;
    case ui::WM_NOTIFY:
      if (NotifyCode(lparam) == ui::PSN_SETACTIVE) RepaintPreview(page);
      if (NotifyCode(lparam) == ui::PSN_APPLY) {
        const intptr_t answer = Apply(page, kind);
        if (answer == ui::PSNRET_NOERROR) return 0;
        // A dialog procedure's return value says only whether the message was handled. The refusal
        // itself travels in DWLP_MSGRESULT, and without the 1 returned below the sheet would not
        // read it.
        ui::SetWindowLongPtrW(page, ui::DWLP_MSGRESULT, answer);
        return 1;
      }
      return 0;
    case ui::WM_DRAWITEM:
      DrawPreview(page, kind, reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam));
      return 0;
    case ui::WM_DESTROY:
      // The first page destroyed ends the sheet's working copy.
      TheLayerWorkingCopy().Erase(sys::GetCurrentThreadId());
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// The one table behind all five pages, created on the first call. Entries are keyed by thread id
// and hold a whole private devmode, not a single layer.
LayerWorkingCopy& TheLayerWorkingCopy() {
  // Static storage rather than the heap: a plug-in unloaded after its sheets
  // leaves no block behind.
  static LayerWorkingCopy table;
  return table;
}

void SetLayerPageTexts(ui::HWND page, uint32_t language, char16_t letter) {
  // The format call takes a string, so the letter is given a terminator of its own.
  const char16_t letter_text[] = {letter, u'\0'};
  for (const auto& [text_id, control] : kLetterTexts) {
    char16_t filled[page::kControlTextChars] = {};
    text::FormatInto(filled, page::Text(text_id, language).c_str(), letter_text);
    ui::SetDlgItemTextW(page, control, filled);
  }
  page::SetControlTexts(page, kPlainTexts, language);
}

// The lists are filled before the selections are made, since a position can only be selected once
// its entry exists. A ditherMethod of 0 gives position -1, which is no entry.
void FillLayerCombos(ui::HWND page, const settings::GraphicSettings& block, int index,
                     uint32_t language) {
  const settings::LayerRecord& record = block.layers[index];
  FillTextCombo(ui::GetDlgItem(page, kLayerCoverageList), kCoverageTexts, language);
  FillTextCombo(ui::GetDlgItem(page, kLayerColourList), kColourTexts, language);
  FillTextCombo(ui::GetDlgItem(page, kLayerHalftoneList), kHalftoneTexts, language);
  page::Select(page, kLayerCoverageList, record.coverageSource);
  page::Select(page, kLayerColourList, record.coverageColor);
  page::Select(page, kLayerHalftoneList,
               static_cast<int>(record.ditherMethod) - static_cast<int>(kFirstHalftoneMethod));
}

// Fits a picture into the item with a margin of 4 and its proportions kept. The longer side of the
// picture fills the item and the other is centred. A 136 x 85 card in an item of 300 x 200 gets
// the height 85 * 292 / 136 = 182, left 4, right 296, top (200 - 182 + 1) >> 1 = 9 and bottom 191.
// An empty picture, or an item no larger than 8 either way, gives no rectangle.
std::optional<gdi::RECT> LayerFitRect(const gdi::RECT& item, uint32_t width, uint32_t height) {
  // 64-bit values keep the product of a large picture side and the item's extent from overflowing
  // 32 bits.
  const int64_t l = item.left, t = item.top, r = item.right, b = item.bottom;
  const int64_t margins = 2 * kPreviewMargin;
  if (width == 0 || height == 0 || r - l <= margins || b - t <= margins) return std::nullopt;
  const int64_t w = width, h = height;
  int64_t left, top, right, bottom;
  // Square pictures take this branch too. A picture of 85 x 136 in the same 300 x 200 item gets
  // the width 85 * 192 / 136 = 120, from left 90 to right 210.
  if (w <= h) {
    const int64_t fit_width = w * (b - t - margins) / h;
    left = l + ((r - l - fit_width + 1) >> 1);
    right = left + fit_width;
    top = t + kPreviewMargin;
    bottom = b - kPreviewMargin;
  } else {
    const int64_t fit_height = h * (r - l - margins) / w;
    left = l + kPreviewMargin;
    right = r - kPreviewMargin;
    top = t + ((b - t - fit_height + 1) >> 1);
    bottom = top + fit_height;
  }
  return gdi::RECT{static_cast<int32_t>(left), static_cast<int32_t>(top),
                   static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
}

// Windows calls a dialog procedure with these four parameters and no room for a page kind, so each
// kind has a procedure of its own that adds its constant.
intptr_t HLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  return LayerPage(page, message, wparam, lparam, kHPage);
}
intptr_t ILayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  return LayerPage(page, message, wparam, lparam, kIPage);
}
intptr_t SLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  return LayerPage(page, message, wparam, lparam, kSPage);
}
intptr_t FLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  return LayerPage(page, message, wparam, lparam, kFPage);
}
intptr_t WLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  return LayerPage(page, message, wparam, lparam, kWPage);
}

}  // namespace qvk::driver
