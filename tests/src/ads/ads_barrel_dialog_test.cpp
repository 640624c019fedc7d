// The barrel ad offer in the running game scene: what it shows every step while open.
#include "src/ads/ads_barrel_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "src/ads/ad_manager.h"
#include "src/performance/buff_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

// Minutes and seconds divide towards zero and each keeps its own sign: -65 gives -1 and -5,
// written "-01:-05". Padding counts digits without the sign, and minutes may grow past two digits.
TEST(CountdownText, WritesMinutesAndSecondsWithTwoDigitsAndTheirSigns) {
  const std::vector<std::pair<long long, const char*>> cases = {
      {179, "02:59"}, {0, "00:00"}, {61, "01:01"}, {6000, "100:00"}, {-5, "00:-05"}, {-65, "-01:-05"}};
  for (auto [seconds, text] : cases) EXPECT_EQ(countdown_text(seconds), text) << seconds;
}

class AdsBarrelDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.start());
    ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
    // This controller has no loaded ad, so the offer can't find one ready. The scene's own
    // controller is saved before main is overwritten, and the barrel is switched on last, when
    // main already points at the replacement.
    holder = engine::Object::create("AdManager");
    live = AdManager::main;
    AdManager::main = &holder->add<AdManager>();
    t = &title();
    offer = t->adsBarrelDialog;
    ASSERT_NE(offer, nullptr);
    t->adsBarrel->set_active(true);
  }
  void TearDown() override { AdManager::main = live; }
  bool masked() const { return offer->buttonMask->active_self(); }

  GameHarness game{"2023-01-01T10:00:00Z"};
  engine::Object* holder = nullptr;
  engine::WeakRef<AdManager> live;  // the scene's own controller, put back after the test
  TitleManager* t = nullptr;
  AdsBarrelDialog* offer = nullptr;
};

TEST_F(AdsBarrelDialogTest, ShowsTheGaugeUnclampedOnTheBarAndClampedInTheText) {
  // The exact values below need a maximum divisible by four. Integer division would otherwise
  // store slightly less than a quarter, and the bar would miss 0.25.
  const int max = t->taruGaugeMax();
  Key::SaveTaruGauge(max / 4);
  game.run(0.05f);
  EXPECT_FLOAT_EQ(offer->barrelGaugeTransform->transform().local_scale.y, 0.25f);
  EXPECT_EQ(offer->barrelGaugeText->text, "25%");

  // A maximum that shrank below the stored gauge: the bar runs past its end, the text says 100.
  Key::SaveTaruGauge(max * 3 / 2);
  game.run(0.05f);
  EXPECT_FLOAT_EQ(offer->barrelGaugeTransform->transform().local_scale.y, 1.5f);
  EXPECT_EQ(offer->barrelGaugeText->text, "100%");
}

TEST_F(AdsBarrelDialogTest, AfterARewardTheButtonWaitsThreeMinutesWithACountdown) {
  offer->SetTime();
  EXPECT_EQ(Key::maxTime(), utc_text(engine::utc_now() + std::chrono::minutes(3)));
  // A single short run leaves 179.95 of the 180 seconds, and the part of a second is dropped,
  // giving 02:59. Another 60 seconds leave 119.95, hence 01:59.
  game.run(0.05f);
  EXPECT_EQ(offer->textTime->text, "02:59");
  EXPECT_TRUE(masked());
  game.run(60);
  EXPECT_EQ(offer->textTime->text, "01:59");
  EXPECT_TRUE(masked());

  // The wait is over, but no rewarded ad is ready: still covered, and it says so.
  game.run(121);
  // 0.05, 60 and 121 seconds make 181.05, just past the three minutes.
  EXPECT_EQ(offer->textTime->text, "loading");
  EXPECT_TRUE(masked());
}

TEST_F(AdsBarrelDialogTest, AnUnreadableWaitCountsAsNoneAndIsReportedOnce) {
  Key::SaveMaxTime("not a time");
  // Cleared first, so the text found afterwards must have been written during this run.
  offer->textTime->text = "";
  game.run(0.5f);
  EXPECT_EQ(offer->textTime->text, "loading") << "no ad is ready in these tests";
  int reports = 0;
  // Adds one for each log line holding the message. Half a second spans many steps, so a report
  // made on every step would push the count well above one.
  for (const std::string& line : game.log.lines()) reports += line.find("maxTime is not an instant") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST_F(AdsBarrelDialogTest, WithNoWaitStoredTheTimeTextIsLeftAloneUntilTheAdIsMissed) {
  offer->textTime->text = "";
  // Without a controller the dialog must still step without reading through the null reference,
  // and treat the ad as not ready.
  AdManager::main = nullptr;
  game.run(0.05f);
  EXPECT_EQ(offer->textTime->text, "loading");
  EXPECT_TRUE(masked()) << "without an ad controller nothing can be watched";
}

}  // namespace
}  // namespace bongaro::testing
