// The desktop's house ads end to end, in the running game against its embedded backend: the
// consent form, the banner with the interface clear of it, the ranking's interstitial and a
// rewarded ad watched to its end; and the game with its backend out of reach.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "app/bongaro/backend_setup.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/house_ads.h"
#include "engine/platform/preference_store.h"
#include "engine/sdl/frontend.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "server/api/ads_api.h"
#include "server/ads/ads_stats.h"
#include "server/server.h"
#include "src/ads/ad_manager.h"
#include "src/ads/ad_overlay.h"
#include "src/game/festival_calendar.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"
#include "tests/support/game_harness.h"

namespace bongaro::testing {
namespace {

int difference(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

bool active(const char* path) {
  engine::Object* o = engine::find(path);
  return o && o->active_in_hierarchy();
}

TitleManager& title() { return *engine::find("TitleManager")->get<TitleManager>(); }

void start_playing(GameHarness& game) {
  Key::SaveToday(festival_number(engine::utc_now()));
  game.frame();
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  game.run(1);
  ASSERT_TRUE(title().isGameStart);
}

TEST(HouseAds, ConsentBannerInterstitialAndARewardedAdAgainstTheEmbeddedBackend) {
  GameHarness game;
  game.options().no_backend = false;
  game.options().consent_required = true;
  ASSERT_TRUE(game.start());
  game.run(0.5f);

  // Consent first: the form is up and no ad is asked for.
  ASSERT_TRUE(active("ad/consentForm"));
  EXPECT_FALSE(AdManager::isInitialized);
  engine::RgbImage form = game.app().frontend().read_pixels();
  EXPECT_LT(difference(form.at(45, 640), {255, 248, 232}), 10) << "the form's card is drawn";
  ASSERT_TRUE(game.command("consent decline"));  // an answer too: the ads go on, unpersonalised
  game.run(1);
  ASSERT_TRUE(AdManager::isInitialized);
  EXPECT_FALSE(active("ad/consentForm"));
  EXPECT_EQ(engine::preferences().get_string("platform.consent.answer"), "declined");

  // The banner along the bottom, every pad and button above it and found where it is drawn.
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(1);
  ASSERT_TRUE(active("ad/banner"));
  const float banner_top = AdOverlay::kBannerHeight;
  engine::RgbImage with_banner = game.app().frontend().read_pixels();
  const auto banner_pixel = with_banner.at(600, 1279 - static_cast<int>(banner_top / 2));
  EXPECT_GT(banner_pixel[0], 150) << "the default banner is orange";
  std::vector<engine::Object*> targets;
  for (int i = 0; i < 15; ++i) targets.push_back(engine::find("pad" + std::to_string(i)));
  for (auto* b : title().buttons->object()->get_all_in_children<engine::ui::Button>()) targets.push_back(b->object());
  ASSERT_GT(targets.size(), 18u);
  for (engine::Object* t : targets) {
    ASSERT_NE(t, nullptr);
    auto q = t->get<engine::ui::RectTransform>()->corners();
    EXPECT_GE(std::min(q[0].y, q[3].y), banner_top - 0.01f) << t->name() << " lies under the banner";
    engine::Vec2 c{(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
    EXPECT_EQ(engine::ui::pointer_target_at(c), t) << t->name();
  }

  // The ranking opens with an interstitial once its five minutes are over.
  Key::SaveAdTime(utc_text(engine::utc_now() - std::chrono::seconds(1)));
  ASSERT_TRUE(game.press("rankingButton"));
  game.run(0.5f);
  ASSERT_TRUE(active("ad/fullScreen"));
  EXPECT_FALSE(active("ad/fullScreen/close"));  // not before a few seconds
  ASSERT_TRUE(game.command("ad watch"));
  EXPECT_FALSE(active("ad/fullScreen"));
  EXPECT_EQ(engine::preferences().get_int("ad_interstitial"), 1);

  // A rewarded ad: the countdown, then the reward through houshu, then the close button.
  for (int i = 0; i < 120 && !AdManager::main->IsLoadedReward(0); ++i) game.frame();
  ASSERT_TRUE(AdManager::main->IsLoadedReward(0));
  int paid = 0;
  AdManager::main->houshu = [&paid] { ++paid; };
  title().start_routine(AdManager::main->ShowReward(0));
  game.run(1);
  ASSERT_TRUE(active("ad/fullScreen/countdown"));
  EXPECT_EQ(engine::find("ad/fullScreen/countdown")->get<engine::ui::Label>()->text, "あと 14 秒で報酬\nReward in 14 s");
  EXPECT_TRUE(active("ad/fullScreen/skip"));
  game.run(10);
  EXPECT_EQ(paid, 0);
  ASSERT_TRUE(game.command("ad watch"));
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(engine::preferences().get_int("ad_reward"), 1);

  // Closed early, the next one pays nothing.
  for (int i = 0; i < 120 && !AdManager::main->IsLoadedReward(0); ++i) game.frame();
  title().start_routine(AdManager::main->ShowReward(0));
  game.run(5);
  ASSERT_TRUE(game.command("ad close"));
  game.run(20);
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(engine::preferences().get_int("ad_reward"), 2);

  // The backend counted what was shown, clicked and earned.
  const auto counts = game.data_dir() / "backend" / "ads" / server::kAdsStatsFile;
  game.app().shutdown();
  server::AdStats stats(counts, true);
  std::map<std::string, server::AdStatRow> by_creative;
  for (const auto& r : stats.rows()) by_creative[r.creative] = r;
  EXPECT_GE(by_creative["festival_banner"].impressions, 1);
  EXPECT_EQ(by_creative["festival_interstitial"].impressions, 1);
  EXPECT_EQ(by_creative["festival_rewarded"].impressions, 2);
  EXPECT_EQ(by_creative["festival_rewarded"].rewards, 1);
}

TEST(HouseAds, WithTheBackendOutOfReachTheGamePlaysAndTheLoadsAreRetriedEveryThreeSeconds) {
  // A backend address nothing listens on (keys from the environment, as for any other backend).
  setenv("BONGARO_APP_KEY", "app", 1);
  setenv("BONGARO_CLIENT_KEY", "client", 1);
  GameHarness game;
  game.options().no_backend = false;
  game.options().backend = "https://127.0.0.1:9";
  ASSERT_TRUE(game.start());
  unsetenv("BONGARO_APP_KEY");
  unsetenv("BONGARO_CLIENT_KEY");
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  ASSERT_TRUE(AdManager::isInitialized);
  game.log.clear();
  game.run(10);
  int banner_failures = 0, reward_failures = 0;
  for (const auto& line : game.log.lines()) {
    banner_failures += line.find("バナー広告 失敗 the ad backend is unreachable") != std::string::npos;
    reward_failures += line.find("Rewarded ad failed to load an ad with error : the ad backend is unreachable") !=
                       std::string::npos;
  }
  EXPECT_GE(banner_failures, 3);
  EXPECT_LE(banner_failures, 4);
  EXPECT_GE(reward_failures, 3);
  EXPECT_LE(reward_failures, 4);
  EXPECT_FALSE(active("ad/banner"));
  EXPECT_FALSE(AdManager::main->IsLoadedReward(0));
  // The pads play as ever.
  const int before = Key::dailyScore();
  ASSERT_TRUE(game.command("tap 3"));
  game.run(0.5f);
  EXPECT_GT(Key::dailyScore(), before);
}

}  // namespace
}  // namespace bongaro::testing
