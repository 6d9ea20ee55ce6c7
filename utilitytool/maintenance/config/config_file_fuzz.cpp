// Fuzzes the import of a configuration file's bytes in both modes: the kind
// and marker checks, the copy of the items and the check of their values;
// a refused file must leave the record as it was.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/testing/fuzz_check.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "utilitytool/maintenance/config/config_files.h"
#include "utilitytool/maintenance/items/item_tree.h"
#include "utilitytool/maintenance/items/value_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk::utility;
  if (size > kConfigReadMaxBytes) size = kConfigReadMaxBytes;
  const std::span<const uint8_t> bytes(data, size);
  qvk::ui::MessageBoxStandIn boxes;
  items::DetachedItemView view;
  items::ItemDialog dialog(view);
  items::InitSettingItems(dialog);
  ConfigFileState state;
  for (const ConfigFileKind* kind : {&kClientConfigKind, &kServerConfigKind}) {
    items::SwitchItemLayout(dialog, kind->server);
    const items::SettingsRecord before = dialog.record;
    ConfigDialog config{dialog, state, u"P", nullptr};
    const bool accepted = AcceptConfigFile(config, *kind, bytes);
    qvk::test::Check(accepted || dialog.record.blocks == before.blocks);
    qvk::test::Check(!accepted || IsConfigFile(*kind, bytes));
  }
  return 0;
}
