#pragma once
// Particle effects without scene objects: emission (a rate and timed bursts over a cycle), start values
// drawn from ranges, gravity and drag, colour and size over lifetime, and live particles that callers
// may read and write back. The ParticleSystem component feeds it the emitter placement and game time.
//
// play() starts (or restarts) the emission cycle; bursts scheduled at time 0 fire inside play(), so
// several play() calls in one frame each fire their burst. Later bursts and the rate fire as update()
// moves the cycle time past them.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/random.h"

namespace engine::world {

struct Particle {
  Vec3 position{};  // world space, or emitter space when the effect simulates locally
  Vec3 velocity{};
  Color start_color{};
  Color color{};
  float start_size = 0;
  float size = 0;
  float start_lifetime = 0;
  float remaining_lifetime = 0;  // the particle goes when this reaches 0
};

struct FloatRange {
  float min = 0, max = 0;
};

struct ParticleBurst {
  float time = 0;  // seconds into the cycle
  int min_count = 0;
  int max_count = 0;
  int cycles = 1;          // how many times it repeats
  float interval = 0.01f;  // seconds between repeats
};

enum class EmitterShape { point, sphere, hemisphere, cone, box };
enum class SimulationSpace { world, local };

struct ParticleSettings {
  float duration = 1.0f;  // length of one emission cycle
  bool looping = false;
  FloatRange start_lifetime{1, 1};
  FloatRange start_speed{1, 1};
  FloatRange start_size{0.1f, 0.1f};
  // Start colour: one random blend between these two (equal: a fixed colour).
  Color start_color_a = Color::white();
  Color start_color_b = Color::white();
  Vec3 gravity{};     // acceleration, world units per second squared
  float drag = 0;     // fraction of velocity lost per second
  int max_particles = 1000;

  EmitterShape shape = EmitterShape::sphere;
  float shape_radius = 0.1f;  // sphere, hemisphere, cone base
  float cone_angle = 25;      // degrees from the emitter's up axis
  Vec3 box_size{1, 1, 1};
  bool randomize_direction = false;  // otherwise particles leave along the shape's outward direction

  // Over lifetime: colour multiplied from white towards `end_color`, size towards `end_size_factor`.
  Color end_color = Color::white();
  float end_size_factor = 1.0f;

  SimulationSpace space = SimulationSpace::world;

  bool emission_enabled = true;
  float rate_over_time = 0;  // particles per second while the cycle runs
  std::vector<ParticleBurst> bursts;
};

class ParticleSimulation {
 public:
  // Draws every random start value from `rng` (the engine's generator unless given).
  explicit ParticleSimulation(Random* rng = nullptr) : rng_(rng) {}

  ParticleSettings& settings() { return settings_; }
  const ParticleSettings& settings() const { return settings_; }

  // Where new particles start (emitter space -> world); kept until changed.
  void set_emitter(Vec3 position, Quat rotation) {
    emitter_position_ = position;
    emitter_rotation_ = rotation;
  }

  void play();
  // Ends emission; live particles play out unless `clear` is set.
  void stop(bool clear = false);
  void clear();
  // Playing from play() until stop(), or until a non-looping cycle has ended and its last particle died.
  bool is_playing() const { return playing_; }
  // Within a running cycle, with emission enabled.
  bool is_emitting() const { return playing_ && cycle_running_ && settings_.emission_enabled; }
  float cycle_time() const { return time_; }

  // Emits `count` particles now, playing or not.
  void emit(int count);
  void update(float dt);

  std::span<const Particle> particles() const { return particles_; }
  std::size_t particle_count() const { return particles_.size(); }
  // Copies the live particles into `out`; returns how many were written.
  std::size_t get_particles(std::span<Particle> out) const;
  // Replaces the live particles; those whose remaining lifetime is 0 or less go at once.
  void set_particles(std::span<const Particle> particles);

 private:
  Random& rng();
  void emit_one();
  void fire_bursts(float from, float to, bool include_from);
  void apply_lifetime(Particle& p) const;

  ParticleSettings settings_;
  Random* rng_;
  std::vector<Particle> particles_;
  Vec3 emitter_position_{};
  Quat emitter_rotation_{};
  float time_ = 0;
  float rate_carry_ = 0;
  bool playing_ = false;
  bool cycle_running_ = false;
};

}  // namespace engine::world
