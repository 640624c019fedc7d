/*
 * Checks the layout groups and the size fitter against rects worked out by hand. Most tests put
 * children in a panel of known position, set the group's fields, trigger a rebuild and read back
 * the children's rects. Y points up, so stacking from the top means subtracting from the panel's
 * upper edge at 600. Changing a field moves nothing by itself in these tests: a rebuild, a fit or
 * a passing frame applies it.
 */
#include "engine/ui/layout.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using engine::Object;
using engine::ui::Alignment;
using engine::ui::ContentSizeFitter;
using engine::ui::GridLayout;
using engine::ui::Rect;
using engine::ui::RectTransform;
using engine::ui::VerticalLayout;

class LayoutTest : public UiTest {
 protected:
  // A 300 x 400 panel with its bottom-left corner at (100, 200).
  Object* panel() {
    Object* p = box("panel", nullptr, {0, 0}, {300, 400});
    auto& rt = *p->get<RectTransform>();
    // With anchors and pivot all at the parent's bottom-left corner, anchored_position is directly
    // the rect's own corner.
    rt.anchor_min = rt.anchor_max = rt.pivot = {0, 0};
    rt.anchored_position = {100, 200};
    return p;
  }
  static Rect rect_of(Object* o) { return o->get<RectTransform>()->rect(); }
};

TEST_F(LayoutTest, VerticalStacksActiveChildrenFromTheTop) {
  Object* p = panel();
  auto& v = p->add<VerticalLayout>();
  // The values are left, right, top and bottom, as the expected rects show.
  v.padding = {10, 10, 20, 0};
  v.spacing = 5;
  Object* a = box("a", p, {0, 0}, {100, 50});
  Object* hidden = box("hidden", p, {0, 0}, {100, 50});
  Object* b = box("b", p, {0, 0}, {200, 30});
  b->get<RectTransform>()->pivot = {0, 1};  // the pivot does not change where it lands
  hidden->set_active(false);
  v.rebuild();
  // 600 - 20 padding - 50 height = 530. The next child ends 5 lower, at 530 - 5 - 30 = 495; the
  // hidden one takes neither height nor spacing.
  EXPECT_EQ(rect_of(a), (Rect{110, 530, 100, 50}));
  EXPECT_EQ(rect_of(b), (Rect{110, 495, 200, 30}));

  v.child_alignment = Alignment::middle_center;
  v.rebuild();
  // Content 85 high in 380 of inner height: starts (380 - 85) / 2 below the padding.
  EXPECT_EQ(rect_of(a), (Rect{200, 382.5f, 100, 50}));
  EXPECT_EQ(rect_of(b), (Rect{150, 347.5f, 200, 30}));

  v.control_child_width = true;
  v.rebuild();
  // The panel's 300 less 10 of padding on each side.
  EXPECT_FLOAT_EQ(rect_of(b).width, 280);
}

TEST_F(LayoutTest, GridFillsRowsOfCellsAndTheRebuildIsImmediate) {
  Object* p = panel();
  auto& g = p->add<GridLayout>();
  g.cell_size = {80, 80};
  g.spacing = {10, 10};
  g.padding = {5, 5, 5, 5};
  for (int i = 0; i < 5; ++i) box("item" + std::to_string(i), p, {0, 0}, {1, 1});
  EXPECT_EQ(g.columns(), 3);  // (290 + 10) / 90
  EXPECT_EQ(g.rows(), 2);
  engine::ui::rebuild_layout(p);
  EXPECT_EQ(rect_of(p->child(0)), (Rect{105, 515, 80, 80}));
  // Columns step by 80 + 10, so the third starts at 105 + 2 x 90 = 285.
  EXPECT_EQ(rect_of(p->child(2)), (Rect{285, 515, 80, 80}));
  EXPECT_EQ(rect_of(p->child(3)), (Rect{105, 425, 80, 80}));

  g.constraint = GridLayout::Constraint::fixed_column_count;
  g.constraint_count = 2;
  g.child_alignment = Alignment::upper_center;
  engine::ui::rebuild_layout(p);
  EXPECT_EQ(g.rows(), 3);
  // Two columns are 170 wide: centred in the 290 inner width.
  EXPECT_EQ(rect_of(p->child(1)), (Rect{255, 515, 80, 80}));
  // The fifth item is alone in the third row yet stays in the first column: the block of columns
  // is centred, not each row.
  EXPECT_EQ(rect_of(p->child(4)), (Rect{165, 335, 80, 80}));
}

TEST_F(LayoutTest, FitterSizesContentToItsLayoutAndGroupsFollowEachFrame) {
  // A list that grows with its rows, as a dialog body sized from its content does.
  Object* p = panel();
  Object* content = box("content", p, {0, 0}, {300, 10});
  auto& crt = *content->get<RectTransform>();
  // Anchored and pivoted at the top centre, the content keeps its upper edge at 600 and grows
  // downwards as rows are added.
  crt.anchor_min = crt.anchor_max = {0.5f, 1};
  crt.pivot = {0.5f, 1};
  auto& v = content->add<VerticalLayout>();
  v.spacing = 10;
  v.padding.top = 5;
  v.padding.bottom = 5;
  auto& fit = content->add<ContentSizeFitter>();
  fit.vertical_fit = ContentSizeFitter::Fit::preferred_size;
  for (int i = 0; i < 3; ++i) box("row" + std::to_string(i), content, {0, 0}, {300, 40});
  engine::ui::rebuild_layout(p);
  EXPECT_FLOAT_EQ(crt.height(), 150);  // 5 + 3 x 40 + 2 x 10 + 5
  EXPECT_EQ(rect_of(content->child(2)), (Rect{100, 455, 300, 40}));  // top 600, 5 + 2 x 50 down

  box("row3", content, {0, 0}, {300, 40});
  // No rebuild is requested here. The new height is 5 + 4 x 40 + 3 x 10 + 5 = 200.
  frames(1);  // after the updates of a frame the group and the fitter have caught up
  EXPECT_FLOAT_EQ(crt.height(), 200);
  EXPECT_EQ(rect_of(content->child(3)), (Rect{100, 405, 300, 40}));
}

TEST_F(LayoutTest, LabelFitterUsesTheInstalledMeasurer) {
  Object* o = box("label", nullptr, {0, 0}, {10, 10});
  auto& label = o->add<engine::ui::Label>();
  label.text = "abcd";
  label.font_size = 20;
  auto& fit = o->add<ContentSizeFitter>();
  fit.horizontal_fit = ContentSizeFitter::Fit::preferred_size;
  fit.vertical_fit = ContentSizeFitter::Fit::preferred_size;
  fit.fit();
  // Four characters at size 20 come out as half the font size each in width, and one font size in
  // height.
  EXPECT_EQ(o->get<RectTransform>()->size(), (engine::Vec2{40, 20}));  // the built-in estimate
  engine::ui::set_text_measurer([](const engine::ui::Label& l, float) {
    return engine::Vec2{static_cast<float>(l.text.size()) * 3, 7};
  });
  fit.fit();
  EXPECT_EQ(o->get<RectTransform>()->size(), (engine::Vec2{12, 7}));
  // The measurer is global; left installed, it would change label sizes in later tests.
  engine::ui::set_text_measurer(nullptr);
}

}  // namespace
