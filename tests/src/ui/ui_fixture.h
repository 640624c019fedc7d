#pragma once
// A bare engine with tweens and a canvas, for the UI helpers.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace bongaro::testing {

class UiHelpers : public ::testing::Test {
 protected:
  UiHelpers() {
    engine::install_tweens(engine);
    canvas = engine::Object::create("canvas");
    canvas->add<engine::ui::Canvas>();
    canvas->add<engine::ui::RectTransform>();
  }
  // Frames of 1/100 s, so times land on whole frames.
  void run(float seconds) { engine.run_for(seconds, 0.01f); }
  engine::ui::RectTransform& rect(engine::Object* parent, const char* name, engine::Vec2 size) {
    auto& r = engine::Object::create(name, parent)->add<engine::ui::RectTransform>();
    r.size_delta = size;
    return r;
  }

  engine::Engine engine;
  engine::Object* canvas = nullptr;
};

}  // namespace bongaro::testing
