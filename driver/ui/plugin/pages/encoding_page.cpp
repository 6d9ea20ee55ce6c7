/*
 * Edits the parts of the stripe markers and the coercivity in the private record, and starts the
 * card-encoding tool. The window procedure keeps the sheet's context at WM_INITDIALOG, fills the
 * controls, and passes later messages on to the command and notify handlers. A keystroke arrives
 * as EN_CHANGE: its handler takes the text if it differs and fits, and stores it through a
 * SetTrack function that also rebuilds the affected markers. Start parts share one field's space,
 * so storing one also resets the limits of the edits.
 */
#include "driver/ui/plugin/pages/encoding_page.h"

#include <algorithm>
#include <optional>
#include <string>

#include "driver/settings/job_records.h"
#include "driver/settings/settings.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/pages/dialog_helpers.h"
#include "driver/ui/plugin/pages/page_controls.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/ui/toollaunch/tool_launch.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace encoding {
namespace {

using settings::PrivateDevmode;

constexpr uint32_t kEncodingPageIndex = 5;

// {text id, control id} of the labels the page sets.
constexpr std::pair<int32_t, int> kEncodingControlTexts[] = {
    {55, 1632}, {56, 1633}, {59, 1636}, {60, 1641}, {61, 1651}, {62, 1637},
    {62, 1642}, {62, 1652}, {63, 1639}, {63, 1644}, {63, 1654}, {64, kEncodingToolButton},
};
// The order is that of the stored values: 0 is LoCo and 1 is HiCo.
constexpr int32_t kCoercivityTexts[] = {65, 66};

// The start characters stand in all three start markers, so the longest sentinel decides how much
// room they have. Sentinels of 1, 1 and 200 characters leave 259 - 200 = 59.
size_t LongestStartSentinel(const PrivateDevmode& record) {
  size_t longest = 0;
  for (const auto& sentinel : record.StartSentinels)
    longest = std::max(longest, text::View(sentinel).size());
  return longest;
}

// What a start marker may still take: the edits refuse the keystroke that
// would pass it. A limit of 0 would lift the limit: 1 is the least, and the
// handlers refuse what does not fit.
void LimitEdits(ui::HWND page, const PrivateDevmode& record) {
  // Capping `taken` first keeps the unsigned subtraction from wrapping: 300 taken gives 259 - 259
  // = 0, which is then raised to 1.
  const auto limit = [](size_t taken) {
    return static_cast<ui::WPARAM>(
        std::max<size_t>(1, kMarkerChars - std::min(taken, kMarkerChars)));
  };
  page::SendItem(page, kStartCharactersEdit, ui::EM_LIMITTEXT, limit(LongestStartSentinel(record)),
                 0);
  for (const int edit : kStartSentinelEdits)
    page::SendItem(page, edit, ui::EM_LIMITTEXT, limit(text::View(record.TrackPrefix).size()), 0);
  // An end marker is the sentinel alone, so this limit does not depend on the record.
  for (const int edit : kEndSentinelEdits)
    page::SendItem(page, edit, ui::EM_LIMITTEXT, kMarkerChars, 0);
}

// The edit's text when it differs from `stored` and fits beside `beside`
// characters; a text that does not fit is refused: the edit shows `stored`
// again (its change notice then finds the stored text).
std::optional<std::u16string> ChangedText(ui::HWND page, int edit, std::u16string_view stored,
                                          size_t beside) {
  const std::u16string typed = ui::GetDlgItemTextW(page, edit);
  // Also ends the notices raised when the page itself sets an edit to the stored text; without it,
  // opening the page would mark the sheet changed.
  if (typed == stored) return std::nullopt;
  // The edit limit does not hold back text set by the program, so the length is checked here too:
  // 100 characters beside 200 make 300, more than 259.
  if (typed.size() + beside > kMarkerChars) {
    ui::SetDlgItemTextW(page, edit, stored);
    return std::nullopt;
  }
  return typed;
}

void StartCharactersChanged(ui::HWND page, PrivateDevmode& record) {
  const auto typed = ChangedText(page, kStartCharactersEdit, text::View(record.TrackPrefix),
                                 LongestStartSentinel(record));
  if (!typed) return;
  SetTrackStartCharacters(&record, *typed);
  // Longer start characters leave the start sentinels less room, and shorter ones give it back.
  LimitEdits(page, record);
  page::Changed(page);
}

// `track` indexes the edits and the record's arrays alike and must be 0 to 2; OnCommand passes
// only what TrackOf has found.
void StartSentinelChanged(ui::HWND page, PrivateDevmode& record, int track) {
  const auto typed =
      ChangedText(page, kStartSentinelEdits[track], text::View(record.StartSentinels[track]),
                  text::View(record.TrackPrefix).size());
  if (!typed) return;
  SetTrackStartSentinel(&record, *typed, track);
  LimitEdits(page, record);
  page::Changed(page);
}

// Nothing shares the end marker's field, so no room is reserved and no limit needs to be set
// again.
void EndSentinelChanged(ui::HWND page, PrivateDevmode& record, int track) {
  const auto typed =
      ChangedText(page, kEndSentinelEdits[track], text::View(record.EndSentinels[track]), 0);
  if (!typed) return;
  SetTrackEndSentinel(&record, *typed, track);
  page::Changed(page);
}

void Initialise(ui::HWND page, SheetContext* context) {
  PrivateDevmode& record = *context->privateDm;
  const uint32_t language = page::LanguageOf(context);
  for (int strip = kFrameStripFirst; strip <= kFrameStripLast; ++strip)
    pages::RemoveClientEdge(page, strip);
  page::SetControlTexts(page, kEncodingControlTexts, language);
  LimitEdits(page, record);
  // Each set text raises EN_CHANGE; the handlers find the stored text.
  ui::SetDlgItemTextW(page, kStartCharactersEdit, text::View(record.TrackPrefix));
  for (int t = 0; t < settings::kTrackCount; ++t) {
    ui::SetDlgItemTextW(page, kStartSentinelEdits[t], text::View(record.StartSentinels[t]));
    ui::SetDlgItemTextW(page, kEndSentinelEdits[t], text::View(record.EndSentinels[t]));
  }
  // The list is filled before the selection is made, because the selection is by list index.
  FillTextCombo(ui::GetDlgItem(page, kCoercivityList), kCoercivityTexts, language);
  page::Select(page, kCoercivityList, static_cast<int>(record.Coercivity));
}

void StartEncodingTool(SheetContext* context) { LaunchEncodingTool(page::ToolSheetOf(context)); }

// The position in the array is the track number, so both edit arrays must list the tracks in the
// same order. Control 1643 is track 1 among the start sentinels; a control that is not found gives
// -1.
template <size_t N>
int TrackOf(const int (&edits)[N], int control) {
  const auto found = std::find(std::begin(edits), std::end(edits), control);
  return found == std::end(edits) ? -1 : static_cast<int>(found - std::begin(edits));
}

void OnCommand(ui::HWND page, SheetContext* context, int control, uint16_t code) {
  PrivateDevmode& record = *context->privateDm;
  if (code == ui::EN_CHANGE) {
    if (control == kStartCharactersEdit) {
      StartCharactersChanged(page, record);
    } else if (const int start = TrackOf(kStartSentinelEdits, control); start >= 0) {
      StartSentinelChanged(page, record, start);
    } else if (const int end = TrackOf(kEndSentinelEdits, control); end >= 0) {
      EndSentinelChanged(page, record, end);
    }
    return;
  }
  if (control == kCoercivityList && code == ui::CBN_SELCHANGE) {
    const int item = page::Selection(page, kCoercivityList);
    // A negative item means that nothing is selected. Choosing the stored value again leaves the
    // sheet unchanged.
    if (item < 0 || static_cast<uint32_t>(item) == record.Coercivity) return;
    record.Coercivity = static_cast<uint32_t>(item);
    page::Changed(page);
  } else if (control == kEncodingToolButton && code == ui::BN_CLICKED) {
    StartEncodingTool(context);
  }
}

intptr_t OnNotify(ui::HWND page, SheetContext* context, const ui::NMHDR* header) {
  if (!header) return 0;
  switch (header->code) {
    case ui::PSN_SETACTIVE:
      return page::PageShown(page, context, kEncodingPageIndex);
    case ui::PSN_APPLY:
      return page::AnswerApply(page, context);
    case ui::PSN_HELP:
      ShowDriverHelp(page);
      return 1;
    default:
      return 0;
  }
}

}  // namespace
}  // namespace encoding

// Unlike the page, which refuses a text that is too long, this cuts it to 259 characters. All
// three start markers begin with these characters, so all three are rebuilt.
void SetTrackStartCharacters(settings::PrivateDevmode* record, std::u16string_view text) {
  text::CopyBounded(record->TrackPrefix, text.substr(0, encoding::kMarkerChars));
  for (int t = 0; t < settings::kTrackCount; ++t) settings::BuildTrackStartMarker(*record, t);
}

// The caller keeps `i` within 0 to 2; it is not checked here. The other tracks' markers do not
// contain this sentinel and stay as they are.
void SetTrackStartSentinel(settings::PrivateDevmode* record, std::u16string_view text, int i) {
  text::CopyBounded(record->StartSentinels[i], text);
  settings::BuildTrackStartMarker(*record, i);
}

void SetTrackEndSentinel(settings::PrivateDevmode* record, std::u16string_view text, int i) {
  text::CopyBounded(record->EndSentinels[i], text);
  settings::BuildTrackEndMarker(*record, i);
}

intptr_t EncodingPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (message == ui::WM_INITDIALOG) {
    // The context has to be kept before ContextOf can find it. Without a private record the
    // controls stay unfilled, and later messages are answered with 0.
    KeepPageContext(page, lparam);
    SheetContext* context = page::ContextOf(page);
    if (context && context->privateDm) encoding::Initialise(page, context);
    return 1;
  }
  SheetContext* context = page::ContextOf(page);
  // Handled ahead of the context check, so that the tool is ended even for a page that has no
  // context or no private record.
  if (message == ui::WM_DESTROY) {
    // The tool started from this page's thread ends with it (a bounded wait).
    EndThreadTool(EncodingToolRegistry());
    return 0;
  }
  if (!context || !context->privateDm) return 0;
  return page::DispatchPageMessage(page, context, message, wparam, lparam,
                                   {&encoding::OnCommand, &encoding::OnNotify,
                                    encoding::kFrameStripFirst, encoding::kFrameStripLast});
}

}  // namespace qvk::driver
