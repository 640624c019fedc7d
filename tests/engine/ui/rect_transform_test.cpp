/*
 * Checks the geometry of UI rects: from anchors, pivot and size to a rect on the canvas, on to the
 * drawn corners and hit tests, and finally between canvas and screen pixels. Expected values are
 * worked out on a 720 x 1280 canvas with y pointing up and its origin at the bottom left. The at()
 * helper measures from the canvas centre, (360, 640), so its points must be shifted before
 * comparing them with rects.
 */
#include "engine/ui/rect_transform.h"

#include <gtest/gtest.h>

#include "engine/ui/screen.h"
#include "ui_fixture.h"

namespace {

using engine::Vec2;
using engine::ui::Rect;
using engine::ui::RectTransform;

// One row of the table below: the five layout inputs, the rect they must give, and a label printed
// on failure.
struct RectCase {
  const char* what;
  Vec2 anchor_min, anchor_max, pivot, anchored_position, size_delta;
  Rect expected;  // in a 200 x 100 parent whose bottom-left corner is at (100, 300)
};

class RectTransformTest : public UiTest {};

TEST_F(RectTransformTest, RectFromAnchorsPivotAndSize) {
  // Size is the anchored share of the parent plus size_delta, and the pivot sits at its share of
  // the anchor span plus anchored_position. For "stretch with insets" the width is 200 - 20 = 180,
  // the pivot's x is 100 + 100 + 5 = 205, and the left edge is 205 - 90 = 115.
  const RectCase cases[] = {
      {"centred point anchor", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 20}, {175, 340, 50, 20}},
      {"bottom-left anchor and pivot", {0, 0}, {0, 0}, {0, 0}, {10, 5}, {50, 20}, {110, 305, 50, 20}},
      {"top-right anchor, top-right pivot", {1, 1}, {1, 1}, {1, 1}, {-14, -14}, {30, 30}, {256, 356, 30, 30}},
      {"top-left anchor, centre pivot", {0, 1}, {0, 1}, {0.5f, 0.5f}, {10, -40}, {20, 20}, {100, 350, 20, 20}},
      {"full stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 300, 200, 100}},
      {"stretch with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {5, 0}, {-20, -10}, {115, 305, 180, 90}},
      {"horizontal stretch, bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 8}, {0, 24}, {100, 308, 200, 24}},
  };
  engine::Object* parent = box("parent", nullptr, {0, 0}, {200, 100});
  auto& prt = *parent->get<RectTransform>();
  prt.anchor_min = prt.anchor_max = prt.pivot = {0, 0};
  prt.anchored_position = {100, 300};
  engine::Object* child = box("child", parent, {0, 0}, {0, 0});
  auto& rt = *child->get<RectTransform>();
  // The same child serves every case, so all five inputs are set each time; one left out would
  // carry over from the row before.
  for (const RectCase& c : cases) {
    rt.anchor_min = c.anchor_min;
    rt.anchor_max = c.anchor_max;
    rt.pivot = c.pivot;
    rt.anchored_position = c.anchored_position;
    rt.size_delta = c.size_delta;
    EXPECT_EQ(rt.rect(), c.expected) << c.what;
  }
}

TEST_F(RectTransformTest, TheCanvasRectIsTheReferenceSizeWithYUp) {
  EXPECT_EQ(canvas->get<RectTransform>()->rect(), (Rect{0, 0, 720, 1280}));
  engine::Object* top_bar = box("bar", nullptr, {0, 0}, {0, 100});
  auto& rt = *top_bar->get<RectTransform>();
  rt.anchor_min = {0, 1};
  rt.anchor_max = {1, 1};
  rt.pivot = {0.5f, 1};
  EXPECT_EQ(rt.rect(), (Rect{0, 1180, 720, 100}));
  // Drawn top-down, the same bar starts at the top edge.
  EXPECT_EQ(engine::ui::to_top_down(rt.rect(), 1280), (Rect{0, 0, 720, 100}));
}

TEST_F(RectTransformTest, OffsetsReadAndWriteTheCornersDistancesFromTheAnchors) {
  engine::Object* panel = box("panel", nullptr, {0, 0}, {0, 0});
  auto& rt = *panel->get<RectTransform>();
  rt.stretch();
  rt.set_offset_min({0, 90});  // bottom offset: lifts the lower edge
  EXPECT_EQ(rt.rect(), (Rect{0, 90, 720, 1190}));
  EXPECT_EQ(rt.offset_min(), (Vec2{0, 90}));
  rt.set_offset_max({-20, -10});
  // The right edge moves to 720 - 20 = 700 and the top to 1280 - 10 = 1270, which leaves 1270 - 90
  // = 1180 of height.
  EXPECT_EQ(rt.rect(), (Rect{0, 90, 700, 1180}));
  EXPECT_EQ(rt.offset_max(), (Vec2{-20, -10}));
  EXPECT_EQ(rt.offset_min(), (Vec2{0, 90}));

  // Resize keeping the anchors; the pivot stays put.
  rt.set_height(500);
  // The anchors still span the canvas's 1280, so the vertical size_delta has to be 500 - 1280 =
  // -780.
  EXPECT_FLOAT_EQ(rt.height(), 500);
  EXPECT_FLOAT_EQ(rt.width(), 700);
}

TEST_F(RectTransformTest, ScaleAndRotationAboutThePivotMoveTheDrawnCornersAndHits) {
  engine::Object* dialog = box("dialog", nullptr, {0, 0}, {200, 100});
  engine::Object* inner = box("inner", dialog, {50, 0}, {20, 20});
  dialog->transform().local_scale = {2, 2, 1};
  auto& irt = *inner->get<RectTransform>();
  // Layout ignores the scale; drawing and hits use it, about the dialog's pivot (the centre).
  EXPECT_EQ(irt.rect(), (Rect{400, 630, 20, 20}));
  auto corners = irt.corners();
  // The inner corner (400, 630) lies (40, -10) from the dialog's pivot at (360, 640); doubled,
  // that is (80, -20), giving (440, 620).
  EXPECT_FLOAT_EQ(corners[0].x, 440);
  EXPECT_FLOAT_EQ(corners[0].y, 620);
  EXPECT_TRUE(irt.contains(UiTest::at(110, 15)));
  // This point is inside the unscaled rect but left of the drawn one, which starts 80 from the
  // centre.
  EXPECT_FALSE(irt.contains(UiTest::at(55, 0)));

  dialog->transform().local_scale = {1, 1, 1};
  dialog->transform().set_local_euler_angles({0, 0, 90});  // counter-clockwise
  // A quarter turn carries the inner box's centre from (50, 0) to (0, 50).
  EXPECT_TRUE(irt.contains(UiTest::at(0, 50)));
  EXPECT_FALSE(irt.contains(UiTest::at(50, 0)));

  dialog->transform().local_scale = {0, 1, 1};  // collapsed: nothing to hit
  // A zero scale cannot be inverted, so contains() must answer false even at the pivot.
  EXPECT_FALSE(irt.contains(UiTest::at(0, 0)));
}

TEST_F(RectTransformTest, PivotPositionPlacesAtACanvasPoint) {
  engine::Object* ring = box("ring", nullptr, {0, 0}, {40, 40});
  auto& rt = *ring->get<RectTransform>();
  rt.set_pivot_position({100, 200});
  EXPECT_EQ(rt.rect(), (Rect{80, 180, 40, 40}));
  EXPECT_EQ(rt.pivot_position(), (Vec2{100, 200}));
}

TEST(Screen, LetterboxesTheCanvasAndConvertsBothPixelSpaces) {
  engine::ui::Screen s;
  s.set_size({1080, 2400});  // taller than the canvas: bars above and below
  // The smaller of 1080 / 720 = 1.5 and 2400 / 1280 = 1.875 wins, so the whole canvas fits. It is
  // then 1920 pixels high, and the spare 480 split into two bars of 240.
  EXPECT_FLOAT_EQ(s.canvas_scale(), 1.5f);
  EXPECT_EQ(s.canvas_origin(), (Vec2{0, 240}));
  EXPECT_EQ(s.canvas_to_screen({0, 0}), (Vec2{0, 240}));
  EXPECT_EQ(s.screen_to_canvas({540, 1200}), (Vec2{360, 640}));
  // Window pixels are top-down: the window's top-left corner of the canvas is at (0, 240).
  EXPECT_EQ(s.window_to_canvas({0, 240}), (Vec2{0, 1280}));
  // The bar touches the canvas's top edge, so in window pixels it starts just below the upper bar,
  // and its height is 100 x 1.5 = 150.
  EXPECT_EQ(s.canvas_rect_to_window({0, 1180, 720, 100}), (Rect{0, 240, 1080, 150}));

  s.set_safe_area({0, 60, 1080, 2260});
  EXPECT_EQ(s.safe_area(), (Rect{0, 60, 1080, 2260}));
  s.set_safe_area({-5, 0, 5000, 2400});  // clipped to the screen
  EXPECT_EQ(s.safe_area(), (Rect{0, 0, 1080, 2400}));
  // A zero width is rejected as a whole: the valid height of 100 is not taken either.
  s.set_size({0, 100});  // refused
  EXPECT_EQ(s.size(), (Vec2{1080, 2400}));
}

}  // namespace
