/*
 * Builds gorilla models as object trees and checks their joints, meshes, colours and poses. The
 * helpers turn a model into values that can be compared: a set of triangle colours, a fist's
 * position in the body's space, and that position's distance from the torso. The animation tests
 * move the Animator by hand with advance and read the joints straight afterwards, without stepping
 * the engine. A pose therefore depends just on the state, speed and time given in the test, and
 * rest positions have to be read before the first advance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/world/animator.h"
#include "engine/world/mesh_renderer.h"
#include "src/assets/gorilla.h"

namespace bongaro::assets {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec3;
using engine::world::Animator;
using engine::world::find_descendant;
using engine::world::MeshRenderer;

std::vector<const MeshRenderer*> renderers(const Object& root) {
  std::vector<const MeshRenderer*> out;
  for (MeshRenderer* r : root.get_all_in_children<MeshRenderer>(true)) out.push_back(r);
  return out;
}

// Every distinct triangle colour of a model, quantised to bytes.
std::set<std::tuple<int, int, int>> palette(const Object& root) {
  std::set<std::tuple<int, int, int>> out;
  for (const MeshRenderer* r : renderers(root))
    for (std::size_t t = 0; t < r->mesh->triangle_count(); ++t) {
      Color c = r->mesh->triangle_color(t);
      // Rounding to whole bytes keeps tiny float differences from counting as new colours: 0.5
      // becomes 127.5 and then 128, and so does 0.501.
      out.insert({static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
                  static_cast<int>(std::lround(c.b * 255))});
    }
  return out;
}

// Sums the differences of the three channels and ignores alpha. With channels from 0 to 1 the
// result runs from 0 to 3.
float colour_distance(Color a, Color b) {
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// Centre of a fist, in the body's space: the fist sits at the forearm's length down its axis.
Vec3 fist_in_body(const Object& gorilla, const char* forearm) {
  const Object* f = find_descendant(gorilla, forearm);
  const Object* body = find_descendant(gorilla, "body");
  // Goes through world space so that the rotation of each joint between body and forearm counts.
  // Both names must exist in the model, as the lookups are used unchecked.
  Vec3 world = f->transform().transform_point({0, -0.40f, 0});
  return body->transform().inverse_transform_point(world);
}

// How far out of the torso's surface a body-space point is (1 on the surface).
float torso_radius(Vec3 p) {
  // Treats the torso as an ellipsoid centred at height 0.38 and scales it to a unit sphere. The
  // point (0, 0.38, 0.36) becomes (0, 0, 1) and gives 1; at z 0.54 it gives 1.5. Results are
  // ratios, not lengths.
  Vec3 d{p.x / 0.44f, (p.y - 0.38f) / 0.46f, p.z / 0.36f};
  return d.length();
}

class Gorilla : public testing::Test {
 protected:
  engine::Engine engine_;
};

TEST_F(Gorilla, EverySkinBuildsWithItsJointsRenderersAndAnimator) {
  for (int id = 0; id < kSkinCount; ++id) {
    SCOPED_TRACE(id);
    Object* parent = Object::create("skins");
    Object* g = build_gorilla(id, parent);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->parent(), parent);
    EXPECT_EQ(g->name(), "gorilla_" + std::string(gorilla_look(id).name));
    for (std::string_view joint : kGorillaJoints) {
      Object* j = find_descendant(*g, joint);
      ASSERT_NE(j, nullptr) << joint;
      auto* r = j->get<MeshRenderer>();
      ASSERT_NE(r, nullptr) << joint;
      ASSERT_NE(r->mesh, nullptr);
      EXPECT_EQ(r->mesh->validate(), "") << joint;
    }
    // The nesting matters for posing: a turning arm carries its forearm along, and the head
    // follows the body.
    EXPECT_EQ(find_descendant(*g, "forearmL")->parent(), find_descendant(*g, "armL"));
    EXPECT_EQ(find_descendant(*g, "head")->parent(), find_descendant(*g, "body"));
    auto* animator = g->get<Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->controller(), gorilla_controller());
    EXPECT_EQ(animator->current_state_info().name, "Idle");
    for (const char* p : {"isChestHit", "isAttacking", "Offset"}) EXPECT_TRUE(animator->has_parameter(p)) << p;
  }
}

TEST_F(Gorilla, EachSkinLooksDifferentAndCopiesOfOneSkinShareMeshes) {
  std::vector<std::set<std::tuple<int, int, int>>> palettes;
  for (int id = 0; id < kSkinCount; ++id) palettes.push_back(palette(*build_gorilla(id, nullptr)));
  for (int a = 0; a < kSkinCount; ++a)
    for (int b = a + 1; b < kSkinCount; ++b) {
      // A palette can differ by one small detail, so the fur colours are compared as well.
      // Starting b at a + 1 visits each pair once.
      EXPECT_NE(palettes[a], palettes[b]) << a << " and " << b;
      // Not just a detail: the fur itself differs.
      EXPECT_GT(colour_distance(gorilla_look(a).fur, gorilla_look(b).fur), 0.05f) << a << " and " << b;
    }

  Object* first = build_gorilla(2, nullptr);
  Object* second = build_gorilla(2, nullptr);
  Object* other = build_gorilla(3, nullptr);
  // Compares which mesh is held, not what it contains: two gorillas of one skin point at the same
  // mesh, so changing it in place would change both.
  EXPECT_EQ(find_descendant(*first, "head")->get<MeshRenderer>()->mesh,
            find_descendant(*second, "head")->get<MeshRenderer>()->mesh);
  EXPECT_NE(find_descendant(*first, "head")->get<MeshRenderer>()->mesh,
            find_descendant(*other, "head")->get<MeshRenderer>()->mesh);
}

TEST_F(Gorilla, ABeatShowsBothFistsOnTheChest) {
  Object* g = build_gorilla(0, nullptr);
  auto* a = g->get<Animator>();
  // Read before the animation starts, since advance moves the joints in place.
  const Vec3 rest_left = fist_in_body(*g, "forearmL");
  // A beat: play from 0.32, speed 2, advance at once by 0.32 s.
  a->play("ChestHit", 0, 0.32f);
  a->set_speed(2);
  a->advance(0.32f);
  EXPECT_EQ(a->current_clip_name(0), "Zodezer_ChestHit");
  // 0.32 seconds at speed 2 play 0.64 seconds of the clip, and dividing by the length turns that
  // into a share. A clip of 1.6 seconds would go from 0.32 to 0.72.
  EXPECT_NEAR(a->current_state_info().normalized_time, 0.32f + 0.64f / a->current_state_info().length, 1e-5f);
  for (const char* forearm : {"forearmL", "forearmR"}) {
    SCOPED_TRACE(forearm);
    Vec3 fist = fist_in_body(*g, forearm);
    EXPECT_GT(fist.z, 0.25f);                    // in front of the body
    EXPECT_GT(fist.y, 0.4f);                     // at chest height
    EXPECT_LT(fist.y, 0.8f);
    EXPECT_GT(torso_radius(fist), 1.0f);         // outside the torso ...
    EXPECT_LT(torso_radius(fist), 1.45f);        // ... against it
    EXPECT_LT(std::fabs(fist.x), 0.35f);         // drawn in from the shoulders
  }
  // The left fist must stay on the negative x side and the right on the positive, so the arms
  // don't cross.
  EXPECT_LT(fist_in_body(*g, "forearmL").x, 0);
  EXPECT_GT(fist_in_body(*g, "forearmR").x, 0);
  EXPECT_GT(engine::distance(fist_in_body(*g, "forearmL"), rest_left), 0.4f);

  // The one-shot plays out and the gorilla goes back to idle.
  for (int i = 0; i < 60; ++i) a->advance(0.02f);
  // Sixty steps of 0.02 at speed 2 play 2.4 seconds of the clip, enough for the rest of the beat
  // and the way back.
  EXPECT_EQ(a->current_state_info().name, "Idle");
}

TEST_F(Gorilla, HeldPoseSmashAndIdlePhase) {
  Object* g = build_gorilla(5, nullptr);
  auto* a = g->get<Animator>();
  const Vec3 rest_fist = fist_in_body(*g, "forearmR");
  a->set_bool("isChestHit", true);
  for (int i = 0; i < 20; ++i) a->advance(0.02f);
  EXPECT_EQ(a->current_state_info().name, "ChestHold");
  EXPECT_GT(fist_in_body(*g, "forearmR").y, rest_fist.y + 0.4f);  // fists raised before the chest
  a->set_bool("isChestHit", false);

  a->set_speed(1.5f);
  a->set_bool("isAttacking", true);
  a->advance(0.02f);
  // Lowered after one step, so the flag works as a trigger: the attack already begun plays on and
  // is not started again when it ends.
  a->set_bool("isAttacking", false);
  EXPECT_EQ(a->current_state_info().name, "Attack");
  const Object* head = find_descendant(*g, "head");
  float head_top = head->transform().transform_point({0, 0.42f, 0}).y;
  float highest = -1e9f;
  for (int i = 0; i < 25; ++i) {
    a->advance(0.02f);
    // The moment of the highest reach is not fixed here, so the fist is sampled over 25 steps and
    // the maximum kept. The very low starting value gives way to the first sample.
    highest = std::max(highest, find_descendant(*g, "forearmL")->transform().transform_point({0, -0.4f, 0}).y);
  }
  EXPECT_GT(highest, head_top);  // overhead
  for (int i = 0; i < 60; ++i) a->advance(0.02f);
  EXPECT_EQ(a->current_state_info().name, "Idle");

  // Two gorillas with different phases do not breathe in step.
  Object* g2 = build_gorilla(5, nullptr);
  Object* g3 = build_gorilla(5, nullptr);
  // Both gorillas share skin, speed and elapsed time, so a difference in body height can come from
  // Offset alone.
  g3->get<Animator>()->set_float("Offset", 0.5f);
  g2->get<Animator>()->advance(0.3f);
  g3->get<Animator>()->advance(0.3f);
  Vec3 p2 = find_descendant(*g2, "body")->transform().local_position;
  Vec3 p3 = find_descendant(*g3, "body")->transform().local_position;
  EXPECT_GT(std::fabs(p2.y - p3.y), 0.005f);
}

TEST_F(Gorilla, UnknownSkinIdsBuildTheDefaultSkin) {
  // The capture has to exist before the build to catch its message. An id above the range and one
  // below it both fall back to skin 0, and the address comparison shows that the same look is
  // returned, not a copy.
  engine::log::Capture capture;
  Object* g = build_gorilla(12, nullptr);
  EXPECT_EQ(g->name(), "gorilla_" + std::string(gorilla_look(0).name));
  EXPECT_TRUE(capture.contains("no skin 12"));
  EXPECT_EQ(&gorilla_look(-1), &gorilla_look(0));
}

}  // namespace
}  // namespace bongaro::assets
