// The game scene as drawn: the offscreen picture shows every pad where a press would find it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/sdl/frontend.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/particle_system.h"
#include "src/game/festival_calendar.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "tests/support/game_harness.h"

using bongaro::testing::GameHarness;

namespace {

int difference(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

}  // namespace

TEST(GameRender, FifteenPadsAreDrawnWhereHitTestingFindsThem) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  bongaro::Key::SaveToday(bongaro::festival_number(engine::utc_now()));
  game.frame();
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  game.run(1);
  // Buff orbs drifting behind the see-through pads would blur the comparison.
  for (engine::world::ParticleSystem* effect : engine::world::ParticleSystem::all()) effect->stop(true);

  engine::RgbImage with_pads = game.app().frontend().read_pixels();
  ASSERT_EQ(with_pads.width, 720);
  ASSERT_EQ(with_pads.height, 1280);
  // Not blank: many colours.
  std::set<int> colours;
  for (int y = 0; y < with_pads.height; y += 16)
    for (int x = 0; x < with_pads.width; x += 16) {
      auto p = with_pads.at(x, y);
      colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_GT(colours.size(), 50u);

  std::vector<engine::Vec2> samples;
  for (int i = 0; i < 15; ++i) {
    engine::Object* pad = engine::find("pad" + std::to_string(i));
    ASSERT_NE(pad, nullptr) << i;
    auto q = pad->get<engine::ui::RectTransform>()->corners();
    engine::Vec2 c{(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
    EXPECT_EQ(engine::ui::pointer_target_at(c), pad) << "pad " << i;
    // Off the note's letter, whose dark outline shows little over a dark spot behind the
    // see-through pad.
    samples.push_back({c.x + (q[0].x - c.x) * 0.6f, c.y + (q[0].y - c.y) * 0.6f});
  }

  bongaro::TitleManager* title = engine::find("TitleManager")->get<bongaro::TitleManager>();
  title->keyboard->set_active(false);
  engine::RgbImage without_pads = game.app().frontend().read_pixels();
  for (int i = 0; i < 15; ++i) {
    // Canvas units are pixels of the 720 x 1280 target; the canvas's y runs up.
    int x = static_cast<int>(samples[i].x);
    int y = 1279 - static_cast<int>(samples[i].y);
    EXPECT_GT(difference(with_pads.at(x, y), without_pads.at(x, y)), 30) << "pad " << i << " is not drawn";
  }
}
