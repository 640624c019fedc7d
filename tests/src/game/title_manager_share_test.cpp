/*
 * Checks the features that hand the player over to something outside the game: sharing a picture,
 * the store's review prompt and links. The engine's outside service is replaced by a scripted one
 * that records what it was asked and answers as the test says. Sheet, store, link handler and
 * settings are shared by the whole process, so they are put back at the end. A share runs from the
 * press through the saved picture to the sheet, whose answer comes back in a later frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/folders.h"
#include "engine/platform/open_url.h"
#include "engine/platform/png_file.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/share_sheet.h"
#include "engine/platform/store_review.h"
#include "engine/sdl/frontend.h"
#include "src/ads/ad_manager.h"
#include "src/game/festival_calendar.h"
#include "src/game/game_settings.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

namespace fs = std::filesystem;

engine::RgbImage read_png(const fs::path& file) {
  engine::RgbImage image;
  engine::read_png(file, image);
  return image;
}

struct ShareFixture : ::testing::Test {
  GameHarness game;
  engine::share::ScriptedSheet* sheet = nullptr;

  void SetUp() override {
    ASSERT_TRUE(game.start());
    auto scripted = std::make_unique<engine::share::ScriptedSheet>();
    // The pointer is taken before the move, because the engine owns the sheet from then on. It is
    // good until set_sheet() is called again.
    sheet = scripted.get();
    engine::share::set_sheet(std::move(scripted));
    AdManager::isLeave = false;
    ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  }
  void TearDown() override { engine::share::set_sheet(nullptr); }
};

TEST_F(ShareFixture, TheSharedPictureIsTheScreenAsDrawnAndEachShareOverwritesIt) {
  const fs::path file = engine::cache_dir() / "shared img.png";
  std::vector<engine::RgbImage> on_screen;
  std::vector<engine::RgbImage> in_file;
  // Called while the sheet opens. The file is read right here since the next share writes to the
  // same path; read after the second share, both entries would show the second picture.
  sheet->on_open = [&](const engine::share::Request& request) {
    // While the sheet opens nothing has moved on since the capture.
    on_screen.push_back(game.app().frontend().read_pixels());
    in_file.push_back(read_png(request.file));
  };
  sheet->answers = {{engine::share::Outcome::shared, "web"}, {engine::share::Outcome::cancelled, ""}};

  ASSERT_TRUE(game.press("shareButton"));  // the picture is taken at the end of the press's frame
  ASSERT_EQ(sheet->opened.size(), 1u);
  EXPECT_TRUE(AdManager::isLeave);
  const engine::share::Request& r = sheet->opened[0];
  EXPECT_EQ(r.file, file);
  EXPECT_EQ(r.subject, "Subject goes here");
  EXPECT_EQ(r.text, "#ゴリラ・ボンガロ祭");
  EXPECT_EQ(r.url, "");
  // The sheet's answer arrives a frame after it opened.
  game.frame();
  EXPECT_TRUE(game.log.contains("Share result: shared, selected app: web"));

  // A second share a moment later, with the gorilla in another pose: the same file, the new picture.
  ASSERT_TRUE(game.command("tap 3"));
  game.run(0.3f);
  title().OnShare();
  game.run(0.1f);
  ASSERT_EQ(sheet->opened.size(), 2u);
  EXPECT_EQ(sheet->opened[1].file, file);
  EXPECT_TRUE(game.log.contains("Share result: cancelled, selected app: "));

  ASSERT_EQ(in_file.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_FALSE(in_file[i].empty());
    EXPECT_EQ(in_file[i].width, on_screen[i].width);
    EXPECT_EQ(in_file[i].height, on_screen[i].height);
    EXPECT_TRUE(in_file[i].pixels == on_screen[i].pixels) << "share " << i;
  }
  EXPECT_FALSE(in_file[0].pixels == in_file[1].pixels) << "the second share rewrote the file";
  std::size_t pngs = 0;
  // Counts every PNG in the folder, so a share that wrote to a fresh name would show as 2.
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    pngs += entry.path().extension() == ".png";
  EXPECT_EQ(pngs, 1u);
}

// What a component of the game hears while the person is away at the sheet.
TEST_F(ShareFixture, TheSheetsRoundTripIsNoAbsence) {
  const std::string departed = Key::pauseTime();
  sheet->on_open = [&](const engine::share::Request&) {
    EXPECT_EQ(Key::pauseTime(), departed) << "no departure recorded";
  };
  sheet->answers = {{engine::share::Outcome::cancelled, ""}};
  title().OnShare();
  game.run(120);  // a long look at the sheet would earn points if it counted as time away
  EXPECT_EQ(sheet->opened.size(), 1u);
  EXPECT_FALSE(game.log.contains("GameLeave save")) << "no departure recorded";
  EXPECT_EQ(title().leavePoint, 0);
  EXPECT_FALSE(title().leaveImage->object()->active_self()) << "no earnings offered";
  EXPECT_FALSE(AdManager::isLeave) << "the flag is spent on the return";
}

// Records each pause notice in order, true for away and false for back, as long as a list is
// attached.
struct PauseEar : engine::ComponentOf<PauseEar> {
  std::vector<bool>* heard = nullptr;
  // Detached by the test before its record goes away; the quit at teardown pauses too.
  void on_application_pause(bool paused) override {
    if (heard) heard->push_back(paused);
  }
};

TEST_F(ShareFixture, TheSheetIsATripAwayAndBack) {
  std::vector<bool> heard;
  PauseEar& ear = engine::Object::create("ear")->add<PauseEar>();
  ear.heard = &heard;
  std::vector<bool> answered_after;
  sheet->answers = {{engine::share::Outcome::shared, "folder"}};
  title().OnShare();
  // The two frames separate the steps: the capture and opening happen in the first, the answer in
  // the second. Were both in one frame, the first check would already find two entries.
  game.frame();
  EXPECT_EQ(heard, std::vector<bool>({true})) << "away while the sheet shows";
  game.frame();
  EXPECT_EQ(heard, std::vector<bool>({true, false})) << "back when it answers";
  EXPECT_TRUE(game.log.contains("Share result: shared, selected app: folder"));
  ear.heard = nullptr;
}

TEST_F(ShareFixture, WithoutASheetTheShareFailsAndTheNextDepartureStillCounts) {
  engine::share::set_sheet(nullptr);
  title().OnShare();
  game.frame();
  EXPECT_TRUE(game.log.contains("Share result: failed, selected app: "));
  // The share had set the flag for a trip that did not take place. Left set, it would make the
  // next real departure look like one to the sheet, and the time away would not be recorded.
  EXPECT_FALSE(AdManager::isLeave);
  EXPECT_TRUE(fs::exists(engine::cache_dir() / "shared img.png")) << "the picture is still saved";
}

// A store that answers each step as the test says, noting what the player state held when asked.
struct Store : engine::review::Facility {
  std::string request_error, launch_error;
  int requests = 0, launches = 0;
  // -1 means no request has come yet; after one it holds the flag as it was at that moment, which
  // shows whether it was written before or after asking.
  int first_flag_at_request = -1;
  void request_review_flow(std::shared_ptr<engine::review::Operation> op) override {
    ++requests;
    first_flag_at_request = engine::preferences().get_int("isReview_first");
    // The id 7 travels through the game to launch_review_flow(), which answers with an error when
    // it gets any other info back.
    op->finish(request_error, {7});
  }
  void launch_review_flow(const engine::review::ReviewInfo& info, std::shared_ptr<engine::review::Operation> op) override {
    ++launches;
    op->finish(info.id == 7 ? launch_error : "wrong review info");
  }
};

TEST(ReviewPrompt, LogsEachStepAndCallsBackOnlyAfterACompletedFlow) {
  struct Case {
    const char* name;
    std::string request_error, launch_error;
    std::vector<std::string> lines;
    bool called_back;
  };
  const Case cases[] = {
      {"completed", "", "", {"レビュー", "レビュー Start", "レビュー Fin"}, true},
      {"request refused", "error", "", {"レビュー", "レビュー Error"}, false},
      {"launch failed", "", "error", {"レビュー", "レビュー Start", "レビュー Error2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness game;
    ASSERT_TRUE(game.start());
    auto store = std::make_unique<Store>();
    store->request_error = c.request_error;
    store->launch_error = c.launch_error;
    Store* s = store.get();
    // Comes after start(), which installs the desktop's own facility, and before the routine runs.
    // The engine owns the store, so s is valid until the facility is replaced below.
    engine::review::set_facility(std::move(store));
    game.log.clear();
    bool called = false;
    title().start_routine(title().ShowReviewCoroutine([&called] { called = true; }));
    // One frame is enough because the store finishes each operation within the call that asks for
    // it.
    game.frame();
    std::vector<std::string> review_lines;
    for (const std::string& line : game.log.lines())
      if (line.rfind("レビュー", 0) == 0) review_lines.push_back(line);
    EXPECT_EQ(review_lines, c.lines);
    EXPECT_EQ(called, c.called_back);
    EXPECT_EQ(s->launches, c.request_error.empty() ? 1 : 0);
    engine::review::set_facility(nullptr);
  }
}

TEST(ReviewPrompt, TheFirstResultWritesItsFlagBeforeAskingAndAFailedPromptIsNotAskedAgain) {
  GameHarness game("2023-01-01T14:59:50Z");
  int requests = 0;
  auto install_store = [&requests] {
    // Each start brings the desktop's own store back; this one counts across both.
    struct Counting : Store {
      // Points to a counter outside the store, since each start needs a new store and its own
      // requests field would begin at 0 again.
      int* total = nullptr;
      void request_review_flow(std::shared_ptr<engine::review::Operation> op) override {
        ++*total;
        Store::request_review_flow(std::move(op));
      }
    };
    auto store = std::make_unique<Counting>();
    store->request_error = "error";
    store->total = &requests;
    Counting* s = store.get();
    engine::review::set_facility(std::move(store));
    return s;
  };
  ASSERT_TRUE(game.start());
  Store* s = install_store();
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  // The game starts at 14:59:50 so that the daily change comes during this loop and brings the
  // first result. The opening notice holds up play until it is closed, so the loop closes it when
  // its button appears.
  for (int i = 0; i < 60 * 40 && requests == 0; ++i) {
    if (shown(title().noticeImage) && shown(title().joinClose)) {
      ASSERT_TRUE(game.press("joinClose"));
    }
    game.frame();
  }
  ASSERT_EQ(requests, 1);
  EXPECT_EQ(s->first_flag_at_request, 1) << "written before the flow is asked for";
  EXPECT_TRUE(game.log.contains("レビュー Error"));

  // The next day's result has no review left to ask for.
  ASSERT_TRUE(game.restart("2023-01-02T14:59:50Z"));
  install_store();
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  // No early end this time: it runs all 2400 frames, past the next daily change and the new
  // result, so that a late second request would still be counted.
  for (int i = 0; i < 60 * 40; ++i) {
    if (shown(title().noticeImage) && shown(title().joinClose)) {
      ASSERT_TRUE(game.press("joinClose"));
    }
    game.frame();
  }
  ASSERT_TRUE(shown(title().result));
  EXPECT_EQ(title().resultCnt->text, "第124回ボンガロ祭 結果発表!");
  EXPECT_EQ(requests, 1);
  engine::review::set_facility(nullptr);
}

TEST(OutsidePages, EachLinkOpensItsConfiguredAddress) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  std::vector<std::string> opened;
  engine::set_open_url_handler([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // Changed after the start and still effective, so the addresses are read when a link is used.
  GameSettings& s = game_settings();
  s.social_url = "https://social.test/maker";
  s.other_apps_url = "https://apps.test/maker?list=1";
  s.store_url = "";  // a deployment without a store page opens nothing
  title().URL_Twitter();
  title().URL_OtherGame();
  title().URL_Store();
  EXPECT_EQ(opened, std::vector<std::string>({"https://social.test/maker", "https://apps.test/maker?list=1"}));

  // The title's buttons are wired to them.
  s.store_url = "https://store.test/app";
  opened.clear();
  game.frame();
  ASSERT_TRUE(game.press("twitterButton"));
  EXPECT_TRUE(opened.empty()) << "not while the title is still unseen";
  ASSERT_TRUE(game.press("titleButton"));
  game.run(0.3f);
  for (const char* b : {"twitterButton", "otherGameButton", "storeButton"}) ASSERT_TRUE(game.press(b));
  EXPECT_EQ(opened, std::vector<std::string>({"https://social.test/maker", "https://apps.test/maker?list=1",
                                              "https://store.test/app"}));
  // The handler holds a reference to the local list, so it has to go before the list does; the
  // settings are global and would otherwise reach the next test.
  engine::set_open_url_handler(nullptr);
  reset_game_settings();
}

}  // namespace
}  // namespace bongaro::testing
