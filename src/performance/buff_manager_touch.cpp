// BuffManager: the buff orbs a pad press collects along its touch line.
#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_tweens.h"
#include "engine/world/camera.h"
#include "engine/world/particle_system.h"
#include "src/game/title_manager.h"
#include "src/performance/buff_manager.h"

namespace bongaro {
namespace {

// Depths from the camera of the touch line's far and near ends.
constexpr float kFarDepth = 15;
// The far and near depths (15 and 5) give the two ends of the segment that orbs are tested
// against.
constexpr float kNearDepth = 5;
constexpr float kOrbRadius = 0.1f;
constexpr float kRingSeconds = 0.4f;
constexpr float kRingScale = 4;
// Longer than kRingSeconds (1 against 0.4), so the fade and the growth finish before the ring is
// destroyed. Keep that order when changing either.
constexpr float kRingLifetime = 1;

}  // namespace

// The clamp keeps the result within 0-255 even for colours brighter than 1, and lround rounds to
// nearest: 0.5 * 255 = 127.5 becomes 128.
int blue_byte(float blue) { return static_cast<int>(std::lround(std::clamp(blue, 0.0f, 1.0f) * 255.0f)); }

// The less blue an orb has, the more it pays: 255 gives 5, 0 gives 50, and 128 gives 5 + 45 * 127
// / 255 = 27.4, cut to 27.
int orb_points(int blue) {
  const float share = std::min(static_cast<float>(255 - blue) / 255.0f, 1.0f);
  return static_cast<int>(5.0f + 45.0f * share);
}

float touch_line_distance(engine::Vec3 p, engine::Vec3 a, engine::Vec3 b) {
  const float d = (b - a).length();
  const engine::Vec3 u = d > 0.00001f ? (b - a) / d : engine::Vec3{};
  const engine::Vec3 w = p - a;
  const float t = w.x * u.x + w.y * u.y;
  if (t < 0) return (p - a).length();
  if (t > d) return (p - b).length();
  // Because u has length 1, the cross product's length is the perpendicular distance to the line:
  // w = (3, 4, 0) and u = (1, 0, 0) give 4.
  return engine::cross(w, u).length();
}

// One screen point taken at two depths becomes a segment through the scene, and each effect that
// has live particles is tested against it.
void BuffManager::Touch(int /*id*/, engine::Vec2 screen_position) {
  for (engine::world::ParticleSystem* effect : _particleSystem) {
    if (!effect || effect->particle_count() == 0) continue;
    engine::world::Camera* camera = engine::world::Camera::main();
    // Without a camera no later effect could be tested either, so this leaves the whole loop.
    if (!camera) return;
    const engine::Vec3 a = camera->screen_to_world({screen_position.x, screen_position.y, kFarDepth});
    const engine::Vec3 b = camera->screen_to_world({screen_position.x, screen_position.y, kNearDepth});
    if (test) test->transform().set_position(a);
    if (test2) test2->transform().set_position(b);
    CollectFrom(*effect, a, b);
  }
}

void BuffManager::CollectFrom(engine::world::ParticleSystem& effect, engine::Vec3 a, engine::Vec3 b) {
  const auto live = effect.particles();
  // The edits below are made on this copy and reach the effect only through set_particles() at the
  // end. Reusing the member vector keeps its capacity between presses.
  particles_.assign(live.begin(), live.end());
  TitleManager* title = object()->get<TitleManager>();
  for (engine::world::Particle& p : particles_) {
    const engine::Vec3 at = effect.world_position(p);
    // The radius is exclusive: an orb at exactly 0.1 from the line is not collected.
    if (touch_line_distance(at, a, b) >= kOrbRadius) continue;
    p.remaining_lifetime = 0;
    const int points = orb_points(blue_byte(p.start_color.b));
    // With no TitleManager on this object, orbs are still removed and ringed but pay nothing.
    if (title) title->AddPointEffect(points, true);
    Ring(at);
  }
  effect.set_particles(particles_);
}

// The ring is a UI object, so the orb's world position goes through screen coordinates to canvas
// coordinates before it is placed.
void BuffManager::Ring(engine::Vec3 world) {
  engine::world::Camera* camera = engine::world::Camera::main();
  if (!gaugeMaxEffectCircle || !canvasTransform || !camera) return;
  const engine::Vec3 screen = camera->world_to_screen(world);
  engine::Object* ring = engine::instantiate(*gaugeMaxEffectCircle, canvasTransform);
  if (auto* rect = ring->get<engine::ui::RectTransform>())
    rect->set_pivot_position(engine::ui::screen().screen_to_canvas({screen.x, screen.y}));
  // Sets the starting size, so the growth runs from 1 to kRingScale whatever scale the template
  // has.
  ring->transform().local_scale = {1, 1, 1};
  ring->set_active(true);
  if (auto* image = ring->get<engine::ui::Image>()) {
    image->color = engine::Color::white();
    engine::ui::tween_fade(image, 0, kRingSeconds).set_ease(engine::Ease::out_cubic);
  }
  engine::tween_scale(ring, kRingScale, kRingSeconds).set_ease(engine::Ease::out_cubic);
  // Nothing else keeps track of the ring, so this delayed destroy is what removes it.
  engine::destroy(ring, kRingLifetime);
}

}  // namespace bongaro
