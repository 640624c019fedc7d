/*
 * Starting gives each child a horizontal velocity away from the object's centre, some lift and a
 * random spin, and schedules the object's removal. Each update then runs step(), which applies
 * gravity, turns the pieces and bounces them at floor_height until they rest. settled() tells when
 * none is still moving.
 */
#include "src/assets/barrel_shards.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"

namespace bongaro::assets {

using engine::Vec3;

void BarrelShards::start() {
  pieces_.clear();
  engine::Random& rng = engine::random();
  const Vec3 centre = transform().position();
  for (engine::Object* child : object()->children()) {
    Vec3 out = child->transform().position() - centre;
    out.y = 0;
    // A piece straight above or below the centre has no outward direction, so it gets a random
    // one.
    if (out.length() < 1e-4f) out = {rng.range(-1.0f, 1.0f), 0, rng.range(-1.0f, 1.0f)};
    out = out.normalized();
    Piece p;
    p.object = child;
    p.velocity = out * rng.range(speed_min, speed_max) + Vec3{0, rng.range(lift_min, lift_max), 0};
    Vec3 axis = rng.inside_unit_sphere();
    p.spin_axis = axis.length() > 1e-3f ? axis.normalized() : Vec3{1, 0, 0};
    p.spin = rng.range(-spin_max, spin_max);
    pieces_.push_back(p);
  }
  if (lifetime > 0) engine::destroy(object(), lifetime);
}

void BarrelShards::update() { step(engine::time().delta_time()); }

void BarrelShards::step(float dt) {
  for (Piece& p : pieces_) {
    engine::Object* o = p.object.get();
    if (!o || p.resting) continue;
    p.velocity.y -= gravity * dt;
    Vec3 pos = o->transform().position() + p.velocity * dt;
    o->transform().set_rotation(engine::Quat::angle_axis(p.spin * dt, p.spin_axis) * o->transform().rotation());
    if (pos.y <= floor_height && p.velocity.y < 0) {
      pos.y = floor_height;
      // A low bounce with friction; slow pieces come to rest.
      p.velocity = Vec3{p.velocity.x * 0.45f, -p.velocity.y * 0.3f, p.velocity.z * 0.45f};
      p.spin *= 0.4f;
      // The rebound keeps 0.3 of the falling speed, so an impact below about 1.33 ends the motion.
      if (std::fabs(p.velocity.y) < 0.4f) p.resting = true;
    }
    o->transform().set_position(pos);
  }
}

// Also true with no pieces, as before start(); destroyed pieces count as settled.
bool BarrelShards::settled() const {
  return std::all_of(pieces_.begin(), pieces_.end(), [](const Piece& p) { return p.resting || !p.object; });
}

}  // namespace bongaro::assets
