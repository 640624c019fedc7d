/*
 * Cycles a small set of UI images between a pool and a live list. Release() takes one out at each
 * interval and gives it a random drift and size, update() ages, fades and moves it, and once its
 * life is over it returns to the pool. The colour and height are drawn once in start() and shared
 * by all of this object's circles. `live_` and `images` must change together, since update()
 * compacts both with the same index.
 */
#include "src/performance/key_particle.h"

#include <algorithm>

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/tween/ease.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace bongaro {
namespace {

// Enough for every circle alive at once (one per interval over a life), plus one.
constexpr std::size_t kPoolSize = static_cast<std::size_t>(KeyParticle::kLife / KeyParticle::kInterval) + 2;

engine::Color pick_color() {
  static constexpr engine::Color colors[] = {
      {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}};
  // The upper bound is exclusive, so it must equal the number of colours in the table.
  return colors[engine::random().range(0, 4)];
}

}  // namespace

void KeyParticle::start() {
  maincolor = pick_color();
  y_ = engine::random().range(-h, h);
  live_.reserve(kPoolSize);
  images.reserve(kPoolSize);
  pool_.reserve(kPoolSize);
  // kPoolSize is 2.0 / 0.3 cut to 6, plus 2, so 8 copies are made up front.
  while (circle && pool_.size() < kPoolSize) {
    Circle c = Make();
    // A template without the needed components would fail on every try, so filling stops at the
    // first failure.
    if (!c.image) break;
    pool_.push_back(c);
  }
  // Until this is set on_enable() starts nothing, which keeps a first activation from running two
  // Release() loops.
  started_ = true;
  start_routine(Release());
}

void KeyParticle::on_enable() {
  // Switched on again after a switch-off: carry on releasing (start() does it the first time).
  if (started_) start_routine(Release());
}

// The loop has no exit of its own and counts on ending when the object is switched off; otherwise
// the restart in on_enable() would double the rate.
engine::Routine KeyParticle::Release() {
  while (true) {
    ReleaseOne();
    co_await engine::wait_seconds(kInterval);
    co_await engine::end_of_frame();
  }
}

KeyParticle::Circle KeyParticle::Take() {
  // An empty pool grows by one copy, which later returns to the pool like the others.
  if (pool_.empty()) return Make();
  Circle c = pool_.back();
  pool_.pop_back();
  return c;
}

// Failure is reported as a Circle with a null image, which is what callers test. A copy lacking
// either component is destroyed rather than left in the scene.
KeyParticle::Circle KeyParticle::Make() {
  if (!circle) return {};
  engine::Object* copy = engine::instantiate(*circle, object());
  copy->set_active(false);
  Circle c;
  c.image = copy->get<engine::ui::Image>();
  c.rect = copy->get<engine::ui::RectTransform>();
  if (!c.image || !c.rect) {
    engine::destroy(copy);
    return {};
  }
  return c;
}

void KeyParticle::ReleaseOne() {
  Circle c = Take();
  if (!c.image) return;
  engine::Object* o = c.image->object();
  o->set_as_last_sibling();  // the newest is drawn on top
  c.rect->anchor_min = c.rect->anchor_max = {0.5f, 0.5f};
  c.from = {0, y_};
  // The drift target lies anywhere in a square of half-width r around the starting point.
  c.by = {engine::random().range(-r, r), engine::random().range(-r, r)};
  c.rect->anchored_position = c.from;
  const float s = engine::random().range(kMinScale, kMaxScale);
  o->transform().local_scale = {s, s, s};
  // Starts fully transparent; update() raises the alpha from there.
  c.image->color = {maincolor.r, maincolor.g, maincolor.b, 0};
  c.age = 0;
  o->set_active(true);
  live_.push_back(c);
  images.push_back(c.image);
}

void KeyParticle::update() {
  const float dt = engine::time().delta_time();
  // Survivors are shifted down in place. `kept` never passes `i`, so no unread entry is
  // overwritten: if A of A, B, C expires, B moves to 0, C to 1, and both lists shrink to 2.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < live_.size(); ++i) {
    Circle& c = live_[i];
    c.age += dt;
    if (c.age >= kLife) {
      c.image->object()->set_active(false);
      pool_.push_back(c);
      continue;
    }
    const float in = engine::evaluate(engine::kDefaultEase, std::min(c.age / kFadeIn, 1.0f));
    // Fading out begins when fading in ends: at age 0.5 only `in` is partial, at 1.0 alpha peaks
    // at 0.9, at 1.5 `out` is halfway through its time. This needs kLife to equal twice kFadeIn; a
    // longer life would evaluate the ease past 1.
    const float out = c.age > kFadeIn ? engine::evaluate(engine::kDefaultEase, (c.age - kFadeIn) / kFadeIn) : 0.0f;
    c.image->color.a = kMaxAlpha * in * (1 - out);
    const float drift = engine::evaluate(engine::kDefaultEase, c.age / kDrift);
    c.rect->anchored_position = c.from + c.by * drift;
    live_[kept] = c;
    images[kept] = c.image;
    ++kept;
  }
  live_.resize(kept);
  images.resize(kept);
}

void KeyParticle::on_disable() {
  // The circles stop where they are and go back to the pool, rather than hanging half-faded.
  for (Circle& c : live_) {
    if (c.image && c.image->object()) c.image->object()->set_active(false);
    pool_.push_back(c);
  }
  live_.clear();
  images.clear();
}

void KeyParticle::remap(const engine::CloneMap& map) {
  circle = map.map(circle);
  // Circles of the original stay with the original.
  live_.clear();
  pool_.clear();
  images.clear();
  // Makes the copy's own start() choose a colour and height and fill a new pool before anything is
  // released.
  started_ = false;
}

}  // namespace bongaro
