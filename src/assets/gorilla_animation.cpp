// The gorilla's clips and the controller that chooses between them. Arm keys are given as elbow and
// fist positions in the body's space and turned into joint rotations here, so the fists land on the
// chest whatever the limb lengths.
#include <memory>
#include <vector>

#include "engine/world/animation_clip.h"
#include "engine/world/animator_controller.h"
#include "src/assets/gorilla.h"
#include "src/assets/gorilla_rig.h"

namespace bongaro::assets {

namespace {

using engine::Quat;
using engine::Vec3;
using engine::world::AnimatorController;
using engine::world::ConditionMode;
using engine::world::JointKey;
using engine::world::JointTrack;
using engine::world::rotation_between;

constexpr Vec3 kDown{0, -1, 0};

// Elbow and fist of the left arm, body space; the right arm mirrors it.
struct ArmTarget {
  Vec3 elbow, fist;
};

struct BodyKey {
  float t;
  ArmTarget left;
  float body_pitch = 0;  // degrees about x; negative leans back (chest out)
  float body_lift = 0;
  float head_pitch = 0;  // negative looks up
  float head_turn = 0;   // degrees about y
};

ArmTarget mirrored(ArmTarget a) { return {{-a.elbow.x, a.elbow.y, a.elbow.z}, {-a.fist.x, a.fist.y, a.fist.z}}; }

// An arm hanging from the shoulder, swung forward (about x) and out (about z) by some degrees.
ArmTarget hanging(float forward, float out, float elbow_bend = 6) {
  Quat upper = Quat::euler({-forward, 0, -(rig::kArmRestOut + out)});
  Vec3 elbow = rig::shoulder(-1) + upper.rotate(kDown) * rig::kUpperArm;
  Quat lower = Quat::euler({-(forward + elbow_bend), 0, -(rig::kArmRestOut + out)});
  return {elbow, elbow + lower.rotate(kDown) * rig::kForearm};
}

// Joint rotations (relative to rest) that point the upper arm at the elbow and the forearm at the fist.
void aim_arm(float side, ArmTarget target, float t, JointTrack& arm, JointTrack& forearm) {
  const Vec3 shoulder = rig::shoulder(side);
  Quat upper_in_body = rotation_between(kDown, target.elbow - shoulder);
  Vec3 elbow = shoulder + upper_in_body.rotate(kDown) * rig::kUpperArm;
  Quat lower_in_body = rotation_between(kDown, target.fist - elbow);
  arm.keys.push_back({t, rig::arm_rest(side).conjugate() * upper_in_body, {}});
  forearm.keys.push_back({t, upper_in_body.conjugate() * lower_in_body, {}});
}

engine::world::ClipPtr body_clip(std::string name, float length, bool loop, const std::vector<BodyKey>& keys) {
  JointTrack arm_l{"armL", {}}, forearm_l{"forearmL", {}}, arm_r{"armR", {}}, forearm_r{"forearmR", {}};
  JointTrack body{"body", {}}, head{"head", {}};
  for (const BodyKey& k : keys) {
    aim_arm(-1, k.left, k.t, arm_l, forearm_l);
    aim_arm(1, mirrored(k.left), k.t, arm_r, forearm_r);
    body.keys.push_back(JointKey::euler(k.t, {k.body_pitch, 0, 0}, {0, k.body_lift, 0}));
    head.keys.push_back(JointKey::euler(k.t, {k.head_pitch, k.head_turn, 0}));
  }
  return engine::world::make_keyframe_clip(std::move(name), length, loop,
                                           {std::move(arm_l), std::move(forearm_l), std::move(arm_r),
                                            std::move(forearm_r), std::move(body), std::move(head)});
}

// Fists on the chest, pulled off it, and drawn back for a blow.
const ArmTarget kOnChest{{-0.62f, 0.42f, 0.28f}, {-0.16f, 0.56f, 0.46f}};
const ArmTarget kOffChest{{-0.66f, 0.44f, 0.24f}, {-0.26f, 0.6f, 0.62f}};
const ArmTarget kDrawnBack{{-0.74f, 0.5f, 0.04f}, {-0.46f, 0.72f, 0.46f}};
const ArmTarget kReady{{-0.68f, 0.46f, 0.18f}, {-0.3f, 0.62f, 0.6f}};
const ArmTarget kReadyClose{{-0.66f, 0.45f, 0.2f}, {-0.26f, 0.6f, 0.56f}};
const ArmTarget kOverhead{{-0.38f, 0.97f, 0.1f}, {-0.12f, 1.32f, 0.06f}};
const ArmTarget kSlammed{{-0.36f, 0.42f, 0.36f}, {-0.12f, 0.16f, 0.68f}};

engine::world::ClipPtr idle_clip() {
  return body_clip("Zodezer_Idle", 2.4f, true,
                   {{0.0f, hanging(2, 0), 0, 0, 0},
                    {0.5f, hanging(5, 2), 1.5f, 0.012f, -2.5f, 4},
                    {1.0f, hanging(2, 0), 0, 0, 0}});
}

// Played from 0.32 and advanced at once by a beat, so the press shows the blow at about 0.72 and
// the rest plays out: a rebound, a second drum, arms on their way down.
engine::world::ClipPtr chest_hit_clip() {
  return body_clip("Zodezer_ChestHit", 1.6f, false,
                   {{0.0f, hanging(2, 0), 0, 0, 0},
                    {0.22f, kDrawnBack, -3, 0.01f, -6},
                    {0.55f, kDrawnBack, -3, 0.01f, -6},
                    {0.72f, kOnChest, -7, 0.03f, -14},
                    {0.8f, kOffChest, -4, 0.02f, -10},
                    {0.88f, kOnChest, -6, 0.025f, -12},
                    {1.0f, kReady, -2, 0.01f, -6}});
}

engine::world::ClipPtr chest_hold_clip() {
  return body_clip("Zodezer_ChestHold", 0.5f, true,
                   {{0.0f, kReady, -3, 0.015f, -8}, {0.5f, kReadyClose, -4, 0.02f, -9}, {1.0f, kReady, -3, 0.015f, -8}});
}

// Raised by 0.4, slammed down at 0.55 (about half a second in at speed 1.5), then back up.
engine::world::ClipPtr attack_clip() {
  return body_clip("Zodezer_Attack", 1.4f, false,
                   {{0.0f, hanging(2, 0), 0, 0, 0},
                    {0.35f, kOverhead, -10, 0.04f, -18},
                    {0.45f, kOverhead, -12, 0.05f, -20},
                    {0.55f, kSlammed, 26, -0.06f, -8},
                    {0.75f, kSlammed, 24, -0.05f, -6},
                    {1.0f, hanging(2, 0), 0, 0, 0}});
}

engine::world::ControllerPtr make_controller() {
  auto c = std::make_shared<AnimatorController>();
  c->add_bool("isChestHit");
  c->add_bool("isAttacking");
  c->add_float("Offset");
  int base = c->add_layer("Base Layer");
  c->add_state(base, "Idle", idle_clip(), 1.0f, "Offset");
  c->add_state(base, "ChestHit", chest_hit_clip());
  c->add_state(base, "ChestHold", chest_hold_clip());
  c->add_state(base, "Attack", attack_clip());
  c->add_transition(base, "", "Attack", {{"isAttacking", ConditionMode::is_true}}, -1, 0.05f);
  c->add_transition(base, "", "ChestHold", {{"isChestHit", ConditionMode::is_true}}, -1, 0.12f);
  c->add_transition(base, "ChestHold", "Idle", {{"isChestHit", ConditionMode::is_false}}, -1, 0.12f);
  c->add_transition(base, "ChestHit", "Idle", {}, 1.0f, 0.15f);
  c->add_transition(base, "Attack", "Idle", {}, 1.0f, 0.25f);
  return c;
}

}  // namespace

const engine::world::ControllerPtr& gorilla_controller() {
  static const engine::world::ControllerPtr controller = make_controller();
  return controller;
}

}  // namespace bongaro::assets
