#pragma once
// The tree view: items with texts under a parent, expanded or collapsed,
// one selected item, drawn with lines and buttons.
//
// As on Windows: TVM_INSERTITEMW puts an item under its parent (TVI_ROOT:
// a root item) after TVI_LAST, TVI_FIRST or a sibling, and gives its
// handle; TVM_EXPAND expands, collapses or toggles an item's children (a
// collapse that hides the selected item selects the collapsed item);
// TVM_SELECTITEM with TVGN_CARET selects an item (null: none), first
// showing it (its ancestors expanded); TVM_DELETEITEM deletes an item with
// its children (TVI_ROOT: all). The parent hears with WM_NOTIFY:
// TVN_SELCHANGINGW (a non-zero answer keeps the selection),
// TVN_ITEMCHANGEDW for every item whose selected or expanded state changed,
// then TVN_SELCHANGEDW with the old and the new item and how the selection
// came (TVC_BYMOUSE, TVC_BYKEYBOARD, TVC_UNKNOWN for a program's);
// NM_SETFOCUS and NM_KILLFOCUS. A click on an item's button toggles it, a
// click on its text selects it (then the tree takes the focus); Up and
// Down select the item shown above or below, Left collapses an expanded
// item or selects its parent, Right expands a collapsed one. Focused, the
// tree shows its selected item highlighted, and marked with the dotted focus
// rectangle once its window's UI state shows focus marks.
// Here: an item's row is the dialog font's pixel height plus 4 high, each
// level indented by 16 pixels; the tree does not scroll and does not select
// an item of its own accord when it takes the focus.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/controls/list_view.h"  // NM_SETFOCUS, NM_KILLFOCUS

namespace qvk::ui {

// One level's indent, which is also the width of the column an item's
// button lies in, left of its text.
inline constexpr int32_t kTreeIndent = 16;

struct TreeItemTag;
using HTREEITEM = TreeItemTag*;
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(-0x10000);
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(-0x0FFFF);
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(-0x0FFFE);

// Styles.
inline constexpr uint32_t TVS_HASBUTTONS = 0x0001;
inline constexpr uint32_t TVS_HASLINES = 0x0002;
inline constexpr uint32_t TVS_LINESATROOT = 0x0004;
inline constexpr uint32_t TVS_SHOWSELALWAYS = 0x0020;
inline constexpr uint32_t TVS_TRACKSELECT = 0x0200;

// Messages.
inline constexpr UINT TVM_FIRST = 0x1100;
inline constexpr UINT TVM_DELETEITEM = TVM_FIRST + 1;
inline constexpr UINT TVM_EXPAND = TVM_FIRST + 2;
inline constexpr UINT TVM_GETITEMRECT = TVM_FIRST + 4;
inline constexpr UINT TVM_GETCOUNT = TVM_FIRST + 5;
inline constexpr UINT TVM_GETNEXTITEM = TVM_FIRST + 10;
inline constexpr UINT TVM_SELECTITEM = TVM_FIRST + 11;
inline constexpr UINT TVM_HITTEST = TVM_FIRST + 17;
inline constexpr UINT TVM_INSERTITEMW = TVM_FIRST + 50;
inline constexpr UINT TVM_GETITEMW = TVM_FIRST + 62;
inline constexpr UINT TVM_SETITEMW = TVM_FIRST + 63;

// TVM_EXPAND.
inline constexpr WPARAM TVE_COLLAPSE = 0x0001;
inline constexpr WPARAM TVE_EXPAND = 0x0002;
inline constexpr WPARAM TVE_TOGGLE = 0x0003;

// TVM_GETNEXTITEM and TVM_SELECTITEM.
inline constexpr WPARAM TVGN_ROOT = 0x0000;
inline constexpr WPARAM TVGN_NEXT = 0x0001;
inline constexpr WPARAM TVGN_PREVIOUS = 0x0002;
inline constexpr WPARAM TVGN_PARENT = 0x0003;
inline constexpr WPARAM TVGN_CHILD = 0x0004;
inline constexpr WPARAM TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr WPARAM TVGN_NEXTVISIBLE = 0x0006;
inline constexpr WPARAM TVGN_PREVIOUSVISIBLE = 0x0007;
inline constexpr WPARAM TVGN_CARET = 0x0009;

// Item fields and states.
inline constexpr uint32_t TVIF_TEXT = 0x0001;
inline constexpr uint32_t TVIF_STATE = 0x0008;
inline constexpr uint32_t TVIF_PARAM = 0x0004;
inline constexpr uint32_t TVIS_SELECTED = 0x0002;
inline constexpr uint32_t TVIS_EXPANDED = 0x0020;

// How a selection came.
inline constexpr uint32_t TVC_UNKNOWN = 0x0000;
inline constexpr uint32_t TVC_BYMOUSE = 0x0001;
inline constexpr uint32_t TVC_BYKEYBOARD = 0x0002;

// Notifications.
inline constexpr int TVN_FIRST = -400;
inline constexpr int TVN_ITEMCHANGINGW = TVN_FIRST - 17;
inline constexpr int TVN_ITEMCHANGEDW = TVN_FIRST - 19;
inline constexpr int TVN_SELCHANGINGW = TVN_FIRST - 50;
inline constexpr int TVN_SELCHANGEDW = TVN_FIRST - 51;

// TVM_HITTEST flags.
inline constexpr uint32_t TVHT_NOWHERE = 0x0001;
inline constexpr uint32_t TVHT_ONITEMLABEL = 0x0004;
inline constexpr uint32_t TVHT_ONITEMBUTTON = 0x0010;
inline constexpr uint32_t TVHT_ONITEMINDENT = 0x0008;

// An item as TVM_INSERTITEMW, TVM_GETITEMW and TVM_SETITEMW take it.
struct TVITEMW {
  uint32_t mask = 0;
  HTREEITEM hItem = nullptr;
  uint32_t state = 0;
  uint32_t stateMask = 0;
  std::u16string text;
  LPARAM lParam = 0;
};

struct TVINSERTSTRUCTW {
  HTREEITEM hParent = TVI_ROOT;
  HTREEITEM hInsertAfter = TVI_LAST;
  TVITEMW item;
};

// TVN_SELCHANGINGW, TVN_SELCHANGEDW.
struct NMTREEVIEWW {
  NMHDR hdr;
  uint32_t action = TVC_UNKNOWN;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};

// TVN_ITEMCHANGEDW.
struct NMTVITEMCHANGE {
  NMHDR hdr;
  uint32_t uChanged = TVIF_STATE;
  HTREEITEM hItem = nullptr;
  uint32_t uStateNew = 0;
  uint32_t uStateOld = 0;
  LPARAM lParam = 0;
};

struct TVHITTESTINFO {
  POINT pt;  // client coordinates
  uint32_t flags = 0;
  HTREEITEM hItem = nullptr;
};

// TVM_GETITEMRECT: the row of an item that is shown (client coordinates),
// the whole row or only its text.
struct TreeItemRect {
  HTREEITEM item = nullptr;
  bool textOnly = false;
  RECT rect;
};

// Typed calls, each one message to the control.
HTREEITEM TreeView_InsertItem(HWND tree, HTREEITEM parent, std::u16string_view text,
                              HTREEITEM after = TVI_LAST);
bool TreeView_Expand(HWND tree, HTREEITEM item, WPARAM action);
bool TreeView_SelectItem(HWND tree, HTREEITEM item);
bool TreeView_DeleteItem(HWND tree, HTREEITEM item);
bool TreeView_DeleteAllItems(HWND tree);
HTREEITEM TreeView_GetNextItem(HWND tree, HTREEITEM item, WPARAM relation);
HTREEITEM TreeView_GetSelection(HWND tree);
HTREEITEM TreeView_GetRoot(HWND tree);
HTREEITEM TreeView_GetChild(HWND tree, HTREEITEM item);
HTREEITEM TreeView_GetNextSibling(HWND tree, HTREEITEM item);
HTREEITEM TreeView_GetParent(HWND tree, HTREEITEM item);
std::u16string TreeView_GetItemText(HWND tree, HTREEITEM item);
uint32_t TreeView_GetItemState(HWND tree, HTREEITEM item, uint32_t mask);
int TreeView_GetCount(HWND tree);
bool TreeView_GetItemRect(HWND tree, HTREEITEM item, RECT* rect, bool text_only);
HTREEITEM TreeView_HitTest(HWND tree, TVHITTESTINFO* info);

// What a person sees of a tree: one line per item shown, in order, its
// depth, whether it has children and is expanded, and whether it is
// selected. Read without a message, so that any thread may dump the tree.
struct TreeLine {
  int depth = 0;
  std::u16string text;
  bool hasChildren = false;
  bool expanded = false;
  bool selected = false;
};
std::vector<TreeLine> TreeView_ShownLines(HWND tree);

// The item reached by a path of texts from a root ("Basic Mode/Interface
// Setup" as {"Basic Mode", "Interface Setup"}), or null.
HTREEITEM TreeView_FindPath(HWND tree, const std::vector<std::u16string>& path);

}  // namespace qvk::ui
