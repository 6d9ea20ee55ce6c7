/*
 * Drives AreaPanes with presses, moves and releases and compares the areas, the selection and the
 * events it sends. RecordedEvents stands in for the dialog and stores or counts each call, and
 * Panes pairs it with an opened landscape editor. Most gestures go through Drag, whose single move
 * gives a drawing exactly one frame. The tests also check that the extraction copy follows the
 * edited areas and that whole-card mode refuses edits.
 */
#include "utilitytool/area/editing/area_panes.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvk::area {
namespace {

constexpr RECT kPane{0, 0, 300, 189};

// Records what the panes asked of the screen.
struct RecordedEvents : PaneEvents {
  void ShowSelection(const RECT& r) override { selections.push_back(r); }
  void SelectToolChecked() override { ++selectChecks; }
  void RepaintPreview() override { ++previewPaints; }
  void RepaintExtraction() override { ++extractionPaints; }
  void ShowGripCursor(GripKind kind) override { cursors.push_back(kind); }
  void ShowDragFrame(const DragFrame& frame) override { frames.push_back(frame); }

  // Kept in call order, so back() is what the dialog would show last.
  std::vector<RECT> selections;
  int selectChecks = 0, previewPaints = 0, extractionPaints = 0;
  std::vector<GripKind> cursors;
  std::vector<DragFrame> frames;
};

struct Panes {
  // LayoutPreview is not called, because it changes nothing in landscape.
  explicit Panes(std::vector<RECT> areas = {}, int32_t mode = kDefined) : panes(events) {
    panes.Open(std::move(areas), mode, kLandscape, kPane);
  }
  // A person's drag with the mouse: press, one move, release.
  void Drag(POINT from, POINT to) {
    panes.PressOnPreview(from);
    panes.MoveOnPreview(to, true);
    panes.ReleaseOnPreview(to);
  }
  // Declared before panes, which holds a reference to it: it is built first and destroyed last.
  RecordedEvents events;
  AreaPanes panes;
};

TEST(AreaPanes, APressAndReleaseInDrawAddsAnEmptyAreaAndReturnsToSelect) {
  Panes p;
  p.panes.SetTool(kDrawTool);
  p.panes.PressOnPreview({5, 5});
  // Without a move there is no frame, yet the release still commits the rectangle from the press
  // to itself.
  p.panes.ReleaseOnPreview({5, 5});
  EXPECT_EQ(p.panes.areas(), (std::vector<RECT>{{5, 5, 5, 5}}));
  EXPECT_EQ(p.panes.extractionAreas(), p.panes.areas());
  EXPECT_EQ(p.panes.selectedIndex(), 0);
  EXPECT_EQ(p.panes.tool(), kSelectTool);
  EXPECT_EQ(p.events.selectChecks, 1);
  EXPECT_EQ(p.panes.pressPoint(), kNoPress);
}

TEST(AreaPanes, DrawingFromBottomRightToTopLeftGivesTheSameArea) {
  // The corners are ordered after clamping, so the direction of the drag leaves no trace in the
  // area.
  for (const auto& [from, to] :
       {std::pair{POINT{100, 80}, POINT{20, 10}}, std::pair{POINT{20, 10}, POINT{100, 80}}}) {
    Panes p;
    p.panes.SetTool(kDrawTool);
    p.Drag(from, to);
    EXPECT_EQ(p.panes.areas(), (std::vector<RECT>{{20, 10, 100, 80}}));
    ASSERT_EQ(p.events.frames.size(), 1u);
    EXPECT_TRUE(p.events.frames[0].rubberBand);
    EXPECT_EQ(p.events.selections.back(), (RECT{20, 10, 100, 80}));  // the labels follow the band
  }
}

TEST(AreaPanes, DrawingPastThePaneIsClampedToIt) {
  Panes p;
  p.panes.SetTool(kDrawTool);
  // x = 900 is clamped to 300 and y = -40 to 0; ordering then puts 0 above 150.
  p.Drag({250, 150}, {900, -40});
  EXPECT_EQ(p.panes.areas(), (std::vector<RECT>{{250, 0, 300, 150}}));
}

TEST(AreaPanes, AReleaseInDrawWithoutAPressInThePaneAddsNothing) {
  Panes p;
  p.panes.SetTool(kDrawTool);
  p.panes.PressOnPreview({400, 10});  // outside: no press recorded
  // The release finds kNoPress and adds nothing, but it still switches the tool back to Select.
  p.panes.ReleaseOnPreview({20, 20});
  EXPECT_TRUE(p.panes.areas().empty());
  EXPECT_EQ(p.panes.tool(), kSelectTool);
}

TEST(AreaPanes, WholeCardTakesNoEditing) {
  Panes p({{10, 10, 50, 30}}, kWholeCard);
  p.panes.SetTool(kDrawTool);
  // Press, move and release each return early in this mode, which is why the Draw tool survives
  // the drag.
  p.Drag({5, 5}, {40, 40});
  EXPECT_EQ(p.panes.areas().size(), 1u);
  EXPECT_EQ(p.panes.tool(), kDrawTool);  // no release was taken
  p.panes.ClearAreas();
  EXPECT_EQ(p.panes.areas().size(), 1u);
}

// The selected area {10, 10, 50, 30}, dragged by one grip from `press` to `release`.
struct GripCase {
  POINT press, release;
  GripKind grip;
  RECT result;
};

TEST(AreaPanes, EachGripDragsItsEdgesAndAMoveStopsAtThePaneEdges) {
  // Each result follows from release minus press. For top-right, (48, 11) to (60, 5) is 12 and -6,
  // so right becomes 62 and top 4. The inside move by -420 is cut to -10 on both axes, which keeps
  // the size of 40 by 20.
  const GripCase cases[] = {
      {{10, 20}, {70, 20}, kGripLeft, {50, 10, 70, 30}},  // across the right edge: turned over
      {{20, 20}, {420, 420}, kGripInside, {260, 169, 300, 189}},
      {{20, 20}, {-400, -400}, kGripInside, {0, 0, 40, 20}},
      {{11, 11}, {1, 2}, kGripTopLeft, {0, 1, 50, 30}},
      {{20, 11}, {20, 0}, kGripTop, {10, 0, 50, 30}},
      {{48, 11}, {60, 5}, kGripTopRight, {10, 4, 62, 30}},
      {{48, 20}, {500, 20}, kGripRight, {10, 10, 300, 30}},
      {{11, 28}, {0, 40}, kGripBottomLeft, {0, 10, 50, 42}},
      {{20, 28}, {20, 300}, kGripBottom, {10, 10, 50, 189}},
      {{48, 28}, {58, 38}, kGripBottomRight, {10, 10, 60, 40}},
  };
  for (const GripCase& c : cases) {
    Panes p({{10, 10, 50, 30}});
    p.panes.PressOnPreview(c.press);
    // One press both selects the area and starts the drag; without a selection the move below
    // would return false.
    ASSERT_EQ(p.panes.selectedIndex(), 0);
    EXPECT_TRUE(p.panes.MoveOnPreview(c.release, true));
    EXPECT_EQ(p.panes.grip(), c.grip) << c.press.x << "," << c.press.y;
    p.panes.ReleaseOnPreview(c.release);
    EXPECT_EQ(p.panes.areas()[0], c.result) << c.press.x << "," << c.press.y;
    EXPECT_EQ(p.panes.grip(), kGripNone);
    EXPECT_EQ(p.panes.extractionAreas(), p.panes.areas());
  }
}

TEST(AreaPanes, TheCursorNamesTheGripUnderThePointer) {
  Panes p({{10, 10, 50, 30}});
  // Selects the area without changing it: no move came first, so the grip is still kGripNone at
  // release.
  p.panes.PressOnPreview({20, 20});
  p.panes.ReleaseOnPreview({20, 20});
  // The grid's columns are 10 to 14, 14 to 46 and 46 to 50, its rows 10 to 14, 14 to 26 and 26 to
  // 30, each without its end. So (46, 25) is already the right grip.
  const std::pair<POINT, GripKind> cases[] = {
      {{10, 10}, kGripTopLeft},    {{30, 10}, kGripTop},    {{49, 13}, kGripTopRight},
      {{10, 20}, kGripLeft},       {{30, 20}, kGripInside}, {{46, 25}, kGripRight},
      {{13, 29}, kGripBottomLeft}, {{30, 29}, kGripBottom}, {{49, 29}, kGripBottomRight},
      {{50, 30}, kGripNone},  // right and bottom edges lie outside
  };
  for (const auto& [point, kind] : cases) {
    // A move counts as handled whenever an area is selected, even at (50, 30), where no grip is
    // hit.
    EXPECT_TRUE(p.panes.MoveOnPreview(point, false));
    EXPECT_EQ(p.events.cursors.back(), kind) << point.x << "," << point.y;
  }
  EXPECT_TRUE(p.events.frames.empty());  // hovering composes no frame
}

TEST(AreaPanes, OnANarrowAreaTheFirstGripInOrderWins) {
  Panes p({{10, 10, 16, 40}});  // 6 pixels wide: the columns overlap
  p.panes.SelectAreaAt({12, 20});
  // The left column is 10 to 14 and the right one 12 to 16, so x = 13 lies in both and the lower
  // GripKind is found first.
  EXPECT_EQ(p.panes.HitTestGrip({13, 11}), kGripTopLeft);  // also in top-right's column
  EXPECT_EQ(p.panes.HitTestGrip({13, 20}), kGripLeft);
  EXPECT_EQ(p.panes.HitTestGrip({15, 20}), kGripRight);  // the inside {14, 14, 12, 36} is empty
  EXPECT_EQ(p.panes.HitTestGrip({15, 39}), kGripBottomRight);
}

TEST(AreaPanes, APressSelectsTheEarliestOfOverlappingAreas) {
  Panes p({{0, 0, 100, 100}, {10, 10, 50, 50}});
  p.panes.PressOnPreview({20, 20});
  // The larger area hides the smaller one, because the search goes by position in the list and not
  // by size.
  EXPECT_EQ(p.panes.selectedIndex(), 0);
  EXPECT_EQ(p.events.selections.back(), (RECT{0, 0, 100, 100}));
  p.panes.ReleaseOnPreview({20, 20});
  p.panes.PressOnPreview({200, 150});  // on no area
  EXPECT_EQ(p.panes.selectedIndex(), -1);
  EXPECT_EQ(p.panes.grip(), kGripNone);
  EXPECT_EQ(p.events.selections.back(), RECT{});
}

TEST(AreaPanes, ChoosingDrawOrWholeCardDropsTheSelection) {
  // Both controls drop the selection through the same helper, so one set of checks serves the two.
  for (const bool draw : {true, false}) {
    Panes p({{10, 10, 50, 30}});
    p.panes.SelectAreaAt({20, 20});
    if (draw)
      p.panes.SetTool(kDrawTool);
    else
      p.panes.SetAreaMode(kWholeCard);
    EXPECT_EQ(p.panes.selectedIndex(), -1);
    EXPECT_EQ(p.events.selections.back(), RECT{});
    EXPECT_EQ(p.panes.areas().size(), 1u);  // the areas stay
  }
  Panes p;
  // Leaving whole card needs no selection handling; the extraction pane simply takes the new mode.
  p.panes.SetAreaMode(kUndefined);
  EXPECT_EQ(p.panes.extractionMode(), kUndefined);
}

TEST(AreaPanes, DeleteTakesTheSelectedAreaAndClearTakesThemAll) {
  Panes p({{0, 0, 5, 5}, {10, 10, 50, 30}, {60, 60, 70, 70}});
  p.panes.SelectAreaAt({20, 20});
  // Only index 1 goes; its neighbours keep their order. The selection is dropped too and does not
  // pass to the area that moves into the slot.
  p.panes.DeleteSelectedArea();
  EXPECT_EQ(p.panes.areas(), (std::vector<RECT>{{0, 0, 5, 5}, {60, 60, 70, 70}}));
  EXPECT_EQ(p.panes.extractionAreas(), p.panes.areas());
  p.panes.DeleteSelectedArea();  // nothing selected: nothing goes
  EXPECT_EQ(p.panes.areas().size(), 2u);
  p.panes.ClearAreas();
  EXPECT_TRUE(p.panes.areas().empty());
  EXPECT_TRUE(p.panes.extractionAreas().empty());
}

TEST(AreaPanes, PortraitTurnsTheAreasAndThePane) {
  // Built by hand because the Panes helper opens in landscape.
  RecordedEvents events;
  AreaPanes panes(events);
  panes.Open({{20, 129, 120, 179}}, kDefined, kPortrait, kPane);
  panes.LayoutPreview();
  EXPECT_EQ(panes.preview(), (RECT{0, 0, 189, 300}));
  // With the old height of 189, left is 189 - 179 = 10 and right is 189 - 129 = 60, while 20 and
  // 120 become top and bottom.
  EXPECT_EQ(panes.areas(), (std::vector<RECT>{{10, 20, 60, 120}}));
  EXPECT_EQ(panes.extractionAreas(), panes.areas());
}

TEST(AreaPanes, FarAwayAreasFromTheCallerAreHeldInRange) {
  // The widest possible rectangle: its width alone exceeds 32 bits, so the drag relies on 64-bit
  // sums until the edges are clamped.
  Panes p({{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}});
  p.panes.PressOnPreview({20, 20});
  p.panes.MoveOnPreview({INT32_MAX, INT32_MAX}, true);
  p.panes.ReleaseOnPreview({INT32_MAX, INT32_MAX});
  const RECT r = p.panes.areas()[0];
  EXPECT_TRUE(r.left >= 0 && r.right <= 300 && r.top >= 0 && r.bottom <= 189);
  // 300 - INT32_MAX is -2147483347, which still fits. The opposite edge, 300 - INT32_MIN, would
  // not and has to be saturated.
  EXPECT_EQ(TurnIntoPortrait({0, INT32_MIN, 0, INT32_MAX}, 300).left, INT32_MIN + 301);
}

}  // namespace
}  // namespace qvk::area
