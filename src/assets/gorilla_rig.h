#pragma once
// Where the gorilla's joints sit and how long its limbs are; the model and its clips share these.
#include "engine/core/math.h"

namespace bongaro::assets::rig {

using engine::Quat;
using engine::Vec3;

// Local positions (the root stands at the feet; body-local for head and arms; arm-local for forearms).
inline constexpr Vec3 kBody{0, 0.5f, 0};
inline constexpr Vec3 kHead{0, 0.8f, 0.1f};
inline constexpr float kShoulderX = 0.47f, kShoulderY = 0.62f;
inline constexpr float kHipX = 0.2f, kHipY = 0.5f;
inline constexpr float kUpperArm = 0.38f;  // shoulder to elbow
inline constexpr float kForearm = 0.40f;   // elbow to the middle of the fist
inline constexpr float kArmRestOut = 10.0f;  // degrees the hanging arms lean out

// side: -1 for the left limbs (at -x), +1 for the right.
inline Vec3 shoulder(float side) { return {side * kShoulderX, kShoulderY, 0}; }
inline Vec3 hip(float side) { return {side * kHipX, kHipY, 0}; }
inline Quat arm_rest(float side) { return Quat::euler({0, 0, side * kArmRestOut}); }

}  // namespace bongaro::assets::rig
