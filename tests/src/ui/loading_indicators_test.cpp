#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "src/ui/load_point3.h"
#include "src/ui/loading.h"
#include "tests/src/ui/ui_fixture.h"

namespace bongaro::testing {
namespace {

TEST_F(UiHelpers, LoadingLightsItsElementsInTurnAndStartsOverWhenReopened) {
  engine::Object* o = engine::Object::create("loading", canvas);
  o->set_active(false);
  std::vector<engine::ui::FadeGroup*> dots;
  for (int i = 0; i < 3; ++i) dots.push_back(&engine::Object::create("dot", o)->add<engine::ui::FadeGroup>());
  o->add<Loading>().canvasGroups = dots;
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    for (auto* d : dots) d->alpha = 0.5f;
    o->set_active(true);
    for (auto* d : dots) EXPECT_FLOAT_EQ(d->alpha, 0);
    // Element 0 is lit first, 1 a tenth of a second later, then 2; then 0 again at 0.3 s.
    run(0.105f);
    EXPECT_NEAR(dots[0]->alpha, 1, 0.05f);
    EXPECT_LT(dots[1]->alpha, 0.2f);
    run(0.1f);
    EXPECT_GT(dots[0]->alpha, 0.85f) << "holds a moment, then fades slowly";
    EXPECT_NEAR(dots[1]->alpha, 1, 0.05f);
    EXPECT_NEAR(dots[2]->alpha, 0, 0.01f);
    run(0.1f);
    EXPECT_NEAR(dots[2]->alpha, 1, 0.05f);
    EXPECT_LT(dots[0]->alpha, 0.1f) << "element 0 starts its next turn from nothing";
    o->set_active(false);
  }
}

TEST_F(UiHelpers, LoadPoint3ShrinksEachDotInTurnAndRepeats) {
  engine::Object* o = engine::Object::create("points", canvas);
  std::array<engine::ui::Image*, 3> dots{};
  for (auto& d : dots) d = &engine::Object::create("dot", o)->add<engine::ui::Image>();
  o->add<LoadPoint3>().images = dots;
  auto scale = [&](int k) { return dots[static_cast<std::size_t>(k)]->object()->transform().local_scale.x; };
  float now = 0;
  auto until = [&](float t) {
    run(t - now);
    now = t;
  };
  engine.step(0.01f);  // started; the sequence moves from the next frame on
  const float period = 1.9f;  // the last dot grows back by 1.4 s, then a pause of 0.5 s
  // Dot k shrinks over 0.3 s from 0.3 k and grows back over 0.3 s from 0.3 k + 0.5.
  const struct {
    float at;
    int dot;
    float scale;
  } checks[] = {{0.28f, 1, 1}, {0.32f, 0, 0.5f}, {0.58f, 2, 1},   {0.62f, 1, 0.5f}, {0.82f, 0, 1},
                {0.92f, 2, 0.5f}, {1.12f, 1, 1}, {1.42f, 2, 1}, {1.85f, 0, 1}};
  for (int loop = 0; loop < 2; ++loop) {
    SCOPED_TRACE(loop);
    for (const auto& c : checks) {
      until(static_cast<float>(loop) * period + c.at);
      EXPECT_NEAR(scale(c.dot), c.scale, 0.02f) << "dot " << c.dot << " at " << c.at;
    }
  }
}

}  // namespace
}  // namespace bongaro::testing
