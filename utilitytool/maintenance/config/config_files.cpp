#include "utilitytool/maintenance/config/config_files.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/files/file_handle.h"
#include "platform/system/max_path.h"
#include "platform/ui/dialogs/message_box.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/resources/utility_resources.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility {
namespace {

void ShowConfigMessage(const ConfigDialog& dialog, int32_t text_id) {
  ui::MessageBoxW(dialog.owner, LoadUiString(text_id), kProgramName, ui::MB_OK);
}

std::span<uint8_t> ImportImage(ConfigFileState& files, const ConfigFileKind& kind) {
  if (kind.server) return files.serverImage;
  return files.clientImage;
}

// Calls `visit(row, node)` for each row an import of `kind` takes: the
// editable rows of the import nodes of the current node table, in table
// order (a server row only when its group holds the node's group).
template <typename Visit>
void ForEachImportRow(const items::ItemDialog& items, const ConfigFileKind& kind, Visit visit) {
  for (int32_t node = 0; node < items.nodeCount; ++node) {
    const ImportNode* import = FindImportNode(kind, items.nodeCodes[size_t(node)]);
    const auto table = items.nodeTables.find(node);
    if (!import || table == items.nodeTables.end() || !table->second) continue;
    const std::span<const items::SettingItem> rows = table->second->items;
    const size_t count = std::min(rows.size(), size_t(std::max<int64_t>(table->second->count, 0)));
    for (const items::SettingItem& row : rows.first(count)) {
      if (row.kind == items::kReadOnlyEditor) continue;
      if (kind.server && (uint64_t(row.group) & import->group) == 0) continue;
      visit(row, *import);
    }
  }
}

// What an import of `image` makes of `record`: every import row's item
// copied from its node's block, and the rows' groups as the import mask.
uint64_t ImportInto(const items::ItemDialog& items, const ConfigFileKind& kind,
                    std::span<const uint8_t> image, items::SettingsRecord& record) {
  uint64_t mask = 0;
  ForEachImportRow(items, kind, [&](const items::SettingItem& row, const ImportNode& node) {
    mask |= uint64_t(row.group);
    CopyImportedItem(record, int32_t(row.key), ConfigGroupBlock(kind, image, node.group));
  });
  return mask;
}

void ApplyConfig(ConfigDialog& dialog, const ConfigFileKind& kind) {
  dialog.files.importMask =
      ImportInto(dialog.items, kind, ImportImage(dialog.files, kind), dialog.items.record);
}

// Whether the import wrote into the item's own field (an item of the import
// table may sit beside the field its row shows).
bool ImportTouchesField(const ImportedItem& imported, const items::ItemSpec& spec) {
  const items::Field& field = spec.field;
  return field.group == imported.group && imported.offset < field.offset + field.width &&
         field.offset < imported.offset + imported.width;
}

// True when every item the import wrote into `imported` holds a value its
// item accepts (HoldsAcceptedValue: its parse takes its shown text back, a
// choice item holds one of its choices).
bool ImportedValuesAccepted(const items::ItemDialog& items, const ConfigFileKind& kind,
                            const items::SettingsRecord& imported) {
  const items::ValueSource source = items::SourceOf(items);
  const items::ValueSource checked{imported, source.language, source.laminatorState,
                                   source.passwordRevealed};
  bool accepted = true;
  ForEachImportRow(items, kind, [&](const items::SettingItem& row, const ImportNode&) {
    const int32_t key = int32_t(row.key);
    const ImportedItem* item = FindImportedItem(key);
    const items::ItemSpec* spec = items::FindItemRow(key);
    if (!accepted || !item || !spec || !ImportTouchesField(*item, *spec)) return;
    accepted = items::HoldsAcceptedValue(checked, *spec, row.kind);
  });
  return accepted;
}

int ExportConfig(ConfigDialog& dialog, const ConfigFileKind& kind) {
  const std::optional<std::u16string> path = ChooseConfigFile(dialog, kind, true);
  if (!path) return 0;
  files::FileHandle file = files::FileHandle::CreateAlways(*path);
  if (!file.IsOpen()) {
    ShowConfigMessage(dialog, kTextExportFailed);
    return 0;
  }
  const std::vector<uint8_t> image = BuildConfigImage(kind, dialog.items.record);
  const bool written = file.Write(image);  // all of it, or a failure
  if (!written) ShowConfigMessage(dialog, kTextExportFailed);
  file.Close();
  return written ? 1 : 0;
}

bool ImportConfig(ConfigDialog& dialog, const ConfigFileKind& kind) {
  const std::optional<std::u16string> path = ChooseConfigFile(dialog, kind, false);
  if (!path) return false;
  dialog.files.importedFileName = *path;
  if (path->empty()) return false;
  std::vector<uint8_t> bytes(kConfigReadMaxBytes);
  {
    files::FileHandle file = files::FileHandle::OpenForReading(*path);
    if (!file.IsOpen()) return false;
    bytes.resize(file.Read(bytes));
  }
  return AcceptConfigFile(dialog, kind, bytes);
}

}  // namespace

std::u16string FileDialogFilter(std::u16string_view framework_filter) {
  std::u16string filter(framework_filter);
  std::replace(filter.begin(), filter.end(), u'|', u'\0');
  return filter;
}

std::optional<std::u16string> ChooseConfigFile(const ConfigDialog& dialog,
                                               const ConfigFileKind& kind, bool save) {
  std::array<char16_t, sys::kMaxPath> file{};
  const std::u16string initial = dialog.printerName + std::u16string(kind.initialNameSuffix);
  std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());
  const std::u16string filter = FileDialogFilter(kind.filter);
  const std::u16string extension(kind.defaultExtension);
  ui::OPENFILENAMEW request;
  request.hwndOwner = dialog.owner;
  request.lpstrFilter = filter.c_str();
  request.lpstrFile = file.data();
  request.nMaxFile = uint32_t(file.size());
  request.lpstrDefExt = extension.c_str();
  // The framework's dialog of the newer style opens only files and folders
  // that exist: its open dialog has both checks by default.
  request.Flags = kConfigFileDialogFlags |
                  (save ? 0u : ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST);
  const bool chosen = save ? ui::GetSaveFileNameW(&request) : ui::GetOpenFileNameW(&request);
  if (!chosen) return std::nullopt;
  return std::u16string(file.data());
}

int ExportClientConfig(ConfigDialog& dialog) { return ExportConfig(dialog, kClientConfigKind); }
int ExportServerConfig(ConfigDialog& dialog) { return ExportConfig(dialog, kServerConfigKind); }
bool ImportClientConfig(ConfigDialog& dialog) { return ImportConfig(dialog, kClientConfigKind); }
bool ImportServerConfig(ConfigDialog& dialog) { return ImportConfig(dialog, kServerConfigKind); }

bool AcceptConfigFile(ConfigDialog& dialog, const ConfigFileKind& kind,
                      std::span<const uint8_t> bytes) {
  if (!IsConfigFile(kind, bytes)) {
    ShowConfigMessage(dialog, kTextImportRefused);
    return false;
  }
  items::SettingsRecord imported = dialog.items.record;
  const uint64_t mask = ImportInto(dialog.items, kind, bytes, imported);
  if (!ImportedValuesAccepted(dialog.items, kind, imported)) {
    ShowConfigMessage(dialog, kTextImportRefused);
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), ImportImage(dialog.files, kind).begin());
  dialog.items.record = imported;
  dialog.files.importMask = mask;
  return true;
}

void ApplyClientConfig(ConfigDialog& dialog) { ApplyConfig(dialog, kClientConfigKind); }
void ApplyServerConfig(ConfigDialog& dialog) { ApplyConfig(dialog, kServerConfigKind); }

void CopyImportedItem(items::SettingsRecord& record, int32_t key, std::span<const uint8_t> block) {
  const ImportedItem* item = FindImportedItem(key);
  if (!item) return;
  const std::span<uint8_t> target = record.Block(item->group);
  const size_t end = size_t(item->offset) + item->width;
  if (end > block.size() || end > target.size()) return;
  std::copy_n(block.begin() + item->offset, item->width, target.begin() + item->offset);
}

}  // namespace qvk::utility
