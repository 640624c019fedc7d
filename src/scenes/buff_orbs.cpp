#include "src/scenes/buff_orbs.h"

#include <array>

#include "engine/core/object.h"
#include "engine/world/particle_system.h"

namespace bongaro::scenes {
namespace {

using engine::Color;
namespace world = engine::world;

// An orb pays by the blue of its colour (50 without blue, 5 at full blue).
struct OrbKind {
  const char* name;
  Color color;
  float per_second;
};
constexpr std::array<OrbKind, 4> kOrbs = {{{"buffOrbRed", Color::rgb8(255, 80, 0), 0.12f},
                                           {"buffOrbGold", Color::rgb8(255, 215, 40), 0.22f},
                                           {"buffOrbGreen", Color::rgb8(110, 235, 120), 0.32f},
                                           {"buffOrbBlue", Color::rgb8(90, 185, 255), 0.45f}}};

world::ParticleSystem* orb_effect(engine::Object* parent, const OrbKind& kind) {
  engine::Object* o = engine::Object::create(kind.name, parent);
  // A slab in front of the gorilla, from chest height down to the floor, which the touch lines of
  // the top rows of pads cross.
  o->transform().local_position = {0, 1.1f, -1.9f};
  auto& p = o->add<world::ParticleSystem>();
  p.look = world::ParticleSystem::Look::round;
  auto& s = p.settings();
  s.looping = true;
  s.duration = 10;
  s.rate_over_time = kind.per_second;
  // Few enough to aim at; the cap also keeps the particle buffer from growing in play.
  s.max_particles = 16;
  s.start_color_a = s.start_color_b = kind.color;
  s.start_size = {0.2f, 0.2f};  // as wide as the collection test reaches
  s.start_lifetime = {8, 11};
  s.start_speed = {0.03f, 0.12f};
  s.randomize_direction = true;
  s.shape = world::EmitterShape::box;
  s.box_size = {2.2f, 0.9f, 1.0f};
  // Drifting slowly down towards the floor, fading a little as they go.
  s.gravity = {0, -0.035f, 0};
  s.drag = 0.25f;
  s.end_color = Color{1, 1, 1, 0.5f};
  p.play();
  return &p;
}

}  // namespace

std::vector<world::ParticleSystem*> build_buff_orbs(engine::Object* parent) {
  std::vector<world::ParticleSystem*> effects;
  for (const OrbKind& kind : kOrbs) effects.push_back(orb_effect(parent, kind));
  return effects;
}

}  // namespace bongaro::scenes
