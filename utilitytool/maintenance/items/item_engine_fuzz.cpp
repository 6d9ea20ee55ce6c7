// Fuzz target: printer bytes in every block and the legacy area, and a typed
// cell text, through the show and parse direction of every registered item
// and the value list of every node of both layouts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_tree.h"
#include "utilitytool/maintenance/items/value_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk::utility::items;
  FuzzedDataProvider input(data, size);
  DetachedItemView view;
  ItemDialog dialog(view);
  dialog.language = input.ConsumeBool() ? 2052 : 1033;
  InitSettingItems(dialog);
  const std::string text = input.ConsumeRandomLengthString(96);
  for (char c : text)
    view.typed.push_back(char16_t(static_cast<unsigned char>(c) | (c < 0 ? 0x4E00 : 0)));
  dialog.laminatorState = input.ConsumeIntegral<uint32_t>();
  dialog.passwordRevealed = input.ConsumeBool();
  dialog.recordValid = 1;
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  for (size_t i = 0; i < bytes.size() && i < dialog.record.blocks.size(); ++i)
    dialog.record.blocks[i] = bytes[i];
  for (size_t i = 0; i < bytes.size() && i < dialog.record.legacy.size(); ++i) {
    dialog.record.legacy[i] = bytes[bytes.size() - 1 - i];
  }
  for (const bool server : {false, true}) {
    dialog.serverLayout = server;
    BuildNodeDescriptions(dialog);
    MapNodeParameterBlocks(dialog);
    dialog.nodeRows.clear();
    for (int32_t node = 0; node < dialog.nodeCount; ++node) {
      dialog.currentNode = node;
      FillItemList(dialog, node);
      RefreshItemList(dialog, node);
    }
  }
  dialog.nodeRows[0].assign(1, ItemRow{u"x", {}, {}, {}});
  dialog.currentNode = 0;
  for (const auto& [key, entry] : dialog.registry) {
    CallItemHandler(dialog, key, 0, kShow);
    CallItemHandler(dialog, key, 0, kParse);
    CallItemHandler(dialog, key, 5, kParse);  // a row the node does not have
  }
  uint8_t b[6];
  ParseDottedAddress(view.typed, &b[0], &b[1], &b[2], &b[3]);
  ParseMacAddress(view.typed, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  return 0;
}
