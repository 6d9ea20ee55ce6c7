#pragma once
// Export and import of the configuration files (config_file.h) for the main
// dialog's Export Config (5) and Import Config (4) buttons.
//
// Export writes the mode's groups of the settings record as they are, into a
// file created for its owner only (it carries the WiFi password in the
// clear): nonzero only when every byte was written, else text 691 "Export
// Failed". Import copies the items of a file into the record and notes their
// groups in the import group mask; the next Write sends them. A file that is
// not of the mode's kind, or that holds a value one of its items refuses (its
// range, checked by the item's codec, or a choice the item does not have),
// is refused with text 690 and changes nothing but the imported file name:
// the import is built on a copy of the record, taken only when every item
// passes. Messages are plain boxes captioned with the program's name.
//
// The routines keep no state of their own: what they change is the dialog's
// (ConfigFileState and the ItemDialog's record).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui/dialogs/file_dialog.h"
#include "utilitytool/maintenance/config/config_file.h"
#include "utilitytool/maintenance/items/item_dialog.h"

namespace qvk::utility {

inline constexpr int32_t kTextImportRefused = 690;
inline constexpr int32_t kTextExportFailed = 691;
// Both file dialogs: no read-only box, a prompt before an existing file is
// replaced (the framework's dialogs in their newer style).
inline constexpr uint32_t kConfigFileDialogFlags = ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT;

// The main dialog's part that the configuration files keep.
struct ConfigFileState {
  ClientConfigImage clientImage{};  // the last accepted file of each kind
  ServerConfigImage serverImage{};
  uint64_t importMask = 0;
  std::u16string importedFileName;  // the bound text of 1037
};

// What the routines reach of the main dialog.
struct ConfigDialog {
  items::ItemDialog& items;  // the record, the node table and rows of the mode, the registry
  ConfigFileState& files;
  std::u16string printerName;
  ui::HWND owner = nullptr;  // of the file dialogs and the message boxes
};

// The filter as the framework's dialogs take it ("a|b||") as the file
// dialog takes it: each '|' a zero unit.
std::u16string FileDialogFilter(std::u16string_view framework_filter);
// Shows the save (or open) dialog of `kind`, starting at the printer's name
// with the kind's extension; the chosen path, or nullopt for Cancel.
std::optional<std::u16string> ChooseConfigFile(const ConfigDialog& dialog,
                                               const ConfigFileKind& kind, bool save);

int ExportClientConfig(ConfigDialog& dialog);
int ExportServerConfig(ConfigDialog& dialog);
bool ImportClientConfig(ConfigDialog& dialog);
bool ImportServerConfig(ConfigDialog& dialog);

// The import of a file's bytes as read (at most kConfigReadMaxBytes), after
// the file dialog: true when accepted and applied; a refusal has shown text
// 690 and left the image, the record and the mask as they were.
bool AcceptConfigFile(ConfigDialog& dialog, const ConfigFileKind& kind,
                      std::span<const uint8_t> bytes);

// The import mask cleared, then every editable row of the mode's import
// nodes copied from its node's block in the import image, its group added
// to the mask (server rows only when their group holds the node's group).
void ApplyClientConfig(ConfigDialog& dialog);
void ApplyServerConfig(ConfigDialog& dialog);
// Copies imported item `key` from `block` (its group's block in an import
// image) into `record`; other keys do nothing.
void CopyImportedItem(items::SettingsRecord& record, int32_t key, std::span<const uint8_t> block);

}  // namespace qvk::utility
