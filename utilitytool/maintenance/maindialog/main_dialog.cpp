/*
 * Runs the dialog-thread side of the maintenance window: it sets up the controls and the state
 * shared with the worker threads, turns clicks and tree selections into reads and writes of the
 * printer's settings, and puts results back into the list. OnInitDialog creates the events first,
 * and InitSettingsSide then builds texts, node table and tree before it starts the poller. A
 * finished read comes back as kReadFinishedMessage, whose handler copies the record out under the
 * settings lock. The jobRunning flag and the idle event tell whether a job holds the controls, and
 * the initialised flag mutes tree selections while the tree is rebuilt. OnDestroy ends the pipe
 * and waits, with a limit, for the threads before the list goes.
 */
#include "utilitytool/maintenance/maindialog/main_dialog.h"

#include <algorithm>
#include <thread>

#include "driver/shared/helpers/utility_pipe_words.h"
#include "platform/gdi/cimage.h"
#include "platform/process/module.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/input.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/core/paint.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_texts.h"
#include "utilitytool/maintenance/items/item_tree.h"
#include "utilitytool/maintenance/items/value_list.h"
#include "utilitytool/maintenance/maindialog/main_dialog_internal.h"
#include "utilitytool/maintenance/password/password_dialogs.h"
#include "utilitytool/maintenance/resources/utility_resources.h"
#include "utilitytool/maintenance/startup/display_language.h"
#include "utilitytool/maintenance/texts/utility_strings.h"
#include "utilitytool/statusmonitor/job_list.h"

namespace qvk::utility {
namespace {

using ui::HWND;

constexpr int kDeviceInfoBufferSize = 256;
// Index into the device information block; the byte there feeds both shared_.connectionState and
// items_.laminatorState.
constexpr size_t kConnectionStateByte = 33;
constexpr uint32_t kListExtendedStyles = 0x54861;
// Captions are cut to this length before they are set, so a text of 300 characters shows its first
// 255.
constexpr size_t kMaxCaptionChars = 255;
constexpr size_t kMaxCustomerCharsBytes = 127;
// The block's first two bytes are handed over apart from the text, which gives 2 + 25 + 1 = 28.
constexpr size_t kCustomerCharsLimit = 25;  // and a zero byte in the 28-byte block
constexpr int32_t kCustomerCharsTooLong = 689;
constexpr char16_t kDegreeCelsius[] = u"\u2103";
constexpr ui::WPARAM ICON_SMALL = 0;
constexpr ui::WPARAM ICON_BIG = 1;

// The captions that FillDisplayCombos replaces: {control, text id}.
struct Caption {
  int control;
  int32_t text;
};
// The order of the entries is free, since FillDisplayCombos looks up and sets each one by itself.
constexpr Caption kCaptions[] = {
    {kTreeLabel, 583},     {kListLabel, 584},       {kDescriptionLabel, 585},
    {kModeGroup, 589},     {kClientModeRadio, 590}, {kServerModeRadio, 591},
    {kEdsGroup, 592},      {kUserEdsRadio, 593},    {kFactoryEdsRadio, 594},
    {kReadButton, 587},    {kWriteButton, 586},     {kExitButton, 588},
    {kRestoreButton, 595}, {kInfoGroup, 0},         {kHeadLabel, 8},
    {kHeaterLabel, 9},     {kStatusLabel, 10},      {kCharsLabel, 599},
    {kModifyButton, 600},  {kImportedLabel, 596},   {kWritePresentRadio, 602},
    {kWriteAllRadio, 601}, {kImportButton, 597},    {kExportButton, 598},
};
// The position here becomes the index in the combo box (0 Left, 1 Center, 2 Scroll), so reordering
// the ids changes what a selected index means.
constexpr int32_t kAlignmentTexts[] = {638, 639, 640};  // Left, Center, Scroll
// Index 0 is Hide and index 1 is Show; FillDisplayCombos preselects index 1.
constexpr int32_t kShowTexts[] = {641, 642};            // Hide, Show

// The fonts: the second on the push buttons, the first on these; the third
// goes to the tree.
constexpr int kButtonFontControls[] = {kExitButton,    kReadButton,   kWriteButton,
                                       kRestoreButton, kImportButton, kExportButton};
constexpr int kTextFontControls[] = {
    kEdsGroup,         kClientModeRadio,   kServerModeRadio, kUserEdsRadio, kFactoryEdsRadio,
    kWriteAllRadio,    kWritePresentRadio, kTreeLabel,       kInfoGroup,    kHeadLabel,
    kStatusLabel,      kCharsLabel,        kHeaterLabel,     kModeGroup,    kImportedLabel,
    kDescriptionLabel, kListLabel,         kDescriptionId,   kListId};
constexpr int32_t kMainDialogArialHeight = 15;
// The nodes each tree shape opens.
constexpr int kClientExpanded[] = {0, 1};
// These are indexes into node_items_, so they must stay below the number of nodes the layout
// really has; BuildTree expands them without a check.
constexpr int kServerExpanded[] = {2};

// The services in use until set_services installs others, so that services_ can be called without
// a null test. The answers of false steer the callers past their follow-up work: OnImport leaves
// the import flag at 0, and OnDestroy neither stops nor closes a pipe.
class NullServices : public UtilityServices {
 public:
  // Needs pipeReady and pipeEnded to exist, which is why OnInitDialog creates the events before
  // InitSettingsSide makes this call.
  void StartUtilityPipe(ServicesHost& dialog) override {
    // No pipe server: as one that ended at once.
    dialog.shared().pipeReady->Set();
    // Both events are set, so a wait for the pipe's start and a wait for its end each return at
    // once.
    dialog.shared().pipeEnded->Set();
  }
  bool UtilityPipeExists(ServicesHost&) override { return false; }
  bool StopUtilityPipe(ServicesHost&) override { return false; }
  void CloseUtilityPipe(ServicesHost&) override {}
  bool ImportConfig(ServicesHost&, bool) override { return false; }
  void ExportConfig(ServicesHost&, bool) override {}
};

void Check(HWND dialog, int id, bool checked) {
  ui::CheckDlgButton(dialog, id, checked ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

void Enable(HWND dialog, int id, bool enabled) {
  ui::EnableWindow(ui::GetDlgItem(dialog, id), enabled);
}

void Show(HWND dialog, int id, bool shown) {
  ui::ShowWindow(ui::GetDlgItem(dialog, id), shown ? ui::SW_SHOW : ui::SW_HIDE);
}

void SetIcon(HWND button, uint16_t icon) {
  auto* image = gdi::LoadImageHandle(process::OwnModuleHandle(), process::ResourceName::Id(icon),
                                     gdi::IMAGE_ICON, 0, 0, 0);
  // If the icon resource cannot be loaded, the button keeps the look the template gave it.
  if (image)
    ui::SendMessageW(button, ui::BM_SETIMAGE, ui::IMAGE_ICON, reinterpret_cast<ui::LPARAM>(image));
}

// Waits for a thread's event with a limit, handling what the thread sends
// to the dialog's windows meanwhile (its last control switches).
void WaitAndReset(const std::unique_ptr<ipc::Event>& event) {
  // The events are null until OnInitDialog has made them.
  if (!event) return;
  // A plain blocking wait would stall a thread that is sending a message to one of these windows:
  // it would wait for this thread while this thread waits for its event, until the limit ran out.
  ui::WaitHandlingSends([&] { return event->IsSet(); }, kThreadEndWaitMs);
  // The event is manual reset and stays set until this call. The reset also happens when the limit
  // ran out, and the caller is not told which of the two it was.
  event->Reset();
}

}  // namespace

UtilityServices& NullUtilityServices() {
  // Built on the first call and kept until the process ends, so the pointers that dialogs hold to
  // it stay valid.
  static NullServices services;
  return services;
}

std::u16string MainWindowTitle(std::u16string_view printer_name) {
  // The UI plug-in finds a running utility by this title, so a change of its format has to be made
  // on both sides.
  return driver::UtilityToolTitle(printer_name);
}

// A template that cannot be loaded becomes an empty DialogTemplate instead of an error here. The
// list object is made now but has no window until OnInitDialog binds it to the control.
VE930DaduvarErudEve::VE930DaduvarErudEve(std::u16string printer_name, ui::HWND,
                                         printerport::PortSettings port_settings)
    : ui::Dialog(LoadUtilityTemplate(kMainDialogTemplate).value_or(ui::DialogTemplate{})),
      printer_name_(std::move(printer_name)),
      services_(&NullUtilityServices()),
      shared_(port_settings),
      list_(std::make_unique<CEditAbleListCtrl>(kListId)) {
  // The exchange code may report an error on a worker thread, so the box is posted to the dialog's
  // thread and not shown on the spot. The lambda holds a bare this, which is sound because shared_
  // is a member and goes with the dialog.
  shared_.host.showError = [this](int32_t text_id) { PostErrorBox(text_id); };
}

void VE930DaduvarErudEve::set_services(UtilityServices* services) {
  // Null puts the null services back, which keeps services_ from ever being null.
  services_ = services ? services : &NullUtilityServices();
}

ui::HTREEITEM VE930DaduvarErudEve::node_item(int node) const {
  // Valid nodes are 0 to kMaxNodes - 1, that is 0 to 14; -1 or 15 gives a null item, as does a
  // node that the present tree does not have.
  return node >= 0 && node < kMaxNodes ? node_items_[static_cast<size_t>(node)] : nullptr;
}

bool VE930DaduvarErudEve::OnInitDialog() {
  HWND window = GetSafeHwnd();
  // 1. The controls exist; the list is bound to its object.
  list_->SubclassDlgItem(window);
  // Made after the list is bound, as the view works on the window and on the list control.
  list_view_ = std::make_unique<items::DialogItemView>(window, *list_);
  items_.view = list_view_.get();
  // The item texts come in two languages here, and any id other than Chinese falls back to
  // English.
  items_.language = language_ == kLangChinese ? kLangChinese : kLangEnglish;
  // 2. The events, manual reset, not set.
  for (auto* event :
       {&shared_.readDone, &shared_.pipeEnded, &shared_.statusRequest, &shared_.pollerEnded,
        &shared_.idle, &shared_.pipeReady, &shared_.charsReaderEnded}) {
    *event = std::make_unique<ipc::Event>(ipc::Event::ResetMode::Manual, false);
  }
  // 3. Icons.
  if (auto* icon = gdi::LoadImageHandle(process::OwnModuleHandle(),
                                        process::ResourceName::Id(kApplicationIcon),
                                        gdi::IMAGE_ICON, 0, 0, 0)) {
    ui::SendMessageW(window, ui::WM_SETICON, ICON_BIG, reinterpret_cast<ui::LPARAM>(icon));
    ui::SendMessageW(window, ui::WM_SETICON, ICON_SMALL, reinterpret_cast<ui::LPARAM>(icon));
  }
  SetIcon(GetDlgItem(kRefreshButton), kPollNowIcon);
  SetIcon(GetDlgItem(kLeaveEditingButton), kLeaveEditingIcon);
  SetIcon(GetDlgItem(kSaveCharsButton), kWriteCharactersIcon);
  // 4., 5. The title; the settings lock lives in the exchange host.
  ui::SetWindowTextW(window, MainWindowTitle(printer_name_));
  // 6. The device information: too short a block stops the set-up here.
  std::array<uint8_t, kDeviceInfoBufferSize> info{};
  uint32_t length = 0;
  // A result other than 0 means that a reply came, and its length is then checked. With 0 the
  // set-up goes on and both state fields keep the values they had.
  const int32_t read = shared_.host.port.ReadDeviceId(printer_name_, info, &length);
  if (read != 0) {
    // Leaving here skips InitSettingsSide, so the pipe, the poller and the reader are not started
    // and init_completed_ stays false.
    if (length < kDeviceInfoSize) return false;
    shared_.connectionState = info[kConnectionStateByte];
    items_.laminatorState = info[kConnectionStateByte];
  }
  return InitSettingsSide();
}

bool VE930DaduvarErudEve::InitSettingsSide() {
  HWND window = GetSafeHwnd();
  // 7. Texts and the client node table.
  items::BuildItemTextMap(items_);
  items::BuildNodeDescriptions(items_);
  // shared_ keeps a copy of its own, so it must be refreshed after every BuildNodeDescriptions,
  // here and in RebuildTree; otherwise it would hold the groups of the other layout.
  shared_.allGroups = items_.allGroups;
  // 8., 9.
  if (IsPrinterBusy()) shared_.jobRunning = 1;
  services_->StartUtilityPipe(*this);
  // 10.
  FillDisplayCombos();
  items::RegisterSettingItems(items_);
  // The fonts must exist before ApplyDialogFonts and before the tree gets fonts_[2] further down.
  CreateDialogFonts();
  ApplyDialogFonts();
  // 11.
  Enable(window, kWriteAllRadio, false);
  Enable(window, kWritePresentRadio, false);
  Check(window, kClientModeRadio, true);
  Check(window, kServerModeRadio, false);
  Check(window, kUserEdsRadio, true);
  Check(window, kFactoryEdsRadio, false);
  Enable(window, kFactoryEdsRadio, false);
  // The write-all button mirrors the flag: writePresent at 0 means write all, so it is checked
  // although it is still disabled.
  Check(window, kWriteAllRadio, shared_.writePresent == 0);
  // 12., 13., 14.
  ui::ListView_SetExtendedListViewStyle(list_->GetSafeHwnd(), kListExtendedStyles);
  // A failure leaves before the poller and the customer-characters reader are started, so neither
  // has to be ended.
  if (!items::SetupItemListColumns(items_)) return false;
  items::MapNodeParameterBlocks(items_);
  // 15., 16., 17.
  ui::SendMessageW(GetDlgItem(kTreeId), ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(fonts_[2]), 1);
  BuildTree();
  items::ResetSettingsFields(items_);
  // 18. The poller and the customer-characters reader.
  StartStatusPoller();
  StartReadCustomerChars();
  // 19., 20., 21.
  shared_.initialised = 1;
  // With a job running the controls go off and stay off until the job ends. Otherwise the status
  // request is set, so that a first status is asked for at once.
  if (shared_.jobRunning) {
    SwitchControls(ControlSwitch::Disable);
  } else {
    shared_.statusRequest->Set();
  }
  Enable(window, kClearCleaningButton, false);
  Show(window, kClearCleaningButton, false);
  // Reached only when no earlier step returned false, so a true value means that the whole set-up
  // ran.
  init_completed_ = true;
  return true;
}

// To be called once per window: the combo boxes are appended to, so a second call would list their
// texts twice. RebuildTree therefore leaves it out.
void VE930DaduvarErudEve::FillDisplayCombos() {
  HWND window = GetSafeHwnd();
  for (const Caption& caption : kCaptions) {
    const char16_t* text = FindUiString(caption.text, language_);
    // An id without a text gives an empty caption, which also wipes what the template had there.
    std::u16string shown = text ? text : u"";
    if (shown.size() > kMaxCaptionChars) shown.resize(kMaxCaptionChars);
    ui::SetDlgItemTextW(window, caption.control, shown);
  }
  ui::SetDlgItemTextW(window, kHeadDegreeLabel, kDegreeCelsius);
  ui::SetDlgItemTextW(window, kHeaterDegreeLabel, kDegreeCelsius);
  HWND alignment = GetDlgItem(kAlignmentCombo);
  for (int32_t id : kAlignmentTexts) ui::ComboBox_AddString(alignment, LoadUiString(id));
  ui::SendMessageW(alignment, ui::CB_SETCURSEL, 0, 0);
  HWND show = GetDlgItem(kShowCharsCombo);
  for (int32_t id : kShowTexts) ui::ComboBox_AddString(show, LoadUiString(id));
  ui::SendMessageW(show, ui::CB_SETCURSEL, 1, 0);
}

void VE930DaduvarErudEve::CreateDialogFonts() {
  const gdi::LOGFONTW description =
      UtilityFontFor(static_cast<int>(language_), kMainDialogArialHeight);
  // The three fonts are separate handles made from one description, so they look alike until the
  // descriptions are made to differ.
  for (gdi::HFONT& font : fonts_) font = gdi::CreateFontIndirectW(&description);
}

void VE930DaduvarErudEve::ApplyDialogFonts() {
  // The handles are never deleted: they live as long as the process.
  for (int id : kButtonFontControls)
    ui::SendMessageW(GetDlgItem(id), ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(fonts_[1]), 1);
  for (int id : kTextFontControls)
    ui::SendMessageW(GetDlgItem(id), ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(fonts_[0]), 1);
}

// Fills node_items_ so that the index of an entry is the node number, which FindNode,
// SelectNodeZero and the expand lists rely on.
void VE930DaduvarErudEve::BuildTree() {
  HWND tree = GetDlgItem(kTreeId);
  // Old handles must go first: the client and server layouts may differ in length, and a leftover
  // handle would stand for a node that no longer exists.
  node_items_.fill(nullptr);
  const auto nodes = items::LayoutNodes(items_);
  // Bounded by both sizes, so a layout longer than kMaxNodes is cut at 15 nodes and does not write
  // past the array.
  for (size_t node = 0; node < nodes.size() && node < node_items_.size(); ++node) {
    const auto text = items_.textMap.find(nodes[node].code);
    // A parent has to come before its children in the layout, since its handle is read from
    // node_items_ while the loop is still filling it. A node without a text is still inserted,
    // with an empty label, to keep the numbering.
    const ui::HTREEITEM parent = nodes[node].parent == items::kNoParent
                                     ? ui::TVI_ROOT
                                     : node_items_[static_cast<size_t>(nodes[node].parent)];
    node_items_[node] = ui::TreeView_InsertItem(
        tree, parent, text == items_.textMap.end() ? std::u16string() : text->second);
  }
  for (int node : items_.serverLayout ? std::span<const int>(kServerExpanded)
                                      : std::span<const int>(kClientExpanded)) {
    ui::TreeView_Expand(tree, node_items_[static_cast<size_t>(node)], ui::TVE_EXPAND);
  }
}

// A mode switch's rebuild: the node table, the fields, the maps, the rows
// and the tree of the layout; then node 0 is selected (which reads).
void VE930DaduvarErudEve::RebuildTree(bool server_layout) {
  // Set before the calls below, because BuildTree picks the nodes to expand by this flag.
  items_.serverLayout = server_layout ? 1 : 0;
  items::BuildNodeDescriptions(items_);
  shared_.allGroups = items_.allGroups;
  items::ResetSettingsFields(items_);
  // Emptying and refilling the tree can change the selection; with the flag at 0 those
  // notifications start no read.
  shared_.initialised = 0;
  items::MapNodeParameterBlocks(items_);
  ui::TreeView_DeleteAllItems(GetDlgItem(kTreeId));
  items_.nodeRows.clear();
  BuildTree();
  // Must come before SelectNodeZero, or the selection of node 0 would be ignored and nothing would
  // be read.
  shared_.initialised = 1;
  SelectNodeZero();
}

void VE930DaduvarErudEve::SelectNodeZero() {
  ui::TreeView_SelectItem(GetDlgItem(kTreeId), node_items_[0]);
}

// The focus to the list and back to the tree, so that an open cell editor
// closes. The tree's NM_SETFOCUS comes back here; it is not acted on again.
void VE930DaduvarErudEve::FocusListThenTree() {
  // SetFocus on the tree sends NM_SETFOCUS, which calls this method again from inside itself;
  // without the flag the two would call each other without end.
  if (refocusing_) return;
  refocusing_ = true;
  if (HWND list = list_ ? list_->GetSafeHwnd() : nullptr) ui::SetFocus(list);
  ui::SetFocus(GetDlgItem(kTreeId));
  refocusing_ = false;
}

int32_t VE930DaduvarErudEve::FindNode(ui::HTREEITEM item) const {
  // Unused entries of node_items_ are null too, so a null item would otherwise match the first of
  // them.
  if (!item) return -1;
  for (int32_t node = 0; node < items_.nodeCount && node < kMaxNodes; ++node) {
    if (node_items_[static_cast<size_t>(node)] == item) return node;
  }
  return -1;
}

void VE930DaduvarErudEve::UpdateData(bool save_and_validate) {
  if (save_and_validate) return;  // the dialog reads its controls where it needs them
  HWND window = GetSafeHwnd();
  // A copy of the texts is taken, so other threads can store new ones while the edits are being
  // filled.
  const StatusTexts texts = status_texts();
  ui::SetDlgItemTextW(window, kHeadTemperatureEdit, texts.headTemperature);
  ui::SetDlgItemTextW(window, kHeaterTemperatureEdit, texts.heaterTemperature);
  ui::SetDlgItemTextW(window, kMainStatusEdit, texts.mainStatus);
  ui::SetDlgItemTextW(window, kErrorEdit, texts.errorOrWarning);
  ui::SetDlgItemTextW(window, kImportedFileEdit, imported_file());
}

void VE930DaduvarErudEve::ResetImportDisplay() {
  // With the flag cleared, selecting a node reads from the printer again. writePresent keeps its
  // value, though its two buttons are disabled.
  shared_.importPending = 0;
  set_imported_file(u"");
  ui::SetDlgItemTextW(GetSafeHwnd(), kImportedFileEdit, u"");
  Enable(GetSafeHwnd(), kWritePresentRadio, false);
  Enable(GetSafeHwnd(), kWriteAllRadio, false);
}

bool VE930DaduvarErudEve::IsPrinterBusy() const {
  spool::PrinterHandle printer{};
  // A printer that cannot be opened counts as not busy.
  if (!spool::OpenPrinter(printer_name_, &printer)) return false;
  spool::JOB_INFO_2W* jobs = nullptr;
  spool::PRINTER_INFO_2W* info = nullptr;
  bool busy = false;
  if (statusmonitor::EnumPrinterJobs(printer, &jobs, &info,
                                     statusmonitor::JobBufferRule::UtilityTool)) {
    // The job array takes its length from info->cJobs, so both pointers are needed before the
    // loop. One job with the printing bit is enough: of three queued jobs with one printing, the
    // result is true.
    if (info && info->cJobs != 0 && jobs) {
      for (uint32_t i = 0; i < info->cJobs; ++i) {
        if (jobs[i].Status & spool::JOB_STATUS_PRINTING) busy = true;
      }
    }
    statusmonitor::FreeJobBuffer(jobs, statusmonitor::JobBufferRule::UtilityTool);
    statusmonitor::FreeJobBuffer(info, statusmonitor::JobBufferRule::UtilityTool);
  }
  spool::ClosePrinter(printer);
  return busy;
}

// Swallows keys before the dialog sees them. Escape and Enter would otherwise reach the standard
// dialog handling, which turns them into Cancel and OK. Up and Down are dropped only over the
// tree, so they do not move its selection and start a read for each step; elsewhere they work.
bool VE930DaduvarErudEve::PreTranslateMessage(const ui::MSG& msg) {
  if (msg.message == ui::WM_KEYDOWN) {
    if (msg.wParam == ui::VK_ESCAPE || msg.wParam == ui::VK_RETURN) return true;
    const bool up_down = msg.wParam == ui::VK_UP || msg.wParam == ui::VK_DOWN;
    if (up_down && msg.hwnd == GetDlgItem(kTreeId)) return true;
  }
  return ui::Dialog::PreTranslateMessage(msg);
}

bool VE930DaduvarErudEve::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                                    ui::LRESULT* result) {
  switch (message) {
    case ui::WM_COMMAND:
      // Other notifications, such as those of edits and combo boxes, are passed on as not handled.
      if (ui::HIWORD(wparam) != ui::BN_CLICKED) return false;
      OnCommand(ui::LOWORD(wparam));
      *result = 0;
      return true;
    case ui::WM_NOTIFY:
      *result = 0;
      OnNotify(*reinterpret_cast<const ui::NMHDR*>(lparam), result);
      return true;
    case WM_JOB_RUNNING:
      OnJobRunning();
      *result = 0;
      return true;
    case WM_JOB_IDLE:
      OnJobIdle();
      *result = 0;
      return true;
    case ui::WM_TIMER:
      if (wparam == kTextTimer) {
        // A window timer repeats until it is killed, so this is what makes it fire once.
        ui::KillTimer(GetSafeHwnd(), kTextTimer);
        UpdateData(false);
      }
      *result = Default(message, wparam, lparam);
      return true;
    case ui::WM_DESTROY:
      OnDestroy();
      *result = Default(message, wparam, lparam);
      return true;
    case ui::WM_CLOSE:
      ui::Dialog::OnCancel();
      *result = Default(message, wparam, lparam);
      return true;
    case kErrorBoxMessage:
      ShowErrorBox(static_cast<int32_t>(wparam));
      return true;
    case kPlainBoxMessage:
      ui::MessageBoxW(GetSafeHwnd(), LoadUiString(static_cast<int32_t>(wparam)), kProgramName,
                      ui::MB_OK);
      return true;
    // The lparam points to a function that the sender owns, so the sender has to keep it alive
    // until this call returns. The result of 1 tells that the work ran.
    case kRunMessage:
      (*reinterpret_cast<const std::function<void()>*>(lparam))();
      *result = 1;
      return true;
    case kReleaseControlsMessage:
      OnReleaseControls();
      return true;
    case kTextTimerMessage:
      ui::SetTimer(GetSafeHwnd(), kTextTimer, static_cast<uint32_t>(wparam));
      return true;
    case kReadFinishedMessage:
      // The wparam is unsigned; going through intptr_t brings a negative result such as -1 back as
      // -1.
      OnReadFinished(static_cast<int32_t>(static_cast<intptr_t>(wparam)));
      return true;
    case kWriteFinishedMessage:
      OnWriteFinished();
      return true;
    default:
      return false;
  }
}

void VE930DaduvarErudEve::OnCommand(int id) {
  HWND window = GetSafeHwnd();
  switch (id) {
    case kReadButton:
      ui::SetFocus(list_->GetSafeHwnd());
      ResetImportDisplay();
      StartReadSettings();
      break;
    case kWriteButton:
      ui::SetFocus(list_->GetSafeHwnd());
      StartWriteSettings();
      break;
    case kServerModeRadio:
      OnServerMode();
      break;
    case kClientModeRadio:
      OnClientMode();
      break;
    case kFactoryEdsRadio:
      Check(window, kFactoryEdsRadio, true);
      Check(window, kUserEdsRadio, false);
      // exchange returns the old value, so a read starts only when the choice really changes; a
      // second click on the same button reads nothing.
      if (!shared_.factoryEds.exchange(1)) StartReadSettings();
      break;
    case kUserEdsRadio:
      Check(window, kUserEdsRadio, true);
      Check(window, kFactoryEdsRadio, false);
      if (shared_.factoryEds.exchange(0)) StartReadSettings();
      break;
    case kRestoreButton:
      ResetImportDisplay();
      ui::SetFocus(list_->GetSafeHwnd());
      StartRestorePrinter();
      break;
    case kRefreshButton:
      shared_.statusRequest->Set();
      StartReadCustomerChars();
      break;
    case kExitButton:
      // Cleared before the window closes, so that late tree notifications start no new read.
      shared_.initialised = 0;
      OnCancel();
      break;
    case kModifyButton:
      OnModify();
      break;
    case kLeaveEditingButton:
      OnLeaveEditing();
      break;
    case kSaveCharsButton:
      OnSaveCustomerChars();
      break;
    case kImportButton:
      OnImport();
      break;
    case kExportButton:
      OnExport();
      break;
    case kWritePresentRadio:
      shared_.writePresent = 1;
      break;
    case kWriteAllRadio:
      shared_.writePresent = 0;
      break;
    case kClearCleaningButton:
      StartClearCleaningInfo();
      break;
    default:
      break;
  }
}

void VE930DaduvarErudEve::OnNotify(const ui::NMHDR& header, ui::LRESULT* result) {
  *result = 0;
  const int id = static_cast<int>(header.idFrom);
  if (id == kTreeId) {
    if (header.code == ui::NM_SETFOCUS) {
      FocusListThenTree();
    } else if (header.code == ui::TVN_SELCHANGEDW) {
      OnTreeSelectionChanged(reinterpret_cast<const ui::NMTREEVIEWW&>(header));
    }
  } else if (id == kListId && header.code == ui::LVN_ITEMCHANGED) {
    const auto& change = reinterpret_cast<const ui::NMLISTVIEW&>(header);
    OnListItemChanged(change.iItem, change.uNewState);
  }
}

void VE930DaduvarErudEve::OnTreeSelectionChanged(const ui::NMTREEVIEWW& change) {
  // Runs before the node changes, so that an open cell editor closes while current_node_ still
  // names the row's own node.
  FocusListThenTree();
  const bool selected = (change.itemNew.state & ui::TVIS_SELECTED) != 0;
  const bool was_selected = (change.itemOld.state & ui::TVIS_SELECTED) != 0;
  // Acts on the change from not selected to selected. Deselections, repeated states and changes
  // during a rebuild stop here.
  if (!selected || was_selected || !shared_.initialised) return;
  const int32_t node = FindNode(change.itemNew.hItem);
  if (node < 0) return;
  current_node_ = node;
  refill_ = 0;
  // A pending import must not be followed by a read, as OnReadFinished would replace the imported
  // values in items_.record by those of the printer.
  if (!shared_.jobRunning && !shared_.importPending) StartReadSettings();
  shared_.readDone->Reset();
  list_->ResetEditState();
  items::SelectItemNode(items_, node);
}

void VE930DaduvarErudEve::OnListItemChanged(int item, uint32_t new_state) {
  // A new state of 0 means that the row lost its selection and focus, so the description of the
  // old row is cleared.
  if (new_state == 0) {
    items_.view->SetDescription(u"");
    return;
  }
  const int32_t node = FindNode(ui::TreeView_GetSelection(GetDlgItem(kTreeId)));
  if (node < 0 || !items_.nodeTables.count(node)) {
    items_.view->SetDescription(u"");
    return;
  }
  items::SelectItemRow(items_, item);
}

void VE930DaduvarErudEve::OnClientMode() {
  HWND window = GetSafeHwnd();
  Check(window, kClientModeRadio, true);
  Check(window, kServerModeRadio, false);
  // Already in client mode: the two buttons have been set right, and there is nothing to rebuild.
  if (!shared_.serverMode) return;
  ResetImportDisplay();
  shared_.serverMode = 0;
  OnLeaveEditing();
  Enable(window, kModifyButton, false);
  Enable(window, kFactoryEdsRadio, false);
  // Factory values can be chosen only in server mode, so the choice falls back to user values
  // before RebuildTree starts a read.
  if (shared_.factoryEds.exchange(0)) {
    Check(window, kUserEdsRadio, true);
    Check(window, kFactoryEdsRadio, false);
  }
  RebuildTree(false);
}

void VE930DaduvarErudEve::OnServerMode() {
  HWND window = GetSafeHwnd();
  // A click that did not check the button, or one made when server mode is already on, must not
  // ask for the password again.
  if (ui::IsDlgButtonChecked(window, kServerModeRadio) != ui::BST_CHECKED || shared_.serverMode)
    return;
  ResetImportDisplay();
  // Held while the password dialog is open, so a worker that needs the settings lock waits until
  // the user has answered.
  std::unique_lock lock(shared_.host.settingsLock);
  auto password = std::make_unique<CDlgPasswordVerify>();
  password->set_language(static_cast<int>(language_));
  password->set_printer_name(printer_name_);
  const intptr_t answer = password->DoModal(window);
  if (answer != ui::IDOK_COMMAND) {
    Check(window, kClientModeRadio, true);
    Check(window, kServerModeRadio, false);
    ui::MSG pending;
    // Takes one waiting WM_COMMAND out of the queue, so that a click left over from the password
    // dialog is not acted on after the refusal.
    ui::PeekMessageW(&pending, window, ui::WM_COMMAND, ui::WM_COMMAND, ui::PM_REMOVE);
    Enable(window, kFactoryEdsRadio, false);
    if (shared_.factoryEds.exchange(0)) {
      Check(window, kFactoryEdsRadio, false);
      Check(window, kUserEdsRadio, true);
    }
    lock.unlock();
    shared_.serverMode = 0;
    return;
  }
  // Released before RebuildTree, whose selection of node 0 can start a read; the end of a read
  // takes this lock itself.
  lock.unlock();
  shared_.serverMode = 1;
  Check(window, kServerModeRadio, true);
  Check(window, kClientModeRadio, false);
  // The characters can be edited only when their group's bit is clear in the mask of unavailable
  // groups.
  Enable(window, kModifyButton, !(shared_.host.unavailableGroups.load() & kCustomerCharsGroup));
  password.reset();
  Enable(window, kFactoryEdsRadio, true);
  RebuildTree(true);
  if (shared_.recordValid) return;
  // No read has succeeded: back to client mode at once.
  Check(window, kClientModeRadio, true);
  Check(window, kServerModeRadio, false);
  Enable(window, kModifyButton, false);
  shared_.serverMode = 0;
  RebuildTree(false);
}

void VE930DaduvarErudEve::OnModify() {
  HWND window = GetSafeHwnd();
  // OnLeaveEditing undoes each of these steps, so a control added here has to be added there as
  // well.
  for (int id : {kLeaveEditingButton, kSaveCharsButton}) {
    Show(window, id, true);
    Enable(window, id, true);
  }
  Show(window, kModifyButton, false);
  Enable(window, kAlignmentCombo, true);
  Enable(window, kShowCharsCombo, true);
  SetEditReadOnly(window, kCustomerCharsEdit, false);
}

void VE930DaduvarErudEve::OnLeaveEditing() {
  HWND window = GetSafeHwnd();
  Show(window, kSaveCharsButton, false);
  Show(window, kLeaveEditingButton, false);
  Show(window, kModifyButton, true);
  Enable(window, kAlignmentCombo, false);
  Enable(window, kShowCharsCombo, false);
  SetEditReadOnly(window, kCustomerCharsEdit, true);
}

void VE930DaduvarErudEve::OnSaveCustomerChars() {
  // The characters as 8-bit text of the system code page, at most 127 bytes.
  std::string bytes = text::ToUtf8(ui::GetDlgItemTextW(GetSafeHwnd(), kCustomerCharsEdit));
  // The cut cannot let a long text through, because 127 is still above the limit of 25: 200 bytes
  // become 127 and are refused, 26 are refused, 25 pass.
  if (bytes.size() > kMaxCustomerCharsBytes) bytes.resize(kMaxCustomerCharsBytes);
  if (bytes.size() > kCustomerCharsLimit) {
    // The block holds 25 characters and a zero byte: more would be lost.
    ui::MessageBoxW(GetSafeHwnd(), LoadUiString(kCustomerCharsTooLong), kProgramName, ui::MB_OK);
    return;
  }
  StartWriteCustomerChars();
}

void VE930DaduvarErudEve::OnImport() {
  list_->EndEdit();
  // Set for OnTreeSelectionChanged, which starts no read while an import is pending, so the user
  // can look through the imported values node by node.
  shared_.importPending = services_->ImportConfig(*this, shared_.serverMode != 0) ? 1 : 0;
  if (!shared_.importPending) return;
  list_->ResetEditState();
  // The list is filled again for the node on show, since the import may have changed its values
  // without any selection change.
  items::FillItemList(items_, current_node_.load());
  items_.view->SetDescription(u"");
  Enable(GetSafeHwnd(), kWritePresentRadio, true);
  Enable(GetSafeHwnd(), kWriteAllRadio, true);
}

void VE930DaduvarErudEve::OnExport() {
  list_->EndEdit();
  // Export goes on with no import pending, so the name of the imported file and the two write
  // choices are cleared first.
  ResetImportDisplay();
  services_->ExportConfig(*this, shared_.serverMode != 0);
}

// Without the settings lock: a thread that holds it never waits for this
// thread, and this thread never waits for it here.
void VE930DaduvarErudEve::OnJobRunning() {
  for (int id : kJobRunningSet) Enable(GetSafeHwnd(), id, false);
  UpdateData(false);
  shared_.jobRunning = 1;
  shared_.idle->Reset();
}

void VE930DaduvarErudEve::OnJobIdle() {
  // A worker's end while a print job announced on the pipe runs, or the
  // job's end while a write runs: the other goes on holding the flag, the
  // idle event and the controls, and its own end releases them.
  if (shared_.pipeJob || shared_.workerJob) {
    UpdateData(false);
    return;
  }
  // Controls first, then the flag, then the event: a thread woken by idle finds jobRunning already
  // 0.
  OnReleaseControls();
  shared_.jobRunning = 0;
  UpdateData(false);
  shared_.idle->Set();
}

void VE930DaduvarErudEve::OnReleaseControls() {
  HWND window = GetSafeHwnd();
  const auto release = [&](int id, bool enabled) {
    // A control that a print job on the pipe holds is left as it is, whatever the set it belongs
    // to asks for.
    if (!HeldByPipeJob(shared_, id)) Enable(window, id, enabled);
  };
  for (int id : kJobIdleSet) release(id, true);
  // These controls need a valid record, so after a failed first read they are disabled here and
  // not released.
  for (int id : kRecordSet) release(id, shared_.recordValid != 0);
  release(kFactoryEdsRadio, shared_.serverMode != 0);
}

// ReadSettingsThread's end, on the dialog's thread: the box of a failed
// read, the record into the list, the controls.
void VE930DaduvarErudEve::OnReadFinished(int32_t result) {
  if (result == kExchangeRefused) ShowErrorBox(kTextRefused);
  if (result == kExchangeLost) ShowErrorBox(kTextConnectionLost);
  {
    // The lock covers the copy alone. It is released before the list and the controls are touched,
    // because filling them can take a while and threads wait for this lock.
    std::lock_guard lock(shared_.host.settingsLock);
    items_.record = shared_.host.record;
  }
  items_.recordValid = shared_.recordValid.load();
  items_.unavailableGroups = shared_.host.unavailableGroups.load();
  if (shared_.recordValid) SwitchControls(ControlSwitch::FollowRecord);
  // Works on the copy in items_, so the record and the masks above must be taken over first.
  items::FillItemList(items_, current_node_.load());
  // Set after the list has been filled, so whoever waits for readDone finds the new values on
  // show.
  shared_.readDone->Set();
  SwitchControls(ControlSwitch::Enable);
  shared_.reading = 0;
  // Without a valid record no group counts as read, so a later step cannot rely on an earlier full
  // read.
  if (!shared_.recordValid) shared_.allGroupsRead = 0;
}

void VE930DaduvarErudEve::ShowErrorBox(int32_t text_id) {
  ui::MessageBoxW(GetSafeHwnd(), LoadUiString(text_id), u"Error", ui::MB_OK | ui::MB_ICONERROR);
}

void VE930DaduvarErudEve::OnDestroy() {
  shared_.initialised = 0;
  // Raised before the events below are set, so that a thread woken by them can see that the window
  // is ending.
  shared_.shuttingDown = 1;
  if (!shared_.readDone) return;  // OnInitDialog made nothing to end
  // The pipe server: waited for only when it was told to end.
  if (services_->UtilityPipeExists(*this)) {
    if (services_->StopUtilityPipe(*this)) WaitAndReset(shared_.pipeEnded);
    services_->CloseUtilityPipe(*this);
  }
  // WaitAndReset has cleared the event, or no pipe ran at all; setting it lets any other waiter
  // through.
  shared_.pipeEnded->Set();
  shared_.pipeJob = 0;
  shared_.workerJob = 0;
  if (shared_.jobRunning.exchange(0)) shared_.idle->Set();
  shared_.idle->Set();  // also wakes a thread that found the flag set just now
  // Wakes the poller, which would otherwise sleep on towards its next round while the wait below
  // uses up its limit.
  shared_.statusRequest->Set();
  // Waited for only when it runs; otherwise nothing would set the event and the window would hang
  // for the whole limit.
  if (shared_.pollerRunning) WaitAndReset(shared_.pollerEnded);
  if (shared_.charsReaderRunning) WaitAndReset(shared_.charsReaderEnded);
  shared_.statusRequest->Set();
  list_->DestroyWindow();
  shared_.readDone->Set();
  // Cleared after the list window is gone, as the rows and texts shown in it come from these maps.
  items_.textMap.clear();
  items_.nodeTables.clear();
  items_.nodeItemCounts.clear();
  items_.nodeRows.clear();
  items_.visibleItems.clear();
}

void SetUiLanguage(VE930DaduvarErudEve& dialog, int32_t language_id) {
  const uint32_t language = DisplayLanguageOf(language_id);
  dialog.set_language(language);
  // The dialog looks up its captions with its own language_, while LoadUiString takes no language
  // and follows this setting. Both have to be set, or the window would mix two languages.
  SetDialogLanguage(language);
}

}  // namespace qvk::utility
