/*
 * Runs a particle effect in two stages: update() first ages and moves the live particles, then
 * advances the emission cycle and adds new ones. Bursts, the steady rate and manual calls all
 * reach emit_one(), which draws the start values and enforces the particle limit. The cycle time
 * and the fractional rate carry persist between updates, and play() resets both. Emission ending
 * and playback ending are separate states, because particles can outlive the cycle.
 */
#include "engine/world/particle_simulation.h"

#include <algorithm>
#include <cmath>

namespace engine::world {

namespace {

Color multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Caps the work a single long frame can cause on a looping effect.
constexpr int kMaxCyclesPerUpdate = 64;

}  // namespace

Random& ParticleSimulation::rng() { return rng_ ? *rng_ : random(); }

void ParticleSimulation::play() {
  playing_ = true;
  cycle_running_ = true;
  time_ = 0;
  rate_carry_ = 0;
  // The windows update() passes exclude their start, so bursts due at exactly 0 have to fire here.
  // Particles already alive are kept.
  if (settings_.emission_enabled) fire_bursts(0, 0, true);
}

void ParticleSimulation::stop(bool clear_particles) {
  playing_ = false;
  cycle_running_ = false;
  if (clear_particles) clear();
}

void ParticleSimulation::clear() { particles_.clear(); }

void ParticleSimulation::emit(int count) {
  for (int i = 0; i < count; ++i) emit_one();
}

void ParticleSimulation::fire_bursts(float from, float to, bool include_from) {
  for (const ParticleBurst& b : settings_.bursts) {
    for (int c = 0; c < std::max(1, b.cycles); ++c) {
      float t = b.time + static_cast<float>(c) * b.interval;
      // The window excludes its start and includes its end, so a burst on a step boundary fires
      // once: at 0.5 it belongs to the step 0 to 0.5, not to 0.5 to 1.
      bool after_from = t > from || (include_from && t == from);
      if (!after_from || t > to) continue;
      // The two counts may be given in either order.
      int lo = std::min(b.min_count, b.max_count), hi = std::max(b.min_count, b.max_count);
      emit(rng().range(lo, hi + 1));
    }
  }
}

void ParticleSimulation::emit_one() {
  // At the limit a new particle is dropped; no live one is replaced.
  if (static_cast<int>(particles_.size()) >= settings_.max_particles) return;
  const ParticleSettings& s = settings_;
  Random& r = rng();
  Particle p;
  p.start_lifetime = r.range(s.start_lifetime.min, s.start_lifetime.max);
  float speed = r.range(s.start_speed.min, s.start_speed.max);
  p.start_size = r.range(s.start_size.min, s.start_size.max);
  p.start_color = lerp(s.start_color_a, s.start_color_b, r.value());

  Vec3 local{};
  Vec3 dir{0, 1, 0};
  switch (s.shape) {
    case EmitterShape::point:
      break;
    case EmitterShape::sphere:
    case EmitterShape::hemisphere: {
      Vec3 u = r.inside_unit_sphere();
      if (s.shape == EmitterShape::hemisphere) u.y = std::fabs(u.y);
      local = u * s.shape_radius;
      // A point almost at the centre has no usable outward direction, so it keeps the upward
      // default.
      if (u.length() > 1e-6f) dir = u.normalized();
      break;
    }
    case EmitterShape::cone: {
      Vec2 d = r.inside_unit_circle();
      local = Vec3{d.x, 0, d.y} * s.shape_radius;
      // The clamp stops short of 90 degrees, where the tangent grows without bound. At 45 degrees
      // the spread is 1, so a particle from the rim leaves at 45 degrees and one from the centre
      // goes straight up.
      float spread = std::tan(std::clamp(s.cone_angle, 0.0f, 89.0f) * kDeg2Rad);
      dir = Vec3{d.x * spread, 1, d.y * spread}.normalized();
      break;
    }
    case EmitterShape::box:
      local = {r.range(-0.5f, 0.5f) * s.box_size.x, r.range(-0.5f, 0.5f) * s.box_size.y,
               r.range(-0.5f, 0.5f) * s.box_size.z};
      break;
  }
  if (s.randomize_direction) {
    Vec3 u = r.inside_unit_sphere();
    dir = u.length() > 1e-6f ? u.normalized() : Vec3{0, 1, 0};
  }

  // In world space the emitter's placement is baked in at birth, so moving the emitter later
  // leaves existing particles alone.
  if (s.space == SimulationSpace::world) {
    p.position = emitter_position_ + emitter_rotation_.rotate(local);
    p.velocity = emitter_rotation_.rotate(dir) * speed;
  } else {
    p.position = local;
    p.velocity = dir * speed;
  }
  p.remaining_lifetime = p.start_lifetime;
  // Sets the current colour and size now, since the particle may be read before the next update.
  apply_lifetime(p);
  if (p.remaining_lifetime > 0) particles_.push_back(p);
}

void ParticleSimulation::apply_lifetime(Particle& p) const {
  // The fraction of life used: a lifetime of 2 with 0.5 remaining gives 0.75. A start lifetime of
  // 0 counts as fully aged.
  float f = p.start_lifetime > 0 ? std::clamp(1.0f - p.remaining_lifetime / p.start_lifetime, 0.0f, 1.0f) : 1.0f;
  p.color = multiply(p.start_color, lerp(Color::white(), settings_.end_color, f));
  p.size = p.start_size * lerp(1.0f, settings_.end_size_factor, f);
}

void ParticleSimulation::update(float dt) {
  // Written as a negation so that a dt that is not a number also becomes 0.
  if (!(dt > 0)) dt = 0;
  const ParticleSettings& s = settings_;

  // Drag 2 over 0.1 seconds keeps 0.8 of the velocity; the clamp stops a long frame from reversing
  // it.
  float keep = std::clamp(1.0f - s.drag * dt, 0.0f, 1.0f);
  for (Particle& p : particles_) {
    p.remaining_lifetime -= dt;
    p.velocity = (p.velocity + s.gravity * dt) * keep;
    p.position += p.velocity * dt;
    apply_lifetime(p);
  }
  std::erase_if(particles_, [](const Particle& p) { return !(p.remaining_lifetime > 0); });

  if (playing_ && cycle_running_) {
    const float duration = std::max(s.duration, 0.0f);
    // A cycle of no length must not loop, as its passes would use up no time.
    const bool looping = s.looping && duration > 0;
    float left = dt;
    // Each pass covers the time up to the end of the current cycle. With duration 1, time 0.9 and
    // dt 0.3, the first pass takes 0.1 and the second starts a new cycle with 0.2.
    for (int cycles = 0; cycles < kMaxCyclesPerUpdate; ++cycles) {
      float until_end = duration - time_;
      float step = std::min(left, std::max(0.0f, until_end));
      if (s.emission_enabled) {
        fire_bursts(time_, time_ + step, false);
        rate_carry_ += s.rate_over_time * step;
        // Only whole particles are emitted and the fraction carries over: rate 10 over 0.25
        // seconds gives 2 now and leaves 0.5.
        int n = static_cast<int>(rate_carry_);
        rate_carry_ -= static_cast<float>(n);
        emit(n);
      }
      time_ += step;
      left -= step;
      if (time_ < duration) break;
      if (!looping) {
        cycle_running_ = false;
        break;
      }
      time_ = 0;
      if (s.emission_enabled) fire_bursts(0, 0, true);
      if (!(left > 0)) break;
    }
  }
  if (playing_ && !cycle_running_ && particles_.empty()) playing_ = false;
}

std::size_t ParticleSimulation::get_particles(std::span<Particle> out) const {
  std::size_t n = std::min(out.size(), particles_.size());
  std::copy_n(particles_.begin(), n, out.begin());
  return n;
}

void ParticleSimulation::set_particles(std::span<const Particle> particles) {
  // Colour and size are stored as given, but the next update recomputes both from the start values
  // and the remaining lifetime.
  particles_.assign(particles.begin(), particles.end());
  std::erase_if(particles_, [](const Particle& p) { return !(p.remaining_lifetime > 0); });
}

}  // namespace engine::world
