/*
 * Connects a particle simulation to a scene object and turns its live particles into camera-facing
 * shapes. Starting, emitting and stepping each copy the object's placement into the simulation
 * first, so new particles start where the object is now. Drawing only reads the particles, and a
 * registry of raw pointers lists the enabled systems.
 */
#include "engine/world/particle_system.h"

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/world/registry.h"

namespace engine::world {

// The registry holds raw pointers, so none may outlive its system; removing one already gone does
// nothing.
ParticleSystem::~ParticleSystem() { Registry<ParticleSystem>::remove(this); }

void ParticleSystem::place_emitter() {
  if (object()) simulation_.set_emitter(transform().position(), transform().rotation());
}

void ParticleSystem::play() {
  // Must come first: bursts at time 0 fire inside the simulation's play().
  place_emitter();
  simulation_.play();
}

void ParticleSystem::emit(int count) {
  place_emitter();
  simulation_.emit(count);
}

void ParticleSystem::simulate(float dt) {
  place_emitter();
  simulation_.update(dt);
}

Vec3 ParticleSystem::world_position(const Particle& particle) const {
  // Local particles go through the object's current transform, so they follow it as it moves.
  if (settings().space == SimulationSpace::world || !object()) return particle.position;
  return transform().transform_point(particle.position);
}

void ParticleSystem::add_to(TriangleList& list) const {
  if (!visible) return;
  for (const Particle& p : simulation_.particles()) {
    switch (look) {
      case Look::square:
        list.add_billboard(world_position(p), p.size, p.color);
        break;
      case Look::round:
        list.add_round_billboard(world_position(p), p.size, p.color);
        break;
      case Look::coin: {
        // Each coin spins at its own phase, drawn from its random lifetime, about two turns a second.
        const float age = p.start_lifetime - p.remaining_lifetime;
        // Lifetime 2 with 1.5 remaining gives 0.5 * 12.5 + 2 * 41 = 88.25 radians.
        list.add_coin_billboard(world_position(p), p.size, age * 12.5f + p.start_lifetime * 41.0f, p.color);
        break;
      }
    }
  }
}

std::span<ParticleSystem* const> ParticleSystem::all() { return Registry<ParticleSystem>::all(); }

void ParticleSystem::awake() {
  if (play_on_awake) play();
}

void ParticleSystem::update() { simulate(time().delta_time()); }

void ParticleSystem::on_enable() { Registry<ParticleSystem>::add(this); }
void ParticleSystem::on_disable() { Registry<ParticleSystem>::remove(this); }

}  // namespace engine::world
