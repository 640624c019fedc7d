#pragma once
// A running engine with the tween manager hooked in, frames of a fixed length.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/tween/tween_manager.h"

class TweenTest : public ::testing::Test {
 protected:
  TweenTest() {
    engine::install_tweens(engine_);
    engine::random().seed(7);
  }
  // Dyadic frame lengths keep the sums exact, so "after n frames" means exactly n x dt.
  void frames(int n, float dt = 0.125f) {
    for (int i = 0; i < n; ++i) engine_.step(dt);
  }
  engine::Engine engine_;
};
