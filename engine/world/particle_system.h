#pragma once
// A particle effect on a scene object: the simulation of particle_simulation.h, emitting from the
// object's world placement and advanced by the frame's game time.
#include <span>

#include "engine/core/component.h"
#include "engine/world/particle_simulation.h"
#include "engine/world/triangle_list.h"

namespace engine::world {

class ParticleSystem : public ComponentOf<ParticleSystem> {
 public:
  // Starts playing when its object becomes active.
  bool play_on_awake = false;
  bool visible = true;
  // How each particle is drawn.
  enum class Look {
    square,
    round,  // a dot (hexagon)
    coin,   // a spinning coin with a rim that catches the light
  };
  Look look = Look::square;

  ParticleSystem() = default;
  explicit ParticleSystem(const ParticleSettings& settings) { simulation_.settings() = settings; }
  ParticleSystem(const ParticleSystem& other) = default;
  ~ParticleSystem() override;

  ParticleSettings& settings() { return simulation_.settings(); }
  const ParticleSettings& settings() const { return simulation_.settings(); }

  void play();
  void stop(bool clear = false) { simulation_.stop(clear); }
  void clear() { simulation_.clear(); }
  bool is_playing() const { return simulation_.is_playing(); }
  bool is_emitting() const { return simulation_.is_emitting(); }
  void emit(int count);

  std::span<const Particle> particles() const { return simulation_.particles(); }
  std::size_t particle_count() const { return simulation_.particle_count(); }
  std::size_t get_particles(std::span<Particle> out) const { return simulation_.get_particles(out); }
  // Replaces the live particles; those with no remaining lifetime disappear at once.
  void set_particles(std::span<const Particle> particles) { simulation_.set_particles(particles); }
  // A particle's position in world space, whichever space the effect simulates in.
  Vec3 world_position(const Particle& particle) const;

  // Advances by dt seconds at once (update() does this with the frame's delta time).
  void simulate(float dt);

  // Camera-facing squares (or round dots) for the live particles.
  void add_to(TriangleList& list) const;

  static std::span<ParticleSystem* const> all();

  void awake() override;
  void update() override;
  void on_enable() override;
  void on_disable() override;

  const ParticleSimulation& simulation() const { return simulation_; }

 private:
  void place_emitter();
  ParticleSimulation simulation_;
};

}  // namespace engine::world
