#pragma once
// Ready-made tweens of an object's transform. Each is bound to the object (dies with it) and tagged
// with its transform, so kill_tweens_of(&object->transform()) stops exactly these.
#include "engine/core/math.h"
#include "engine/tween/tween.h"

namespace engine {

class Object;

// Local scale.
Tween tween_scale(Object* object, Vec3 end, float seconds);
Tween tween_scale(Object* object, float uniform_end, float seconds);
Tween tween_scale_x(Object* object, float end, float seconds);
Tween tween_scale_y(Object* object, float end, float seconds);
Tween tween_scale_z(Object* object, float end, float seconds);

// World position / one world axis.
Tween tween_move(Object* object, Vec3 end, float seconds);
Tween tween_move_x(Object* object, float end, float seconds);
Tween tween_move_y(Object* object, float end, float seconds);
Tween tween_move_z(Object* object, float end, float seconds);
// Local position / one local axis.
Tween tween_local_move(Object* object, Vec3 end, float seconds);
Tween tween_local_move_x(Object* object, float end, float seconds);
Tween tween_local_move_y(Object* object, float end, float seconds);
Tween tween_local_move_z(Object* object, float end, float seconds);

// Rotation to Euler angles (degrees; Quat::euler's order), along the shortest way round (so a
// turn of more than 180 degrees goes the other way). from() and set_relative() apply: relative
// angles are added to the start rotation.
Tween tween_rotate(Object* object, Vec3 end_degrees, float seconds);        // world rotation
Tween tween_local_rotate(Object* object, Vec3 end_degrees, float seconds);  // local rotation

// Shakes the local position around where it is at the start and ends there. `strength` is the
// largest offset per axis, `vibrato` the number of swings per second, `randomness` (0..180 degrees)
// how far each swing turns away from straight back; `fade_out` shrinks the swings to nothing.
// The swings are drawn from engine::random() when the tween is made. Linear ease by default.
Tween tween_shake_position(Object* object, float seconds, Vec3 strength, int vibrato = 10, float randomness = 90,
                           bool fade_out = true);
Tween tween_shake_position(Object* object, float seconds, float strength, int vibrato = 10, float randomness = 90,
                           bool fade_out = true);

// Jumps the local position to `end`: `jumps` hops of `height` along y on top of the straight move.
Tween tween_local_jump(Object* object, Vec3 end, float height, int jumps, float seconds);

// Shortest-arc interpolation of unit quaternions (t outside [0, 1] extrapolates along the arc).
Quat slerp(Quat a, Quat b, float t);

}  // namespace engine
