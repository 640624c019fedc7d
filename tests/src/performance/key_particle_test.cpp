/*
 * Steps a KeyParticle by hand and watches the circles it shows as children of its carrier: their
 * look, drift, lifetime and reuse, the allocations of a steady frame, and switching the carrier
 * off and on. The fixture's step() advances the engine and then notes when a circle began to show.
 * Tests that ask for an age must go through step(), since the engine alone does not update that
 * record.
 */
#include "src/performance/key_particle.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/counting_new.h"

namespace bongaro::testing {
namespace {

constexpr float kFrame = 1.0f / 60;

class Decoration : public ::testing::Test {
 protected:
  Decoration() {
    engine::install_tweens(engine);
    engine::Object* canvas = engine::Object::create("canvas");
    canvas->add<engine::ui::Canvas>();
    canvas->add<engine::ui::RectTransform>();
    engine::Object* circle = engine::Object::create("circle", canvas);
    circle->add<engine::ui::RectTransform>().size_delta = {60, 60};
    circle->add<engine::ui::Image>().shape = engine::ui::ImageShape::circle;
    // The template is switched off and sits beside the carrier, not under it, so walking the
    // carrier's children never counts it.
    circle->set_active(false);
    carrier = engine::Object::create("carrier", canvas);
    carrier->add<engine::ui::RectTransform>();
    particle = &carrier->add<KeyParticle>();
    particle->circle = circle;
  }

  // Every frame: the circles showing, with how long each has shown.
  void step() {
    engine.step(kFrame);
    now += kFrame;
    for (engine::Object* c : carrier->children()) {
      if (!c->active_self()) {
        since.erase(c);
        continue;
      }
      // emplace leaves an existing entry alone, so the time stays that of the first frame shown;
      // the erase above is what lets a reused circle start again from age 0.
      since.emplace(c, now);
    }
  }
  // Needs a circle that was active at the last step(); at() throws for one without an entry.
  float age(engine::Object* c) const { return now - since.at(c); }

  engine::Engine engine;
  engine::Object* carrier = nullptr;
  KeyParticle* particle = nullptr;
  float now = 0;
  std::map<engine::Object*, float> since;
};

TEST_F(Decoration, CirclesShareOneColourAndHeightNeverPass09AndGoWithinTwoSeconds) {
  const std::set<std::array<float, 3>> colours = {
      {1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {1, 235.0f / 255.0f, 4.0f / 255.0f}};
  std::size_t most = 0;
  float highest_alpha = 0;
  std::set<engine::Object*> seen;
  step();
  const engine::Color first = particle->maincolor;
  const float first_y = particle->offset_y();
  // 480 frames are eight seconds, four times a circle's life, long enough for the same objects to
  // be shown again.
  for (int i = 0; i < 60 * 8; ++i) {
    step();
    const engine::Color c = particle->maincolor;
    ASSERT_TRUE(c.r == first.r && c.g == first.g && c.b == first.b) << "one colour for the object's whole life";
    ASSERT_EQ(particle->offset_y(), first_y);
    ASSERT_TRUE(colours.count({c.r, c.g, c.b}));
    EXPECT_GE(particle->offset_y(), -particle->h);
    EXPECT_LE(particle->offset_y(), particle->h);
    std::size_t alive = 0;
    for (engine::Object* o : carrier->children()) {
      if (!o->active_self()) continue;
      ++alive;
      seen.insert(o);
      auto* img = o->get<engine::ui::Image>();
      EXPECT_EQ(img->color.r, c.r);
      EXPECT_EQ(img->color.b, c.b);
      EXPECT_LE(img->color.a, KeyParticle::kMaxAlpha + 1e-6f);
      highest_alpha = std::max(highest_alpha, img->color.a);
      EXPECT_LE(age(o), KeyParticle::kLife + kFrame * 1.5f) << "a circle outlived its two seconds";
      const float s = o->transform().local_scale.x;
      EXPECT_GE(s, KeyParticle::kMinScale);
      EXPECT_LE(s, KeyParticle::kMaxScale);
      // Age is 0 in the frame that first shows a circle and about 1/60 s in the next, so half a
      // frame tells the two apart.
      if (age(o) < kFrame / 2) {
        // Just released: at the object's height, before any drift.
        auto* r = o->get<engine::ui::RectTransform>();
        EXPECT_NEAR(r->anchored_position.y, particle->offset_y(), 1.0f);
      }
      // The drift stays within r of where the circle came out.
      auto* r = o->get<engine::ui::RectTransform>();
      EXPECT_LE(std::abs(r->anchored_position.x), particle->r + 1e-3f);
      EXPECT_LE(std::abs(r->anchored_position.y - particle->offset_y()), particle->r + 1e-3f);
    }
    EXPECT_EQ(alive, particle->images.size());
    most = std::max(most, alive);
  }
  EXPECT_GT(highest_alpha, 0.85f) << "they do get to nearly 0.9";
  EXPECT_GE(most, 6u);
  EXPECT_LE(most, 7u);
  EXPECT_LE(seen.size(), 9u) << "circles are reused, not made anew";
}

TEST_F(Decoration, ASteadyFrameAllocatesNothing) {
  for (int i = 0; i < 60 * 3; ++i) step();  // the pool is full and every kind of step has run
  const long before = allocation_count.load();
  // Calls the engine directly because the fixture's step() inserts into a map and could add its
  // own allocations to the count.
  for (int i = 0; i < 60 * 3; ++i) engine.step(kFrame);
  EXPECT_EQ(allocation_count.load() - before, 0);
}

TEST_F(Decoration, SwitchedOffItsCirclesGoAndSwitchedOnItCarriesOnWithTheSameLook) {
  for (int i = 0; i < 60; ++i) step();
  const engine::Color colour = particle->maincolor;
  const float y = particle->offset_y();
  carrier->set_active(false);
  // No step comes between switching off and these checks, so the circles must go and the list must
  // empty within set_active itself.
  for (engine::Object* o : carrier->children()) EXPECT_FALSE(o->active_self());
  EXPECT_TRUE(particle->images.empty());
  carrier->set_active(true);
  for (int i = 0; i < 60; ++i) step();
  EXPECT_GE(particle->images.size(), 3u);
  EXPECT_EQ(particle->maincolor.r, colour.r);
  EXPECT_EQ(particle->maincolor.g, colour.g);
  EXPECT_EQ(particle->offset_y(), y);
}

}  // namespace
}  // namespace bongaro::testing
