// AdManager against the scripted SDK and consent platform: start-up and consent, the banner, the
// slots and their retries, and the reward action.
#include "src/ads/ad_manager.h"

#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "engine/platform/main_thread.h"
#include "tests/src/ads/ad_fixture.h"

namespace bongaro::testing {
namespace {

using AdManagerStartUp = AdFixture;
using AdManagerBanner = AdFixture;
using AdManagerSlots = AdFixture;
using Show = engine::ads::ScriptedAdSdk::ShowOutcome;

// Starts from a default outcome and lets the caller change single fields, so a test names just
// what differs. The parameter is a plain function pointer, so a lambda passed here can't capture
// anything.
Show with(void (*change)(Show&)) {
  Show o;
  change(o);
  return o;
}

// Runs two simulated seconds offline first. The controller already stands in main by then, while
// consent and the SDK are still untouched, so going online is what sets the chain off.
TEST_F(AdManagerStartUp, WaitsForTheNetworkThenAsksConsentInitialisesAndCreatesTheBanner) {
  engine::network::force(false);
  AdManager& ad = add_controller();
  run(2);
  EXPECT_EQ(AdManager::main.get(), &ad);
  EXPECT_EQ(consent->updates(), 0);
  EXPECT_EQ(sdk->init_calls(), 0);

  engine::network::force(true);
  // This answer is given before the banner has been requested. The scripted SDK keeps it for the
  // coming request, which is why four frames are enough to get from consent to a visible banner.
  sdk->fill(Kind::banner);
  frames(4);
  EXPECT_EQ(consent->updates(), 1);
  EXPECT_FALSE(consent->last_parameters.tag_for_under_age_of_consent);
  EXPECT_TRUE(AdManager::isInitialized);
  EXPECT_TRUE(AdManager::IsBannerShow());
  EXPECT_TRUE(sdk->pause_app_under_full_screen);
  EXPECT_TRUE(sdk->banner_visible());
  EXPECT_TRUE(AdManager::isBannerState);
  // Rewarded slot 0 and interstitial slot 0 are asked for once ready.
  EXPECT_EQ(sdk->requests(Kind::rewarded), std::vector<std::string>{ad.REWARD_UNIT_ID});
  EXPECT_EQ(sdk->requests(Kind::interstitial), std::vector<std::string>{ad.INTERSTITIAL_UNIT_ID[0]});
  for (const char* line : {"UMPシステム", "request ConsentRequestParameters{TagForUnderAgeOfConsent=false}",
                           "初期化とメディエーション読み込みテスト", "初期化待ち", "Adapter: house is initialized.",
                           "Adapter: other not ready.", "初期化OK", "バナー広告 LOAD", "バナー広告 LOADING",
                           "Banner OnAdLoaded ", "バナー広告 成功", "UMPシステム 利用可能な場合にフォームを読み込む 済み"})
    EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(AdManagerStartUp, InitialisationWaitsForTheSdkToAnswer) {
  // Holds back the SDK's answer so that the wait itself can be watched. One second is about 60
  // steps, and the count of 1 shows that waiting does not call the initialisation again.
  sdk->answer_init = false;
  add_controller();
  run(1);
  EXPECT_EQ(sdk->init_calls(), 1);
  EXPECT_FALSE(AdManager::isInitialized);
  sdk->finish_init();
  frames(3);
  EXPECT_TRUE(AdManager::isInitialized);
}

// Closing the form while the status stays required must lead to another form, and nothing further
// along the chain may start in the meantime.
TEST_F(AdManagerStartUp, ConsentRequiredShowsTheFormAgainAfterEveryDismissalAndNoAdIsAsked) {
  consent->status_after_update = Status::required;
  consent->form_available_after_update = true;
  add_controller();
  frames(4);
  ASSERT_TRUE(consent->form_open());
  for (int i = 0; i < 3; ++i) {
    consent->answer(Status::required);  // closed without an answer
    frames(3);
    EXPECT_TRUE(consent->form_open());
  }
  run(3);
  // One form at the start and one after each of the three dismissals make four. The three idle
  // seconds add none, because the fourth form is still open.
  EXPECT_EQ(consent->forms_shown(), 4);
  EXPECT_EQ(sdk->init_calls(), 0);
  EXPECT_EQ(sdk->total_requests(), 0u);
  EXPECT_FALSE(AdManager::isInitialized);
  EXPECT_TRUE(log.contains("UMPシステム 必要に応じてフォームを提示する"));

  // An answer, accept or decline, settles it; the status check runs once a second.
  consent->answer(Status::obtained);
  // Slightly more than a second, so that one status check falls inside the run wherever it stands
  // in its cycle, with a few frames left for the initialisation that follows.
  run(1.1f);
  EXPECT_FALSE(consent->form_open());
  EXPECT_TRUE(AdManager::isInitialized);
  EXPECT_EQ(consent->forms_shown(), 4);
}

// Each case breaks one step of the consent chain: the update, the loading of the form or its
// presentation. The two steps that are not under test have no error set.
TEST_F(AdManagerStartUp, ConsentErrorsAreLoggedAndStopTheChain) {
  struct Case {
    const char* name;
    std::optional<std::string> update, load, show;
    const char* logged;
  };
  for (const Case& c : {Case{"update", "offline consent", {}, {}, "offline consent"},
                        Case{"load", {}, "no form", {}, "no form"},
                        Case{"show", {}, {}, "cannot present", "cannot present"}}) {
    SCOPED_TRACE(c.name);
    engine::Engine fresh;  // a new run: no controller, no objects
    engine::platform::install(fresh);
    auto platform = std::make_shared<engine::ads::ScriptedConsent>();
    platform->status_after_update = Status::required;
    platform->form_available_after_update = true;
    platform->update_error = c.update;
    // In the update case the required status is also set directly, so consent is outstanding
    // whatever the failed update does to the status.
    if (c.update) platform->set_status(Status::required);
    platform->load_error = c.load;
    platform->show_error = c.show;
    engine::ads::set_consent(platform);
    engine::Object::create("ad")->add<AdManager>();
    fresh.run_for(3, 1.0f / 60);
    EXPECT_TRUE(log.contains(c.logged));
    // Three seconds leave room for several retries. At most one loaded form means that the error
    // ended the chain instead of starting it over.
    EXPECT_LE(platform->forms_loaded(), 1);
    EXPECT_FALSE(AdManager::isInitialized);
    // Empties the shared capture, so the next case can't be satisfied by a line logged in this
    // one.
    log.clear();
  }
}

TEST_F(AdManagerStartUp, ASecondControllerShowsTheBannerAgainAndGoes) {
  AdManager& first = ready_controller();
  // The click hides the banner first. Otherwise it would be visible anyway, and the check after
  // the second controller's start would prove nothing.
  sdk->click_banner();
  frames();
  ASSERT_FALSE(sdk->banner_visible());
  AdManager& second = add_controller("ad2");
  // The second controller removes its own object during the next frames, after which the reference
  // above dangles. The weak reference is taken while the object still lives and reads as null once
  // it is gone.
  engine::WeakRef<engine::Object> second_object(second.object());
  frames(2);
  EXPECT_EQ(AdManager::main.get(), &first);
  EXPECT_TRUE(sdk->banner_visible());
  EXPECT_TRUE(log.contains("Start() Show banner"));
  EXPECT_EQ(second_object.get(), nullptr);
  EXPECT_TRUE(first.object()->kept_across_loads());
}

// Tests point `main` elsewhere for a while; the live controller's end still takes its start-up
// with it, so the next controller starts up in full.
TEST_F(AdManagerStartUp, TheLiveControllersEndForgetsTheStartUpWhereverMainPoints) {
  AdManager& first = ready_controller();
  ASSERT_TRUE(AdManager::IsBannerShow());
  // With main cleared, the ending controller can't recognise itself through main. The start-up
  // state still has to be reset, or the next controller would find isInitialized set and skip its
  // own start-up.
  AdManager::main = nullptr;
  engine::destroy(first.object());
  frames(1);
  EXPECT_FALSE(AdManager::isInitialized);
  EXPECT_FALSE(AdManager::IsBannerShow());
  EXPECT_EQ(AdManager::BannerHeight(), 0.0f);
  EXPECT_EQ(AdManager::main.get(), nullptr);

  AdManager& next = add_controller("next");
  sdk->fill(Kind::banner);
  frames(4);
  EXPECT_EQ(AdManager::main.get(), &next);
  // The scripted SDK is shared by both controllers and its count runs on: one call from
  // ready_controller and one from the new controller.
  EXPECT_EQ(sdk->init_calls(), 2) << "the next controller initialised the SDK itself";
  EXPECT_TRUE(AdManager::isInitialized);
  EXPECT_TRUE(AdManager::IsBannerShow());
}

TEST_F(AdManagerStartUp, MainForgetsAControllerThatIsGone) {
  engine::Object* holder = engine::Object::create("holder");
  // Puts the controller into main by hand, before any frame could run its start-up. This tests the
  // reference alone: it must read as null after the object is destroyed, not keep the old address.
  AdManager::main = &holder->add<AdManager>();
  engine::destroy(holder);
  frames(1);
  EXPECT_EQ(AdManager::main.get(), nullptr);
}

TEST_F(AdManagerBanner, AClickHidesTheBannerAndItComesBackAMinuteLaterWithoutANewLoad) {
  ready_controller();
  // Lets more than a minute pass before the click. If the minute were counted from the load or the
  // first showing, the banner would return right after the click.
  run(70);  // a shown banner's timer just runs
  sdk->click_banner();
  frames();
  EXPECT_FALSE(sdk->banner_visible());
  EXPECT_FALSE(AdManager::isBannerState);
  EXPECT_TRUE(log.contains("Banner OnAdClicked "));
  run(59);
  EXPECT_FALSE(sdk->banner_visible());
  // 59 and 1.5 seconds make 60.5 since the click, just past the minute. The single banner request
  // below shows that the hidden banner was shown again, not loaded anew.
  run(1.5f);
  EXPECT_TRUE(sdk->banner_visible());
  EXPECT_TRUE(log.contains("バナー広告時間経過再表示 "));
  EXPECT_EQ(sdk->requests(Kind::banner).size(), 1u);
}

TEST_F(AdManagerBanner, FailedLoadsAreRetriedEveryThreeSecondsUntilOneShowsTheBanner) {
  // Queues three failures, one for each of the first three requests. The fourth has no answer
  // until fill is called.
  sdk->fail(Kind::banner, "no fill", 3);
  add_controller();
  frames(4);
  EXPECT_FALSE(sdk->banner_exists());
  EXPECT_TRUE(log.contains("バナー広告 失敗 no fill"));
  EXPECT_EQ(sdk->requests(Kind::banner).size(), 1u);
  // The extra tenth of a second puts each later check just after a retry. Requests two, three and
  // four fall near 3, 6 and 9 seconds, and the checks come at about 3.1, 6.1 and 9.1.
  run(3.1f);
  EXPECT_EQ(sdk->requests(Kind::banner).size(), 2u);
  run(3);
  EXPECT_EQ(sdk->requests(Kind::banner).size(), 3u);
  EXPECT_FALSE(sdk->banner_visible());
  sdk->fill(Kind::banner);
  run(3);
  EXPECT_EQ(sdk->requests(Kind::banner).size(), 4u);
  EXPECT_TRUE(sdk->banner_visible());
  EXPECT_TRUE(AdManager::isBannerState);
}

TEST_F(AdManagerSlots, OnlyTheFirstOfTwoFailuresWithinThreeSecondsIsRetried) {
  AdManager& ad = ready_controller();
  // The first failure answers the slot 0 request left pending by start-up, and the second is kept
  // for the slot 1 request made on the next line. Both therefore fall within one three-second
  // wait.
  sdk->fail(Kind::interstitial, "no fill", 2);  // slot 0 from start-up
  ad.start_routine(ad.LoadInterstitial(1));
  frames(2);
  EXPECT_EQ(sdk->requests(Kind::interstitial).size(), 2u);
  sdk->fill(Kind::interstitial);
  run(3.2f);
  // Two failed requests and one retry make three. The retry carries slot 0's unit, so slot 1 stays
  // empty until something asks for it again, as the further five seconds confirm.
  ASSERT_EQ(sdk->requests(Kind::interstitial).size(), 3u);
  EXPECT_EQ(sdk->requests(Kind::interstitial).back(), ad.INTERSTITIAL_UNIT_ID[0]);
  EXPECT_TRUE(ad.IsLoadedInterstitial(0));
  EXPECT_FALSE(ad.IsLoadedInterstitial(1));
  run(5);
  EXPECT_EQ(sdk->requests(Kind::interstitial).size(), 3u);
  EXPECT_TRUE(log.contains("interstitial ad failed to load an ad with error : no fill"));
}

TEST_F(AdManagerSlots, LoadRewardKeepsAReadyAdAndReplacesASpentOne) {
  AdManager& ad = ready_controller();
  sdk->fill(Kind::rewarded);
  frames();
  ASSERT_TRUE(ad.IsLoadedReward(0));
  ad.start_routine(ad.LoadReward(0));
  frames();
  EXPECT_EQ(sdk->requests(Kind::rewarded).size(), 1u);
  EXPECT_TRUE(log.contains("LoadRewar  ロード済み"));
  EXPECT_TRUE(ad.IsLoadedReward(0));

  sdk->expire_all();
  EXPECT_FALSE(ad.IsLoadedReward(0));
  ad.start_routine(ad.LoadReward(0));
  // The new request is counted without a frame in between, because a started routine runs at once
  // up to its first wait.
  EXPECT_EQ(sdk->requests(Kind::rewarded).size(), 2u);
  EXPECT_TRUE(log.contains("LoadRewar  ロード済みでない"));
  sdk->fill(Kind::rewarded);
  frames();
  EXPECT_TRUE(ad.IsLoadedReward(0));
}

// The reported type and amount vary, including zero and an empty type, yet houshu must run exactly
// once per ad. The payout depends on the earned reward having arrived, not on what it contains.
TEST_F(AdManagerSlots, ARewardedAdPaysOnceThroughHoushuWhateverTheNetworkReports) {
  AdManager& ad = ready_controller();
  int paid = 0;
  ad.houshu = [&paid] { ++paid; };
  for (engine::ads::Reward reward : {engine::ads::Reward{"coins", 10}, {"gems", 0}, {"", 1e9}}) {
    // In the first round this answers the request from start-up, in later rounds the reload that
    // followed the previous close.
    sdk->fill(Kind::rewarded);
    frames();
    ASSERT_TRUE(ad.IsLoadedReward(0));
    Show outcome;
    outcome.reward = reward;
    sdk->queue_show(outcome);
    const int before = paid;
    ad.start_routine(ad.ShowReward(0));
    ad.start_routine(ad.ShowReward(0));  // the same ad again: spent, nothing happens
    // The ad's events reach the controller through later frames, so the payment is counted after
    // stepping, not straight after the show.
    frames(2);
    EXPECT_EQ(paid, before + 1) << reward.type;
  }
  // Six calls to ShowReward lead to three shows, since the second call of each round finds the ad
  // spent.
  EXPECT_EQ(sdk->shows(), 3);
  EXPECT_EQ(prefs.get_int("ad_reward"), 3);
  for (const char* line : {"reward_opened", "reward_paid", "Rewarded ad paid 1000 JPY.", "reward_closed", "gems 0"})
    EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(AdManagerSlots, ClosingEarlyOrAFailedPresentationEarnsNothing) {
  AdManager& ad = ready_controller();
  int paid = 0;
  ad.houshu = [&paid] { ++paid; };
  sdk->fill(Kind::rewarded);
  frames();
  sdk->queue_show(with([](Show& o) { o.earn = false; }));
  ad.start_routine(ad.ShowReward(0));
  frames(2);
  EXPECT_EQ(paid, 0);
  // The stored counter rises although nothing was paid, so it counts ads shown, not rewards
  // earned.
  EXPECT_EQ(prefs.get_int("ad_reward"), 1);

  sdk->fill(Kind::rewarded);  // the reload after the close
  frames();
  ASSERT_TRUE(ad.IsLoadedReward(0));
  sdk->queue_show(with([](Show& o) { o.error = "cannot present"; }));
  ad.start_routine(ad.ShowReward(0));
  frames(2);
  EXPECT_EQ(paid, 0);
  EXPECT_TRUE(log.contains("reward_failedcannot present"));
  EXPECT_EQ(sdk->requests(Kind::rewarded).size(), 2u);  // no reload after a failed presentation
}

TEST_F(AdManagerSlots, AnInterstitialCountsItsOpeningAndIsReloadedAfterItCloses) {
  AdManager& ad = ready_controller();
  sdk->fill(Kind::interstitial);
  frames();
  ASSERT_TRUE(ad.IsLoadedInterstitial(0));
  // Keeps the ad on screen, which separates two things that would otherwise overlap: the end of
  // the display routine after its half second, and the reload, which waits for the close.
  sdk->queue_show(with([](Show& o) { o.stay_open = true; }));
  engine::RoutineHandle show = ad.start_routine(ad.DisplayInterstitial(0));
  frames(2);
  EXPECT_TRUE(sdk->full_screen_open());
  EXPECT_EQ(prefs.get_int("ad_interstitial"), 1);
  EXPECT_TRUE(show.running());  // waits its half second
  run(0.5f);
  EXPECT_FALSE(show.running());
  EXPECT_EQ(sdk->requests(Kind::interstitial).size(), 1u);
  sdk->close_shown();
  frames(2);
  EXPECT_EQ(sdk->requests(Kind::interstitial).size(), 2u);
  EXPECT_TRUE(log.contains("Interstitial OnAdClosed "));

  // An expired ad is not shown.
  sdk->fill(Kind::interstitial);
  frames();
  ASSERT_TRUE(ad.IsLoadedInterstitial(0));
  sdk->expire_all();
  ad.start_routine(ad.DisplayInterstitial(0));
  EXPECT_TRUE(log.contains("Interstitial is not ready yet."));
}

TEST_F(AdManagerSlots, ShowsBeforeInitialisationOrOnAnEmptySlotEndAtOnce) {
  // Leaves consent outstanding so that start-up halts before the SDK. Shows must then end within
  // the call that starts them, while loads stay running and wait.
  consent->status_after_update = Status::required;  // never initialised
  AdManager& ad = add_controller();
  frames(2);
  int paid = 0;
  ad.houshu = [&paid] { ++paid; };
  EXPECT_FALSE(ad.start_routine(ad.ShowReward(0)).running());
  EXPECT_FALSE(ad.start_routine(ad.DisplayInterstitial(0)).running());
  EXPECT_FALSE(ad.IsLoadedReward(0));
  // Loads wait until the controller is ready.
  EXPECT_TRUE(ad.start_routine(ad.LoadReward(2)).running());
  EXPECT_EQ(sdk->total_requests(), 0u);
  consent->set_status(Status::not_required);
  // Just the banner gets an answer; the rewarded requests stay pending and can be counted.
  sdk->fill(Kind::banner);
  // Covers the once-a-second status check, the initialisation and the waiting load with time to
  // spare.
  run(2.2f);
  EXPECT_TRUE(AdManager::isInitialized);
  EXPECT_EQ(sdk->requests(Kind::rewarded).size(), 2u);  // slot 0 from start-up, slot 2 from the waiting load
  EXPECT_FALSE(ad.start_routine(ad.ShowReward(3)).running());
  EXPECT_EQ(paid, 0);
}

TEST_F(AdManagerSlots, LoadsPassTheStoredAdVolume) {
  // Stored before the controller exists, because start-up makes the first loads. The second value
  // shows that the volume is read again at each load, not remembered from start-up.
  prefs.set_float("volume", 0.25f);
  AdManager& ad = ready_controller();
  EXPECT_FLOAT_EQ(sdk->volume, 0.25f);
  prefs.set_float("volume", 0.5f);
  ad.start_routine(ad.LoadInterstitial(1));
  EXPECT_FLOAT_EQ(sdk->volume, 0.5f);
}

}  // namespace
}  // namespace bongaro::testing
