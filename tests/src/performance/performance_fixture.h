#pragma once
// The game scene's performance parts as the scene builds them (pads, chest-beat manager, effects,
// audio player, the lead gorilla), on a running engine with a loopback mixer and a fresh player
// state for festival 100. The TitleManager they talk to stays switched off, so nothing else of the
// game runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/preference_store.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/animator.h"
#include "src/assets/gorilla.h"
#include "src/game/title_manager.h"
#include "src/performance/audio_effect.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/keyboard.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/performance_scene.h"
#include "src/scenes/ui_builder.h"
#include "src/state/key.h"
#include "tests/support/pad_scene.h"

namespace performance_test {

constexpr int kRate = 44100;
constexpr int kFestival = 100;

class PerformanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::install_tweens(engine_);
    engine::ui::pointer_dispatcher().cancel_all();
    engine::set_preferences(&store_);
    store_.set_int("today", kFestival);
    bongaro::Key::Init();
    bongaro::TitleManager::gorillas().clear();
    ASSERT_TRUE(mixer_.open(engine::audio::Mode::loopback, kRate));
    build_scene();
  }
  void TearDown() override { bongaro::TitleManager::gorillas().clear(); }

  void build_scene() {
    bongaro::testing::build_pad_scene(g);
    bongaro = g.title->bongaro;
    player = bongaro::AudioEffect::main.get();
  }

  // The start-up's share of the pads; then one frame so the pads take their places.
  void create_pads() {
    bongaro->KeybordCreate();
    frames(0.01f);
  }

  // Frames of `dt` with the loopback device moving on with game time, as the game's loop does.
  void frames(float seconds, float dt = 0.01f) {
    for (float left = seconds; left > 1e-6f; left -= dt) {
      mixer_.advance(dt);
      engine_.step(dt);
    }
  }

  engine::Vec2 pad_center(int pad) const {
    engine::Object* o = engine::find("pad" + std::to_string(pad));
    auto q = o->get<engine::ui::RectTransform>()->corners();
    return {(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
  }
  // Presses and releases go through the pointer dispatcher between frames; each finger is a pointer.
  void down(int pad, int finger = 0) { engine::ui::pointer_dispatcher().pointer_down(pad_center(pad), finger); }
  void up(int pad, int finger = 0) { engine::ui::pointer_dispatcher().pointer_up(pad_center(pad), finger); }

  engine::AudioSource& voice(int pad) { return *bongaro->audios[static_cast<std::size_t>(pad)]; }
  engine::world::Animator& lead() { return *bongaro->animator; }

  // Troop members as the troop feature keeps them: gorilla models in TitleManager's list.
  void add_troop(int count) {
    for (int i = 0; i < count; ++i)
      bongaro::TitleManager::gorillas().push_back(bongaro::assets::build_gorilla(1 + i, g.world));
  }

  float score() const { return bongaro::Key::dailyScoreF(); }

  // Declared first so it goes last: nothing may reach a store that is gone.
  struct PreferencesGuard {
    ~PreferencesGuard() { engine::set_preferences(nullptr); }
  } guard_;
  engine::PreferenceStore store_;
  engine::audio::Mixer mixer_;
  engine::Engine engine_;
  bongaro::scenes::GameScene g;
  bongaro::BongaroManager* bongaro = nullptr;
  bongaro::AudioEffect* player = nullptr;
};

}  // namespace performance_test
