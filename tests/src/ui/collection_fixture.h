#pragma once
// The real game, headless, playing on a settled festival day, with the options dialog and the
// collection screens at hand: find their parts, and press them where a finger would.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "src/performance/audio_effect.h"
#include "tests/src/online/ranking_scene_fixture.h"

namespace bongaro::testing {

class CollectionGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(game.start());
    settle_today();
    ASSERT_NO_FATAL_FAILURE(start_playing(game));
  }

  // A part of the dialogs by its path under "Canvas/dialogs", switched on or not.
  static engine::Object* part(const std::string& path) {
    engine::Object* canvas = engine::find("Canvas");
    engine::Object* o = canvas ? canvas->find("dialogs/" + path) : nullptr;
    if (!o) throw std::runtime_error("no " + path + " under the dialogs");
    return o;
  }
  template <class T>
  static T& part(const std::string& path) {
    T* c = part(path)->get<T>();
    if (!c) throw std::runtime_error("no such component on " + path);
    return *c;
  }

  static engine::Vec2 centre(engine::Object* o) {
    auto q = o->get<engine::ui::RectTransform>()->corners();
    return {(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
  }
  // A press and release at the middle of `o`, through the hit test, then a frame.
  void tap(engine::Object* o) {
    const engine::Vec2 at = centre(o);
    engine::ui::pointer_dispatcher().pointer_down(at);
    engine::ui::pointer_dispatcher().pointer_up(at);
    game.frame();
  }

  static AudioEffect& audio() { return *AudioEffect::main.get(); }

  GameHarness game{kFestival3};
};

}  // namespace bongaro::testing
