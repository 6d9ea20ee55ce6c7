#pragma once
// The golden listing of the item rows: one line per registered item (key,
// name, field, input rule, shown as, unit), in registration order. A test
// compares it with item_listing.txt, so every change of the data shows in
// review.
#include <string>

#include "utilitytool/maintenance/items/item_dialog.h"

namespace qvk::utility::items {

// UTF-8 text; names from the dialog's text map.
std::string ItemListing(const ItemDialog& dialog);

}  // namespace qvk::utility::items
