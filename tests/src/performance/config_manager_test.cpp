// The options dialog in the running game: the volume slider dragged as a finger would, its saving,
// the channels' volume and the slider's click; the three icons of the selected items.
#include "src/performance/config_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/slider.h"
#include "src/state/key.h"
#include "tests/src/ui/collection_fixture.h"

namespace bongaro::testing {
namespace {

class OptionsDialog : public CollectionGame {
 protected:
  ConfigManager& config() { return part<ConfigManager>("configDialog"); }
  engine::ui::Slider& slider() { return part<engine::ui::Slider>("configDialog/volume"); }

  void open() {
    ASSERT_TRUE(game.press("configButton"));
    ASSERT_TRUE(part("configDialog")->active_self());
  }
  void close() { ASSERT_TRUE(game.press("Canvas/dialogs/configDialog/close")); }

  // Canvas point of step `v` along the slider.
  engine::Vec2 step_at(float v) {
    auto q = part("configDialog/volume")->get<engine::ui::RectTransform>()->corners();
    return {q[0].x + (q[2].x - q[0].x) * v / 10, (q[0].y + q[2].y) / 2};
  }
  std::size_t clicks_sounding() { return audio().se->voice().one_shots_playing(); }

  // Drags the handle from step `from` to step `to`, one step every `frames_per_step` frames, and
  // returns the game times at which a click started.
  std::vector<float> drag(int from, int to, int frames_per_step) {
    std::vector<float> starts;
    float t = 0;
    std::size_t before = clicks_sounding();
    auto frame = [&] {
      game.frame();
      t += 1.0f / 60;
      const std::size_t now = clicks_sounding();
      if (now > before) starts.push_back(t);
      before = now;
    };
    auto& d = engine::ui::pointer_dispatcher();
    d.pointer_down(step_at(static_cast<float>(from)));
    const int dir = to > from ? 1 : -1;
    for (int v = from; v != to;) {
      v += dir;
      d.pointer_move(step_at(static_cast<float>(v)));
      for (int f = 0; f < frames_per_step; ++f) frame();
    }
    d.pointer_up(step_at(static_cast<float>(to)));
    for (int f = 0; f < 20; ++f) frame();
    return starts;
  }

  void expect_channels_at_step(int step) {
    const float v = audio().taru_curve.evaluate(static_cast<float>(step) / 10);
    // The music channel is still fading out the title music, which owns its volume meanwhile.
    EXPECT_FLOAT_EQ(audio().volumeBgm, v);
    EXPECT_FLOAT_EQ(audio().bgm_se->volume(), v);
    EXPECT_FLOAT_EQ(audio().se->volume(), v);
  }
};

TEST_F(OptionsDialog, SlidingFrom10To0SavesEachStepAppliesItAndClicksAtMostEveryFifthOfASecond) {
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FLOAT_EQ(slider().value(), 10);
  EXPECT_EQ(clicks_sounding(), 0u) << "opening does not click";
  expect_channels_at_step(10);

  // One step every three frames: ten steps in half a second.
  const std::vector<float> starts = drag(10, 0, 3);
  ASSERT_GE(starts.size(), 2u) << "the slider clicks while it moves";
  for (std::size_t i = 1; i < starts.size(); ++i)
    EXPECT_GE(starts[i] - starts[i - 1], ConfigManager::kClickGuardSeconds - 1e-3f) << "click " << i;

  EXPECT_FLOAT_EQ(slider().value(), 0);
  EXPECT_EQ(Key::volumeV2(), 0);
  EXPECT_EQ(engine::preferences().get_int("volumeV2", -1), 0);
  expect_channels_at_step(0);
  EXPECT_TRUE(game.log.contains("SetVolume()"));
}

TEST_F(OptionsDialog, ReopeningAfterARestartShowsTheSavedStepWithoutAClick) {
  ASSERT_NO_FATAL_FAILURE(open());
  drag(10, 3, 2);
  EXPECT_EQ(Key::volumeV2(), 3);
  ASSERT_NO_FATAL_FAILURE(close());
  ASSERT_TRUE(game.restart());
  settle_today();
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  expect_channels_at_step(3);

  const std::size_t pops = audio().bgm_se->voice().one_shots_playing();
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FLOAT_EQ(slider().value(), 3);
  EXPECT_EQ(Key::volumeV2(), 3);
  expect_channels_at_step(3);
  EXPECT_GT(audio().bgm_se->voice().one_shots_playing(), pops) << "the dialog sound";
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(clicks_sounding(), 0u) << "no slider click on opening";
    game.frame();
  }
}

TEST_F(OptionsDialog, ClosingWithinAClicksGuardLeavesTheSliderClickingNextTime) {
  ASSERT_NO_FATAL_FAILURE(open());
  auto& d = engine::ui::pointer_dispatcher();
  d.pointer_down(step_at(10));
  d.pointer_move(step_at(9));
  d.pointer_up(step_at(9));
  ASSERT_EQ(clicks_sounding(), 1u);
  // Closed while the click's guard still runs: the guard goes with the dialog.
  ASSERT_NO_FATAL_FAILURE(close());
  game.frame();
  ASSERT_NO_FATAL_FAILURE(open());
  game.run(0.3f);
  EXPECT_EQ(drag(9, 8, 1).size(), 1u);
}

TEST_F(OptionsDialog, TheIconButtonsFollowTheSelectionFromTheNextFixedStep) {
  ASSERT_NO_FATAL_FAILURE(open());
  game.run(0.1f);
  engine::ui::Image& sound = part<engine::ui::Image>("configDialog/instrumentButton/back/buttonIcon_instrument");
  engine::ui::Image& skin = part<engine::ui::Image>("configDialog/skinButton/back/buttonIcon_skin");
  engine::ui::Image& vfx = part<engine::ui::Image>("configDialog/vfxButton/back/buttonIcon_vfx");
  EXPECT_EQ(sound.sprite, "icon_sound0");
  EXPECT_EQ(skin.sprite, "icon_skin0");
  EXPECT_EQ(vfx.sprite, "icon_prop0");

  // As a barrel prize does: owned and selected at once, with the dialog open.
  Key::SaveSoundID(5);
  Key::SaveSkinID(3);
  Key::SavePropID(2);
  EXPECT_EQ(skin.sprite, "icon_skin0") << "not before the next fixed step";
  game.run(0.03f);
  EXPECT_EQ(sound.sprite, "icon_sound5");
  EXPECT_EQ(skin.sprite, "icon_skin3");
  EXPECT_EQ(vfx.sprite, "icon_prop2");

  // Ids a damaged save may hold: no icon rather than a wrong one (the skin falls back to skin 0's).
  Key::SaveSoundID(40);
  Key::SaveSkinID(-2);
  Key::SavePropID(3);
  game.run(0.03f);
  EXPECT_EQ(sound.sprite, "");
  EXPECT_EQ(skin.sprite, "icon_skin0");
  EXPECT_EQ(vfx.sprite, "");
}

}  // namespace
}  // namespace bongaro::testing
