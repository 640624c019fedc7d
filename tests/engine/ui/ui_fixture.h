#pragma once
// A running engine with a 720 x 1280 canvas and helpers to hang rectangles under it.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    engine::install_tweens(engine_);
    engine::ui::screen().reset();
    engine::ui::pointer_dispatcher().cancel_all();
    canvas = engine::Object::create("canvas");
    canvas->add<engine::ui::Canvas>();
    canvas->add<engine::ui::RectTransform>();
  }
  ~UiTest() override { engine::ui::pointer_dispatcher().cancel_all(); }

  // A rectangle of `size` whose centre sits `center` from the parent's centre.
  engine::Object* box(const std::string& name, engine::Object* parent, engine::Vec2 center, engine::Vec2 size) {
    engine::Object* o = engine::Object::create(name, parent ? parent : canvas);
    auto& rt = o->add<engine::ui::RectTransform>();
    rt.anchored_position = center;
    rt.size_delta = size;
    return o;
  }
  // The same with an Image that takes presses.
  engine::Object* image(const std::string& name, engine::Object* parent, engine::Vec2 center, engine::Vec2 size) {
    engine::Object* o = box(name, parent, center, size);
    o->add<engine::ui::Image>();
    return o;
  }
  // Canvas point at an offset from the canvas centre.
  static engine::Vec2 at(float dx, float dy) { return {360 + dx, 640 + dy}; }

  void frames(int n, float dt = 0.125f) {
    for (int i = 0; i < n; ++i) engine_.step(dt);
  }

  engine::Engine engine_;
  engine::Object* canvas = nullptr;
};
