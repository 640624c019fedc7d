#pragma once
// A decoration: for as long as its object is active it keeps releasing small circles of one colour
// at one height beside the object, each fading in while drifting a little, then fading out. Circles
// are kept in a pool and moved by this component itself, so a steady frame allocates nothing.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace engine {
class Object;
namespace ui {
class Image;
class RectTransform;
}  // namespace ui
}  // namespace engine

namespace bongaro {

class KeyParticle : public engine::ComponentOf<KeyParticle> {
 public:
  static constexpr float kInterval = 0.3f;   // between two circles
  static constexpr float kFadeIn = 1.0f;     // to full opacity; then as long to fade out
  static constexpr float kDrift = 2.0f;      // the drift lasts the circle's whole life
  static constexpr float kLife = 2.0f;
  static constexpr float kMaxAlpha = 0.9f;
  static constexpr float kMinScale = 0.2f;
  static constexpr float kMaxScale = 0.6f;

  float r = 20;  // half-width of a circle's drift, canvas units
  float h = 60;  // half-range of the height at which this object releases its circles
  engine::Color maincolor = engine::Color::white();
  engine::Object* circle = nullptr;           // template (an inactive UI image)
  std::vector<engine::ui::Image*> images;     // the circles alive, oldest first

  // The height chosen at start.
  float offset_y() const { return y_; }

  void start() override;
  void on_enable() override;
  void update() override;
  void on_disable() override;
  void remap(const engine::CloneMap& map) override;

 private:
  struct Circle {
    engine::ui::Image* image = nullptr;
    engine::ui::RectTransform* rect = nullptr;
    engine::Vec2 from{};
    engine::Vec2 by{};
    float age = 0;
  };
  engine::Routine Release();
  void ReleaseOne();
  Circle Take();
  Circle Make();

  float y_ = 0;
  bool started_ = false;
  std::vector<Circle> live_;   // in step with `images`
  std::vector<Circle> pool_;
};

}  // namespace bongaro
