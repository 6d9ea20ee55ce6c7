// The tree view: items, expansion, selection, the notifications to the
// parent, hit-testing and painting (tree_view.h).
#include "platform/ui/controls/tree_view.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

// Added to the font's pixel size by RowHeight, so a 13-pixel font gives rows 17 pixels high.
// Painting, hit-testing and ItemRect all take the height from there and so agree on which row lies
// where.
constexpr int32_t kTreeRowPadding = 4;  // a text margin of 2 above and below
// The width of one level's column. TextLeft, the button area in HitTest and the line centres in
// PaintTreeView are all multiples or halves of it.
constexpr int32_t kIndent = kTreeIndent;
// kTextMargin (paint_internal.h) lies either side of an item's text.
constexpr int32_t kButtonSize = 9;
// TextWidth counts a UTF-16 unit from here on as a full font size wide and a lower one as half. It
// works on units, so both halves of a surrogate pair count as wide.
constexpr char16_t kTreeFirstWideChar = 0x1100;
// Zero does three jobs: the key of the invisible root in TreeState::nodes, the caret when nothing
// is selected, and the id of a null HTREEITEM. Real ids start at 1, so they can't collide with it.
constexpr uintptr_t kNoItem = 0;

// One item, linked by ids and not by pointers. `parent` and the parent's `children` list must
// always agree: Delete and Sibling look an item up in its parent's list and expect to find it. The
// order of `children` is the order on screen.
struct TreeNode {
  uintptr_t parent = kNoItem;
  std::vector<uintptr_t> children;
  std::u16string text;
  uint32_t state = 0;
  LPARAM param = 0;
};

// A tree's items; read by any thread (dumps, snapshots).
struct TreeState {
  // Not recursive, so the helpers that take a const TreeState& and don't lock (ShownRows, Sibling,
  // ItemRecord and the like) count on the caller holding it. It must be released before a message
  // goes to the parent, whose handler may well send the tree a message that locks again.
  mutable std::mutex mutex;
  std::map<uintptr_t, TreeNode> nodes;  // kNoItem: the invisible root
  // Only ever counts up, so the handle of a deleted item doesn't come to name a newer one; HasNode
  // simply fails for it.
  uintptr_t nextId = 1;
  // The selected item. TVIS_SELECTED in the node's state mirrors it, and Select changes both under
  // one lock.
  uintptr_t caret = kNoItem;
  // Creates the root's entry, which nothing erases, so nodes.at(kNoItem) works on an empty tree
  // too.
  TreeState() { nodes[kNoItem]; }
};

// A handle is the item's id cast to a pointer type, not an address, and must never be
// dereferenced. A null handle becomes kNoItem.
uintptr_t IdOf(HTREEITEM item) { return reinterpret_cast<uintptr_t>(item); }
HTREEITEM ItemOf(uintptr_t id) { return reinterpret_cast<HTREEITEM>(id); }

// The class is checked before the control's state is read as a TreeState, so a handle to some
// other kind of window gives null.
TreeState* TreeOf(HWND tree) {
  auto window = LockWindow(tree);
  if (!window || !HasClass(tree, kTreeViewClass)) return nullptr;
  return ControlState<TreeState>(window.get());
}


// A state change the parent hears of once the tree's lock is released.
struct TreeNotice {
  // The values are copied out when the change is made, so the notice can still be sent if a
  // handler deletes the item in the meantime.
  uintptr_t item = kNoItem;
  uint32_t newState = 0;
  uint32_t oldState = 0;
  LPARAM param = 0;
};

// One line of the tree as it appears on screen, copied out of the state so that layout and
// painting can go on without the lock. A row's index in the vector times RowHeight is its top.
struct ShownRow {
  uintptr_t id;
  int depth;
  bool hasChildren;
  bool expanded;
  bool selected;
  bool lastSibling;
  std::vector<bool> ancestorContinues;  // per depth above: a later sibling follows
};

// Walks the tree depth first, parents before children, and goes below an item only when it is
// expanded. `continues` works as a stack with one entry per ancestor, and each row takes a copy:
// under a root item with a later sibling, a child's row gets {true}, and a grandchild's gets a
// second entry telling whether that child has a later sibling.
void CollectShown(const TreeState& state, uintptr_t parent, int depth, std::vector<bool>& continues,
                  std::vector<ShownRow>& rows) {
  const auto& children = state.nodes.at(parent).children;
  for (size_t i = 0; i < children.size(); ++i) {
    const TreeNode& node = state.nodes.at(children[i]);
    const bool last = i + 1 == children.size();
    const bool expanded = (node.state & TVIS_EXPANDED) != 0;
    rows.push_back({children[i], depth, !node.children.empty(), expanded,
                    (node.state & TVIS_SELECTED) != 0, last, continues});
    // The expanded bit can be set on an item without children, as Insert and Expand don't look for
    // any, so both are tested.
    if (expanded && !node.children.empty()) {
      continues.push_back(!last);
      CollectShown(state, children[i], depth + 1, continues, rows);
      continues.pop_back();
    }
  }
}

// Rebuilds the whole list on each call; nothing is cached, so there is nothing to bring up to date
// after an insert or a collapse. The caller holds the lock.
std::vector<ShownRow> ShownRows(const TreeState& state) {
  std::vector<ShownRow> rows;
  std::vector<bool> continues;
  CollectShown(state, kNoItem, 0, continues, rows);
  return rows;
}

int32_t RowHeight(HWND tree) { return FontOf(tree).pixels + kTreeRowPadding; }

// An estimate from character counts, not a measurement of the drawn font. With a 12-pixel font,
// two Latin letters and one CJK character make 6 + 6 + 12 = 24, plus the margin on both sides.
// ItemRect, HitTest and the selection's fill share it, so the highlighted box is also the box that
// can be clicked.
int32_t TextWidth(HWND tree, std::u16string_view text) {
  const int32_t pixels = FontOf(tree).pixels;
  int32_t width = 0;
  for (const char16_t c : text) width += c >= kTreeFirstWideChar ? pixels : pixels / 2;
  return width + 2 * kTextMargin;
}

// Where a row's text starts: one button column per level, and one for the
// root level when root items have lines and buttons.
int32_t TextLeft(HWND tree, int depth) {
  // With the root column, depth 0 starts one kIndent in and depth 1 two; without it, depth 0
  // starts at the margin and has no room for a button.
  const bool root_column = (StyleOf(tree) & TVS_LINESATROOT) != 0;
  return (depth + (root_column ? 1 : 0)) * kIndent + kTextMargin;
}

// Tells real items from the invisible root: kNoItem is in the map but gives false here.
bool HasNode(const TreeState& state, uintptr_t id) {
  return id != kNoItem && state.nodes.count(id) != 0;
}

// Takes the header by reference because its address is what the parent receives. For a larger
// record the header must be its first member, so that the parent can cast the address back to the
// whole record. A tree without a parent sends nothing.
void Notify(HWND tree, NMHDR& header) {
  HWND parent = GetParent(tree);
  if (!parent) return;
  header.hwndFrom = tree;
  header.idFrom = static_cast<uintptr_t>(GetDlgCtrlID(tree));
  SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// Must be called without the tree's lock, since each notice is sent synchronously to the parent.
void NotifyChanges(HWND tree, const std::vector<TreeNotice>& notices) {
  for (const TreeNotice& notice : notices) {
    NMTVITEMCHANGE change;
    change.hdr.code = TVN_ITEMCHANGEDW;
    change.hItem = ItemOf(notice.item);
    change.uStateNew = notice.newState;
    change.uStateOld = notice.oldState;
    change.lParam = notice.param;
    Notify(tree, change.hdr);
  }
}

// Adds a notice only when the bits really change, so expanding an ancestor that is already open
// tells the parent nothing. The caller holds the lock, and `id` must exist.
void SetState(TreeState& state, uintptr_t id, uint32_t bits, bool on,
              std::vector<TreeNotice>& notices) {
  TreeNode& node = state.nodes.at(id);
  const uint32_t old_state = node.state;
  node.state = on ? node.state | bits : node.state & ~bits;
  if (node.state != old_state) notices.push_back({id, node.state, old_state, node.param});
}

TVITEMW ItemRecord(const TreeState& state, uintptr_t id) {
  TVITEMW item;
  item.mask = TVIF_STATE | TVIF_PARAM | TVIF_TEXT;
  // For no item, or one that has gone, the record keeps its mask and otherwise its default values.
  // Select relies on this for the old item when nothing was selected and for the new one when the
  // selection is cleared.
  if (!HasNode(state, id)) return item;
  const TreeNode& node = state.nodes.at(id);
  item.hItem = ItemOf(id);
  item.state = node.state;
  item.stateMask = ~0u;
  item.text = node.text;
  item.lParam = node.param;
  return item;
}

// An item is not its own ancestor, so collapsing the selected item itself leaves the selection
// where it is.
bool IsAncestor(const TreeState& state, uintptr_t ancestor, uintptr_t id) {
  for (uintptr_t at = state.nodes.at(id).parent; at != kNoItem; at = state.nodes.at(at).parent) {
    if (at == ancestor) return true;
  }
  return false;
}

// Selects `id` (kNoItem: none) with the notifications; false when the
// parent kept the old selection.
bool Select(HWND tree, TreeState& state, uintptr_t id, uint32_t action) {
  NMTREEVIEWW change;
  {
    std::lock_guard lock(state.mutex);
    if (id != kNoItem && !HasNode(state, id)) return false;
    // Selecting the current item again succeeds without a notification or a repaint.
    if (id == state.caret) return true;
    change.action = action;
    change.itemOld = ItemRecord(state, state.caret);
    change.itemNew = ItemRecord(state, id);
  }
  change.hdr.code = TVN_SELCHANGINGW;
  HWND parent = GetParent(tree);
  if (parent) {
    change.hdr.hwndFrom = tree;
    change.hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID(tree));
    // Sent here and not through Notify because the answer counts: anything but zero refuses the
    // change, and nothing has been altered yet. The lock is free during the call.
    if (SendMessageW(parent, WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change)))
      return false;
  }
  std::vector<TreeNotice> notices;
  {
    std::lock_guard lock(state.mutex);
    // Checked a second time because the parent's handler ran without the lock and may have deleted
    // the item. The old caret is read afresh below for the same reason.
    if (id != kNoItem && !HasNode(state, id)) return false;
    const uintptr_t old = state.caret;
    if (HasNode(state, old)) SetState(state, old, TVIS_SELECTED, false, notices);
    if (id != kNoItem) {
      // Opens each ancestor so that the selected item has a row. The item itself is not expanded,
      // which lets Expand move the selection to an item it has just collapsed without opening it
      // again.
      for (uintptr_t at = state.nodes.at(id).parent; at != kNoItem; at = state.nodes.at(at).parent)
        SetState(state, at, TVIS_EXPANDED, true, notices);
      SetState(state, id, TVIS_SELECTED, true, notices);
    }
    state.caret = id;
    // Filled anew so that TVN_SELCHANGED carries the states after the change, where
    // TVN_SELCHANGING carried those before it.
    change.itemOld = ItemRecord(state, old);
    change.itemNew = ItemRecord(state, id);
  }
  InvalidateRect(tree, true);
  // The item changes go out first and TVN_SELCHANGED last, once the new state is complete and can
  // be queried from the handler.
  NotifyChanges(tree, notices);
  change.hdr.code = TVN_SELCHANGEDW;
  Notify(tree, change.hdr);
  return true;
}

// Returns true for a known item and a valid action even when the item was already in the wanted
// state; SetState then leaves the notices empty.
bool Expand(HWND tree, TreeState& state, uintptr_t id, WPARAM action) {
  std::vector<TreeNotice> notices;
  bool select_collapsed = false;
  {
    std::lock_guard lock(state.mutex);
    if (!HasNode(state, id)) return false;
    const bool expanded = (state.nodes.at(id).state & TVIS_EXPANDED) != 0;
    // The toggle value serves as a mask over the collapse and expand bits: both set means toggle,
    // one alone means that action, and none is refused below. Other bits in the action are
    // ignored.
    const WPARAM kind = action & TVE_TOGGLE;
    const bool expand = kind == TVE_TOGGLE ? !expanded : kind == TVE_EXPAND;
    if (kind == 0) return false;
    SetState(state, id, TVIS_EXPANDED, expand, notices);
    // A collapse that hides the selected item moves the selection up to the collapsed one. It is
    // only noted here, as Select takes the lock itself and sends messages.
    select_collapsed = !expand && HasNode(state, state.caret) && IsAncestor(state, id, state.caret);
  }
  InvalidateRect(tree, true);
  NotifyChanges(tree, notices);
  if (select_collapsed) Select(tree, state, id, TVC_UNKNOWN);
  return true;
}

LRESULT Insert(TreeState& state, const TVINSERTSTRUCTW& insert) {
  std::lock_guard lock(state.mutex);
  const uintptr_t parent =
      insert.hParent == TVI_ROOT || !insert.hParent ? kNoItem : IdOf(insert.hParent);
  // An unknown parent is refused before an id is used up. A null parent and TVI_ROOT both mean the
  // top level.
  if (parent != kNoItem && !HasNode(state, parent)) return 0;
  const uintptr_t id = state.nextId++;
  TreeNode node;
  node.parent = parent;
  if (insert.item.mask & TVIF_TEXT) node.text = insert.item.text;
  if (insert.item.mask & TVIF_PARAM) node.param = insert.item.lParam;
  if (insert.item.mask & TVIF_STATE)
    node.state = insert.item.state & insert.item.stateMask & TVIS_EXPANDED;
  state.nodes[id] = std::move(node);
  auto& siblings = state.nodes.at(parent).children;
  // The end is the default, and also where the item goes when hInsertAfter is not a child of this
  // parent. With children 4, 7, 9, inserting after 4 gives 4, new, 7, 9.
  auto at = siblings.end();
  if (insert.hInsertAfter == TVI_FIRST) {
    at = siblings.begin();
  } else if (insert.hInsertAfter != TVI_LAST) {
    auto after = std::find(siblings.begin(), siblings.end(), IdOf(insert.hInsertAfter));
    if (after != siblings.end()) at = after + 1;
  }
  siblings.insert(at, id);
  return static_cast<LRESULT>(id);
}

// Removes the item and everything below it but leaves the parent's child list alone, so the caller
// must take the id out of that list. If the caret lay in the subtree, nothing is selected
// afterwards, and no notification is sent for it.
void EraseSubtree(TreeState& state, uintptr_t id) {
  for (uintptr_t child : state.nodes.at(id).children) EraseSubtree(state, child);
  if (state.caret == id) state.caret = kNoItem;
  state.nodes.erase(id);
}

LRESULT Delete(TreeState& state, HTREEITEM item) {
  std::lock_guard lock(state.mutex);
  if (item == TVI_ROOT || !item) {
    for (uintptr_t child : std::vector<uintptr_t>(state.nodes.at(kNoItem).children))
      EraseSubtree(state, child);
    // The root's node stays and only its list is emptied, because the rest of the code reads that
    // node without checking for it.
    state.nodes.at(kNoItem).children.clear();
    return 1;
  }
  const uintptr_t id = IdOf(item);
  if (!HasNode(state, id)) return 0;
  auto& siblings = state.nodes.at(state.nodes.at(id).parent).children;
  // Taken out of the parent's list first, while the node that names the parent still exists.
  siblings.erase(std::find(siblings.begin(), siblings.end(), id));
  EraseSubtree(state, id);
  return 1;
}

// Steps among the children of one parent, shown or not. Past either end it gives kNoItem, which
// reaches the caller as a null handle.
uintptr_t Sibling(const TreeState& state, uintptr_t id, int step) {
  const auto& siblings = state.nodes.at(state.nodes.at(id).parent).children;
  const auto at = std::find(siblings.begin(), siblings.end(), id);
  const auto index = (at - siblings.begin()) + step;
  if (index < 0 || index >= static_cast<ptrdiff_t>(siblings.size())) return kNoItem;
  return siblings[static_cast<size_t>(index)];
}

// Steps through the rows on screen, across levels: from an expanded item, +1 is its first child.
// An item inside a collapsed branch has no row and gives kNoItem.
uintptr_t ShownNeighbour(const TreeState& state, uintptr_t id, int step) {
  const auto rows = ShownRows(state);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id != id) continue;
    const auto index = static_cast<ptrdiff_t>(i) + step;
    if (index < 0 || index >= static_cast<ptrdiff_t>(rows.size())) return kNoItem;
    return rows[static_cast<size_t>(index)].id;
  }
  return kNoItem;
}

LRESULT NextItem(const TreeState& state, WPARAM relation, HTREEITEM item) {
  std::lock_guard lock(state.mutex);
  const uintptr_t id = IdOf(item);
  const auto& roots = state.nodes.at(kNoItem).children;
  // These relations ignore `item` and are answered before it is checked, since callers pass null
  // with them. The first visible item is the first root because rows are laid out from the top
  // without a scroll offset.
  switch (relation) {
    case TVGN_ROOT:
    case TVGN_FIRSTVISIBLE:
      return roots.empty() ? 0 : static_cast<LRESULT>(roots.front());
    case TVGN_CARET:
      return static_cast<LRESULT>(state.caret);
    default:
      break;
  }
  if (!HasNode(state, id)) return 0;
  switch (relation) {
    case TVGN_NEXT:
      return static_cast<LRESULT>(Sibling(state, id, 1));
    case TVGN_PREVIOUS:
      return static_cast<LRESULT>(Sibling(state, id, -1));
    case TVGN_PARENT:
      // For a top-level item this is kNoItem, and so null, not TVI_ROOT.
      return static_cast<LRESULT>(state.nodes.at(id).parent);
    case TVGN_CHILD: {
      const auto& children = state.nodes.at(id).children;
      return children.empty() ? 0 : static_cast<LRESULT>(children.front());
    }
    case TVGN_NEXTVISIBLE:
      return static_cast<LRESULT>(ShownNeighbour(state, id, 1));
    case TVGN_PREVIOUSVISIBLE:
      return static_cast<LRESULT>(ShownNeighbour(state, id, -1));
    default:
      return 0;
  }
}

// Answers 1 with the rectangle in client coordinates, or 0 with request.rect untouched when the
// item is unknown or hidden in a collapsed branch. At a row height of 17, the fourth row runs from
// 51 to 68.
LRESULT ItemRect(HWND tree, const TreeState& state, TreeItemRect& request) {
  std::vector<ShownRow> rows;
  std::u16string text;
  {
    std::lock_guard lock(state.mutex);
    rows = ShownRows(state);
    if (HasNode(state, IdOf(request.item))) text = state.nodes.at(IdOf(request.item)).text;
  }
  const int32_t height = RowHeight(tree);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id != IdOf(request.item)) continue;
    const auto top = static_cast<int32_t>(i) * height;
    const RECT client = GetClientRect(tree);
    if (request.textOnly) {
      // TextLeft includes the left margin and TextWidth both margins, so taking one off gives the
      // box with a margin on each side of the text.
      const int32_t left = TextLeft(tree, rows[i].depth) - kTextMargin;
      request.rect = {left, top, left + TextWidth(tree, text), top + height};
    } else {
      request.rect = {0, top, client.right, top + height};
    }
    return 1;
  }
  return 0;
}

LRESULT HitTest(HWND tree, const TreeState& state, TVHITTESTINFO& info) {
  std::vector<ShownRow> rows;
  {
    std::lock_guard lock(state.mutex);
    rows = ShownRows(state);
  }
  info.flags = TVHT_NOWHERE;
  info.hItem = nullptr;
  const int32_t height = RowHeight(tree);
  // Negative values must be turned away before the division, which rounds towards zero: y = -5 at
  // height 17 would give index 0 and hit the first row.
  if (info.pt.y < 0 || info.pt.x < 0) return 0;
  const auto index = static_cast<size_t>(info.pt.y / height);
  if (index >= rows.size()) return 0;
  const ShownRow& row = rows[index];
  std::u16string text;
  {
    std::lock_guard lock(state.mutex);
    text = state.nodes.at(row.id).text;
  }
  const int32_t text_left = TextLeft(tree, row.depth) - kTextMargin;
  const bool buttons =
      (StyleOf(tree) & TVS_HASBUTTONS) && (row.depth > 0 || (StyleOf(tree) & TVS_LINESATROOT));
  info.hItem = ItemOf(row.id);
  // The label is tested first, then the button, then whatever else lies left of the text. The
  // button's area is the full kIndent column, not just the drawn box: at depth 1 with a root
  // column it runs from kIndent up to 2 * kIndent. For a childless item that column counts as
  // indent. Right of the text nothing is hit, and the handle is cleared again.
  if (info.pt.x >= text_left && info.pt.x < text_left + TextWidth(tree, text)) {
    info.flags = TVHT_ONITEMLABEL;
  } else if (buttons && row.hasChildren && info.pt.x >= text_left - kIndent &&
             info.pt.x < text_left) {
    info.flags = TVHT_ONITEMBUTTON;
  } else if (info.pt.x < text_left) {
    info.flags = TVHT_ONITEMINDENT;
  } else {
    info.flags = TVHT_NOWHERE;
    info.hItem = nullptr;
  }
  return static_cast<LRESULT>(IdOf(info.hItem));
}

void OnClick(HWND tree, TreeState& state, LPARAM lparam) {
  TVHITTESTINFO info;
  // The words are read as signed 16-bit numbers, so 0xFFFF becomes -1 and a point left of or above
  // the client area misses, as HitTest expects.
  info.pt = {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam))),
             static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)))};
  HitTest(tree, state, info);
  // The button only opens or closes and the label only selects. A click anywhere, even on empty
  // space, then takes the focus.
  if (info.flags == TVHT_ONITEMBUTTON) {
    Expand(tree, state, IdOf(info.hItem), TVE_TOGGLE);
  } else if (info.flags == TVHT_ONITEMLABEL) {
    Select(tree, state, IdOf(info.hItem), TVC_BYMOUSE);
  }
  if (GetFocus() != tree) SetFocus(tree);
}

// Reads what it needs under the lock, then acts after releasing it, because Expand and Select lock
// for themselves. With nothing selected, only Up and Down do anything, and both select the first
// root.
void OnKey(HWND tree, TreeState& state, WPARAM key) {
  uintptr_t caret = kNoItem;
  uintptr_t target = kNoItem;
  bool has_caret = false, expanded = false, has_children = false;
  {
    std::lock_guard lock(state.mutex);
    caret = state.caret;
    has_caret = HasNode(state, caret);
    if (!has_caret) {
      const auto& roots = state.nodes.at(kNoItem).children;
      target = roots.empty() ? kNoItem : roots.front();
    } else {
      const TreeNode& node = state.nodes.at(caret);
      expanded = (node.state & TVIS_EXPANDED) != 0;
      has_children = !node.children.empty();
      if (key == VK_UP) target = ShownNeighbour(state, caret, -1);
      if (key == VK_DOWN) target = ShownNeighbour(state, caret, 1);
      // Left on a closed or childless item goes to its parent; for a top-level item that is
      // kNoItem, and nothing happens. On an open item with children it collapses instead, below.
      if (key == VK_LEFT && !(expanded && has_children)) target = node.parent;
    }
  }
  if (has_caret) {
    if (key == VK_LEFT && expanded && has_children) {
      Expand(tree, state, caret, TVE_COLLAPSE);
      return;
    }
    // Right only opens. On an item already open, or without children, it does nothing and the
    // selection stays.
    if (key == VK_RIGHT) {
      if (has_children && !expanded) Expand(tree, state, caret, TVE_EXPAND);
      return;
    }
  } else if (key != VK_UP && key != VK_DOWN) {
    return;
  }
  if (target != kNoItem) Select(tree, state, target, TVC_BYKEYBOARD);
}

void NotifyTreeFocus(HWND tree, int code) {
  NMHDR header;
  header.code = code;
  Notify(tree, header);
}

// Item messages carry the address of a record in lParam, which is read or filled in place, so it
// must be valid and must not be null. Changes to the items repaint the whole tree.
LRESULT TreeMessage(HWND tree, TreeState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TVM_INSERTITEMW: {
      const LRESULT id = Insert(state, *reinterpret_cast<const TVINSERTSTRUCTW*>(lparam));
      InvalidateRect(tree, true);
      return id;
    }
    case TVM_DELETEITEM: {
      const LRESULT done = Delete(state, reinterpret_cast<HTREEITEM>(lparam));
      InvalidateRect(tree, true);
      return done;
    }
    case TVM_EXPAND:
      return Expand(tree, state, static_cast<uintptr_t>(lparam), wparam) ? 1 : 0;
    case TVM_SELECTITEM:
      if (wparam != TVGN_CARET) return 0;
      // A null handle is kNoItem here and clears the selection; the parent is asked first, as for
      // any other change.
      return Select(tree, state, static_cast<uintptr_t>(lparam), TVC_UNKNOWN) ? 1 : 0;
    case TVM_GETNEXTITEM:
      return NextItem(state, wparam, reinterpret_cast<HTREEITEM>(lparam));
    case TVM_GETCOUNT: {
      std::lock_guard lock(state.mutex);
      // Leaves out the invisible root. Items in collapsed branches count.
      return static_cast<LRESULT>(state.nodes.size() - 1);
    }
    case TVM_GETITEMW: {
      auto* item = reinterpret_cast<TVITEMW*>(lparam);
      std::lock_guard lock(state.mutex);
      if (!HasNode(state, IdOf(item->hItem))) return 0;
      const TreeNode& node = state.nodes.at(IdOf(item->hItem));
      // Only the fields named in the mask are filled; the others keep what the caller had in them.
      if (item->mask & TVIF_TEXT) item->text = node.text;
      if (item->mask & TVIF_STATE) item->state = node.state & item->stateMask;
      if (item->mask & TVIF_PARAM) item->lParam = node.param;
      return 1;
    }
    case TVM_SETITEMW: {
      const auto* item = reinterpret_cast<const TVITEMW*>(lparam);
      {
        std::lock_guard lock(state.mutex);
        if (!HasNode(state, IdOf(item->hItem))) return 0;
        TreeNode& node = state.nodes.at(IdOf(item->hItem));
        // Text and param change without a notification to the parent. The state bits are not
        // touched here; Select and Expand change them and tell the parent.
        if (item->mask & TVIF_TEXT) node.text = item->text;
        if (item->mask & TVIF_PARAM) node.param = item->lParam;
      }
      InvalidateRect(tree, true);
      return 1;
    }
    case TVM_GETITEMRECT:
      return ItemRect(tree, state, *reinterpret_cast<TreeItemRect*>(lparam));
    case TVM_HITTEST:
      return HitTest(tree, state, *reinterpret_cast<TVHITTESTINFO*>(lparam));
    case WM_LBUTTONDOWN:
      OnClick(tree, state, lparam);
      return 0;
    case WM_KEYDOWN:
      OnKey(tree, state, wparam);
      return 0;
    case WM_SETFOCUS:
      // The selection's colours depend on the focus, so gaining or losing it needs a repaint.
      InvalidateRect(tree, true);
      NotifyTreeFocus(tree, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(tree, true);
      NotifyTreeFocus(tree, NM_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcW(tree, message, wparam, lparam);
  }
}

LRESULT TreeViewProc(HWND tree, UINT message, WPARAM wparam, LPARAM lparam) {
  return ProcWithState<TreeState>(tree, message, wparam, lparam,
                                  [](HWND t, TreeState& s, UINT m, WPARAM wp, LPARAM lp) {
                                    return TreeMessage(t, s, m, wp, lp);
                                  });
}

// Dotted, as the tree's lines are drawn.
void DottedLine(Canvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, COLORREF color) {
  // Both ends are included, so y from 10 to 16 gives dots at 10, 12, 14 and 16. The ends must come
  // in ascending order; otherwise nothing is drawn.
  for (int32_t x = x0; x <= x1; x += 2) {
    for (int32_t y = y0; y <= y1; y += 2) canvas.Point(x, y, color);
  }
}

}  // namespace

namespace {

bool PaintTreeView(Canvas& canvas, HWND tree, const RECT&, const RECT& inner) {
  TreeState* state = TreeOf(tree);
  if (!state) return false;
  std::vector<ShownRow> rows;
  std::vector<std::u16string> texts;
  {
    // Rows and texts are copied under one lock, so texts[i] always belongs to rows[i] and the
    // drawing itself needs no lock.
    std::lock_guard lock(state->mutex);
    rows = ShownRows(*state);
    for (const ShownRow& row : rows) texts.push_back(state->nodes.at(row.id).text);
  }
  const uint32_t style = StyleOf(tree);
  const bool enabled = IsWindowEnabled(tree);
  const bool focused = FocusOfOwningThread(tree) == tree;  // whichever thread paints
  const bool focus_mark = ShowsFocusMark(tree);
  const COLORREF line_color = GetSysColor(COLOR_GRAYTEXT);
  const COLORREF ink = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
  canvas.Fill(inner, GetSysColor(COLOR_WINDOW));
  const PaintFont font = FontOf(tree);
  const int32_t height = RowHeight(tree);
  const bool root_column = (style & TVS_LINESATROOT) != 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ShownRow& row = rows[i];
    const int32_t top = inner.top + static_cast<int32_t>(i) * height;
    // Rows run downwards, so once one starts below the area, the rest do too.
    if (top >= inner.bottom) break;
    const int32_t middle = top + height / 2;
    const int32_t text_left = inner.left + TextLeft(tree, row.depth);
    // Half a column left of the text box. For a root row without a root column this would fall
    // outside the tree, which is why lines and buttons also ask for own_column.
    const int32_t centre = text_left - kTextMargin - kIndent / 2;  // of this row's button column
    const bool own_column = row.depth > 0 || root_column;
    if ((style & TVS_HASLINES) && own_column) {
      // The levels above: a line passes where a later sibling follows.
      for (size_t level = root_column ? 0 : 1; level < row.ancestorContinues.size(); ++level) {
        if (!row.ancestorContinues[level]) continue;
        const int32_t x =
            inner.left + TextLeft(tree, static_cast<int>(level)) - kTextMargin - kIndent / 2;
        DottedLine(canvas, x, top, x, top + height - 1, line_color);
      }
      const bool first_root = i == 0 && row.depth == 0;
      // The row's own upright starts at the middle for the very first row, which has nothing above
      // it, and ends at the middle for a last sibling. The line after it leads across to the text.
      DottedLine(canvas, centre, first_root ? middle : top, centre,
                 row.lastSibling ? middle : top + height - 1, line_color);
      DottedLine(canvas, centre, middle, text_left - kTextMargin - 1, middle, line_color);
    }
    if ((style & TVS_HASBUTTONS) && own_column && row.hasChildren) {
      // With a size of 9 the halves are 4, so the box runs from centre - 4 up to but not including
      // centre + 5: nine pixels with the sign in the middle.
      const RECT box = {centre - kButtonSize / 2, middle - kButtonSize / 2,
                        centre + kButtonSize / 2 + 1, middle + kButtonSize / 2 + 1};
      // Drawn after the dotted lines so that the fill covers them inside the box.
      canvas.Fill(box, GetSysColor(COLOR_WINDOW));
      canvas.Frame(box, line_color);
      canvas.Line(centre - 2, middle, centre + 2, middle, ink);
      // The horizontal stroke alone is a minus; the vertical one makes it a plus for a collapsed
      // item.
      if (!row.expanded) canvas.Line(centre, middle - 2, centre, middle + 2, ink);
    }
    const RECT text_rect = {text_left - kTextMargin, top,
                            text_left - kTextMargin + TextWidth(tree, texts[i]), top + height};
    COLORREF text_color = ink;
    // With the focus, the selection has the highlight colours. Without it, TVS_SHOWSELALWAYS keeps
    // a button-face box with ordinary ink; lacking that style, the selection isn't drawn at all.
    if (row.selected && (focused || (style & TVS_SHOWSELALWAYS))) {
      canvas.Fill(text_rect, focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
      if (focused) text_color = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    TextStyle text_style = StyleFor(font, text_color);
    text_style.verticalCenter = true;
    // The text runs on to the tree's edge: the width rule is a layout rule,
    // the drawn font may be wider.
    canvas.Text({text_left, top, inner.right, top + height}, texts[i], text_style);
    if (row.selected && focus_mark) canvas.FocusRect(text_rect);
  }
  return true;
}

// Ties the class name to its window procedure and its painter. As a namespace-scope object it is
// constructed during static initialization.
const BuiltInClass kTreeView({kTreeViewClass, TreeViewProc, PaintTreeView});

}  // namespace

// The TreeView_ helpers up to TreeView_HitTest go through SendMessageW, which returns only once
// the message is handled, so records on the stack can be passed by address. This one gives null
// when the parent is unknown.
HTREEITEM TreeView_InsertItem(HWND tree, HTREEITEM parent, std::u16string_view text,
                              HTREEITEM after) {
  TVINSERTSTRUCTW insert;
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT;
  insert.item.text = text;
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

bool TreeView_Expand(HWND tree, HTREEITEM item, WPARAM action) {
  return SendMessageW(tree, TVM_EXPAND, action, reinterpret_cast<LPARAM>(item)) != 0;
}

bool TreeView_SelectItem(HWND tree, HTREEITEM item) {
  return SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

bool TreeView_DeleteItem(HWND tree, HTREEITEM item) {
  return SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

bool TreeView_DeleteAllItems(HWND tree) { return TreeView_DeleteItem(tree, TVI_ROOT); }

HTREEITEM TreeView_GetNextItem(HWND tree, HTREEITEM item, WPARAM relation) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM TreeView_GetSelection(HWND tree) {
  // The item is null because TVGN_CARET doesn't look at it; the same holds for TVGN_ROOT below.
  return TreeView_GetNextItem(tree, nullptr, TVGN_CARET);
}
HTREEITEM TreeView_GetRoot(HWND tree) { return TreeView_GetNextItem(tree, nullptr, TVGN_ROOT); }
HTREEITEM TreeView_GetChild(HWND tree, HTREEITEM item) {
  return TreeView_GetNextItem(tree, item, TVGN_CHILD);
}
HTREEITEM TreeView_GetNextSibling(HWND tree, HTREEITEM item) {
  return TreeView_GetNextItem(tree, item, TVGN_NEXT);
}
HTREEITEM TreeView_GetParent(HWND tree, HTREEITEM item) {
  return TreeView_GetNextItem(tree, item, TVGN_PARENT);
}

std::u16string TreeView_GetItemText(HWND tree, HTREEITEM item) {
  TVITEMW record;
  record.mask = TVIF_TEXT;
  record.hItem = item;
  // The result isn't checked: for an unknown item the record comes back unfilled, and its initial
  // text is returned.
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
  return record.text;
}

uint32_t TreeView_GetItemState(HWND tree, HTREEITEM item, uint32_t mask) {
  TVITEMW record;
  record.mask = TVIF_STATE;
  record.hItem = item;
  record.stateMask = mask;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
  return record.state;
}

int TreeView_GetCount(HWND tree) {
  return static_cast<int>(SendMessageW(tree, TVM_GETCOUNT, 0, 0));
}

bool TreeView_GetItemRect(HWND tree, HTREEITEM item, RECT* rect, bool text_only) {
  TreeItemRect request{item, text_only, {}};
  // On failure *rect keeps its old value, so test the result before using it.
  if (!SendMessageW(tree, TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&request))) return false;
  *rect = request.rect;
  return true;
}

HTREEITEM TreeView_HitTest(HWND tree, TVHITTESTINFO* info) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

// Reads the state directly under its lock instead of sending a message, so a dump on another
// thread needn't wait for the tree's own thread to handle one. A window that is not a tree gives
// an empty list.
std::vector<TreeLine> TreeView_ShownLines(HWND tree) {
  std::vector<TreeLine> lines;
  TreeState* state = TreeOf(tree);
  if (!state) return lines;
  std::lock_guard lock(state->mutex);
  for (const ShownRow& row : ShownRows(*state)) {
    lines.push_back(
        {row.depth, state->nodes.at(row.id).text, row.hasChildren, row.expanded, row.selected});
  }
  return lines;
}

// Descends from the invisible root, one exact text per level, and finds items in collapsed
// branches too. Among siblings with the same text the first is taken, without going back: with two
// items "A" of which only the second holds "x", the path A, x gives null.
HTREEITEM TreeView_FindPath(HWND tree, const std::vector<std::u16string>& path) {
  TreeState* state = TreeOf(tree);
  if (!state || path.empty()) return nullptr;
  std::lock_guard lock(state->mutex);
  uintptr_t at = kNoItem;
  for (const std::u16string& text : path) {
    const auto& children = state->nodes.at(at).children;
    const auto found = std::find_if(children.begin(), children.end(),
                                    [&](uintptr_t id) { return state->nodes.at(id).text == text; });
    if (found == children.end()) return nullptr;
    at = *found;
  }
  return ItemOf(at);
}

}  // namespace qvk::ui
