// Offscreen frames: what the world and the UI canvas look like once drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "engine/platform/device.h"
#include "engine/ui/sprites.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/world/particle_system.h"
#include "engine/world/world_label.h"
#include "tests/engine/sdl/sdl_fixture.h"

namespace engine::sdl::testing {
namespace {

// Mean position of the pixels that matched a colour, in target pixels with y growing downward.
// With a count of 0 the position stays 0,0, which looks like a real corner, so callers check the
// count first.
struct Centroid {
  float x = 0, y = 0;
  int count = 0;
};

// Averages the centres of the pixels within 8 of the wanted colour in each channel. Edge pixels
// blended with the background fall outside that tolerance and do not pull the mean.
Centroid centroid_of(const RgbImage& image, std::array<int, 3> rgb) {
  Centroid c;
  double sx = 0, sy = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      auto p = image.at(x, y);
      if (std::abs(p[0] - rgb[0]) <= 8 && std::abs(p[1] - rgb[1]) <= 8 && std::abs(p[2] - rgb[2]) <= 8) {
        // Half a pixel is added because a pixel covers a whole unit: a lone match in column 10 has
        // its centre at 10.5, which compares directly with the camera's continuous coordinates.
        sx += x + 0.5;
        sy += y + 0.5;
        ++c.count;
      }
    }
  // Without a match the division would be 0 / 0 and give NaN instead of the 0,0 default.
  if (c.count) {
    c.x = static_cast<float>(sx / c.count);
    c.y = static_cast<float>(sy / c.count);
  }
  return c;
}

// Pure green, far from the 10, 20, 30 of the camera's background, so the tolerance in centroid_of
// cannot mix the two up.
constexpr std::array<int, 3> kMarker = {0, 255, 0};

// Checks the camera's two conversions against what is really drawn: a small cube is put at a world
// point, a frame is rendered, and the cube's centroid is compared with the converted point. Camera
// screen points have y growing upward and frames downward, hence the flip by the target height in
// to_target and in the second test.
class CameraRoundTrip : public SdlTest {
 protected:
  // At 600 x 1000 the 720 x 1280 canvas is limited by height: the scale is 1000 / 1280 = 0.78125,
  // so it is 562.5 pixels wide with a bar of 18.75 on either side. A conversion that took the
  // whole target for the screen would miss by more than the one-pixel tolerance. If start fails,
  // the macro returns before the front end is used.
  void SetUp() override {
    // Letterboxed on purpose: the camera's screen is the canvas area, not the whole target.
    ASSERT_NO_FATAL_FAILURE(start(600, 1000));
    frontend->renderer().world().light.ambient = 1;  // every face the marker's own colour
    cam = camera({0.3f, 1.0f, -2.0f}, Quat::euler({10, -5, 0}));
    cam->field_of_view = 55;
    marker = Object::create("marker");
    // The cube is small so that its centroid stays close to the projection of its centre; a big
    // one seen in perspective would show more of its near side and shift the mean.
    marker->add<world::MeshRenderer>(cube_mesh(0.06f, Color::rgb8(kMarker[0], kMarker[1], kMarker[2])));
    // One of the tests converts pixels to world points before drawing its first frame, so the
    // screen has to match the target already.
    frontend->renderer().sync_screen();
  }
  // Target pixel (top-down) of a camera screen point.
  Vec2 to_target(Vec3 screen) const { return {screen.x, static_cast<float>(frontend->renderer().height()) - screen.y}; }

  world::Camera* cam = nullptr;
  Object* marker = nullptr;
};

// Tests the forward direction with points at different depths and on both sides of the view, so
// that an error in scale or in one axis cannot cancel out.
TEST_F(CameraRoundTrip, WorldToScreenIsWhereThePointIsDrawn) {
  const Vec3 points[] = {{0.3f, 1.0f, 3.0f}, {-1.2f, 0.2f, 4.0f}, {1.4f, 2.4f, 5.5f}, {0.0f, -0.3f, 2.5f}};
  for (Vec3 p : points) {
    marker->transform().local_position = p;
    RgbImage image = frame();
    Centroid c = centroid_of(image, kMarker);
    // Has to come before the position checks, since an undrawn marker would report 0,0.
    ASSERT_GT(c.count, 4) << "marker at " << p.x << "," << p.y << "," << p.z << " not drawn";
    Vec2 expected = to_target(cam->world_to_screen(p));
    EXPECT_NEAR(c.x, expected.x, 1.0f);
    EXPECT_NEAR(c.y, expected.y, 1.0f);
  }
}

// Tests the inverse direction: a target pixel and a depth become a world point, and the marker
// placed there must show up at that same pixel.
TEST_F(CameraRoundTrip, ScreenToWorldPutsAPointUnderThePixel) {
  const SDL_Rect canvas = frontend->renderer().canvas_rect();
  // The middle, a point 20 pixels inside the left bar's edge, and one near the top right. All lie
  // within the canvas, as a marker under a bar would be hidden.
  const Vec2 pixels[] = {{300, 500}, {static_cast<float>(canvas.x) + 20, 900}, {560, 60}};
  for (Vec2 px : pixels) {
    // Turns the row around for the camera: on the 1000-pixel target, row 900 from the top is 100
    // from the bottom.
    const float screen_y = static_cast<float>(frontend->renderer().height()) - px.y;
    const Vec3 world_point = cam->screen_to_world({px.x, screen_y, 4.0f});
    marker->transform().local_position = world_point;
    Centroid c = centroid_of(frame(), kMarker);
    ASSERT_GT(c.count, 4);
    EXPECT_NEAR(c.x, px.x, 1.0f);
    EXPECT_NEAR(c.y, px.y, 1.0f);
    // The pixel alone does not prove the depth, since every point along the same ray lands on it;
    // converting back must return the 4 that was asked for.
    EXPECT_NEAR(cam->world_to_screen(world_point).z, 4.0f, 1e-3f);
  }
}

// Draws one of each kind of thing together and then looks for each by its colour, so a stage that
// draws nothing, or covers the rest, fails its own count.
TEST_F(SdlTest, WorldAndCanvasMakeAFrameThatIsNotBlank) {
  ASSERT_NO_FATAL_FAILURE(start());
  camera({0, 1, -4});
  Object* box = Object::create("box");
  box->transform().local_position = {0, 1, 0};
  box->transform().set_local_euler_angles({25, 35, 0});
  box->add<world::MeshRenderer>(cube_mesh(1.2f, Color::rgb8(200, 120, 60)));
  Object* fx = Object::create("fx");
  auto& particles = fx->add<world::ParticleSystem>();
  particles.settings().start_size = {0.3f, 0.3f};
  // Both ends of the start colour are the same, so the particles share the one yellow that is
  // counted below.
  particles.settings().start_color_a = particles.settings().start_color_b = Color::rgb8(255, 240, 0);
  particles.emit(20);
  Object* ui = canvas();
  image(ui, "panel", {60, 60}, {600, 200}, Color::rgb8(40, 90, 220))->shape = ui::ImageShape::rounded_rect;

  RgbImage image = frame();
  std::set<std::uint32_t> colours;
  // Every fourth pixel in both directions is enough to meet each large area and keeps the set
  // cheap to fill.
  for (int y = 0; y < image.height; y += 4)
    for (int x = 0; x < image.width; x += 4) {
      auto p = image.at(x, y);
      colours.insert(static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
    }
  EXPECT_GT(colours.size(), 4u) << "background, three lit faces, particles and the panel";
  // The full panel is 600 x 200 = 120000 pixels; asking for 90000 leaves room for its rounded
  // corners.
  EXPECT_GT(count_color(image, {40, 90, 220}, 2), 600 * 150);  // the panel
  EXPECT_GT(count_color(image, {255, 240, 0}, 10), 50);          // particles as billboards
  EXPECT_GT(count_color(image, {10, 20, 30}, 2), 720 * 400);     // the camera's background
}

// The band sticks out of the canvas on both sides, so the bars must be drawn over the UI as well
// as over the world.
TEST_F(SdlTest, LetterboxBarsCoverEverythingOutsideTheCanvas) {
  ASSERT_NO_FATAL_FAILURE(start(1000, 1000));  // canvas 562.5 x 1000 in the middle
  camera();
  Object* ui = canvas();
  // Wider than the canvas: only its middle part may show.
  image(ui, "wide", {-400, 100}, {1520, 100}, Color::rgb8(250, 250, 250));
  RgbImage image = frame();
  const SDL_Rect c = frontend->renderer().canvas_rect();
  // The canvas is 1000 / 1280 * 720 = 562.5 wide, and the pixel rectangle drops the half.
  EXPECT_EQ(c.w, 562);
  EXPECT_EQ(c.h, 1000);
  // The columns next to the canvas on either side are included, so a bar one pixel too narrow is
  // caught. Row 850 is canvas height (1000 - 850) / 0.78125 = 192, within the band's 100 to 200;
  // row 100 lies far above the band.
  for (int x : {0, 100, c.x - 1, c.x + c.w, 999}) {
    EXPECT_EQ(image.at(x, 850), (std::array<std::uint8_t, 3>{0, 0, 0})) << "bar at x " << x;
    EXPECT_EQ(image.at(x, 100), (std::array<std::uint8_t, 3>{0, 0, 0}));
  }
  // The same two rows just inside the canvas show the band and the camera's background, which
  // proves the black in the bars is not merely an empty frame.
  EXPECT_EQ(image.at(c.x + 5, 850), (std::array<std::uint8_t, 3>{250, 250, 250}));
  EXPECT_EQ(image.at(c.x + 5, 100), (std::array<std::uint8_t, 3>{10, 20, 30}));
}

// Changes to the device reach the UI screen through engine.step, so each expectation follows a
// step.
TEST_F(SdlTest, TheScreenFollowsTheTargetAndTheDevicesSafeArea) {
  ASSERT_NO_FATAL_FAILURE(start(500, 1000));
  engine.step(0.016f);
  EXPECT_EQ(ui::screen().size(), (Vec2{500, 1000}));
  EXPECT_EQ(ui::screen().safe_area(), (ui::Rect{0, 0, 500, 1000}));
  // The margins differ, 40 on one side and 1000 - 940 = 60 on the other, so a rectangle turned
  // upside down on its way would show as 60 instead of 40.
  device::set_safe_area(device::Rect{0, 40, 500, 900});
  engine.step(0.016f);
  EXPECT_EQ(ui::screen().safe_area(), (ui::Rect{0, 40, 500, 900}));
  device::set_safe_area(std::nullopt);
  engine.step(0.016f);
  EXPECT_EQ(ui::screen().safe_area(), (ui::Rect{0, 0, 500, 1000})) << "the notch went away";
}

// White squares over black make the opacity readable as grey: 0.5 gives 128, 0.5 * 0.5 gives 64,
// and the group that ignores its parents gives the full 255. The clear images only hold the
// groups.
TEST_F(SdlTest, FadeGroupsMultiplyOpacityDownTheTree) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui = canvas();
  auto* outer = image(ui, "outer", {0, 0}, {720, 1280}, Color::clear());
  outer->object()->add<ui::FadeGroup>().alpha = 0.5f;
  image(outer->object(), "half", {0, 0}, {100, 100}, Color::white());
  auto* inner = image(outer->object(), "inner", {200, 0}, {300, 300}, Color::clear());
  inner->object()->add<ui::FadeGroup>().alpha = 0.5f;
  image(inner->object(), "quarter", {0, 0}, {100, 100}, Color::white());
  auto* fresh = image(inner->object(), "fresh", {150, 0}, {100, 100}, Color::clear());
  fresh->object()->add<ui::FadeGroup>().ignore_parent_groups = true;
  image(fresh->object(), "whole", {0, 0}, {100, 100}, Color::white());

  RgbImage image = frame();
  // Canvas heights count from the bottom and image rows from the top, so canvas y 50 is row 1229.
  // Columns need no change, as the canvas fills this target at scale 1.
  auto grey = [&](int x, int canvas_y) { return static_cast<int>(image.at(x, 1279 - canvas_y)[0]); };
  EXPECT_NEAR(grey(50, 50), 128, 2);
  EXPECT_NEAR(grey(250, 50), 64, 2);
  EXPECT_NEAR(grey(400, 50), 255, 1);
}

// Puts each kind of image in its own place and samples single pixels, then changes the picture and
// its settings between frames to see that the drawing follows.
TEST_F(SdlTest, ImagesDrawTheirShapesFillsAndPictures) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui = canvas();
  auto* round = image(ui, "round", {0, 0}, {200, 200}, Color::rgb8(255, 0, 0));
  round->shape = ui::ImageShape::rounded_rect;
  round->corner_radius = 50;
  auto* bar = image(ui, "bar", {300, 0}, {200, 100}, Color::rgb8(0, 0, 255));
  bar->fill_method = ui::FillMethod::horizontal;
  // The bar spans x 300 to 500, so half of it ends at 400; the samples at 350 and 450 lie on
  // either side.
  bar->fill_amount = 0.5f;
  auto* gradient = image(ui, "gradient", {0, 400}, {100, 256}, Color::white());
  // The gradient is 256 units high from black to white, so the grey is about the height above its
  // lower edge: y 528 is 128 above 400 and gives 128.
  gradient->gradient = true;
  gradient->gradient_bottom = Color::black();
  gradient->gradient_top = Color::white();
  // A picture: the left column red, the right one green, tinted by the image colour.
  ui::SpriteImage checker;
  checker.width = 2;
  checker.height = 1;
  // Rows of four bytes per pixel, red, green, blue, alpha: 2 x 1 pixels need 8 bytes.
  checker.rgba = {255, 0, 0, 255, 0, 255, 0, 255};
  ASSERT_TRUE(ui::set_sprite("test_checker", checker));
  auto* picture = image(ui, "picture", {300, 400}, {200, 100}, Color::white());
  picture->sprite = "test_checker";
  auto* tinted = image(ui, "tinted", {300, 600}, {200, 100}, Color::rgb8(255, 255, 0).with_alpha(1));
  tinted->sprite = "test_checker";
  // The colour multiplies the picture channel by channel: the red half drops to 255 * 0.5, about
  // 128, while the green half keeps its 255.
  tinted->color = {0.5f, 1, 1, 1};
  // A switched-off button shows its disabled tint.
  auto* off = image(ui, "off", {550, 0}, {100, 100}, Color::white());
  off->object()->add<ui::Button>().interactable = false;

  RgbImage image = frame();
  auto at = [&](int x, int canvas_y) { return image.at(x, 1279 - canvas_y); };
  using P = std::array<std::uint8_t, 3>;
  EXPECT_EQ(at(100, 100), (P{255, 0, 0}));
  EXPECT_EQ(at(3, 3), (P{0, 0, 0})) << "rounded corner left open";
  EXPECT_EQ(at(350, 50), (P{0, 0, 255}));
  EXPECT_EQ(at(450, 50), (P{0, 0, 0})) << "beyond the fill";
  EXPECT_NEAR(at(50, 410)[0], 10, 3);
  EXPECT_NEAR(at(50, 528)[0], 128, 3);
  EXPECT_NEAR(at(50, 650)[0], 249, 3);
  // Stretched to 200 units, the two pixels have their centres at x 350 and 450. The samples at 340
  // and 460 lie outside them, where smoothing between the two could not mix the colours.
  EXPECT_EQ(at(340, 450), (P{255, 0, 0}));
  EXPECT_EQ(at(460, 450), (P{0, 255, 0}));
  EXPECT_NEAR(at(340, 650)[0], 128, 2);
  EXPECT_NEAR(at(460, 650)[1], 255, 1);
  EXPECT_NEAR(at(600, 50)[0], 100, 2);  // tint 0.784 with alpha 0.5, over black

  // A new picture under the same name shows on the next frame.
  checker.rgba = {0, 0, 255, 255, 0, 0, 255, 255};
  // Replaces the pixels while the image still refers to them by name, so a texture kept from the
  // earlier frame would show as red here.
  ASSERT_TRUE(ui::set_sprite("test_checker", checker));
  EXPECT_EQ(frame().at(340, 1279 - 450), (P{0, 0, 255}));
  // A picture slot shows the same picture while it is there.
  picture->sprite_only = true;
  EXPECT_EQ(frame().at(340, 1279 - 450), (P{0, 0, 255}));
  ui::remove_sprite("test_checker");
  // Without its picture the slot shows nothing; a plain image falls back to its plain colour.
  EXPECT_EQ(frame().at(340, 1279 - 450), (P{0, 0, 0}));
  picture->sprite_only = false;
  EXPECT_EQ(frame().at(340, 1279 - 450), (P{255, 255, 255}));
  picture->sprite_only = true;
  picture->sprite.clear();
  EXPECT_EQ(frame().at(340, 1279 - 450), (P{0, 0, 0})) << "an unnamed picture slot shows nothing either";
}

// Largest difference of any channel of any pixel.
int max_difference(const RgbImage& a, const RgbImage& b) {
  // Compares only the common length, so images of different size cannot be read past their end.
  int most = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    most = std::max(most, std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i])));
  // 256 is more than two bytes can differ by, so a size mismatch can never pass for equal frames.
  return a.pixels.size() == b.pixels.size() ? most : 256;
}

// The first frame is the reference drawn without a cache; later frames must equal it to the last
// bit, and any change to an element must drop back to fresh drawing.
TEST_F(SdlTest, ShapesThatHoldStillAreCopiedFromTheirPictureAndRedrawnWhenTheyChange) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui = canvas();
  // Off the pixel grid, opaque and translucent, whole and under a half fade.
  auto* pad = image(ui, "pad", {40.3f, 100.6f}, {130.5f, 129.7f}, Color::white());
  pad->shape = ui::ImageShape::circle;
  pad->gradient = true;
  pad->gradient_top = Color::rgb8(255, 240, 200);
  pad->gradient_bottom = Color::rgb8(240, 160, 60);
  auto* glass = image(ui, "glass", {220.25f, 90.5f}, {200, 150}, Color::white());
  glass->shape = ui::ImageShape::rounded_rect;
  glass->corner_radius = 24;
  glass->gradient = true;
  glass->gradient_top = Color::rgb8(120, 200, 90).with_alpha(0.7f);
  glass->gradient_bottom = Color::rgb8(40, 90, 200).with_alpha(0.5f);
  auto* faded = image(ui, "faded", {0, 0}, {720, 1280}, Color::clear());
  faded->object()->add<ui::FadeGroup>().alpha = 0.5f;
  auto* ghost = image(faded->object(), "ghost", {450.7f, 300.2f}, {180, 90}, Color::rgb8(250, 30, 30));
  ghost->shape = ui::ImageShape::circle;
  image(ui, "under", {0, 0}, {720, 60}, Color::rgb8(20, 60, 20));  // keeps the frames from being all black

  // A reference into the front end's renderer, valid only while the front end lives; this test
  // does not reset it before the end.
  UiPainter& painter = frontend->renderer().ui();
  const RgbImage direct = frame();
  EXPECT_EQ(painter.cached_shapes(), 0u) << "a shape seen once is drawn directly";
  // Declarators run from left to right, so these are the second and third frames. The three
  // pictures are the pad, the glass and the ghost; the plain rectangles do not count.
  const RgbImage kept = frame(), copied = frame();
  EXPECT_EQ(painter.cached_shapes(), 3u);
  EXPECT_EQ(max_difference(direct, kept), 0);
  EXPECT_EQ(max_difference(direct, copied), 0);

  // What a picture was drawn from changes: the next frame shows the change, not the picture.
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The changes add up, as none is undone before the next. Each is compared with the frame taken
  // before the first change.
  const Change changes[] = {
      {"colour", [&] { pad->gradient_top = Color::rgb8(10, 250, 10); }},
      {"place", [&] { glass->object()->get<ui::RectTransform>()->anchored_position = {230.5f, 400.25f}; }},
      {"size", [&] { ghost->object()->get<ui::RectTransform>()->size_delta = {120, 140}; }},
      {"shape", [&] { glass->corner_radius = 60; }},
      {"fade", [&] { faded->object()->get<ui::FadeGroup>()->alpha = 0.8f; }},
  };
  for (const Change& c : changes) {
    c.apply();
    // Three frames again, so that the changed shape passes through direct drawing, keeping and
    // copying, and all three must agree.
    const RgbImage first = frame(), second = frame(), third = frame();
    EXPECT_GT(max_difference(copied, first), 40) << c.what << " not shown";
    EXPECT_EQ(max_difference(first, second), 0) << c.what;
    EXPECT_EQ(max_difference(first, third), 0) << c.what;
  }

  // Hidden long enough, their pictures go.
  pad->object()->set_active(false);
  glass->object()->set_active(false);
  faded->object()->set_active(false);
  // The shapes are inactive here, so these frames go by without any use of their pictures.
  for (int i = 0; i < 302; ++i) frame();
  EXPECT_EQ(painter.cached_shapes(), 0u);
}

// Half-transparent white over black exposes the way the shape is put together: covered once a
// pixel is 128, a gap would be 0, and two overlapping parts would give about 191.
TEST_F(SdlTest, RoundedRectanglesHaveSmoothCornersAndNoSeams) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui = canvas();
  auto* card = image(ui, "card", {100, 100}, {400, 300}, Color{1, 1, 1, 0.5f});
  card->shape = ui::ImageShape::rounded_rect;
  card->corner_radius = 60;
  RgbImage image = frame();
  // Straight through the middle and along the top edge's inside, half grey all the way.
  for (int x = 101; x < 499; ++x) EXPECT_NEAR(image.at(x, 1280 - 250)[0], 128, 1) << "x " << x;
  // Canvas y 160 to 340 is the straight stretch between the corner arcs: the card spans 100 to 400
  // and the radius takes 60 at each end.
  for (int y = 1280 - 340; y < 1280 - 160; ++y) EXPECT_NEAR(image.at(300, y)[0], 128, 1) << "y " << y;
  // Edge pixels of the corner arcs are partly covered.
  int partial = 0;
  // The 60 x 60 square around the top left arc. Full cover is 128, so values from 9 to 119 are
  // pixels the arc only partly crosses.
  for (int y = 1280 - 400; y < 1280 - 340; ++y)
    for (int x = 100; x < 160; ++x) {
      int v = image.at(x, y)[0];
      if (v > 8 && v < 120) ++partial;
    }
  EXPECT_GT(partial, 40);
  // This pixel is about 58 away from the arc's centre in both directions, some 83 in a straight
  // line, well over the radius of 60.
  EXPECT_EQ(image.at(101, 1280 - 399)[0], 0) << "outside the arc";
}

// Extreme scales and NaN sizes must neither stop the frame nor leave a mark, while the visible
// part of each oversized element still lands exactly where it belongs.
TEST_F(SdlTest, ElementsBlownUpFarPastTheScreenDrawOnlyWhatShows) {
  ASSERT_NO_FATAL_FAILURE(start(360, 640));
  Object* ui = canvas();
  ui::SpriteImage solid;
  solid.width = solid.height = 4;
  solid.rgba.assign(4 * 4 * 4, 255);
  for (std::size_t i = 0; i < solid.rgba.size(); i += 4) solid.rgba[i + 1] = 0;  // magenta
  ASSERT_TRUE(ui::set_sprite("test_solid", solid));
  // Each scaled about its middle until its corners lie far beyond the target (the text lies beneath
  // the others: it only has to be drawn without harm).
  Object* text = Object::create("text", ui);
  text->add<ui::RectTransform>().size_delta = {200, 100};
  text->add<ui::Label>().text = "祭";
  text->transform().local_scale = {3000, 3000, 1};
  auto centred = [](ui::Image* img, Vec2 centre) {
    auto* place = img->object()->get<ui::RectTransform>();
    // Scaling works about the pivot, so a centred one makes the element grow evenly to all sides
    // of the given point.
    place->pivot = {0.5f, 0.5f};
    place->anchored_position = centre;
    return img;
  };
  auto* rounded = centred(image(ui, "rounded", {}, {100, 100}, Color::rgb8(0, 255, 0)), {360, 900});
  rounded->shape = ui::ImageShape::rounded_rect;
  rounded->corner_radius = 20;
  rounded->object()->transform().local_scale = {1e5f, 1e5f, 1};
  auto* picture = centred(image(ui, "picture", {}, {100, 100}, Color::white()), {360, 300});
  picture->sprite = "test_solid";
  // 100 units times 8 is 800, centred on y 300, so the top edge is at 700. At half scale that is
  // 350 pixels up, and the samples at 349 and 351 straddle it.
  picture->object()->transform().local_scale = {8, 8, 1};  // up to canvas y 700
  auto* broken = image(ui, "broken", {0, 0}, {std::nanf(""), 10}, Color::white());
  broken->corner_radius = std::nanf("");

  RgbImage shot = frame();  // must neither crash nor ask for gigabytes of scratch memory
  ui::remove_sprite("test_solid");
  using P = std::array<std::uint8_t, 3>;
  EXPECT_EQ(shot.at(20, 20), (P{0, 255, 0}));
  EXPECT_EQ(shot.at(20, 600), (P{255, 0, 255}));
  EXPECT_EQ(shot.at(180, 640 - 349), (P{255, 0, 255}));
  EXPECT_EQ(shot.at(180, 640 - 351), (P{0, 255, 0}));
  // Exact colours only, and the two counts must fill the target: one white pixel from the
  // NaN-sized image or the text would make the sum fall short.
  EXPECT_EQ(count_color(shot, {255, 0, 255}, 0) + count_color(shot, {0, 255, 0}, 0), 360 * 640);
}

// The text measure is supplied by the front end while it exists. The same labels are measured with
// it and after it is gone, and the results must differ in kind.
TEST_F(SdlTest, LayoutsMeasureTextWithTheFontWhileTheFrontEndLives) {
  ui::Label wide, narrow;
  wide.text = "WWWWWWWW";
  narrow.text = "iiiiiiii";
  wide.font_size = narrow.font_size = 40;
  wide.wrap = narrow.wrap = false;
  ASSERT_NO_FATAL_FAILURE(start());
  // A width of 0 sets no limit, so this is the size of the text on one line.
  const Vec2 w = ui::measure_text(wide, 0), n = ui::measure_text(narrow, 0);
  EXPECT_GT(w.x, 2.5f * n.x) << "real glyph widths, not an estimate per character";
  EXPECT_GE(w.y, 40);
  EXPECT_LT(w.y, 70);
  // Wrapped to a narrow width, the text takes more lines.
  wide.wrap = true;
  // A third of the one-line width needs at least three lines; 2.5 line heights leaves some slack
  // for spacing.
  EXPECT_GT(ui::measure_text(wide, w.x / 3).y, 2.5f * w.y);
  frontend.reset();
  // The estimate takes over again (it cannot tell W from i): no call into the fonts that went with
  // the front end.
  EXPECT_EQ(ui::measure_text(wide, 0).x, ui::measure_text(narrow, 0).x);
}

// The holder is clear, so bright pixels come from the text alone. Its rectangle is x 100 to 620
// and canvas y 600 to 760, which is rows 520 to 679 from the top.
TEST_F(SdlTest, LabelsDrawJapaneseTextInsideTheirRectangleAndReuseTheirTextures) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui = canvas();
  auto* holder = image(ui, "holder", {100, 600}, {520, 160}, Color::clear());
  holder->raycast_target = false;
  Object* text = Object::create("text", holder->object());
  text->add<ui::RectTransform>().stretch();
  auto& label = text->add<ui::Label>();
  label.text = "ボンガロ祭 Festival";
  label.font_size = 60;

  RgbImage image = frame();
  int inside = 0, outside = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y)[0] < 128) continue;
      bool in = x >= 100 && x < 620 && y >= 1280 - 760 && y < 1280 - 600;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 2000);
  EXPECT_EQ(outside, 0);

  TextCache* cache = frontend->renderer().text();
  ASSERT_NE(cache, nullptr);
  // Taken after the first frame, so the counts below measure only what later frames add.
  const auto made = cache->blocks_made();
  frame();
  frame();
  EXPECT_EQ(cache->blocks_made(), made) << "an unchanged label is not rasterised again";
  label.text = "ゴリラ";
  frame();
  // Exactly one more: new text needs a new block, but only once.
  EXPECT_EQ(cache->blocks_made(), made + 1);
}

// Sixteen full-width characters at size 40 need about 640 units and have 200. Even at the minimum
// of 20 they need about 320, so the label has to be both shrunk and cut to fit.
TEST_F(SdlTest, AOneLineLabelTooWideForItsPlaceIsDrawnSmallerAndCutInsideIt) {
  start();
  Object* ui = canvas();
  auto* holder = image(ui, "holder", {100, 600}, {200, 60}, Color::clear());
  holder->raycast_target = false;
  Object* text = Object::create("text", holder->object());
  text->add<ui::RectTransform>().stretch();
  auto& label = text->add<ui::Label>();
  label.text = "ゴリラゴリラゴリラゴリラゴリラゴ";
  label.font_size = 40;
  label.wrap = false;
  label.alignment = ui::TextAlignment::middle_left;
  // Draws a new frame on each call, so it sees the label's current settings, and counts the bright
  // pixels on the wanted side of the holder's edge.
  auto ink = [&](bool inside_wanted) {
    RgbImage shot = frame();
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        if (shot.at(x, y)[0] < 128) continue;
        const bool in = x >= 100 && x < 300 && y >= 1280 - 660 && y < 1280 - 600;
        n += in == inside_wanted ? 1 : 0;
      }
    return n;
  };
  EXPECT_GT(ink(false), 500) << "unfitted, the name runs far out of its place";
  label.min_font_size = 20;
  EXPECT_EQ(ink(false), 0);
  // Guards against passing the check above by drawing nothing at all.
  EXPECT_GT(ink(true), 300);
  EXPECT_EQ(label.text, "ゴリラゴリラゴリラゴリラゴリラゴ") << "only the drawing is cut";
}

// The lowest row (top-down) where the image is bright, or -1.
int lowest_bright_row(const RgbImage& image) {
  // The test comes before the decrement, so the body sees height - 1 down to 0, and an image of
  // height 0 skips the loop.
  for (int y = image.height; y-- > 0;)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y)[0] > 64) return y;
  return -1;
}

// Rows grow downward, so the tail of "g" has the larger number. The outline is black on black and
// stays under the brightness limit.
TEST_F(SdlTest, LettersHangingBelowTheLineAreDrawnWhole) {
  // 30-unit text in a 60-unit box: the box has room, so only the text drawing can cut "g" off.
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui = canvas();
  auto* holder = image(ui, "holder", {100, 600}, {520, 60}, Color::clear());
  holder->raycast_target = false;
  Object* text = Object::create("text", holder->object());
  text->add<ui::RectTransform>().stretch();
  auto& label = text->add<ui::Label>();
  label.font_size = 30;
  label.outline = true;
  label.outline_color = Color::black();

  label.text = "ooo";
  // "o" has nothing below the line, so its lowest bright row stands for the baseline.
  const int baseline = lowest_bright_row(frame());
  label.text = "ggg";
  const int descender = lowest_bright_row(frame());
  ASSERT_GT(baseline, 0);
  // In the fonts in use "g" reaches about a fifth of the size below the line; the font's descent
  // line, where it used to be cut, is only half as far.
  EXPECT_GE(descender - baseline, 5) << "the tail of g is cut off";
  // One "g" among other letters must reach the same row as three; text placed by the height of its
  // own ink would shift.
  label.text = "oog";
  EXPECT_EQ(lowest_bright_row(frame()), descender) << "placing the text does not depend on its letters";
}

// Both labels lie on the same axis, so the centre pixel is covered by both and shows which was
// drawn last. The solid squares make sure that pixel falls on ink and not in a gap of a letter.
TEST_F(SdlTest, WorldLabelsFarthestDrawnFirst) {
  ASSERT_NO_FATAL_FAILURE(start());
  world::Camera* cam = camera();
  cam->background = Color::black();
  auto add = [](const char* name, Vec3 at, Color color) {
    Object* o = Object::create(name);
    o->transform().local_position = at;
    auto& l = o->add<world::WorldLabel>("■■■");
    l.color = color;
    l.font_size = 120;
  };
  // The nearer (red) label is added first, yet it must cover the farther (blue) one.
  add("near", {0, 0, 4}, Color::rgb8(255, 0, 0));
  add("far", {0, 0, 8}, Color::rgb8(0, 0, 255));
  RgbImage image = frame();
  EXPECT_GT(count_color(image, {255, 0, 0}, 10), 1000);
  auto centre = image.at(360, 640);
  // Strong red with hardly any blue means the near label lies on top; drawn in the order they were
  // added, blue would win.
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[2], 40);
}

}  // namespace
}  // namespace engine::sdl::testing
