/*
 * Checks how particles are emitted, aged, moved and removed. Most cases drive a ParticleSimulation
 * directly: they give it a seeded generator, fill in the settings, call play() and then step time
 * by hand, counting particles between steps. Fixed seeds keep the random ranges repeatable. The
 * last case runs the ParticleSystem component instead, where the engine's frames advance time and
 * the object's transform places the particles.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/world/particle_simulation.h"
#include "engine/world/particle_system.h"

namespace engine::world {
namespace {

// One burst at time 0 whose smallest and largest counts are equal, so the number is exact. The
// lifetime range is closed to one value as well, which lets tests predict when particles end;
// speed and size stay random.
ParticleSettings burst_settings(int count, float lifetime = 1.0f) {
  ParticleSettings s;
  s.duration = 1.0f;
  s.start_lifetime = {lifetime, lifetime};
  s.start_speed = {1, 2};
  s.start_size = {0.1f, 0.2f};
  s.bursts = {{0, count, count}};
  return s;
}

TEST(ParticleSimulation, BurstsEmitExactlyTheirCountAndRepeatedPlaysFireAgain) {
  struct Case {
    int count;
    int plays;  // play() calls in one frame, as one press of a troop of gorillas makes
  };
  for (Case c : {Case{1, 1}, Case{4, 1}, Case{4, 4}, Case{25, 2}, Case{0, 3}}) {
    Random rng(7);
    ParticleSimulation sim(&rng);
    sim.settings() = burst_settings(c.count);
    // The burst at time 0 fires inside play() itself, before any update, and a further play() adds
    // to the live particles: 25 twice gives 50.
    for (int i = 0; i < c.plays; ++i) sim.play();
    EXPECT_EQ(sim.particle_count(), static_cast<std::size_t>(c.count * c.plays));
    sim.update(0.1f);
    // 0.6 s in total stays below both the lifetime and the cycle of 1 s, so only a burst firing
    // again could change the count.
    sim.update(0.5f);
    EXPECT_EQ(sim.particle_count(), static_cast<std::size_t>(c.count * c.plays)) << "a burst fires once per cycle";
  }
}

TEST(ParticleSimulation, TimedBurstsRangesAndRateFireWhileTheCycleRuns) {
  Random rng(3);
  ParticleSimulation sim(&rng);
  // A lifetime of 5 s outlasts the 2 s simulated here, so no particle ends and the counts only add
  // up.
  ParticleSettings s = burst_settings(0, 5.0f);
  // The first burst fires 3 particles twice, 0.25 s apart, at 0.5 and 0.75. The second fires once
  // with a random count from 2 to 6, so later checks build on the count measured after it.
  s.bursts = {{0.5f, 3, 3, 2, 0.25f}, {0.2f, 2, 6}};
  // The fraction left over carries to the next step: the running total goes 1, 3, 4, 6 rather than
  // gaining 1 each time.
  s.rate_over_time = 6;  // 1.5 per quarter second
  sim.settings() = s;
  sim.play();
  EXPECT_EQ(sim.particle_count(), 0u);
  sim.update(0.25f);  // the ranged burst at 0.2, and 1 from the rate
  std::size_t first = sim.particle_count();
  EXPECT_GE(first, 2u + 1u);
  EXPECT_LE(first, 6u + 1u);
  sim.update(0.25f);  // the timed burst at 0.5, and 2 from the rate
  EXPECT_EQ(sim.particle_count(), first + 3 + 2);
  sim.update(0.25f);  // its repeat at 0.75, and 1 from the rate
  EXPECT_EQ(sim.particle_count(), first + 6 + 3);
  sim.update(0.25f);  // the cycle ends at 1.0 with 2 more from the rate
  EXPECT_EQ(sim.particle_count(), first + 6 + 5);
  EXPECT_FALSE(sim.is_emitting());
  EXPECT_TRUE(sim.is_playing());  // particles are still alive
  // Past the end of a cycle that does not loop, neither the rate nor the bursts add anything.
  sim.update(1.0f);
  EXPECT_EQ(sim.particle_count(), first + 6 + 5);
}

TEST(ParticleSimulation, LifetimeEndsParticlesAndWrittenLifetimesAreHonoured) {
  Random rng(11);
  ParticleSimulation sim(&rng);
  sim.settings() = burst_settings(5, 1.0f);
  sim.play();
  sim.update(0.6f);
  ASSERT_EQ(sim.particle_count(), 5u);
  for (const Particle& p : sim.particles()) EXPECT_NEAR(p.remaining_lifetime, 0.4f, 1e-5f);

  // The buffer holds copies, so the edits below reach the simulation only through set_particles().
  std::vector<Particle> buffer(sim.particle_count());
  ASSERT_EQ(sim.get_particles(buffer), 5u);
  buffer[0].remaining_lifetime = 0;     // collected: goes at once
  buffer[1].remaining_lifetime = 3.0f;  // extended
  buffer[2].remaining_lifetime = 0.1f;  // shortened
  buffer[3].color = Color{0, 0, 1, 1};
  sim.set_particles(buffer);
  EXPECT_EQ(sim.particle_count(), 4u);
  sim.update(0.2f);  // the shortened one ends
  EXPECT_EQ(sim.particle_count(), 3u);
  // The two untouched particles had 0.4 s left at the edit, and 0.2 + 0.25 s uses that up. The
  // extended one remains with 3 - 0.45 = 2.55 s.
  sim.update(0.25f);  // the untouched ones end at their own 1 s
  ASSERT_EQ(sim.particle_count(), 1u);
  EXPECT_NEAR(sim.particles()[0].remaining_lifetime, 3.0f - 0.45f, 1e-5f);
  sim.update(3.0f);
  EXPECT_EQ(sim.particle_count(), 0u);
  EXPECT_FALSE(sim.is_playing());
}

TEST(ParticleSimulation, StartValuesComeFromTheirRangesAndGravityPulls) {
  Random rng(5);
  ParticleSimulation sim(&rng);
  // With 200 particles the blend should come close to both end colours, which the two flags look
  // for.
  ParticleSettings s = burst_settings(200, 2.0f);
  s.start_color_a = Color::rgb8(255, 0, 0);
  s.start_color_b = Color::rgb8(0, 0, 255);
  s.gravity = {0, -10, 0};
  s.shape = EmitterShape::point;
  // No start speed and a point shape leave gravity as the only cause of motion, and each particle
  // starts exactly at the emitter.
  s.start_speed = {0, 0};
  s.end_color = Color{1, 1, 1, 0};
  sim.settings() = s;
  // Set before play(), because the burst takes its positions from the emitter at that moment.
  sim.set_emitter({1, 2, 3}, Quat{});
  sim.play();
  bool saw_reddish = false, saw_bluish = false;
  for (const Particle& p : sim.particles()) {
    EXPECT_GE(p.start_size, 0.1f);
    EXPECT_LE(p.start_size, 0.2f);
    // Blending pure red with pure blue gives r = 1 - k and b = k, so they sum to 1 only if one
    // factor is used for both channels.
    EXPECT_NEAR(p.start_color.r + p.start_color.b, 1.0f, 1e-5f);  // a blend of the two colours
    saw_reddish = saw_reddish || p.start_color.r > 0.8f;
    saw_bluish = saw_bluish || p.start_color.b > 0.8f;
    EXPECT_EQ(p.position, (Vec3{1, 2, 3}));
  }
  EXPECT_TRUE(saw_reddish && saw_bluish);
  sim.update(1.0f);
  const Particle& p = sim.particles()[0];
  EXPECT_NEAR(p.velocity.y, -10.0f, 1e-4f);
  // Velocity changes first and the new value moves the particle: 2 - 10 * 1 = -8. Moving by the
  // old velocity would leave it at 2.
  EXPECT_NEAR(p.position.y, 2.0f - 10.0f, 1e-3f);  // one explicit step of 1 s
  EXPECT_NEAR(p.color.a, 0.5f, 1e-5f);              // half way to transparent
  EXPECT_EQ(p.start_color.a, 1.0f);
}

TEST(ParticleSimulation, SameSeedGivesTheSameParticles) {
  // Each run owns its generator and simulation, so the seed is the only thing that can differ
  // between runs.
  auto run = [](std::uint64_t seed) {
    Random rng(seed);
    ParticleSimulation sim(&rng);
    ParticleSettings s = burst_settings(30);
    s.shape = EmitterShape::cone;
    s.rate_over_time = 20;
    s.looping = true;
    sim.settings() = s;
    sim.play();
    // 90 steps make 1.5 s, which takes the looping effect past its 1 s cycle and into a second
    // one.
    for (int i = 0; i < 90; ++i) sim.update(1.0f / 60);
    return std::vector<Particle>(sim.particles().begin(), sim.particles().end());
  };
  auto a = run(42), b = run(42), c = run(43);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Exact comparison is intended: the same seed and steps must repeat the same arithmetic.
    EXPECT_EQ(a[i].position, b[i].position);
    EXPECT_EQ(a[i].start_color, b[i].start_color);
    EXPECT_EQ(a[i].remaining_lifetime, b[i].remaining_lifetime);
  }
  EXPECT_NE(a[0].position, c[0].position);
}

TEST(ParticleSimulation, StopEndsEmissionAndClearRemovesParticles) {
  Random rng(1);
  ParticleSimulation sim(&rng);
  ParticleSettings s = burst_settings(3);
  s.looping = true;
  s.rate_over_time = 100;
  sim.settings() = s;
  sim.play();
  sim.update(0.1f);
  std::size_t n = sim.particle_count();
  sim.stop();
  // After stop() this is false even with particles alive, unlike a cycle that runs out by itself.
  EXPECT_FALSE(sim.is_playing());
  sim.update(0.1f);
  // At a rate of 100, another 0.1 s would add about 10 if emission went on; at 0.2 s old, none has
  // reached its 1 s lifetime.
  EXPECT_EQ(sim.particle_count(), n);  // no new ones; the live ones play out
  sim.stop(true);
  EXPECT_EQ(sim.particle_count(), 0u);

  sim.settings().emission_enabled = false;
  sim.play();
  sim.update(0.5f);
  EXPECT_EQ(sim.particle_count(), 0u);
  sim.emit(2);  // emitting by hand ignores the emission switch
  EXPECT_EQ(sim.particle_count(), 2u);
  sim.clear();
  EXPECT_EQ(sim.particle_count(), 0u);
}

TEST(ParticleSystem, EmitsFromItsObjectAndAdvancesWithGameTime) {
  Engine engine;
  random().seed(99);
  Object* holder = Object::create("vfx");
  holder->transform().local_position = {0, 1, 5};
  auto& fx = holder->add<ParticleSystem>(burst_settings(4, 0.5f));
  fx.settings().shape = EmitterShape::point;
  fx.settings().start_speed = {0, 0};
  fx.play();
  ASSERT_EQ(fx.particle_count(), 4u);
  for (const Particle& p : fx.particles()) EXPECT_EQ(fx.world_position(p), (Vec3{0, 1, 5}));
  // Only the engine's frame advances the effect here. The first 0.3 s is within the 0.5 s
  // lifetime, the second goes past it.
  engine.step(0.3f);
  EXPECT_EQ(fx.particle_count(), 4u);
  engine.step(0.3f);
  EXPECT_EQ(fx.particle_count(), 0u);

  // Simulating in the object's space: positions follow the object after emission.
  fx.settings().space = SimulationSpace::local;
  fx.play();
  // Moved after the burst and without a frame in between, so the new world position must come from
  // the object's current transform.
  holder->transform().local_position = {2, 1, 5};
  EXPECT_EQ(fx.world_position(fx.particles()[0]), (Vec3{2, 1, 5}));
  EXPECT_EQ(ParticleSystem::all().size(), 1u);
  // An inactive object's system must leave the shared list, though the component still exists.
  holder->set_active(false);
  EXPECT_TRUE(ParticleSystem::all().empty());
}

}  // namespace
}  // namespace engine::world
