// The main interface's room: the safe area's anchors, the banner's offset, and the bottom margin
// of BannerFix.
#include "src/ui/safe_area_adjuster.h"

#include <gtest/gtest.h>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "src/ui/banner_fix.h"
#include "tests/src/ads/ad_fixture.h"

namespace bongaro::testing {
namespace {

// Puts a stretched panel with the adjuster under a canvas and hands it the canvas's rectangle, on
// top of the ad fixture that supplies the banner.
class SafeAreaAdjusterTest : public AdFixture {
 protected:
  SafeAreaAdjusterTest() {
    // The screen is shared by the whole process, so it is reset before and after each test;
    // otherwise a safe area or size set by one test would carry over into the next.
    engine::ui::screen().reset();
    canvas = engine::Object::create("Canvas");
    canvas->add<engine::ui::RectTransform>();
    canvas->add<engine::ui::Canvas>();
    engine::Object* o = engine::Object::create("uiImage", canvas);
    panel = &o->add<engine::ui::RectTransform>();
    panel->stretch();
    adjuster = &o->add<SafeAreaAdjuster>();
    adjuster->rect = canvas->get<engine::ui::RectTransform>();
  }
  ~SafeAreaAdjusterTest() override { engine::ui::screen().reset(); }

  engine::Object* canvas = nullptr;
  engine::ui::RectTransform* panel = nullptr;
  SafeAreaAdjuster* adjuster = nullptr;
};

TEST_F(SafeAreaAdjusterTest, AnchorsFollowTheSafeArea) {
  struct Case {
    const char* name;
    engine::ui::Rect safe;
    engine::Vec2 min, max;
  };
  // Rectangles are x, y, width and height in pixels, and anchors are fractions of the 720 by 1280
  // screen. In the last case the bottom is 64 / 1280 = 0.05 and the top (64 + 1152) / 1280 = 0.95.
  for (const Case& c : {Case{"no cut-outs", {0, 0, 720, 1280}, {0, 0}, {1, 1}},
                        Case{"a notch at the top", {0, 0, 720, 1216}, {0, 0}, {1, 0.95f}},
                        Case{"a bar at the bottom too", {0, 64, 720, 1152}, {0, 0.05f}, {1, 0.95f}}}) {
    SCOPED_TRACE(c.name);
    engine::ui::screen().set_safe_area(c.safe);
    // The adjuster updates at intervals, so its timer is set back to have the new safe area
    // applied within the two frames.
    adjuster->time = 0;
    frames(2);
    EXPECT_NEAR(panel->anchor_min.x, c.min.x, 1e-5f);
    EXPECT_NEAR(panel->anchor_min.y, c.min.y, 1e-5f);
    EXPECT_NEAR(panel->anchor_max.x, c.max.x, 1e-5f);
    EXPECT_NEAR(panel->anchor_max.y, c.max.y, 1e-5f);
    EXPECT_EQ(panel->offset_min().y, 0);
  }
}

TEST_F(SafeAreaAdjusterTest, TheBottomOffsetIsTheBannersHeightOnceTheControllerIsReady) {
  sdk->banner_height = 150;
  frames(2);
  // The banner already has a height, but it takes no room before the controller is ready.
  EXPECT_EQ(panel->offset_min().y, 0);
  EXPECT_FALSE(AdManager::IsBannerShow());

  ready_controller();
  run(0.6f);  // the next update comes within 30 steps
  EXPECT_NEAR(panel->offset_min().y, 150, 1e-3f);
  EXPECT_NEAR(panel->rect().y, 150, 1e-3f);

  // A screen of twice the pixels: the same banner in pixels is half as tall in canvas units.
  engine::ui::screen().set_size({1440, 2560});
  run(0.6f);
  // 150 pixels on a screen 1440 wide come to 150 * 720 / 1440 = 75 canvas units.
  EXPECT_NEAR(panel->offset_min().y, 75, 1e-3f);
  EXPECT_EQ(panel->offset_min().x, 0);
}

TEST_F(SafeAreaAdjusterTest, TheBannersRoomStaysWhileItsLoadsFailAndRetry) {
  // The first banner loads; every later one fails (a backend that stopped answering) until one
  // loads again. The panel must not drop into the banner's room and back in between.
  sdk->banner_height = 150;
  ready_controller();
  run(0.6f);
  ASSERT_NEAR(panel->offset_min().y, 150, 1e-3f);
  sdk->fail(Kind::banner, "no fill", 4);
  AdManager::bannerView->on_load_failed("backend gone");  // the shown banner's view is lost
  for (int step = 0; step < 14 * 60; ++step) {  // three retries and more, every 3 s
    frames(1);
    ASSERT_NEAR(panel->offset_min().y, 150, 1e-3f) << "frame " << step;
  }
  EXPECT_GE(sdk->requests(Kind::banner).size(), 4u) << "the retries did run";
  sdk->fill(Kind::banner);
  run(3.5f);
  EXPECT_TRUE(sdk->banner_visible());
  EXPECT_NEAR(panel->offset_min().y, 150, 1e-3f);
}

TEST_F(SafeAreaAdjusterTest, BannerFixKeepsAMarginOfTheBannersShareOfTheWidth) {
  engine::Object* list = engine::Object::create("list", canvas);
  auto& rect = list->add<engine::ui::RectTransform>();
  rect.stretch();
  list->add<BannerFix>();
  frames();
  // The margin is 90/320 of the rectangle's own width: 202.5 for 720 here, and 101.25 once the
  // width is halved below, which shows that the width is read again after the start.
  EXPECT_NEAR(rect.offset_min().y, 720 * 90.0f / 320.0f, 1e-3f);
  rect.set_offset_max({-360, 0});  // half as wide
  frames();
  EXPECT_NEAR(rect.offset_min().y, 360 * 90.0f / 320.0f, 1e-3f);
  EXPECT_EQ(rect.offset_min().x, 0);
}

}  // namespace
}  // namespace bongaro::testing
