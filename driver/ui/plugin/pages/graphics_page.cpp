/*
 * Runs the front and back graphics pages with one set of handlers, finding the block of the
 * private record to edit from the page's place in the sheet. Two tables drive most controls:
 * bindings move values between controls and block, and enabling rules derive from the block what
 * can be used. A store changes the block first, then reruns the rules and repaints the picture its
 * row names, and marks the sheet changed. Pictures are drawn from the block, so invalidating them
 * is enough. The side dialogs read the page number from the shared context, so it is set before
 * they open.
 */
#include "driver/ui/plugin/pages/graphics_page.h"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "driver/settings/ribbons.h"
#include "driver/settings/settings.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/shared/helpers/system_helpers.h"
#include "driver/ui/plugin/dialogs/black_detail.h"
#include "driver/ui/plugin/dialogs/layer_sheet.h"
#include "driver/ui/plugin/dialogs/side_color_dialogs.h"
#include "driver/ui/plugin/dialogs/unit_dialog.h"
#include "driver/ui/plugin/pages/dialog_helpers.h"
#include "driver/ui/plugin/pages/page_bindings.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/pages/side_blocks.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/process/activation_context.h"
#include "platform/process/dialog_resource.h"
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

namespace graphics {
namespace {

using page::BindKind;
using page::Changed;
using page::Check;
using page::Checked;
using page::Enable;
using page::Field;
using settings::GraphicSettings;
using settings::PrivateDevmode;

constexpr int16_t kOneSided = 1;         // DMDUP_SIMPLEX
constexpr int16_t kLandscape = 2;        // DMORIENT_LANDSCAPE
constexpr uint8_t kSharedPanelMode = 1;  // "RibbonMode" 1
// Size of the stack buffer for a chosen picture; BrowseForFile puts at most 255 characters and a
// terminator into it.
constexpr uint32_t kPathBufferChars = 260;

// {text id, control id} of the 24 texts the page sets.
constexpr std::pair<int32_t, int> kGraphicsControlTexts[] = {
    {77, 1586},
    {78, kColorRadio},
    {79, kMonoRadio},
    {80, kBlackMethodLabel},
    {81, kKOnlyRadio},
    {82, kYmcAndKRadio},
    {83, kYmcRadio},
    {84, 1523},
    {85, kHalftoneButton},
    {86, kBlackOptionsButton},
    {87, kColorSettingButton},
    {88, kGammaButton},
    {89, 1588},
    {90, kWatermarkUsedRadio},
    {91, kWatermarkUnusedRadio},
    {92, kLayerSheetButton},
    {93, 1589},
    {94, kWholeSideRadio},
    {95, kProtectedAreaRadio},
    {4, kBrowseButton},
    {96, 103},
    {97, kRotateBox},
    {38, kUnitButton},
    {39, kResetButton},
};
constexpr int32_t kProtectedKindTexts[] = {101, 102, 103, 5};
constexpr int32_t kTwiceTransferTexts[] = {98, 99, 100};

// ---- The enabling table ----

bool ColourWithK(const GraphicSettings& b) {
  // printMode is 0 for colour and 1 for monochrome, the values the two radios store.
  return b.printMode == 0 && b.blackPanelAvailable != 0;
}
// With blackByYmc as the only flag set the button is off; one of the two methods that use the K
// panel has to be set.
bool BlackOptionsOffered(const GraphicSettings& b) {
  return ColourWithK(b) && (b.blackByK != 0 || b.blackByYmcK != 0);
}
// Asks which panels there are, not which mode is chosen. kColorRadio hangs on this rule, so it
// stays usable in monochrome and a person can switch back.
bool ColourAndK(const GraphicSettings& b) {
  return b.colorPanelsAvailable != 0 && b.blackPanelAvailable != 0;
}
// In shared-panel mode the pair is on only while layers are used, so they can be turned off but
// not on again. With ribbonMode 1 and layersUsed 1, a click on kWatermarkUnusedRadio stores 0, the
// rules rerun, and both radios go grey.
bool WatermarkSwitchable(const GraphicSettings& b, const EnablingFacts& f) {
  return f.ribbonClass != -1 && (f.ribbonMode != kSharedPanelMode || b.layersUsed != 0);
}
bool LayersOffered(const GraphicSettings& b, const EnablingFacts& f) {
  return f.ribbonClass != -1 && b.layersUsed != 0;
}
bool ProtectedAreaOn(const GraphicSettings& b) { return b.protectedAreaOn == 1; }
bool UserPictureChosen(const GraphicSettings& b) {
  return b.protectedAreaOn == 1 && b.protectedAreaKind == kProtectedUserPicture;
}

constexpr int kBlackMethodControls[] = {kBlackMethodLabel, kHalftoneButton};
constexpr int kBlackOptionsControls[] = {kBlackOptionsButton};
constexpr int kBlackFlagControls[] = {kKOnlyRadio, kYmcAndKRadio, kYmcRadio};
constexpr int kColorControls[] = {kColorRadio};
constexpr int kMonoControls[] = {kMonoRadio};
constexpr int kWatermarkControls[] = {kWatermarkUsedRadio, kWatermarkUnusedRadio};
constexpr int kLayerSheetControls[] = {kLayerSheetButton};
constexpr int kProtectedKindControls[] = {kProtectedKindList};
constexpr int kBrowseControls[] = {kBrowseButton};

// Adapts a rule that needs no ribbon facts to the table's signature. The rule is a template
// argument, so each use is an ordinary function whose address can stand in a constexpr table.
template <bool (*Rule)(const GraphicSettings&)>
bool BlockOnly(const GraphicSettings& block, const EnablingFacts&) {
  return Rule(block);
}

// Each control stands in one row, so the order of the rows does not matter. A new rule for a
// control already listed has to be merged into its row, or the later row would overrule the
// earlier one.
constexpr EnablingRule kEnablingRules[] = {
    {kBlackMethodControls, &BlockOnly<ColourWithK>},
    {kBlackOptionsControls, &BlockOnly<BlackOptionsOffered>},
    {kBlackFlagControls, &BlockOnly<ColourAndK>},
    {kColorControls, &BlockOnly<ColourAndK>},
    {kMonoControls,
     [](const GraphicSettings& b, const EnablingFacts&) { return b.blackPanelAvailable != 0; }},
    {kWatermarkControls, &WatermarkSwitchable},
    {kLayerSheetControls, &LayersOffered},
    {kProtectedKindControls, &BlockOnly<ProtectedAreaOn>},
    {kBrowseControls, &BlockOnly<UserPictureChosen>},
};

// ---- The binding table ----

// What a store reruns besides repainting its picture.
constexpr uint32_t kRerunEnabling = 1;
// A bit of its own, so that one row can ask for both: 1 | 2 = 3.
constexpr uint32_t kRerunProtectedTip = 2;
constexpr uint32_t kProtectedAreaRules = kRerunEnabling | kRerunProtectedTip;

// A pair of radios shares one field and differs in the value: kColorRadio stands for printMode 0
// and kMonoRadio for 1. After the value come the picture to repaint and the rules to rerun, both
// carried out by Stored. kTwiceTransferList names neither, so its store ends with the change
// notice alone.
constexpr page::Binding<GraphicSettings> kBindings[] = {
    {kColorRadio, BindKind::Radio, Field<&GraphicSettings::printMode>(), 0, kColorFormatPicture,
     kRerunEnabling},
    {kMonoRadio, BindKind::Radio, Field<&GraphicSettings::printMode>(), 1, kColorFormatPicture,
     kRerunEnabling},
    {kWatermarkUsedRadio, BindKind::Radio, Field<&GraphicSettings::layersUsed>(), 1,
     kWatermarkPicture, kRerunEnabling, page::Store::OnChange, true},
    {kWatermarkUnusedRadio, BindKind::Radio, Field<&GraphicSettings::layersUsed>(), 0,
     kWatermarkPicture, kRerunEnabling},
    {kProtectedAreaRadio, BindKind::Radio, Field<&GraphicSettings::protectedAreaOn>(), 1,
     kProtectedPicture, kProtectedAreaRules, page::Store::OnChange, true},
    {kWholeSideRadio, BindKind::Radio, Field<&GraphicSettings::protectedAreaOn>(), 0,
     kProtectedPicture, kProtectedAreaRules},
    {kProtectedKindList, BindKind::List, Field<&GraphicSettings::protectedAreaKind>(), 0,
     kProtectedPicture, kProtectedAreaRules, page::Store::Always},
    {kTwiceTransferList, BindKind::List, Field<&GraphicSettings::twiceTransfer>()},
    {kRotateBox, BindKind::Check, Field<&GraphicSettings::rotate180>(), 1, kRotationPicture, 0,
     page::Store::Always, true},  // also unchecked after a reset
};

// ---- The page's side ----

// The page's own number, 2 or 3, from its place in the sheet; the sheet's
// active-page number for a page outside a sheet.
uint32_t OwnPageNumber(ui::HWND page, const SheetContext* context) {
  // The index counts from 0 and is -1 for a window that is not a page of the sheet. Index 1 gives
  // page 2; -1 gives 0 and is turned away by the test below.
  const auto index = ui::SendMessageW(ui::GetParent(page), ui::PSM_HWNDTOINDEX,
                                      reinterpret_cast<ui::WPARAM>(page), 0);
  const auto number = static_cast<uint32_t>(index + 1);
  if (index >= 0 && (number == kFrontGraphicsPage || number == kBackGraphicsPage)) return number;
  return context->pageIndex;
}

// The block lookup, the reset, the layer sheet and the rotation picture all get their side here,
// so they agree even when the context's active-page number belongs to another page.
std::optional<int> SideOf(ui::HWND page, const SheetContext* context) {
  return GraphicsSideOfPage(context, OwnPageNumber(page, context));
}

// The block the page edits in the sheet's record (null outside pages 2 and 3).
GraphicSettings* BlockOf(ui::HWND page, SheetContext* context) {
  const auto side = SideOf(page, context);
  return side ? &context->privateDm->Graphic[*side] : nullptr;
}

// The block the page shows: the one its stores edit, or zeros outside
// pages 2 and 3.
const GraphicSettings& ShownGraphicsBlock(ui::HWND page, SheetContext* context) {
  // Static, so that the returned reference stays valid after the call, and const, so that nothing
  // can be stored in it. Stores go through BlockOf, which gives null in this case.
  static const GraphicSettings kNoSideBlock{};
  const GraphicSettings* block = BlockOf(page, context);
  return block ? *block : kNoSideBlock;
}

// Read from the record on each call, so the rules see the ribbon as it is now and not as it was
// when the page was created.
EnablingFacts FactsOf(const SheetContext* context) {
  return {settings::GetRibbonClass(context->privateDm->Ribbon), context->privateDm->RibbonMode};
}

// ---- Controls ----

void Repaint(ui::HWND page, int control) {
  ui::InvalidateRect(ui::GetDlgItem(page, control), true);
}

// Turns controls off but never on, so on a writable sheet it has no effect. It has to follow
// whatever enables controls.
void KeepNoPermissionControlsDisabled(ui::HWND page, const SheetContext* context) {
  if (!context->readOnly) return;
  for (const int control : kNoPermissionControls) Enable(page, control, false);
}

void ApplyEnabling(ui::HWND page, const SheetContext* context, const GraphicSettings& block) {
  const EnablingFacts facts = FactsOf(context);
  for (const EnablingRule& rule : kEnablingRules) {
    // The result is applied both ways, on and off, so the table can be run again at any time and
    // gives the same state for the same block.
    const bool enabled = rule.enabled(block, facts);
    for (const int control : rule.controls) Enable(page, control, enabled);
  }
  // Has to come last: the rules know nothing of read-only sheets and may just have enabled one of
  // these controls.
  KeepNoPermissionControlsDisabled(page, context);
}

void SetProtectedTip(ui::HWND page, const SheetContext* context, const GraphicSettings& block) {
  const bool picture = UserPictureChosen(block);
  // When no user picture is chosen an empty text is passed, so the path still held in the block is
  // not offered as the tip.
  pages::AddControlToolTip(ui::GetDlgItem(page, kProtectedPicture),
                           picture ? text::View(block.protectedAreaBitmap) : u"",
                           context->shared.tooltip);
}

// The black method is three flags of which the page shows the first set.
void LoadBlackMethod(ui::HWND page, const GraphicSettings& block) {
  // With no flag set the radios keep the state they have.
  if (!block.blackByK && !block.blackByYmcK && !block.blackByYmc) return;
  // blackByYmc goes before blackByYmcK, and that before blackByK: with blackByK and blackByYmc
  // both set, kYmcRadio is checked. ColorFormatPng tests the flags in the same order, so the
  // picture matches the radio.
  const int chosen = block.blackByYmc ? kYmcRadio : block.blackByYmcK ? kYmcAndKRadio : kKOnlyRadio;
  for (const int radio : kBlackFlagControls) Check(page, radio, radio == chosen);
}

// Brings the whole page in line with the record. It serves creation, each activation and the
// reset, so a control that shows something from the block has to be loaded here.
void LoadControls(ui::HWND page, SheetContext* context) {
  const GraphicSettings& block = ShownGraphicsBlock(page, context);
  page::LoadBindings<GraphicSettings>(page, kBindings, block);
  LoadBlackMethod(page, block);
  ApplyEnabling(page, context, block);
  for (const int picture :
       {kColorFormatPicture, kWatermarkPicture, kProtectedPicture, kRotationPicture})
    Repaint(page, picture);
  SetProtectedTip(page, context, block);
}

void Initialise(ui::HWND page, SheetContext* context) {
  const uint32_t language = page::LanguageOf(context);
  for (int strip = kFrameStripFirst; strip <= kFrameStripLast; ++strip)
    pages::RemoveClientEdge(page, strip);
  page::SetControlTexts(page, kGraphicsControlTexts, language);
  // Both lists need their entries before LoadControls runs, since the bindings select among them.
  FillTextCombo(ui::GetDlgItem(page, kProtectedKindList), kProtectedKindTexts, language);
  FillTextCombo(ui::GetDlgItem(page, kTwiceTransferList), kTwiceTransferTexts, language);
  LoadControls(page, context);
  // Changes the window class, not just this window: every window of the same class loses its class
  // cursor.
  ui::SetClassLongPtrW(page, ui::GCL_HCURSOR, 0);
}

// ---- Dialogs ----

// A modal dialog of the resource library over the page, under the plug-in's
// activation context; its result, or nullopt when it could not be shown.
std::optional<intptr_t> RunDialog(ui::HWND page, uint16_t template_id, ui::DialogProc procedure,
                                  DialogRecord* record) {
  const auto dialog =
      process::LoadDialogTemplate(UiModule().resources, process::ResourceName::Id(template_id));
  // An empty result keeps a dialog that could not be shown apart from one that ended with 0.
  if (!dialog) return std::nullopt;
  // Stays active until the function returns, and so for the whole time the modal dialog is open.
  // The call is modal, which is why `record` may live on the caller's stack.
  const process::ScopedActCtx active(PageActivationContext());
  return ui::DialogBoxIndirectParamW(*dialog, page, procedure,
                                     reinterpret_cast<ui::LPARAM>(record));
}

// A side dialog: the sheet is marked changed when the dialog says it stored.
void RunSideDialog(ui::HWND page, SheetContext* context, uint16_t template_id,
                   ui::DialogProc procedure) {
  context->pageIndex = OwnPageNumber(page, context);  // the dialogs' block rule reads it
  DialogRecord record;
  record.sheet = context;
  RunDialog(page, template_id, procedure, &record);
  // The dialog's own result is not used here; the flag in the record decides.
  if (record.changed) Changed(page);
}

// The buttons of the side's dialogs.
struct SideDialog {
  int button;
  uint16_t templateId;
  intptr_t (*procedure)(ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM);
};
// OnCommand searches this table, so another dialog of the side needs only a row here.
constexpr SideDialog kSideDialogs[] = {
    {kBlackOptionsButton, kBlackDetailTemplate, &BlackDetailDialogProc},
    {kHalftoneButton, kHalftoneMethodTemplate, &HalftoneMethodDialogProc},
    {kColorSettingButton, kColorAdjustTemplate, &ColorAdjustDialogProc},
    {kGammaButton, kGammaTemplate, &GammaDialogProc},
};

// The unit dialog reports a change by a nonzero result, not by the record's flag, and the page
// number is not set for it.
void RunUnitDialog(ui::HWND page, SheetContext* context) {
  DialogRecord record;
  record.sheet = context;
  const auto result = RunDialog(page, kUnitDialogTemplate, &UnitDialogProc, &record);
  if (result && *result != 0) Changed(page);
}

void RunLayerSheet(ui::HWND page, SheetContext* context) {
  const auto side = SideOf(page, context);
  // Outside the two graphics pages there is no side to edit, so no sheet is opened.
  if (!side) return;
  context->pageIndex = OwnPageNumber(page, context);  // the layer pages' side rule reads it
  LayerSheetRequest request;
  request.sheet = context;
  OpenLayerSheet(&request, page, *side);
  if (request.changed) Changed(page);  // a layer page stored its record
  ui::SetFocus(ui::GetDlgItem(page, kLayerSheetButton));
}

// ---- Commands ----

void Reset(ui::HWND page, SheetContext* context) {
  // Replaces the block of this page's side alone; the other side and the rest of the private
  // settings are not copied from the defaults. The ribbon rules then run over the record with the
  // new block in it. The caller reloads the controls afterwards.
  const auto side = SideOf(page, context);
  if (!side) return;
  auto defaults = std::make_unique<PrivateDevmode>();
  settings::SetPrivateDefaults(nullptr, defaults.get());
  PrivateDevmode& record = *context->privateDm;
  std::memcpy(&record.Graphic[*side], &defaults->Graphic[*side], sizeof(GraphicSettings));
  settings::ApplyRibbonRules(context->publicDm, &record, &record, &record);
}

// Asks, checks the file and only then stores. A cancelled dialog or a bitmap that is turned down
// leaves the block, the picture and the sheet's state as they were.
void ChooseProtectedPicture(ui::HWND page, SheetContext* context) {
  char16_t path[kPathBufferChars] = {};
  if (!BrowseForFile(page, 0, path, kBitmapFilter)) return;
  if (!IsLayerBitmapFile(path)) {
    std::u16string message =
        text::FormatW(kNotMonochromeMessage, kLayerBitmapWidth, kLayerBitmapHeight);
    // Cut to one character less than kMessageChars.
    if (message.size() > kMessageChars - 1) message.resize(kMessageChars - 1);
    ui::MessageBoxW(page, message, page::PrinterNameOf(context), ui::MB_OK);
    return;
  }
  GraphicSettings* block = BlockOf(page, context);
  if (!block) return;
  // Cleared before the copy, so that a short path leaves no tail of a longer one behind its
  // terminator in the record.
  std::memset(block->protectedAreaBitmap, 0, sizeof(block->protectedAreaBitmap));
  text::CopyBounded(block->protectedAreaBitmap, std::u16string_view(path));
  Changed(page);
  Repaint(page, kProtectedPicture);
  SetProtectedTip(page, context, *block);
}

// After a bound control's store: its rules, its picture, the sheet's notice.
void Stored(ui::HWND page, SheetContext* context, const GraphicSettings& block,
            const page::Binding<GraphicSettings>& row) {
  // The rules are bits, so a row may run both. They read the block, which already holds the new
  // value when this is called.
  if (row.rules & kRerunEnabling) ApplyEnabling(page, context, block);
  if (row.picture) Repaint(page, row.picture);
  if (row.rules & kRerunProtectedTip) SetProtectedTip(page, context, block);
  Changed(page);
}

void ChooseBlackMethod(ui::HWND page, SheetContext* context, GraphicSettings& block, int radio) {
  // Just one of the three becomes 1: kYmcRadio gives 0, 0, 1. After a store the flags therefore
  // agree with the one radio checked.
  const uint16_t k = radio == kKOnlyRadio, ymc_k = radio == kYmcAndKRadio, ymc = radio == kYmcRadio;
  // A click on the method already stored does not mark the sheet changed.
  if (!Checked(page, radio) ||
      (block.blackByK == k && block.blackByYmcK == ymc_k && block.blackByYmc == ymc)) {
    return;
  }
  block.blackByK = k;
  block.blackByYmcK = ymc_k;
  block.blackByYmc = ymc;
  Repaint(page, kColorFormatPicture);
  // BlackOptionsOffered depends on these flags: going from kKOnlyRadio to kYmcRadio turns
  // kBlackOptionsButton off.
  ApplyEnabling(page, context, block);
  Changed(page);
}

// A control is looked up in the dialog table, then among the bindings, and last in the switch.
// Without a block for the page every command is dropped, the unit dialog's included.
void OnCommand(ui::HWND page, SheetContext* context, int control, uint16_t code) {
  GraphicSettings* block = BlockOf(page, context);
  if (!block) return;
  const bool clicked = code == ui::BN_CLICKED;
  for (const SideDialog& dialog : kSideDialogs) {
    if (control != dialog.button) continue;
    if (clicked) RunSideDialog(page, context, dialog.templateId, dialog.procedure);
    // Returns for other notices of these buttons too, so they do not reach the bindings.
    return;
  }
  // A null row goes on to the switch, which has no case for a bound control and so does nothing
  // for it.
  if (const auto* row =
          page::StoreBinding<GraphicSettings>(page, kBindings, *block, control, code)) {
    Stored(page, context, *block, *row);
    return;
  }
  switch (control) {
    case kKOnlyRadio:
    case kYmcAndKRadio:
    case kYmcRadio:
      if (clicked) ChooseBlackMethod(page, context, *block, control);
      return;
    case kBrowseButton:
      if (clicked) ChooseProtectedPicture(page, context);
      return;
    case kLayerSheetButton:
      if (clicked) RunLayerSheet(page, context);
      return;
    case kUnitButton:
      if (clicked) RunUnitDialog(page, context);
      return;
    case kResetButton:
      if (!clicked) return;
      // The order matters: the record is reset first, and the controls are then loaded from it.
      Reset(page, context);
      LoadControls(page, context);
      Changed(page);
      return;
    default:
      return;
  }
}

// ---- Showing the page ----

// A one-sided job does not print one of the two sides: its page is covered.
bool Covered(const SheetContext* context, uint32_t page_number) {
  if (!context->publicDm || PublicField(context, spool::DM_DUPLEX, kOneSided) != kOneSided) {
    return false;
  }
  // Bit 0 of UseBack names the printed side. When it is 1 the front page is covered and the back
  // page is free; when it is 0 it is the other way round.
  const bool prints_back = (context->privateDm->UseBack & 1) != 0;
  return page_number == kFrontGraphicsPage ? prints_back : !prints_back;
}

// Runs at each activation. The controls are loaded again because the record is shared with the
// rest of the sheet and may have changed since the page was last shown.
intptr_t Shown(ui::HWND page, SheetContext* context) {
  const uint32_t number = OwnPageNumber(page, context);
  ui::MoveWindow(ui::GetDlgItem(page, kParkedButton), 0, 0, 1, 1);
  LoadControls(page, context);
  const intptr_t result = page::PageShown(page, context, number);
  const bool covered = Covered(context, number);
  if (const SheetChrome* chrome = context->shared.chrome; chrome && chrome->overlay)
    ui::ShowWindow(chrome->overlay, covered ? ui::SW_SHOW : ui::SW_HIDE);
  // A covered page takes no input at all. Both the overlay and this state are set either way, so a
  // page that is no longer covered becomes usable again when it is next shown.
  ui::EnableWindow(page, !covered);
  return result;
}

intptr_t OnNotify(ui::HWND page, SheetContext* context, const ui::NMHDR* header) {
  if (!header) return 0;
  switch (header->code) {
    case ui::PSN_SETACTIVE:
      return Shown(page, context);
    case ui::PSN_APPLY:
      return page::AnswerApply(page, context);
    case ui::PSN_HELP:
      ShowDriverHelp(page);
      return 1;
    default:
      return 0;
  }
}

// ---- Pictures ----

intptr_t DrawPicture(ui::HWND page, SheetContext* context, const ui::DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  const GraphicSettings& block = ShownGraphicsBlock(page, context);
  switch (item->CtlID) {
    case kColorFormatPicture:
      return pages::DrawPngCentered(item, ColorFormatPng(block), false);
    case kWatermarkPicture:
      return pages::DrawPngCentered(
          item, block.layersUsed ? kWatermarkUsedPng : kWatermarkUnusedPng, false);
    case kProtectedPicture: {
      if (block.protectedAreaOn == 0) return pages::DrawPngCentered(item, kPlainCardPng, false);
      const uint16_t kind = block.protectedAreaKind;
      if (kind < std::size(kProtectedAreaPngs))
        return pages::DrawPngCentered(item, kProtectedAreaPngs[kind], false);
      // A kind that is neither in the picture table nor the user's own draws nothing. The table
      // test comes first, so its index stays within the array.
      if (kind != kProtectedUserPicture) return 0;
      const std::u16string_view picture = text::View(block.protectedAreaBitmap);
      // The user's picture may be chosen as the kind before a file has been picked; the plain card
      // stands in until then.
      if (picture.empty()) return pages::DrawPngCentered(item, kPlainCardPng, false);
      return pages::DrawCardPicturePreview(item, picture);
    }
    case kRotationPicture: {
      const auto side = SideOf(page, context);
      // Without public settings the orientation is 0, which RotationPng treats as portrait.
      const int16_t orientation = context->publicDm ? context->publicDm->dmOrientation : 0;
      return pages::DrawPngCentered(item,
                                    RotationPng(side.value_or(settings::kFrontSide),
                                                context->privateDm->UseBack, orientation),
                                    block.rotate180 != 0);
    }
    default:
      return 0;
  }
}

// The return value says whether the message was handled, and the answer goes through `result`,
// since 0 is a valid answer.
bool OwnMessage(ui::HWND page, SheetContext* context, ui::UINT message, ui::WPARAM,
                ui::LPARAM lparam, intptr_t* result) {
  switch (message) {
    case ui::WM_DRAWITEM:
      *result = DrawPicture(page, context, reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam));
      return true;
    case ui::WM_SHOWWINDOW:
      if (context->readOnly) {
        // The lock is applied first and kBlackOptionsButton turned on after it, so the button ends
        // up enabled on a read-only page whatever the enabling rules gave. A later run of the
        // rules does not repeat this exception.
        KeepNoPermissionControlsDisabled(page, context);
        Enable(page, kBlackOptionsButton, true);
      }
      *result = 0;
      return true;
    default:
      return false;
  }
}

constexpr page::PageHandlers kPageHandlers = {.command = &OnCommand,
                                              .notify = &OnNotify,
                                              .firstStrip = kFrameStripFirst,
                                              .lastStrip = kFrameStripLast,
                                              .initialise = &Initialise,
                                              .own = &OwnMessage};

}  // namespace
}  // namespace graphics

namespace graphics {

// The table is static, so the returned span stays valid for as long as the program runs.
std::span<const EnablingRule> EnablingRules() { return kEnablingRules; }

// Monochrome goes before the black method flags, which keep their values while it is chosen.
// Colour with no flag set shows the same picture as blackByYmcK.
uint16_t ColorFormatPng(const GraphicSettings& block) {
  if (block.printMode == 1) return kMonoPng;
  if (block.blackByYmc) return kYmcPng;
  if (block.blackByYmcK) return kYmcAndKPng;
  if (block.blackByK) return kKOnlyPng;
  return kYmcAndKPng;
}

uint16_t RotationPng(int block_side, uint16_t use_back, int16_t orientation) {
  // The front is the block whose number equals bit 0 of use_back: block 0 is the front when the
  // bit is 0 and the back when it is 1, and block 1 the reverse.
  const bool front = block_side == (use_back & 1);
  if (orientation == kLandscape) return front ? kFrontLandscapePng : kBackLandscapePng;
  return front ? kFrontPortraitPng : kBackPortraitPng;
}

}  // namespace graphics

// Serves both graphics pages; they differ only by the page number worked out from the window.
intptr_t GraphicsPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  return page::PageProcedure(page, message, wparam, lparam, graphics::kPageHandlers);
}

}  // namespace qvk::driver
