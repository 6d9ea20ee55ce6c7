#include "utilitytool/maintenance/items/item_dialog.h"

namespace qvk::utility::items {
ItemListView& NullItemListView() {
  static NullItemView view;  // holds nothing: shared by every ItemDialog without a list
  return view;
}

std::vector<ItemRow>* ItemDialog::CurrentRows() {
  const auto rows = nodeRows.find(currentNode);
  return rows == nodeRows.end() ? nullptr : &rows->second;
}

ItemRow* ItemDialog::CurrentRow(int row) {
  std::vector<ItemRow>* rows = CurrentRows();
  if (!rows || row < 0 || size_t(row) >= rows->size()) return nullptr;
  return &(*rows)[size_t(row)];
}

}  // namespace qvk::utility::items
