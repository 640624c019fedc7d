/*
 * Exercises four dialog helpers on the bare canvas: the opening pop, the height that follows the
 * content, the panel hidden while its layout settles, and the tab markers' swelling. Each test
 * builds a small hierarchy, steps the engine in frames of 1/100 s and reads scales, sizes or alpha
 * back. The effects that run on opening are opened twice, since they have to restart from their
 * first state and not only work once.
 */
#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/layout.h"
#include "src/scenes/ui_builder.h"
#include "src/ui/canvas_update.h"
#include "src/ui/dialog_effect.h"
#include "src/ui/dialog_size_manager.h"
#include "src/ui/tab_effect.h"
#include "tests/src/ui/ui_fixture.h"

namespace bongaro::testing {
namespace {

TEST_F(UiHelpers, EveryDialogOfTheSceneBuilderPopsInEachTimeItOpens) {
  engine::Object* d = scenes::dialog(canvas, "someDialog", {400, 300});
  ASSERT_NE(d->get<DialogEffect>(), nullptr);
  for (int opening = 0; opening < 2; ++opening) {
    d->set_active(true);
    EXPECT_FLOAT_EQ(d->transform().local_scale.x, 1.3f);
    EXPECT_FLOAT_EQ(d->transform().local_scale.z, 1.3f);
    run(0.05f);
    EXPECT_LT(d->transform().local_scale.x, 1.3f);
    EXPECT_GT(d->transform().local_scale.x, 1.0f);
    if (opening == 0) {
      // Closed and opened again mid-pop: it starts over, with one tween only.
      d->set_active(false);
      d->set_active(true);
      EXPECT_FLOAT_EQ(d->transform().local_scale.x, 1.3f);
    }
    // On the first opening this counts from the restart, so the pop has to finish within 0.15 s; a
    // leftover tween from the interrupted opening could still disturb the scale.
    run(0.15f);
    EXPECT_FLOAT_EQ(d->transform().local_scale.x, 1.0f);
    EXPECT_FLOAT_EQ(d->transform().local_scale.y, 1.0f);
    d->set_active(false);
  }
}

TEST_F(UiHelpers, ADialogGrowsWithItsContentUpToTheLimit) {
  struct Case {
    // The expected height is content plus offset, capped at the limit: 300 + 40 = 340 fits, while
    // 1200 + 40 = 1240 is cut to 800.
    float content, offset, limit, expected;
  } cases[] = {
      {300, 40, 800, 340},
      {760, 40, 800, 800},  // exactly at the limit
      {1200, 40, 800, 800},
      {0, 40, 800, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    engine::Object* root = engine::Object::create("dialog", canvas);
    root->add<engine::ui::RectTransform>().size_delta = {720, 1280};
    auto& limit = rect(root, "limit", {600, c.limit});
    // The starting height of 100 matches none of the expected heights, so the component must have
    // set it for a case to pass.
    auto& body = rect(root, "body", {500, 100});
    auto& content = rect(&*body.object(), "content", {480, c.content});
    auto& size = root->add<DialogSizeManager>();
    size.offset = c.offset;
    size.targetRect = &content;
    size.mainRect = &body;
    size.limitRect = &limit;
    run(0.05f);
    EXPECT_FLOAT_EQ(body.height(), c.expected);
    EXPECT_FLOAT_EQ(body.width(), 500) << "the width is kept";
    engine::destroy(root);
    run(0.01f);
  }
}

TEST_F(UiHelpers, APanelIsHiddenUntilItsLayoutHasSettled) {
  engine::Object* panel = engine::Object::create("panel", canvas);
  panel->add<engine::ui::RectTransform>().size_delta = {400, 400};
  auto& group = panel->add<engine::ui::FadeGroup>();
  engine::Object* list = engine::Object::create("list", panel);
  list->add<engine::ui::RectTransform>().size_delta = {400, 400};
  auto& layout = list->add<engine::ui::VerticalLayout>();
  layout.auto_rebuild = false;  // only the explicit rebuild places the rows
  auto& row = rect(list, "row", {400, 50});
  // A position the layout would not choose, so a change in x proves that the row was placed.
  row.anchored_position = {123, 456};
  panel->add<CanvasUpdate>();

  // Stays at -1 if Peek never runs, which the check for 0 would then catch.
  float alpha_in_frame = -1;
  struct Peek : engine::ComponentOf<Peek> {
    engine::ui::FadeGroup* g = nullptr;
    float* seen = nullptr;
    // The alpha has to be read inside the frame, because it is already back at 1 when step()
    // returns.
    void late_update() override { *seen = g->alpha; }
  };
  auto& peek = canvas->add<Peek>();
  peek.g = &group;
  peek.seen = &alpha_in_frame;
  engine.step(0.01f);
  EXPECT_FLOAT_EQ(alpha_in_frame, 0) << "hidden during the frame the layout settles";
  EXPECT_FLOAT_EQ(group.alpha, 1) << "shown from the end of that frame";
  EXPECT_NE(row.anchored_position.x, 123) << "the rows were placed";
}

TEST_F(UiHelpers, TabMarkersSpringUpThenKeepSwelling) {
  engine::Object* tab = engine::Object::create("tab", canvas);
  // Switched off while it is being built, so that the effect begins with the activation in the
  // loop.
  tab->set_active(false);
  auto& marker = rect(tab, "marker", {40, 40});
  tab->add<TabEffect>().rects = {&marker};
  engine::Object* m = marker.object();
  for (int opening = 0; opening < 2; ++opening) {
    tab->set_active(true);
    EXPECT_FLOAT_EQ(m->transform().local_scale.y, 0);
    EXPECT_FLOAT_EQ(m->transform().local_scale.x, 1);
    run(0.16f);
    EXPECT_NEAR(m->transform().local_scale.y, 1, 0.02f);
    // The starting values are the opposite ends of the swing, so the samples replace them. The 120
    // frames cover 1.2 s, in which the height must go down to about 0.6 and reach about 1.
    float lowest = 1, highest = 0;
    for (int i = 0; i < 120; ++i) {
      run(0.01f);
      lowest = std::min(lowest, m->transform().local_scale.y);
      highest = std::max(highest, m->transform().local_scale.y);
    }
    EXPECT_NEAR(lowest, 0.6f, 0.02f);
    EXPECT_NEAR(highest, 1.0f, 0.02f);
    tab->set_active(false);
  }
}

}  // namespace
}  // namespace bongaro::testing
