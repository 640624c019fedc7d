/*
 * Checks how nested groups combine into one state for an element. The steps build on each other:
 * the groups are changed in place and the state is queried afresh.
 */
#include "engine/ui/fade_group.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using engine::ui::FadeGroup;

class FadeGroupTest : public UiTest {};

TEST_F(FadeGroupTest, AlphaMultipliesDownTheTreeAndFlagsCombine) {
  engine::Object* outer = box("outer", nullptr, {0, 0}, {100, 100});
  engine::Object* middle = box("middle", outer, {0, 0}, {100, 100});
  engine::Object* leaf = box("leaf", middle, {0, 0}, {10, 10});
  auto& g1 = outer->add<FadeGroup>();
  auto& g2 = middle->add<FadeGroup>();
  g1.alpha = 0.5f;
  g2.alpha = 0.5f;
  g2.interactable = false;

  auto s = engine::ui::group_state(leaf);
  EXPECT_FLOAT_EQ(s.alpha, 0.25f);
  EXPECT_FALSE(s.interactable);
  EXPECT_TRUE(s.blocks_raycasts);
  EXPECT_FLOAT_EQ(engine::ui::effective_alpha(outer), 0.5f);
  EXPECT_TRUE(engine::ui::group_state(outer).interactable);

  // A group that ignores its parents starts afresh; a disabled group counts for nothing.
  g2.ignore_parent_groups = true;
  // Only the outer group stops blocking, so the leaf, cut off from it by the middle group, still
  // blocks.
  g1.blocks_raycasts = false;
  s = engine::ui::group_state(leaf);
  EXPECT_FLOAT_EQ(s.alpha, 0.5f);
  EXPECT_TRUE(s.blocks_raycasts);
  g2.set_enabled(false);
  s = engine::ui::group_state(leaf);
  // This 0.5 now comes from the outer group, as do the flags.
  EXPECT_FLOAT_EQ(s.alpha, 0.5f);
  EXPECT_FALSE(s.blocks_raycasts);
  EXPECT_TRUE(s.interactable);
}

}  // namespace
