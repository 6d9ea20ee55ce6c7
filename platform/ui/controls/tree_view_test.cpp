/*
 * Drives a tree control through real window messages and checks what it shows, selects and
 * reports. The fixture creates a parent window with a tree of seven items under it, and the
 * parent's window procedure turns notifications into short strings in a vector the fixture owns. A
 * test acts on the tree through the typed calls, key messages or simulated clicks, then compares
 * those strings and the lines the tree shows. The window procedure reaches the vector through a
 * global pointer, which is set before the windows exist and reset after they are destroyed.
 */
#include "platform/ui/controls/tree_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

// What the parent heard: "selchanged OLD>NEW action", "itemchanged TEXT
// OLD>NEW", "setfocus", "killfocus".
std::vector<std::string>* g_tree_heard = nullptr;
// Makes the parent answer TVN_SELCHANGINGW with 1, which keeps the old selection. SetUp resets it,
// so a test that sets it does not affect the next.
bool g_refuse_change = false;

// A null item becomes "-", so a first selection reads "selchanged ->Head Info": the dash is the
// missing old item and the ">" is the separator.
std::string TextOf(HWND tree, HTREEITEM item) {
  return item ? text::ToUtf8(TreeView_GetItemText(tree, item)) : "-";
}

void RegisterTreeParentClass() {
  // The static local registers the class once per process, however many tests run SetUp. The
  // window procedure captures nothing, as a plain callback requires, and so has to work through
  // the globals.
  static const bool registered =
      RegisterClassW(u"TreeParent", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // lp may be read as an NMHDR first because both larger notification structs begin with
        // one; the code then tells which struct it really is.
        if (m == WM_NOTIFY && g_tree_heard) {
          const auto* header = reinterpret_cast<const NMHDR*>(lp);
          HWND tree = header->hwndFrom;
          // Returns before anything is recorded, so the question itself leaves no string in the
          // expected lists.
          if (header->code == TVN_SELCHANGINGW) return g_refuse_change ? 1 : 0;
          if (header->code == TVN_SELCHANGEDW) {
            const auto* change = reinterpret_cast<const NMTREEVIEWW*>(lp);
            // After the action come two digits without a space, the selected bit of the old and of
            // the new state. "0 02" thus means TVC_UNKNOWN, old item not selected (0), new item
            // selected (TVIS_SELECTED, 2).
            g_tree_heard->push_back("selchanged " + TextOf(tree, change->itemOld.hItem) + ">" +
                                    TextOf(tree, change->itemNew.hItem) + " " +
                                    std::to_string(change->action) + " " +
                                    std::to_string(change->itemOld.state & TVIS_SELECTED) +
                                    std::to_string(change->itemNew.state & TVIS_SELECTED));
          } else if (header->code == TVN_ITEMCHANGEDW) {
            // The states are written unmasked in decimal: 0>32 is an item gaining TVIS_EXPANDED
            // (0x20), 2>0 one losing TVIS_SELECTED.
            const auto* change = reinterpret_cast<const NMTVITEMCHANGE*>(lp);
            g_tree_heard->push_back("itemchanged " + TextOf(tree, change->hItem) + " " +
                                    std::to_string(change->uStateOld) + ">" +
                                    std::to_string(change->uStateNew));
          } else if (header->code == NM_SETFOCUS) {
            g_tree_heard->push_back("setfocus");
          } else if (header->code == NM_KILLFOCUS) {
            g_tree_heard->push_back("killfocus");
          }
        }
        return DefWindowProcW(w, m, wp, lp);
      });
  (void)registered;
}

constexpr uint32_t kTreeStyles = TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                                 TVS_SHOWSELALWAYS | WS_CHILD | WS_VISIBLE | WS_BORDER;

class TreeViewTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterTreeParentClass();
    g_tree_heard = &heard_;
    g_refuse_change = false;
    parent_ = CreateWindowExW(0, u"TreeParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, 0);
    tree_ = CreateWindowExW(0, kTreeViewClass, u"", kTreeStyles, 10, 10, 200, 250, parent_, 1000);
    ASSERT_TRUE(tree_);
    // Local Info { Dev Info, Head Info }, Basic Mode { Card Setup { Card Type }, Interface }
    local_ = TreeView_InsertItem(tree_, TVI_ROOT, u"Local Info");
    dev_ = TreeView_InsertItem(tree_, local_, u"Dev Info");
    head_ = TreeView_InsertItem(tree_, local_, u"Head Info");
    basic_ = TreeView_InsertItem(tree_, TVI_ROOT, u"Basic Mode");
    card_ = TreeView_InsertItem(tree_, basic_, u"Card Setup");
    card_type_ = TreeView_InsertItem(tree_, card_, u"Card Type");
    interface_ = TreeView_InsertItem(tree_, basic_, u"Interface");
  }
  void TearDown() override {
    // The windows go first, while heard_ can still take whatever the tree sends as it is
    // destroyed. The pointer is then cleared because heard_ dies with the fixture.
    DestroyWindow(parent_);
    g_tree_heard = nullptr;
  }
  // One string per shown item: two spaces per level, "- " or "+ " only if it has children, the
  // text, then " *" if selected.
  std::vector<std::string> Shown() const {
    std::vector<std::string> lines;
    for (const TreeLine& line : TreeView_ShownLines(tree_)) {
      lines.push_back(std::string(2 * static_cast<size_t>(line.depth), ' ') +
                      (line.hasChildren ? (line.expanded ? "- " : "+ ") : "") +
                      text::ToUtf8(line.text) + (line.selected ? " *" : ""));
    }
    return lines;
  }
  // A click at the centre of the item's text, or of its button.
  void Click(HTREEITEM item, bool button) {
    RECT rect;
    ASSERT_TRUE(TreeView_GetItemRect(tree_, item, &rect, true));
    // The button's column is kTreeIndent wide and ends where the text begins, so its centre is 8
    // pixels left of the text.
    const int32_t x = button ? rect.left - kTreeIndent / 2 : rect.left + rect.width() / 2;
    // Mouse messages carry client coordinates, x in the low word and y in the high word, which is
    // the order MAKEWPARAM packs them in.
    SendMessageW(
        tree_, WM_LBUTTONDOWN, 0,
        static_cast<LPARAM>(MAKEWPARAM(static_cast<uint16_t>(x),
                                       static_cast<uint16_t>(rect.top + rect.height() / 2))));
  }

  std::vector<std::string> heard_;
  HWND parent_ = nullptr;
  HWND tree_ = nullptr;
  HTREEITEM local_, dev_, head_, basic_, card_, card_type_, interface_;
};

TEST_F(TreeViewTest, InsertsAsLastChildrenAndShowsOnlyExpandedLevels) {
  // The count includes items hidden under collapsed parents: seven exist while two are shown.
  EXPECT_EQ(TreeView_GetCount(tree_), 7);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"+ Local Info", "+ Basic Mode"}));
  EXPECT_TRUE(TreeView_Expand(tree_, local_, TVE_EXPAND));
  EXPECT_TRUE(TreeView_Expand(tree_, basic_, TVE_EXPAND));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"- Local Info", "  Dev Info", "  Head Info",
                                               "- Basic Mode", "  + Card Setup", "  Interface"}));
  EXPECT_EQ(TreeView_GetChild(tree_, basic_), card_);
  EXPECT_EQ(TreeView_GetNextSibling(tree_, card_), interface_);
  EXPECT_EQ(TreeView_GetParent(tree_, card_type_), card_);
  EXPECT_EQ(TreeView_GetRoot(tree_), local_);
  EXPECT_EQ(heard_, (std::vector<std::string>{"itemchanged Local Info 0>32",
                                              "itemchanged Basic Mode 0>32"}));
}

TEST_F(TreeViewTest, SelectingTellsTheParentTheOldAndTheNewItem) {
  EXPECT_TRUE(TreeView_SelectItem(tree_, head_));
  EXPECT_EQ(TreeView_GetSelection(tree_), head_);
  // Selecting shows the item: its parent is expanded first.
  EXPECT_EQ(heard_,
            (std::vector<std::string>{"itemchanged Local Info 0>32", "itemchanged Head Info 0>2",
                                      "selchanged ->Head Info 0 02"}));
  heard_.clear();
  // Local Info is already expanded from the first selection, so this time no expansion is
  // reported, only the two selection changes.
  EXPECT_TRUE(TreeView_SelectItem(tree_, dev_));
  EXPECT_EQ(heard_,
            (std::vector<std::string>{"itemchanged Head Info 2>0", "itemchanged Dev Info 0>2",
                                      "selchanged Head Info>Dev Info 0 02"}));
  heard_.clear();
  EXPECT_TRUE(TreeView_SelectItem(tree_, dev_));  // already selected: nothing heard
  EXPECT_TRUE(heard_.empty());
  g_refuse_change = true;
  EXPECT_FALSE(TreeView_SelectItem(tree_, local_));
  EXPECT_EQ(TreeView_GetSelection(tree_), dev_);
}

TEST_F(TreeViewTest, CollapsingAroundTheSelectionSelectsTheCollapsedItem) {
  // Selecting the deepest item expands both Card Setup and Basic Mode, which is why the toggle
  // below collapses Basic Mode.
  TreeView_SelectItem(tree_, card_type_);
  heard_.clear();
  EXPECT_TRUE(TreeView_Expand(tree_, basic_, TVE_TOGGLE));
  EXPECT_EQ(TreeView_GetSelection(tree_), basic_);
  EXPECT_EQ(heard_.back(), "selchanged Card Type>Basic Mode 0 02");
}

TEST_F(TreeViewTest, AClickOnTheButtonTogglesAndOnTheTextSelectsByMouse) {
  Click(basic_, true);
  EXPECT_EQ(TreeView_GetItemState(tree_, basic_, TVIS_EXPANDED), TVIS_EXPANDED);
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
  EXPECT_EQ(heard_, (std::vector<std::string>{"itemchanged Basic Mode 0>32", "setfocus"}));
  heard_.clear();
  // The button click already gave the tree the focus, so no second "setfocus" is expected. The
  // action 1 is TVC_BYMOUSE.
  Click(interface_, false);
  EXPECT_EQ(TreeView_GetSelection(tree_), interface_);
  EXPECT_EQ(heard_,
            (std::vector<std::string>{"itemchanged Interface 0>2", "selchanged ->Interface 1 02"}));
  EXPECT_EQ(GetFocus(), tree_);
  // Collapsing Basic Mode hides the selected Interface, so the selection moves up to Basic Mode.
  Click(basic_, true);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"+ Local Info", "+ Basic Mode *"}));
}

TEST_F(TreeViewTest, TakingTheFocusSelectsNothingOfItsOwn) {
  SetFocus(tree_);
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
  EXPECT_EQ(heard_, std::vector<std::string>{"setfocus"});
}

TEST_F(TreeViewTest, APictureTakenOnAnotherThreadShowsTheSelectionAsTheTreesThreadPaintsIt) {
  TreeView_SelectItem(tree_, basic_);
  SetFocus(tree_);
  const gdi::Image own = PaintWindowImage(parent_);
  // Painted on another thread while the tree's own takes what that one sends it.
  auto painted = std::async(std::launch::async, [this] { return PaintWindowImage(parent_); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The painting thread sends messages to the tree, which only this thread can answer. Waiting in
  // 5 ms slices and pumping in between lets it proceed; simply blocking on the future would leave
  // both threads waiting for each other. The deadline ends the loop after ten seconds.
  while (painted.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg)) DispatchMessageW(msg);
  }
  ASSERT_EQ(painted.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(painted.get().pixels, own.pixels);  // the focused tree's selection, both times
  SetFocus(parent_);
  // Without the focus the selection is drawn differently, so the equality above would have failed
  // had the other thread painted the tree as unfocused.
  EXPECT_NE(PaintWindowImage(parent_).pixels, own.pixels);  // the check can tell the two apart
}

TEST_F(TreeViewTest, UpAndDownMoveAlongTheShownItemsLeftAndRightFoldThem) {
  TreeView_Expand(tree_, local_, TVE_EXPAND);
  TreeView_SelectItem(tree_, head_);
  heard_.clear();
  // Head Info is the last child shown under Local Info, so Down crosses to the next root. The
  // action 2 is TVC_BYKEYBOARD.
  SendMessageW(tree_, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(TreeView_GetSelection(tree_), basic_);
  EXPECT_EQ(heard_.back(), "selchanged Head Info>Basic Mode 2 02");
  SendMessageW(tree_, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(TreeView_GetSelection(tree_), head_);
  // Head Info has no children to collapse, so the first Left selects its parent; the second
  // collapses that parent.
  SendMessageW(tree_, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(TreeView_GetSelection(tree_), local_);
  SendMessageW(tree_, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"+ Local Info *", "+ Basic Mode"}));
  SendMessageW(tree_, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(TreeView_GetItemState(tree_, local_, TVIS_EXPANDED), TVIS_EXPANDED);
}

TEST_F(TreeViewTest, DeletingAllLeavesNoItemAndNoSelection) {
  TreeView_SelectItem(tree_, interface_);
  // Takes four items with it (Basic Mode, Card Setup, Card Type, Interface), leaving 7 - 4 = 3.
  // The selected one is among them, and no other item is selected in its place.
  EXPECT_TRUE(TreeView_DeleteItem(tree_, basic_));
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
  EXPECT_EQ(TreeView_GetCount(tree_), 3);
  EXPECT_TRUE(TreeView_DeleteAllItems(tree_));
  EXPECT_EQ(TreeView_GetCount(tree_), 0);
  EXPECT_EQ(TreeView_GetRoot(tree_), nullptr);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TreeViewTest, FindsAnItemByItsPath) {
  EXPECT_EQ(TreeView_FindPath(tree_, {u"Basic Mode", u"Card Setup", u"Card Type"}), card_type_);
  // The first text matches but the second does not; the result is null, not the deepest item
  // matched.
  EXPECT_EQ(TreeView_FindPath(tree_, {u"Basic Mode", u"Nothing"}), nullptr);
}

TEST_F(TreeViewTest, TheDumpIndentsTheShownItemsAndMarksTheSelection) {
  // Selecting expands the ancestors but not the item itself, so Card Setup is still marked "+" and
  // Card Type is missing from the dump.
  TreeView_SelectItem(tree_, card_);
  const std::u16string dump = DumpWindow(parent_);
  EXPECT_NE(dump.find(u"  tree: + Local Info\n  tree: - Basic Mode\n"
                      u"  tree:   + Card Setup  [selected]\n  tree:     Interface\n"),
            std::u16string::npos)
      << text::ToUtf8(dump);
}

}  // namespace
}  // namespace qvk::ui
