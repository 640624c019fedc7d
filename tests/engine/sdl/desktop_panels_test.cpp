/*
 * Exercises the desktop share panel and store review panel in a headless engine. A test installs a
 * sheet or facility, opens the panel through the public share or review call, steps a frame, then
 * presses buttons by object path and compares the reported result with what was opened. The
 * handlers for URLs and folders are replaced with recorders, so no browser or file manager starts.
 * Sheet, facility and handlers are shared by the process, so they are put back before the next
 * test runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/platform/open_url.h"
#include "engine/platform/png_file.h"
#include "engine/platform/share_sheet.h"
#include "engine/platform/store_review.h"
#include "engine/sdl/desktop_share_sheet.h"
#include "engine/sdl/desktop_store_review.h"
#include "engine/ui/selectable.h"
#include "tests/engine/sdl/sdl_fixture.h"
#include "tests/support/temp_dir.h"

namespace engine::sdl::testing {
namespace {

class DesktopPanels : public SdlTest {
 protected:
  // A fatal assertion inside start() returns from start() alone; the macro makes SetUp stop as
  // well instead of going on without a front end.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    // Returning true reports the page as opened. The lambda holds this, so it must not stay
    // installed after the fixture is gone.
    set_open_url_handler([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    set_open_folder_handler([this](const std::string& path) {
      folders.push_back(path);
      return true;
    });
  }
  // Sheet and handlers go before the base class takes the engine down, while the fixture they
  // refer to is still whole.
  void TearDown() override {
    share::set_sheet(nullptr);
    set_open_url_handler({});
    set_open_folder_handler({});
    SdlTest::TearDown();
  }
  // False when the path finds no object, when the object has no button, or when the button refuses
  // the press, so asserting on it also proves that the panel is there.
  bool click(const std::string& path) {
    Object* o = find(path);
    auto* b = o ? o->get<ui::Button>() : nullptr;
    return b && b->click();
  }

  std::vector<std::string> opened, folders;
};

TEST_F(DesktopPanels, EachShareTargetDoesItsThingAndSaysWhichItWas) {
  const bongaro::testing::TempDir folder("bongaro-share");
  const std::filesystem::path& dir = folder.path();
  const std::filesystem::path file = dir / "shared img.png";
  RgbImage picture{9, 16, std::vector<std::uint8_t>(9 * 16 * 3, 200)};
  ASSERT_TRUE(write_png(file, picture));

  struct Case {
    const char* button;
    share::Outcome outcome;
    const char* target;
  };
  const Case cases[] = {
      {"web", share::Outcome::shared, "web"},
      {"folder", share::Outcome::shared, "folder"},
      // A headless run has no clipboard: said as it is, not taken for a share.
      {"copy", share::Outcome::failed, "clipboard"},
      {"cancel", share::Outcome::cancelled, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    opened.clear();
    folders.clear();
    // The address already has a query, so the text has to be joined with & and not with a second
    // question mark.
    share::set_sheet(std::make_unique<DesktopShareSheet>("https://social.test/share?via=x"));
    std::vector<share::Result> results;
    share::open({file, "Subject", "#ゴリラ 祭", ""}, [&](const share::Result& r) { results.push_back(r); });
    engine.step(1.0f / 60);
    ASSERT_NE(find("shareSheet/card/picture"), nullptr) << "the picture is shown";
    // Opening the panel is not an answer yet; the callback has to wait for a button.
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(click(std::string("shareSheet/") + c.button));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, c.outcome);
    EXPECT_EQ(results[0].target, c.target);
    // The return value is ignored on purpose: whether the button still takes the press does not
    // matter, a second result does.
    click(std::string("shareSheet/") + c.button);  // a second press before the panel goes
    EXPECT_EQ(results.size(), 1u) << "answered once";
    engine.step(1.0f / 60);
    EXPECT_EQ(find("shareSheet"), nullptr) << "the panel has gone";
    EXPECT_EQ(opened.empty(), std::string(c.button) != "web");
    if (!opened.empty()) {
      // The text goes out as percent-encoded UTF-8: # becomes %23, the space %20 and ゴ the three
      // bytes %E3%82%B4. A bare # would start the URL's fragment and cut the text off.
      EXPECT_EQ(opened[0], "https://social.test/share?via=x&text=%23%E3%82%B4%E3%83%AA%E3%83%A9%20%E7%A5%AD");
    }
    // The folder target opens the directory holding the picture, not the picture itself.
    EXPECT_EQ(folders, std::string(c.button) == "folder" ? std::vector<std::string>{dir.string()} : std::vector<std::string>{});
  }

  // Without a web share page there is no web button.
  share::set_sheet(std::make_unique<DesktopShareSheet>(""));
  // No picture and no callback: the panel must still open for text alone.
  share::open({"", "", "text", ""}, nullptr);
  engine.step(1.0f / 60);
  EXPECT_EQ(find("shareSheet/web"), nullptr);
  EXPECT_NE(find("shareSheet/copy"), nullptr);
}

TEST_F(DesktopPanels, APanelCoversTheAppAndTakesItsPresses) {
  Object* app = canvas();
  // A high order for the app's own canvas, so the panel has to come out above it and not merely
  // above a default one.
  app->get<ui::Canvas>()->sort_order = 100;
  ui::Image* back = image(app, "back", {0, 0}, {720, 1280}, Color::rgb8(230, 20, 20));
  int app_clicks = 0;
  back->object()->add<ui::Button>().add_listener([&] { ++app_clicks; });
  share::set_sheet(std::make_unique<DesktopShareSheet>(""));
  share::open({"", "", "text", ""}, nullptr);
  engine.step(1.0f / 60);
  EXPECT_EQ(count_color(frame(), {230, 20, 20}), 0) << "nothing of the app shows undimmed";
  // The point lies on the red image's button, so without the panel this press and release would
  // count as a click.
  ui::pointer_dispatcher().pointer_down({20, 20}, 1);
  ui::pointer_dispatcher().pointer_up({20, 20}, 1);
  EXPECT_EQ(app_clicks, 0);
}

TEST_F(DesktopPanels, TheReviewAsksOnlyWithAStorePageAndEitherAnswerCompletesTheFlow) {
  review::set_facility(std::make_unique<DesktopStoreReview>(""));
  review::ReviewManager manager;
  auto refused = manager.request_review_flow();
  EXPECT_TRUE(refused->done());
  EXPECT_EQ(refused->error(), "error");

  for (const char* answer : {"yes", "no"}) {
    SCOPED_TRACE(answer);
    opened.clear();
    review::set_facility(std::make_unique<DesktopStoreReview>("https://store.test/app"));
    auto request = manager.request_review_flow();
    ASSERT_TRUE(request->ok());
    // The launch takes the info its own request handed out; it stays pending until a button is
    // pressed.
    auto launch = manager.launch_review_flow(request->info());
    engine.step(1.0f / 60);
    EXPECT_FALSE(launch->done()) << "waits for the person";
    ASSERT_TRUE(click(std::string("storeReview/") + answer));
    EXPECT_TRUE(launch->ok());
    EXPECT_EQ(opened, std::string(answer) == "yes" ? std::vector<std::string>{"https://store.test/app"}
                                                   : std::vector<std::string>{});
    // Lets the answered panel go before the next answer opens another; the last check in this test
    // finds none left.
    engine.step(1.0f / 60);
  }
  // Only what a request granted can be launched.
  auto stray = manager.launch_review_flow({42});
  EXPECT_EQ(stray->error(), "error");
  EXPECT_EQ(find("storeReview"), nullptr);
  // TearDown does not reset the review facility, so it is done here.
  review::set_facility(nullptr);
}

}  // namespace
}  // namespace engine::sdl::testing
